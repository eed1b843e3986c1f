/*
 * Converts text blocks between paragraphs and lists, and finds styles and blocks by offset in the
 * display text. Offsets count bytes, with one newline between neighbouring blocks, so the lookups
 * add that separator themselves while they walk. The conversions come in two forms: toggling
 * rewrites the given blocks in place, the others build new values from blocks they leave
 * untouched.
 */
#include "quillmere/core/text/text_block.hpp"

#include <algorithm>

#include "display_walk.hpp"
#include "quillmere/core/text/display_text.hpp"

namespace quillmere::core::text {

namespace {

bool is_list_of_kind(const TextBlock& block, bool bullet) {
  return bullet ? std::holds_alternative<BulletList>(block) : std::holds_alternative<NumberedList>(block);
}

TextBlock make_list(std::vector<ListItem> items, bool bullet) {
  if (bullet) return BulletList{std::move(items)};
  return NumberedList{std::move(items)};
}

// Null means the block is no list. The pointer looks into the block itself, so it holds only while
// that block is neither changed nor destroyed.
const std::vector<ListItem>* list_items_of(const TextBlock& block) {
  if (const auto* list = std::get_if<BulletList>(&block)) return &list->items;
  if (const auto* list = std::get_if<NumberedList>(&block)) return &list->items;
  return nullptr;
}

// Each item becomes a paragraph of its own. Only the spans carry over; the item's other value is
// lost.
void append_items_as_paragraphs(const std::vector<ListItem>& items, Blocks& out) {
  for (const auto& item : items) out.emplace_back(Paragraph{item.spans});
}

// Unwraps lists of the one kind `List` names; the other kind is copied as it is. A list of three
// items adds three paragraphs, so the reserved size is just a starting guess, and an empty list
// disappears.
template <typename List>
Blocks lists_to_paragraphs(const Blocks& blocks) {
  Blocks out;
  out.reserve(blocks.size());
  for (const auto& block : blocks) {
    if (const auto* list = std::get_if<List>(&block)) {
      append_items_as_paragraphs(list->items, out);
    } else {
      out.push_back(block);
    }
  }
  return out;
}

}  // namespace

void push_paragraph_block(Blocks& blocks, std::vector<TextSpan> spans) { blocks.emplace_back(Paragraph{std::move(spans)}); }

// On the border of two runs the later one wins: with runs "ab" and "cd" in one paragraph, offset 2
// ends the first and starts the second, and the style of "cd" is returned. An offset past the text
// gets the first run's style, and blocks without styled text give a default style.
SpanStyle style_at_position(const Blocks& blocks, std::size_t offset) {
  // The last styled run that holds the offset or ends at it, else the first styled run: found in one walk
  // over the spans, without flattening the text into runs (and copying every style) first.
  const TextSpan* first = nullptr;
  const TextSpan* found = nullptr;
  std::size_t position = 0;
  auto visit = [&](std::string_view bytes, const TextSpan* span) {
    const std::size_t start = position;
    position += bytes.size();
    // Bytes without a span still advance the position, or later offsets would shift, but they have
    // no style to offer.
    if (span == nullptr || bytes.empty()) return;
    if (first == nullptr) first = span;
    if (start <= offset && offset <= position) found = span;
  };
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b > 0) visit(std::string_view("\n"), nullptr);
    // No run starting past the offset can hold it, so the walk ends at the first block beyond it.
    if (position > offset && first != nullptr) break;
    detail::walk_block(blocks[b], visit);
  }
  if (found) return found->style;
  if (first) return first->style;
  return SpanStyle{};
}

// Takes the half-open range [start, end) and returns the first and last touched index, both
// inclusive. Blocks "ab" and "cd" cover [0, 3) and [3, 5), as the separator belongs to the block
// before it: 2..3 gives {0, 0} and 2..4 gives {0, 1}. {0, 0} is also the answer when no block is
// touched.
std::pair<std::size_t, std::size_t> blocks_touching_range(const Blocks& blocks, std::size_t start, std::size_t end) {
  std::optional<std::size_t> first;
  std::size_t last = 0;
  std::size_t block_start = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t block_end = block_start + detail::block_display_length(blocks[i]) + (i + 1 < blocks.size() ? 1 : 0);
    if (start < block_end && block_start < end) {
      if (!first) first = i;
      last = i;
    }
    block_start = block_end;
  }
  if (!first) return {0, 0};
  return {*first, last};
}

bool block_needs_list_kind(const Blocks& blocks, std::size_t index, bool bullet) {
  return !is_list_of_kind(blocks.at(index), bullet);
}

void toggle_list_blocks(Blocks& blocks, std::size_t first, std::size_t last, bool bullet) {
  // Past this check the list of blocks is not empty, so the `size() - 1` below cannot wrap around.
  if (first >= blocks.size() || last < first) return;
  last = std::min(last, blocks.size() - 1);

  bool all_of_kind = true;
  for (std::size_t i = first; i <= last; ++i) all_of_kind = all_of_kind && !block_needs_list_kind(blocks, i, bullet);

  Blocks out;
  out.reserve(blocks.size());
  // If the whole range already has the wanted kind, the toggle undoes it and each item becomes a
  // paragraph.
  if (all_of_kind) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto* items = (i >= first && i <= last) ? list_items_of(blocks[i]) : nullptr;
      if (items) {
        append_items_as_paragraphs(*items, out);
      } else {
        out.push_back(std::move(blocks[i]));
      }
    }
    blocks = std::move(out);
    return;
  }

  // Otherwise the range merges into a single list: a paragraph followed by a bullet list of two
  // items becomes one list of three. Lists just outside the range are not joined to it.
  std::vector<ListItem> gathered;
  auto emit_gathered = [&] {
    if (gathered.empty()) return;
    out.push_back(make_list(std::move(gathered), bullet));
    // A moved-from vector has unspecified contents. Clearing it makes the later calls, one for
    // each block after the range, do nothing.
    gathered.clear();
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i < first || i > last) {
      emit_gathered();
      out.push_back(std::move(blocks[i]));
    } else if (auto* paragraph = std::get_if<Paragraph>(&blocks[i])) {
      gathered.push_back(ListItem{std::move(paragraph->spans), 0});
    } else if (const auto* items = list_items_of(blocks[i])) {
      gathered.insert(gathered.end(), items->begin(), items->end());
    }
  }
  // Needed when the range reaches the last block, since no block after it triggers the call in the
  // loop.
  emit_gathered();
  blocks = std::move(out);
}

Blocks bullet_lists_to_paragraphs(const Blocks& blocks) { return lists_to_paragraphs<BulletList>(blocks); }

Blocks numbered_lists_to_paragraphs(const Blocks& blocks) { return lists_to_paragraphs<NumberedList>(blocks); }

std::vector<ListItem> blocks_to_list_items(const Blocks& blocks) {
  std::vector<ListItem> items;
  for (const auto& block : blocks) {
    if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
      items.push_back(ListItem{paragraph->spans, 0});
    } else if (const auto* list_items = list_items_of(block)) {
      items.insert(items.end(), list_items->begin(), list_items->end());
    }
  }
  return items;
}

}  // namespace quillmere::core::text
