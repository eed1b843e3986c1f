#pragma once

// Named property changes from formatting panels, toolbar buttons and the external rich-text editor. The
// change acts on the whole box when it is not being edited, on the typing style at a collapsed caret, and
// on the selected text otherwise.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/text/span_style.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::text {

// True when the box changed (and, but for a repeated "startJsEditing", was marked for layout). False for
// an unknown name or an unusable value, the box then left exactly as it was.
bool apply_text_property(core::text::TextBoxContent& content, std::string_view name, const nlohmann::json* value);

// Paints the background of display-text bytes [0, end); nothing for 0. A frame title's highlight.
void restyle_text_from_start(core::text::Blocks& blocks, std::size_t end, std::optional<core::text::Color> bg_color);

}  // namespace quillmere::plugins::text
