/*
 * Sets one of five boolean style flags, chosen by its exact, case-sensitive name. A name that
 * matches none of them leaves the style as it was.
 */
#include "quillmere/core/text/span_style.hpp"

#include <string_view>

namespace quillmere::core::text {

void set_span_flag_by_name(SpanStyle& style, std::string_view name, bool value) {
  if (name == "bold") {
    style.bold = value;
  } else if (name == "italic") {
    style.italic = value;
  } else if (name == "underline") {
    style.underline = value;
  } else if (name == "strikethrough") {
    style.strikethrough = value;
  } else if (name == "error") {
    style.error = value;
  }
}

}  // namespace quillmere::core::text
