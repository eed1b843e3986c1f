#pragma once

#include <string_view>

#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::text {

// The text box lives in the core's text library beside the rich text it holds, since every kind that
// embeds a text box reads and writes it; its JSON record and its kind are the text plug-in's.
using core::text::TextBoxContent;

// The registry key of the text box's record.
inline constexpr std::string_view text_box_key = "text.content";
// The element kind of a free-standing text box.
inline constexpr std::string_view text_kind = "text";

}  // namespace quillmere::plugins::text
