#pragma once

// The one walk over blocks that lays out the display text; the text builder, the run flattener and the
// block measures all follow it, so their offsets cannot drift apart.

#include <charconv>
#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmere/core/text/display_text.hpp"

namespace quillmere::core::text::detail {

template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Whether the previous item's last non-empty span ends with a line feed, which then separates the items.
inline bool item_ends_with_line_feed(const ListItem& item) {
  for (auto span = item.spans.rbegin(); span != item.spans.rend(); ++span) {
    if (!span->text.empty()) return span->text.back() == '\n';
  }
  return false;
}

// emit(bytes, span): span is the TextSpan the bytes come from, or nullptr for separators and markers.
template <typename Emit>
void walk_items(const std::vector<ListItem>& items, bool numbered, Emit& emit) {
  char number[24];
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && !item_ends_with_line_feed(items[i - 1])) emit(std::string_view("\n"), nullptr);
    if (numbered) {
      auto [end, ec] = std::to_chars(number, number + sizeof(number) - 2, i + 1);
      (void)ec;
      *end++ = '.';
      *end++ = ' ';
      emit(std::string_view(number, static_cast<std::size_t>(end - number)), nullptr);
    } else {
      emit(bullet_marker, nullptr);
    }
    for (const auto& span : items[i].spans) emit(std::string_view(span.text), &span);
  }
}

template <typename Emit>
void walk_block(const TextBlock& block, Emit& emit) {
  std::visit(Overloaded{
                 [&](const Paragraph& paragraph) {
                   for (const auto& span : paragraph.spans) emit(std::string_view(span.text), &span);
                 },
                 [&](const BulletList& list) { walk_items(list.items, false, emit); },
                 [&](const NumberedList& list) { walk_items(list.items, true, emit); },
             },
             block);
}

template <typename Emit>
void walk_display_text(const Blocks& blocks, Emit&& emit) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b > 0) emit(std::string_view("\n"), nullptr);
    walk_block(blocks[b], emit);
  }
}

inline std::size_t block_display_length(const TextBlock& block) {
  std::size_t length = 0;
  auto count = [&](std::string_view bytes, const TextSpan*) { length += bytes.size(); };
  walk_block(block, count);
  return length;
}

}  // namespace quillmere::core::text::detail
