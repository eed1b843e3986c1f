#pragma once

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::shape {

// The area inside a shape in which its label is laid out: its size and the offset of its centre from the
// shape's centre (y downwards), in the shape's unscaled units.
struct TextArea {
  float width = 0.0f;
  float height = 0.0f;
  core::Vec2 offset;

  friend constexpr bool operator==(const TextArea&, const TextArea&) = default;
};

// The label area of the geometry's kind.
TextArea shape_text_area(const core::Geometry& geometry);

// The label area over the whole shape box, less `inset` (the stroke width): a rect, roundedRect and
// document their box, a speech bubble the upper 80 % of its height (offset up by a tenth), a db the area
// below its lid; every other kind its full extent, without the inset.
TextArea bounds_text_area(const core::Geometry& geometry, float inset);

// The label area of a database shape: below its lid, down to 0.4 of the height under the centre. The width
// comes from `inset_width` (the shape's width less its stroke width, not below 0), the lid from the shape's
// own width and height.
TextArea db_text_area(float inset_width, float width, float height);

}  // namespace quillmere::plugins::shape
