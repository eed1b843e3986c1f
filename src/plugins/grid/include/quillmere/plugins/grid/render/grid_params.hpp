#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillmere::plugins::grid {

// What the background shows over its fill; the shader's GRID_STYLE_* constants.
enum class GridType : std::uint8_t { none = 0, lines = 1, dots = 2 };

// The spacings of one zoom, all in world units.
struct GridParams {
  float line_step = 0.0f;        // minor line spacing
  float line_major_step = 0.0f;  // 10 × line_step
  float line_fade = 0.0f;        // 0..1: how far the minor lines have faded in
  float dot_spacing = 0.0f;

  friend constexpr bool operator==(const GridParams&, const GridParams&) = default;
};

// Spacings that keep the grid about equally dense on screen at every zoom: lines step by powers of ten,
// dots along 1-2-5 (computed in 32-bit floats, as the shader's inputs are). A zoom of 0 or below counts
// as 0.0001.
GridParams grid_params(float zoom);

// The shader's GridSettings block: 48 bytes, std140 (the same offsets as a WGSL uniform struct).
struct GridSettingsUniform {
  std::uint32_t grid_type = 0;
  std::uint32_t _pad1 = 0;
  std::uint32_t _pad2 = 0;
  std::uint32_t _pad3 = 0;
  std::array<float, 4> background_color{};  // straight RGBA in 0..1
  float line_step = 0.0f;
  float line_major_step = 0.0f;
  float line_fade = 0.0f;
  float dot_spacing = 0.0f;

  static constexpr std::size_t byte_size = 48;

  static GridSettingsUniform make(GridType type, const std::array<float, 4>& background, const GridParams& params);
  // Little-endian bytes in field order; what the settings buffer receives.
  std::array<std::byte, byte_size> to_bytes() const;
};

static_assert(sizeof(GridSettingsUniform) == GridSettingsUniform::byte_size);

}  // namespace quillmere::plugins::grid
