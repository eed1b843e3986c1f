#include "quillmere/plugins/grid/render/grid_params.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quillmere::plugins::grid {

namespace {

float smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }

// The fade window: minor lines are invisible while they stand at most 200·10^-0.8 px apart and fully shown
// from 200·10^-0.1 px. trunc(a) − a is minus the fractional part of a while a is positive.
float minor_line_fade(float a) {
  const float t = std::clamp((std::trunc(a) - a + 1.0f - 0.2f) / 0.7f, 0.0f, 1.0f);
  return smoothstep01(t);
}

// The 1-2-5 step of the dot spacing. The thresholds 0.301 and 0.699 are a little off log10(2) and log10(5),
// so a spacing that would be exactly 5·10^k (40 / zoom = 5, 50, ...) still takes the multiplier 2.
float dot_multiplier(float fraction) {
  if (fraction < 0.301f) return 1.0f;
  if (fraction < 0.699f) return 2.0f;
  return 5.0f;
}

}  // namespace

GridParams grid_params(float zoom) {
  const float z = std::max(zoom, 0.0001f);
  const float a = std::log10(200.0f / z);
  GridParams params;
  params.line_step = std::pow(10.0f, std::floor(a));
  params.line_major_step = params.line_step * 10.0f;
  params.line_fade = minor_line_fade(a);
  const float d = std::log10(40.0f / z);
  params.dot_spacing = std::pow(10.0f, std::floor(d)) * dot_multiplier(d - std::trunc(d));
  return params;
}

GridSettingsUniform GridSettingsUniform::make(GridType type, const std::array<float, 4>& background,
                                              const GridParams& params) {
  GridSettingsUniform uniform;
  uniform.grid_type = static_cast<std::uint32_t>(type);
  uniform.background_color = background;
  uniform.line_step = params.line_step;
  uniform.line_major_step = params.line_major_step;
  uniform.line_fade = params.line_fade;
  uniform.dot_spacing = params.dot_spacing;
  return uniform;
}

std::array<std::byte, GridSettingsUniform::byte_size> GridSettingsUniform::to_bytes() const {
  static_assert(std::endian::native == std::endian::little, "uniform bytes are written in native order");
  std::array<std::byte, byte_size> bytes{};
  std::memcpy(bytes.data(), this, byte_size);
  return bytes;
}

}  // namespace quillmere::plugins::grid
