#pragma once

#include <string_view>

#include "quillmere/core/text/text_content.hpp"

namespace quillmere::plugins::text_element {

// A run of styled text to draw (kept in the core, since kinds that do not build on text carry it) under its
// record's key.
using core::text::TextContent;
inline constexpr std::string_view text_content_key = "text-element.content";

}  // namespace quillmere::plugins::text_element
