/*
 * Swaps a text box's blocks for ones built from a plain string and marks its layout stale, in
 * place or on a moved box.
 */
#include "quillmere/plugins/text/model/plain_text.hpp"

#include <utility>

#include "quillmere/core/text/display_text.hpp"

namespace quillmere::plugins::text {

void set_plain_text(core::text::TextBoxContent& box, std::string_view text) {
  box.blocks = core::text::blocks_from_plain_text(text);
  box.layout_dirty = true;
}

core::text::TextBoxContent with_plain_text(core::text::TextBoxContent&& box, std::string_view text) {
  set_plain_text(box, text);
  return std::move(box);
}

}  // namespace quillmere::plugins::text
