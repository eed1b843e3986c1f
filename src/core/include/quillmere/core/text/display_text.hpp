#pragma once

// The display text is the one medium of every text change: a box's blocks written as a single string with
// "\n" between blocks and between list items and a marker in front of every item ("• " for bullets, the
// item number and ". " for numbered items). Every caret and range position of a box is a byte offset into
// it. An edit flattens the blocks into styled runs over that string, edits the string, carries the runs
// along and rebuilds the blocks from the new string, so list structure lives in the markers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/text/text_block.hpp"

namespace quillmere::core::text {

inline constexpr std::string_view bullet_marker = "\xE2\x80\xA2 ";  // U+2022 and a blank: 4 bytes

// [start, end) of display-text bytes carrying one style. Runs never overlap and only non-empty spans
// produce them, so bytes outside every run are unstyled text.
struct StyledRun {
  std::size_t start = 0;
  std::size_t end = 0;
  SpanStyle style;

  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

enum class LineKind { Paragraph, Bullet, Numbered };

struct LinePrefix {
  LineKind kind = LineKind::Paragraph;
  std::size_t marker_length = 0;

  friend bool operator==(const LinePrefix&, const LinePrefix&) = default;
};

std::string blocks_to_plain_text(const Blocks& blocks);

// One paragraph with one unstyled span per "\n"-separated piece (empty pieces included); no markers are
// recognised. Not the inverse of blocks_to_plain_text.
Blocks blocks_from_plain_text(std::string_view text);

std::vector<StyledRun> flatten_text_runs(const Blocks& blocks);

// A line starting with "• " is a bullet item; one whose text before its first ". " is one or more ASCII
// digits is a numbered item; anything else is a paragraph.
LinePrefix line_list_prefix(std::string_view line);

// The spans of display-text bytes [start, end): the runs clipped to the range, unstyled spans in the gaps,
// neighbours of equal style merged.
std::vector<TextSpan> spans_for_range(std::string_view text, std::size_t start, std::size_t end,
                                      const std::vector<StyledRun>& runs);

// Rebuilds blocks from a display text and runs sorted by start. Every list item comes out at level 0.
Blocks blocks_from_text_runs(std::string_view text, const std::vector<StyledRun>& runs);

// The blocks after bytes [start, start + removed) of the display text were replaced by `inserted` bytes;
// `new_text` is the display text after that replacement. Inserted text takes the style of the run that
// ends at or contains the insertion point.
Blocks apply_plain_text_edit(const Blocks& blocks, std::size_t start, std::size_t removed, std::size_t inserted,
                             std::string_view new_text);

// A list item whose text (from just after its marker to the end of its last span, both ends included)
// holds a display-text offset: its block, its index in the list and where its text starts. A caret inside
// a marker is in no item.
struct ListItemAt {
  std::size_t block = 0;
  std::size_t item = 0;
  std::size_t text_start = 0;

  friend bool operator==(const ListItemAt&, const ListItemAt&) = default;
};
std::optional<ListItemAt> list_item_at(const Blocks& blocks, std::size_t offset);

// Range restyles over [start, end) of the display text; the colour is stored as given (none clears it).
void set_range_color(Blocks& blocks, std::size_t start, std::size_t end, std::optional<Color> color);
void restyle_text_range(Blocks& blocks, std::size_t start, std::size_t end, std::optional<Color> bg_color);

// The cutting that every range restyle shares: runs overlapping [start, end) are split at the range ends
// and `change` is applied to the style of the inner pieces; the blocks are rebuilt over the unchanged text.
template <typename StyleChange>
void restyle_range(Blocks& blocks, std::size_t start, std::size_t end, StyleChange&& change);

namespace detail {
std::vector<StyledRun> cut_runs_at_range(const std::vector<StyledRun>& runs, std::size_t start, std::size_t end,
                                         std::vector<std::size_t>& inner);
}

template <typename StyleChange>
void restyle_range(Blocks& blocks, std::size_t start, std::size_t end, StyleChange&& change) {
  if (start >= end) return;
  std::vector<std::size_t> inner;
  auto runs = detail::cut_runs_at_range(flatten_text_runs(blocks), start, end, inner);
  for (std::size_t index : inner) change(runs[index].style);
  blocks = blocks_from_text_runs(blocks_to_plain_text(blocks), runs);
}

}  // namespace quillmere::core::text
