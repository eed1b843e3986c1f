#include "model/record_values.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::shape_element {

namespace {

constexpr utils::Color opaque_white{1.0f, 1.0f, 1.0f, 1.0f};

unsigned channel_byte(float channel) {
  // A channel that is not a number writes as 0 rather than reaching an undefined conversion.
  if (std::isnan(channel)) return 0;
  return static_cast<unsigned>(std::trunc(std::clamp(channel * 255.0f, 0.0f, 255.0f)));
}

}  // namespace

// Beyond the f32 range (an infinity once narrowed) the default applies, as it does to a value that is not
// a number.
float number_or(const nlohmann::json* value, float fallback) {
  if (value == nullptr) return fallback;
  return core::finite_f32_from_json(*value).value_or(fallback);
}

std::expected<utils::Color, std::string> color_member(const nlohmann::json& record, std::string_view key) {
  const nlohmann::json* value = core::json_member(record, key);
  if (value == nullptr) return opaque_white;
  return utils::parse_color(*value);
}

std::string hex_color_text(const utils::Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", channel_byte(color.r), channel_byte(color.g), channel_byte(color.b));
}

}  // namespace quillmere::plugins::shape_element
