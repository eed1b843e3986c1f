#pragma once

#include <optional>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the property panel reads of a shape and how its changes are carried out.
namespace quillmere::plugins::shape {

std::optional<nlohmann::json> shape_properties(const core::WorldContext& world, core::Entity entity);

void apply_shape_property(core::WorldContext& world, std::span<const core::Entity> entities,
                          const nlohmann::json& property);

}  // namespace quillmere::plugins::shape
