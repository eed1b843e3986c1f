#pragma once

// Small writes that element factories share when they place what a record stands for.

#include <cstdint>
#include <string_view>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

struct WorldContext;
struct WorldError;

// The parse error a factory reports when inserting one of its components failed: "Failed to insert <what>: "
// and the world's message.
ComponentResult insert_failure(std::string_view what, const WorldError& error);

// Puts the entity in the normal layer at z. An existing ZIndex is touched only when it differs, and then
// marked changed, since the drawing order is rebuilt from change marks.
ComponentResult place_z_index(WorldContext& world, Entity entity, std::int32_t z);

}  // namespace quillmere::core
