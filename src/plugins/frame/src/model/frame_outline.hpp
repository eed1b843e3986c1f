#pragma once

#include <cstdint>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::frame {

// The border draws over the frame's own fill.
inline constexpr std::int32_t frame_border_local_z = 1;

// A new border polyline: the closed outline with the stroke's colour, width and pattern; no handles, no
// fill, no arrows, sharp joints and every other value zero or off.
core::PolylineGeometry frame_border_polyline(float width, float height, const utils::Color& stroke_color,
                                             float stroke_width, std::uint32_t stroke_style);

// Makes the frame's border match (width, height) and the stroke. An existing polyline gets the points,
// colour, thickness, pattern and closed flag (handles and other values stay) and is not recorded here: the
// caller records it. Without one, the new polyline and LocalZ 1 are inserted and recorded. Either way the
// frame carries LineElementNoSelection afterwards, so the border is never picked as a connector.
void sync_frame_outline(core::WorldContext& world, core::Entity frame, float width, float height,
                        const utils::Color& stroke_color, float stroke_width, std::uint32_t stroke_style);

}  // namespace quillmere::plugins::frame
