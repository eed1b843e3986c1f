#pragma once

// The records the animation shader reads besides `PathGpu`, little-endian, with their offsets: one instance
// per drawn element, the uniform of a baked animation, and one header per baked frame.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillmere::plugins::animation {

// Cells per side of a frame's grid, and the most paths a cell lists (the most recent in drawing order).
inline constexpr std::uint32_t GRID_SIZE = 32;
inline constexpr std::uint32_t GRID_CELLS = GRID_SIZE * GRID_SIZE;
inline constexpr std::uint32_t MAX_PATHS_PER_CELL = 64;

struct SdfAnimationInstance {
  std::array<float, 2> offset{};  // offset 0, location 1: world top-left before rotation
  std::array<float, 2> size{};    // offset 8, location 2: world width and height
  std::uint32_t frame_index = 0;  // offset 16, location 3: into the animation's frames
  float rotation = 0.0f;          // offset 20, location 4: radians about the centre
  std::array<std::uint32_t, 2> _pad{};  // offset 24

  friend bool operator==(const SdfAnimationInstance&, const SdfAnimationInstance&) = default;
};
static_assert(sizeof(SdfAnimationInstance) == 32);
static_assert(offsetof(SdfAnimationInstance, offset) == 0);
static_assert(offsetof(SdfAnimationInstance, size) == 8);
static_assert(offsetof(SdfAnimationInstance, frame_index) == 16);
static_assert(offsetof(SdfAnimationInstance, rotation) == 20);

struct SdfUniforms {
  float aa_width = 1.0f;  // offset 0: antialiasing half-width in pixels
  float _pad0 = 0.0f;     // offset 4
  std::array<float, 2> composition_size{};  // offset 8
  std::array<float, 4> _pad{};              // offset 16
};
static_assert(sizeof(SdfUniforms) == 32);
static_assert(offsetof(SdfUniforms, composition_size) == 8);
static_assert(offsetof(SdfUniforms, _pad) == 16);

struct FrameGpu {
  std::int32_t path_start = 0;   // offset 0: the frame's first record in the animation's list
  std::int32_t path_count = 0;   // offset 4
  std::int32_t grid_offset = 0;  // offset 8: where the frame's grid starts in the grid list
  std::int32_t _pad1 = 0;        // offset 12

  friend bool operator==(const FrameGpu&, const FrameGpu&) = default;
};
static_assert(sizeof(FrameGpu) == 16);
static_assert(offsetof(FrameGpu, grid_offset) == 8);

}  // namespace quillmere::plugins::animation
