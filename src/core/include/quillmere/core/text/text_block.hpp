#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "quillmere/core/text/span_style.hpp"

namespace quillmere::core::text {

struct ListItem {
  std::vector<TextSpan> spans;
  std::uint8_t indent_level = 0;  // 0 = top level; kept through JSON, not shown in the display text

  friend bool operator==(const ListItem&, const ListItem&) = default;
};

// May hold no spans: editing that ends with an empty text leaves one such paragraph.
struct Paragraph {
  std::vector<TextSpan> spans;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct BulletList {
  std::vector<ListItem> items;
  friend bool operator==(const BulletList&, const BulletList&) = default;
};

// Numbered 1, 2, 3 … within the list; the numbers are never stored.
struct NumberedList {
  std::vector<ListItem> items;
  friend bool operator==(const NumberedList&, const NumberedList&) = default;
};

using TextBlock = std::variant<Paragraph, BulletList, NumberedList>;
using Blocks = std::vector<TextBlock>;

void push_paragraph_block(Blocks& blocks, std::vector<TextSpan> spans);

// The style at a display-text offset: on the boundary of two runs the later run wins; just after a line's
// last character (on its "\n" or at the end) the run before it; inside a marker or past the text the
// first run; the default style when the text has no styled runs at all.
SpanStyle style_at_position(const Blocks& blocks, std::size_t offset);

// Indices of the first and last block whose display-text extent (including the "\n" after it) overlaps
// [start, end); (0, 0) when none does.
std::pair<std::size_t, std::size_t> blocks_touching_range(const Blocks& blocks, std::size_t start, std::size_t end);

// True unless the block is already a list of the requested kind. The index must be valid.
bool block_needs_list_kind(const Blocks& blocks, std::size_t index, bool bullet);

// Turns blocks first..last into one list of the requested kind, or unwraps them into paragraphs when all
// of them already are such lists.
void toggle_list_blocks(Blocks& blocks, std::size_t first, std::size_t last, bool bullet);

Blocks bullet_lists_to_paragraphs(const Blocks& blocks);
Blocks numbered_lists_to_paragraphs(const Blocks& blocks);
std::vector<ListItem> blocks_to_list_items(const Blocks& blocks);

}  // namespace quillmere::core::text
