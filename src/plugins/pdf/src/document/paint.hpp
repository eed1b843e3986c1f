#pragma once

// Paint, opacity and reference attributes of a page's SVG elements.

#include <optional>
#include <string_view>

#include <pugixml.hpp>

namespace quillmere::plugins::pdf {

// Nominally 0 to 1 each; "none" is all zeros like any other colour.
struct PaintColor {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  friend bool operator==(const PaintColor&, const PaintColor&) = default;
};

// Fills, strokes and glyph uses fainter than this are not produced.
inline constexpr float visibility_threshold = 1.0f / 255.0f;

// A number as the page's attributes write it: an optional sign, digits, a fraction and an exponent, the
// whole text and nothing else. Infinities and NaN do not count as numbers: they would reach the GPU.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

// Nothing means "inherit". Knows "none"/"transparent", five names, #rgb, #rrggbb, #rrggbbaa and rgb(r, g, b)
// with unclamped 0-255 numbers; every other form (rgba, percentages, currentColor, url(...)) inherits.
std::optional<PaintColor> parse_svg_color(std::optional<std::string_view> text);

// "stroke-width" as a length, else the inherited width.
float read_stroke_width(const pugi::xml_node& element, float inherited);

// The attribute trimmed and read as a number, clamped to [0, 1]; 1 when absent or unreadable.
float read_opacity_attribute(const pugi::xml_node& element, std::string_view name);
// The same reading of an attribute's text.
float parse_opacity(std::optional<std::string_view> text);

// Trimmed of Unicode white space, with the common all-ASCII case decided without decoding.
std::string_view trim_attribute_text(std::string_view text);

// "fill-opacity" times "opacity".
float fill_opacity_factor(const pugi::xml_node& element);

// "url(#id)", "url( "#id" )": the id without its leading "#"s. Single quotes are not removed.
std::optional<std::string_view> parse_url_reference(std::optional<std::string_view> text);

// The first attribute, in document order, whose local name is "href", whatever its namespace.
std::optional<std::string_view> read_href(const pugi::xml_node& element);

}  // namespace quillmere::plugins::pdf
