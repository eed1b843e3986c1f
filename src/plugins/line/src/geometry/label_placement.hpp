#pragma once

#include <optional>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

// Where a label sits on its connector and how it turns, in the connector's own frame.
namespace quillmere::plugins::line {

// The path's point at t: on the LineGeometry, else on the PolylineGeometry; none without either.
std::optional<core::Vec2> label_anchor(const core::WorldContext& world, core::Entity connector, float t);

// 0 for a level label; otherwise the path's direction at t (along (1, 0) without geometry) as an angle,
// folded into −π/2..π/2 so that the text never stands upside down.
float label_angle(const core::WorldContext& world, core::Entity connector, float t, bool horizontal);

// An angle folded into −π/2..π/2 by a half turn.
float upright_angle(float angle);

}  // namespace quillmere::plugins::line
