#pragma once

#include <optional>
#include <string>

#include "quillmere/utils/color.hpp"

namespace quillmere::core::text {

// Four single-precision channels, each meant to lie in 0..1: the colour every element uses.
using Color = utils::Color;

// The grey of text that has no colour of its own, and what an unreadable colour reads as.
inline constexpr Color default_text_color{0.1f, 0.1f, 0.1f, 1.0f};

// The style of a run of text. Equality compares every field exactly (a NaN size equals nothing), which is
// what decides whether neighbouring spans merge.
struct SpanStyle {
  std::optional<std::string> font_id;  // none: the box's font
  std::optional<float> font_size;      // none: the box's size
  std::optional<Color> color;          // none: the box's colour
  std::optional<Color> bg_color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool error = false;  // drawn as a red wavy line under the run

  friend bool operator==(const SpanStyle&, const SpanStyle&) = default;
};

struct TextSpan {
  std::string text;
  SpanStyle style;

  static TextSpan plain(std::string text) { return TextSpan{std::move(text), {}}; }
  static TextSpan with_style(std::string text, const SpanStyle& style) { return TextSpan{std::move(text), style}; }

  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Sets "bold", "italic", "underline", "strikethrough" or "error"; any other name is ignored.
void set_span_flag_by_name(SpanStyle& style, std::string_view name, bool value);

}  // namespace quillmere::core::text
