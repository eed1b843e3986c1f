#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::line {

// The properties record of a connector (LinePlugin::properties); none for a shape or an entity without
// connector geometry.
std::optional<nlohmann::json> connector_properties(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::line
