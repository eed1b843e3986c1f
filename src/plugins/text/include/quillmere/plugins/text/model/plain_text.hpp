#pragma once

#include <string_view>

#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::text {

// Replaces the box's blocks by one unstyled paragraph per "\n"-separated line of `text` (empty lines and a
// trailing empty line kept, so "" is one empty paragraph) and marks the layout dirty. The old blocks are
// released here, not kept beside the new ones. Recording the change is the caller's business: kinds that
// derive texts every frame (badges, chips) must not record one when nothing else moved.
void set_plain_text(core::text::TextBoxContent& box, std::string_view text);

// set_plain_text on a box that is being built, handing it on.
core::text::TextBoxContent with_plain_text(core::text::TextBoxContent&& box, std::string_view text);

}  // namespace quillmere::plugins::text
