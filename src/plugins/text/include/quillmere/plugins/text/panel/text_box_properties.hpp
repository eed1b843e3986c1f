#pragma once

// The text settings panels, toolbars and the external rich-text editor read of one text box: a JSON object
// with the box's settings and the style at the caret, and while the box is edited its text, selection,
// rich HTML and geometry. Every plug-in whose elements carry a text box builds its properties on it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/text/span_style.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::text {

class FontSource;

// The properties object. `fonts` is the board's font store when the world holds one; without it the metric
// keys are left out. Reads the content only and never fails; non-finite numbers are written as null.
nlohmann::json text_box_properties_json(const core::text::TextBoxContent& content, const FontSource* fonts);

// The HTML the external editor opens: one element per block, nested list levels flattened.
std::string blocks_to_rich_html(const core::text::Blocks& blocks);
std::string span_to_html(const core::text::TextSpan& span);

// Code points before a byte offset, the offset first clamped to the text and moved down onto the start of
// the character it falls in.
std::size_t char_index_at_byte(std::string_view text, std::size_t byte_offset);

// "#RRGGBB" with each channel rounded to the nearest of 0..255 (clamped first); none stays none.
std::string color_to_rounded_hex(const core::text::Color& color);
std::optional<std::string> opt_color_to_hex(const std::optional<core::text::Color>& color);

// Where the laid-out text block starts inside the box, from its top: the share of the free height the
// vertical alignment gives, minus the scroll. 0 without a cached layout.
float text_block_vertical_offset(const core::text::TextBoxContent& content);

}  // namespace quillmere::plugins::text
