#pragma once

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::utils {

// Straight (not premultiplied) RGBA, normally each in 0..1; object colours are taken unscaled.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  friend bool operator==(const Color&, const Color&) = default;
};

// Reads a colour of element data or plug-in settings: "#RRGGBB"/"RRGGBBAA" text (any number of leading
// "#"), one of six names (case ignored), a packed 0xRRGGBB number or an object {r, g, b, a}. A missing
// value (nullptr) is opaque black; JSON null is an error. The error is a text for the caller to show or drop.
std::expected<Color, std::string> parse_color(const nlohmann::json* value);
std::expected<Color, std::string> parse_color(const nlohmann::json& value);

}  // namespace quillmere::utils
