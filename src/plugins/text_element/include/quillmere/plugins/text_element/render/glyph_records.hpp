#pragma once

// The GPU records of the two text halves, laid out as their vertex buffers declare them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"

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

// The allocator of a glyph array that its glyph loop writes in place: growing the array by resize leaves
// the new records as the allocation left them, because the loop writes each of them whole before it takes
// them in and gives back the ones it did not write. Every other way of adding records (push_back, insert,
// assign, a constructor with a value) constructs them as usual.
template <typename T>
struct UnwrittenGrowthAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  UnwrittenGrowthAllocator() = default;
  template <typename U>
  UnwrittenGrowthAllocator(const UnwrittenGrowthAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

// A font's SDF vertices, written by the glyph loop behind the array's end before they are taken in.
using SdfVertexArray = std::vector<SdfVertex, UnwrittenGrowthAllocator<SdfVertex>>;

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

// What one text asks to be drawn, in its element's local space; kept per entity by the half that draws it.
struct TextDrawRecord {
  core::Entity entity;
  std::string text;
  std::string font_id;
  std::array<float, 2> origin{0.0f, 0.0f};  // the first baseline's start
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
  bool has_pivot = false;
  std::array<float, 2> pivot{0.0f, 0.0f};  // centre of `rotation`; the origin without one
  float font_size = 0.0f;
  float line_height = 0.0f;  // added to the line advance
  float rotation = 0.0f;     // radians
  bool bold = false;
  bool italic = false;

  friend bool operator==(const TextDrawRecord&, const TextDrawRecord&) = default;
};

// Where an entity's vertices (SDF) or instances (vector) lie in the array of the font that draws it:
// [start, end).
struct GlyphRange {
  text::FontKey font;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
};

}  // namespace quillmere::plugins::text_element
