#pragma once

// Folding a connector's rotation and scale into its points. A connector's geometry is meant to hold board
// points under a Transform of scale (1, 1) and rotation 0 (end binding, routing and label placement all rely
// on it), yet the select tool rotates and scales a connector like any element, through its Transform. The
// connector system's bake phase maps the points through that Transform about the centre of the connector's
// box, resets the Transform to the identity and refits the box; a label keeps its place on the board by
// taking the position along the new path nearest to where it was.

#include "quillmere/core/components/transform.hpp"

namespace quillmere::core {
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line {

// Below these a scale or rotation is floating-point noise, not worth rewriting geometry for: a scale off
// (1, 1) by a squared distance of more than 0.0001, or a rotation above 0.0001 radians, counts.
inline constexpr float bake_scale_tolerance_squared = 0.0001f;
inline constexpr float bake_rotation_tolerance = 0.0001f;

// Whether the transform scales or rotates enough to be baked; its position does not matter.
bool is_non_identity_transform(const core::Transform& transform);

// The bake phase over every connector (LineGeometry or PolylineGeometry, with a Transform and a BoundingBox,
// not a shape's outline) whose Transform scales or rotates it. Records the changes of Transform,
// BoundingBox and the geometry; the label's and the gap's positions are rewritten without a record.
void bake_connector_transforms(core::WorldContext& world);

}  // namespace quillmere::plugins::line
