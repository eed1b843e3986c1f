#include "quillmere/core/text/text_box_content.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::core::text {

namespace {

float usable_size(float value, float fallback) { return std::isfinite(value) && value > 0.0f ? value : fallback; }

}  // namespace

FontSizeRange TextBoxContent::auto_fit_range() const {
  const float max = usable_size(max_font_size, default_max_font_size);
  const float min = std::min(usable_size(min_font_size, default_min_font_size), max);
  return FontSizeRange{min, max};
}

bool caret_blink_visible(double now_ms, double caret_clock_ms) {
  const double elapsed = now_ms - caret_clock_ms;
  if (!(elapsed > 0.0)) return true;  // also a clock that went back, or NaN
  // Parity taken in floating point: no conversion of a huge count to an integer.
  return std::fmod(std::floor(elapsed / caret_blink_interval_ms), 2.0) == 0.0;
}

std::optional<float> text_box_inner_height(const TextBoxContent& content) {
  if (!content.height) return std::nullopt;
  return std::max(0.0f, *content.height - 2.0f * content.padding - content.reserved_bottom);
}

}  // namespace quillmere::core::text
