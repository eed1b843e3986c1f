/*
 * Shortens the construction of spans, blocks and styles so that expected values fit in a table
 * row. The span builders feed the item and block builders, and the bare styles serve runs, which
 * carry no text.
 */
#pragma once

// Terse builders for rich text in test tables.

#include <initializer_list>
#include <string>

#include "quillmere/core/text/text_block.hpp"

namespace text_test {

using namespace quillmere::core::text;

inline TextSpan plain(std::string text) { return TextSpan::plain(std::move(text)); }

inline TextSpan bold(std::string text) {
  SpanStyle style;
  style.bold = true;
  return TextSpan::with_style(std::move(text), style);
}

inline TextSpan italic(std::string text) {
  SpanStyle style;
  style.italic = true;
  return TextSpan::with_style(std::move(text), style);
}

// Empty braces give a paragraph without spans, which compares unequal to one holding a single
// empty span; the tables rely on that difference. Returning TextBlock lets paragraphs and lists
// mix in one Blocks list.
inline TextBlock para(std::initializer_list<TextSpan> spans) { return Paragraph{std::vector<TextSpan>(spans)}; }

inline ListItem item(std::initializer_list<TextSpan> spans, std::uint8_t level = 0) {
  return ListItem{std::vector<TextSpan>(spans), level};
}

inline TextBlock bullets(std::initializer_list<ListItem> items) { return BulletList{std::vector<ListItem>(items)}; }

inline TextBlock numbers(std::initializer_list<ListItem> items) { return NumberedList{std::vector<ListItem>(items)}; }

inline SpanStyle bold_style() {
  SpanStyle style;
  style.bold = true;
  return style;
}

inline SpanStyle italic_style() {
  SpanStyle style;
  style.italic = true;
  return style;
}

}  // namespace text_test
