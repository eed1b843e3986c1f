/*
 * Converts a fill to the colour text and whole percentage that a saved card and the panel both
 * hold, and finds the colour text in incoming JSON without parsing it. Both outputs read only the
 * fill's start colour and share one rounding helper.
 */
#include "model/fill_json.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"

namespace quillmere::plugins::file {

namespace {

// round(clamp(c, 0, 1) · scale), halves away from zero; 0 for a channel that is no finite number.
int scaled_channel(float channel, float scale) {
  if (!std::isfinite(channel)) return 0;
  // The clamp comes before the scaling, so a channel of 1.5 gives 255 and stays within two hex
  // digits; 0.5 · 255 = 127.5 rounds to 128, written "80".
  return static_cast<int>(std::round(std::clamp(channel, 0.0f, 1.0f) * scale));
}

}  // namespace

std::string fill_color_text(const core::Fill* fill) {
  if (fill == nullptr) return "none";
  const utils::Color& c = fill->start;
  return fmt::format("#{:02X}{:02X}{:02X}", scaled_channel(c.r, 255.0f), scaled_channel(c.g, 255.0f),
                     scaled_channel(c.b, 255.0f));
}

int fill_opacity_percent(const core::Fill* fill) {
  if (fill == nullptr) return 0;
  return scaled_channel(fill->start.a, 100.0f);
}

const std::string* fill_color_member(const nlohmann::json& object) {
  if (const auto* color = core::json_member(object, "fillColor"); color != nullptr && color->is_string()) {
    // Points into the caller's JSON, so it holds only while that object lives unchanged.
    return &color->get_ref<const std::string&>();
  }
  const auto* fill = core::json_member(object, "fill");
  if (fill == nullptr || !fill->is_object()) return nullptr;
  const auto* color = core::json_member(*fill, "color");
  return color != nullptr && color->is_string() ? &color->get_ref<const std::string&>() : nullptr;
}

}  // namespace quillmere::plugins::file
