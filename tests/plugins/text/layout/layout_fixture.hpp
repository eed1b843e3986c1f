#pragma once

#include <string>
#include <vector>

#include "fonts/synthetic_font.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/text/layout/text_layout.hpp"

namespace kavelo::testing {

namespace text = quillmere::core::text;

// A box of the synthetic font at size 10 (one atlas unit per board unit), no padding, line height 1.2.
inline text::TextBoxContent box(std::vector<text::TextSpan> spans, float width = 100.0f) {
  text::TextBoxContent content(width);
  content.padding = 0.0f;
  content.font_size = content.effective_font_size = 10.0f;
  text::push_paragraph_block(content.blocks, std::move(spans));
  return content;
}

inline text::TextBoxContent plain_box(const std::string& plain, float width = 100.0f) {
  text::TextBoxContent content = box({}, width);
  content.blocks = text::blocks_from_plain_text(plain);
  return content;
}

inline text::SpanStyle bold() {
  text::SpanStyle style;
  style.bold = true;
  return style;
}

}  // namespace kavelo::testing
