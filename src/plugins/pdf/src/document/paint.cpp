/*
 * Turns the text of SVG attributes into colours, numbers, opacities, stroke widths and reference
 * ids. Most readers trim the text first, and plain numbers go through one strict parser that
 * accepts or refuses the whole text. An empty result means absent or unreadable, and the opacity
 * and stroke-width readers replace it with a fallback of 1 or the inherited width. Nothing here
 * keeps state, but the trimmed texts, ids and hrefs are views into the caller's text or the XML
 * document, so they must not outlive it.
 */
#include "document/paint.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "document/attributes.hpp"
#include "document/transform_list.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Does no trimming of its own: a leading space fails the first-character check and a trailing one
// leaves text unread. Callers with raw attribute text trim it first.
template <class Number>
std::optional<Number> parse_number(std::string_view text) {
  // from_chars takes no leading "+", which the attributes may write; "+-1" stays refused.
  if (text.starts_with('+') && !(text.size() > 1 && text[1] == '-')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Only decimal numbers: from_chars would also read "inf" and "nan".
  const char first = text.front();
  if (!((first >= '0' && first <= '9') || first == '-' || first == '.')) return std::nullopt;
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Leftover text refuses the number, so "12px" gives nothing rather than 12, and so does a value
  // out of the type's range. The finite check is still needed because "-inf" gets past the
  // first-character test with its minus sign.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

char lower_ascii(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

// Compared without a lower-cased copy: fills and strokes are read for every element of a page.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  // Only the first text is folded, so the second must already be lower case. The size test comes
  // first because std::equal takes the second range's length on trust.
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return lower_ascii(a) == b; });
}

std::optional<PaintColor> named_color(std::string_view text) {
  const auto is = [text](std::string_view lower) { return equals_ignoring_ascii_case(text, lower); };
  if (is("black")) return PaintColor{0, 0, 0, 1};
  if (is("white")) return PaintColor{1, 1, 1, 1};
  if (is("red")) return PaintColor{1, 0, 0, 1};
  if (is("green")) return PaintColor{0, 0.5f, 0, 1};  // 0.5 exactly, not 128/255
  if (is("blue")) return PaintColor{0, 0, 1, 1};
  return std::nullopt;
}

// Takes the digits without their "#". Three digits are doubled one by one: "f80" becomes "ff8800",
// then "ff8800ff", giving red 1, green 136/255, blue 0 and alpha 1. Any other length than 3, 6 or
// 8, or one bad digit, refuses the whole colour.
std::optional<PaintColor> hex_color(std::string_view digits) {
  std::string expanded;
  if (digits.size() == 3) {
    for (const char digit : digits) expanded.append(2, digit);
  } else if (digits.size() == 6 || digits.size() == 8) {
    expanded = digits;
  } else {
    return std::nullopt;
  }
  if (expanded.size() == 6) expanded += "ff";
  float channels[4]{};
  for (std::size_t index = 0; index < 4; ++index) {
    const int high = utils::hex_digit_value(expanded[index * 2]);
    const int low = utils::hex_digit_value(expanded[index * 2 + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[index] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  return PaintColor{channels[0], channels[1], channels[2], channels[3]};
}

// Pieces that do not read as numbers are passed over without being counted, and numbers after the
// third are ignored. Fewer than three numbers give nothing.
std::optional<PaintColor> rgb_function_color(std::string_view inside) {
  std::array<float, 3> numbers{};
  std::size_t count = 0;
  for_each_piece(inside, [&](std::string_view piece) {
    if (count >= numbers.size()) return;
    if (const auto number = parse_f32(piece)) numbers[count++] = *number;
  });
  if (count < 3) return std::nullopt;
  // Not clamped: rgb(510, 0, 0) has red 2.
  return PaintColor{numbers[0] / 255.0f, numbers[1] / 255.0f, numbers[2] / 255.0f, 1};
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) { return parse_number<float>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_number<double>(text); }

std::optional<PaintColor> parse_svg_color(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_attribute_text(*text);
  // "none" has to be a real colour with alpha 0: an empty result would let the inherited paint
  // show through.
  if (equals_ignoring_ascii_case(trimmed, "none") || equals_ignoring_ascii_case(trimmed, "transparent")) {
    return PaintColor{0, 0, 0, 0};
  }
  if (const auto named = named_color(trimmed)) return named;
  if (trimmed.starts_with('#')) return hex_color(trimmed.substr(1));
  if (trimmed.starts_with("rgb(") && trimmed.ends_with(')')) {
    // Drops the four characters of "rgb(" and the closing bracket: "rgb(1,2,3)" has 10 characters,
    // and the 5 from position 4 are "1,2,3".
    return rgb_function_color(trimmed.substr(4, trimmed.size() - 5));
  }
  return std::nullopt;
}

float read_stroke_width(const pugi::xml_node& element, float inherited) {
  return parse_svg_length(xml_attribute(element, "stroke-width")).value_or(inherited);
}

std::string_view trim_attribute_text(std::string_view text) {
  text = utils::trim(text, utils::ascii_white_space);
  if (text.empty()) return text;
  // The cast matters where char is signed, since bytes from 0x80 up would compare as negative.
  // Each byte of a multi-byte UTF-8 character is in that range, so looking at one byte per end is
  // enough.
  const auto non_ascii = [](char character) { return static_cast<unsigned char>(character) >= 0x80; };
  if (non_ascii(text.front()) || non_ascii(text.back())) return utils::trim_unicode_white_space(text);
  return text;
}

float read_opacity_attribute(const pugi::xml_node& element, std::string_view name) {
  return parse_opacity(xml_attribute(element, name));
}

float parse_opacity(std::optional<std::string_view> text) {
  if (!text) return 1;
  const auto value = parse_f32(trim_attribute_text(*text));
  if (!value) return 1;
  // "1.5" gives 1 and "-0.2" gives 0. NaN cannot arrive here, as the number parser refuses it.
  return std::min(std::max(*value, 0.0f), 1.0f);
}

float fill_opacity_factor(const pugi::xml_node& element) {
  return read_opacity_attribute(element, "fill-opacity") * read_opacity_attribute(element, "opacity");
}

// Peels from the outside in, as each trim only reaches the ends: for url( "#a" ) the spaces go
// first, then the double quotes, then the "#". "url()" gives an empty id, which is not the same as
// nothing.
std::optional<std::string_view> parse_url_reference(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_attribute_text(*text);
  if (!trimmed.starts_with("url(") || !trimmed.ends_with(')') || trimmed.size() < 5) return std::nullopt;
  std::string_view id = trim_attribute_text(trimmed.substr(4, trimmed.size() - 5));
  id = utils::trim(id, "\"");
  while (id.starts_with('#')) id.remove_prefix(1);
  return id;
}

// An href that is present but empty gives an empty view, so callers can tell it from a missing
// one.
std::optional<std::string_view> read_href(const pugi::xml_node& element) {
  for (const pugi::xml_attribute attribute : element.attributes()) {
    if (local_name(attribute.name()) == "href") return std::string_view(attribute.value());
  }
  return std::nullopt;
}

}  // namespace quillmere::plugins::pdf
