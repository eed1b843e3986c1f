#pragma once

// The GPU records of the two text halves, laid out as their vertex buffers declare them.

#include <cstddef>
#include <cstdint>

namespace quillmere::plugins::text_element {

// One vertex of an SDF glyph quad; 56 bytes with eight trailing bytes of padding.
struct SdfVertex {
  float position[2] = {0.0f, 0.0f};
  float tex_coord[2] = {0.0f, 0.0f};
  float scale = 1.0f;
  float sdf_border = 0.0f;
  float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::uint32_t element_id = 0;
  float weight = 0.0f;
  float _padding[2] = {0.0f, 0.0f};
};
static_assert(sizeof(SdfVertex) == 56);
static_assert(offsetof(SdfVertex, element_id) == 40 && offsetof(SdfVertex, weight) == 44);

// One vector glyph drawn over the unit quad; the element slot sits before the colour.
struct VectorGlyphInstance {
  float glyph_offset[2] = {0.0f, 0.0f};
  float glyph_size[2] = {0.0f, 0.0f};
  float glyph_index = 0.0f;
  float rotation = 0.0f;
  float skew = 0.0f;
  std::uint32_t element_id = 0;
  float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(VectorGlyphInstance) == 48);
static_assert(offsetof(VectorGlyphInstance, element_id) == 28 && offsetof(VectorGlyphInstance, color) == 32);

}  // namespace quillmere::plugins::text_element
