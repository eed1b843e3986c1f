/*
 * Converts between blocks and one flat display text, where line feeds separate blocks and list
 * items and each item opens with its marker. Styles travel beside that text as runs of byte
 * offsets. A plain text edit goes through both directions: the blocks are flattened to runs, the
 * runs are shifted around the edit, and the blocks are rebuilt line by line from the new text.
 * Every offset here counts bytes of the display text, markers and separators included.
 */
#include "quillmere/core/text/display_text.hpp"

#include <algorithm>
#include <string>

#include "display_walk.hpp"

namespace quillmere::core::text {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

bool runs_sorted(const std::vector<StyledRun>& runs) {
  return std::is_sorted(runs.begin(), runs.end(),
                        [](const StyledRun& a, const StyledRun& b) { return a.start < b.start; });
}

std::vector<StyledRun> sorted_copy(const std::vector<StyledRun>& runs) {
  auto copy = runs;
  std::stable_sort(copy.begin(), copy.end(), [](const StyledRun& a, const StyledRun& b) { return a.start < b.start; });
  return copy;
}

// Joining neighbours of equal style keeps one span where two runs of the same style touch.
void push_merged(std::vector<TextSpan>& spans, std::string_view text, const SpanStyle& style) {
  if (!spans.empty() && spans.back().style == style) {
    spans.back().text.append(text);
  } else {
    spans.push_back(TextSpan::with_style(std::string(text), style));
  }
}

// spans_for_range over runs sorted by start. `first_run` is a cursor that only moves forward, so that
// rebuilding all lines of a text visits each run once plus once per further line it spans.
std::vector<TextSpan> spans_in_range(std::string_view text, std::size_t start, std::size_t end,
                                     const std::vector<StyledRun>& runs, std::size_t& first_run) {
  std::vector<TextSpan> spans;
  // Only end is clamped; a start at or past it yields no spans, as for an empty line.
  end = std::min(end, text.size());
  if (start >= end) return spans;
  while (first_run < runs.size() && runs[first_run].end <= start) ++first_run;

  std::size_t overlapping = 0;
  for (std::size_t i = first_run; i < runs.size() && runs[i].start < end; ++i) ++overlapping;
  // Each run adds at most an unstyled gap and its own piece, and one unstyled tail may follow.
  spans.reserve(2 * overlapping + 1);

  static const SpanStyle unstyled;
  std::size_t position = start;
  bool any_piece = false;
  for (std::size_t i = first_run; i < runs.size() && runs[i].start < end; ++i) {
    // Where runs overlap, the one that starts first keeps the shared bytes. Runs 0 to 5 and 3 to 8
    // over the range 0 to 10 give pieces 0 to 5 and 5 to 8, then an unstyled tail from 8 to 10.
    const std::size_t piece_start = std::max({runs[i].start, start, position});
    const std::size_t piece_end = std::min(runs[i].end, end);
    if (piece_start >= piece_end) continue;
    if (piece_start > position) push_merged(spans, text.substr(position, piece_start - position), unstyled);
    push_merged(spans, text.substr(piece_start, piece_end - piece_start), runs[i].style);
    position = piece_end;
    any_piece = true;
  }
  if (!any_piece) {
    spans.push_back(TextSpan::plain(std::string(text.substr(start, end - start))));
    return spans;
  }
  if (position < end) push_merged(spans, text.substr(position, end - position), unstyled);
  return spans;
}

// Collects consecutive list lines into one list block of their kind.
class BlockBuilder {
 public:
  void add_paragraph(std::vector<TextSpan> spans) {
    flush_list();
    blocks_.emplace_back(Paragraph{std::move(spans)});
  }

  void add_item(LineKind kind, std::vector<TextSpan> spans) {
    // A bullet line right after a numbered one closes the numbered list, so each list block holds
    // a single kind.
    if (kind != list_kind_) flush_list();
    list_kind_ = kind;
    // The display text carries no indentation, so a rebuilt item gets level 0.
    items_.push_back(ListItem{std::move(spans), 0});
  }

  // Without this flush a list that ends the text would be lost. The blocks are moved out, so call
  // it once, last.
  Blocks finish() {
    flush_list();
    return std::move(blocks_);
  }

 private:
  void flush_list() {
    if (!items_.empty()) {
      if (list_kind_ == LineKind::Bullet) {
        blocks_.emplace_back(BulletList{std::move(items_)});
      } else {
        blocks_.emplace_back(NumberedList{std::move(items_)});
      }
      // A moved-from vector has an unspecified content; clearing makes it ready for the next list.
      items_.clear();
    }
    list_kind_ = LineKind::Paragraph;
  }

  Blocks blocks_;
  // Items of the list still being collected, all of kind list_kind_.
  std::vector<ListItem> items_;
  // Paragraph means that no list is open.
  LineKind list_kind_ = LineKind::Paragraph;
};

}  // namespace

// A paragraph "a" followed by a numbered list of "x" and "y" gives "a\n1. x\n2. y".
std::string blocks_to_plain_text(const Blocks& blocks) {
  std::string text;
  detail::walk_display_text(blocks, [&](std::string_view bytes, const TextSpan*) { text.append(bytes); });
  return text;
}

// Each line is passed on whole, with any marker still in its text. A trailing line feed leads to
// one more, empty, line, and an empty text is one empty line.
Blocks blocks_from_plain_text(std::string_view text) {
  Blocks blocks;
  std::size_t line_start = 0;
  while (true) {
    const std::size_t line_end = text.find('\n', line_start);
    const std::size_t stop = line_end == std::string_view::npos ? text.size() : line_end;
    push_paragraph_block(blocks, {TextSpan::plain(std::string(text.substr(line_start, stop - line_start)))});
    if (line_end == std::string_view::npos) break;
    line_start = line_end + 1;
  }
  return blocks;
}

// The runs come out sorted and without overlap, since the offset only grows. Separators and
// markers leave gaps: the text "a\n1. x" gives runs 0 to 1 and 5 to 6. Spans without text make no
// run.
std::vector<StyledRun> flatten_text_runs(const Blocks& blocks) {
  std::vector<StyledRun> runs;
  // Counted first: growing a vector of styles moves every style again on each reallocation.
  std::size_t styled_spans = 0;
  detail::walk_display_text(blocks, [&](std::string_view bytes, const TextSpan* span) {
    styled_spans += span && !bytes.empty() ? 1 : 0;
  });
  runs.reserve(styled_spans);
  std::size_t offset = 0;
  detail::walk_display_text(blocks, [&](std::string_view bytes, const TextSpan* span) {
    if (span && !bytes.empty()) runs.push_back(StyledRun{offset, offset + bytes.size(), span->style});
    offset += bytes.size();
  });
  return runs;
}

LinePrefix line_list_prefix(std::string_view line) {
  if (line.starts_with(bullet_marker)) return {LineKind::Bullet, bullet_marker.size()};
  const std::size_t dot = line.find(". ");
  // The test for dot > 0 is needed because all_of accepts an empty range, which would make a line
  // opening with ". " a numbered item. For "12. x" the marker length is 4.
  if (dot != std::string_view::npos && dot > 0 && std::all_of(line.begin(), line.begin() + dot, is_decimal_digit)) {
    return {LineKind::Numbered, dot + 2};
  }
  return {LineKind::Paragraph, 0};
}

std::vector<TextSpan> spans_for_range(std::string_view text, std::size_t start, std::size_t end,
                                      const std::vector<StyledRun>& runs) {
  std::size_t cursor = 0;
  if (runs_sorted(runs)) return spans_in_range(text, start, end, runs, cursor);
  return spans_in_range(text, start, end, sorted_copy(runs), cursor);
}

// Markers are cut off and turned into block kinds, so a typed number is not kept: a lone "5. x"
// becomes the first item and flattens again as "1. x". An empty text still gives one paragraph.
Blocks blocks_from_text_runs(std::string_view text, const std::vector<StyledRun>& given_runs) {
  if (text.empty()) return Blocks{Paragraph{}};
  std::vector<StyledRun> sorted;
  // Both branches are lvalues, so this binds a reference without copying runs that are already
  // sorted; `sorted` has to outlive it.
  const auto& runs = runs_sorted(given_runs) ? given_runs : (sorted = sorted_copy(given_runs));

  BlockBuilder builder;
  std::size_t cursor = 0;
  std::size_t line_start = 0;
  while (true) {
    // With no line feed left, find returns npos, the largest size_t, and min turns it into the
    // text length.
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    const auto prefix = line_list_prefix(text.substr(line_start, line_end - line_start));
    // The one cursor serves all lines because their starts only increase.
    auto spans = spans_in_range(text, line_start + prefix.marker_length, line_end, runs, cursor);
    if (prefix.kind == LineKind::Paragraph) {
      builder.add_paragraph(std::move(spans));
    } else {
      builder.add_item(prefix.kind, std::move(spans));
    }
    if (line_end == text.size()) break;
    line_start = line_end + 1;
  }
  return builder.finish();
}

// The offsets refer to the old display text, while new_text is the whole text after the edit. The
// flattened runs are carried over to the new offsets and the blocks rebuilt from them, so list
// markers are recognised afresh.
Blocks apply_plain_text_edit(const Blocks& blocks, std::size_t start, std::size_t removed, std::size_t inserted,
                             std::string_view new_text) {
  const std::size_t a = start;
  const std::size_t removed_end = start + removed;
  auto runs = flatten_text_runs(blocks);

  // The anchor is the run whose style the inserted bytes take: the one that ends at the edit or
  // contains it. Typing at the end of a bold run therefore stays bold, even if another run starts
  // there. With no anchor, bytes inserted in front of a run stay unstyled.
  std::optional<std::size_t> anchor;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].end == a || (runs[i].start < a && a < runs[i].end)) {
      anchor = i;
      break;
    }
  }

  // Carried in place: `kept` runs stay at the front, dropped ones are overwritten.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto& run = runs[i];
    const bool is_anchor = anchor == i;
    if (run.end <= a) {
      if (is_anchor) run.end += inserted;
    } else if (run.start >= removed_end) {
      run.start = run.start + inserted - removed;
      run.end = run.end + inserted - removed;
    } else if (run.start < a) {
      // The edit starts inside this run.
      if (run.end > removed_end) {
        // Run 0 to 10 with 2 bytes removed at 4 and 5 inserted becomes 0 to 13.
        run.end = run.end + inserted - removed;
      } else {
        run.end = (is_anchor && inserted > 0) ? a + inserted : a;
      }
    } else {
      // The run starts inside the removed bytes.
      if (run.end <= removed_end) continue;
      // Only the bytes behind the removal survive: run 5 to 12 with 4 bytes removed at 4 and 1
      // inserted becomes 5 to 9.
      run.start = a + inserted;
      run.end = run.end + inserted - removed;
    }
    if (kept != i) runs[kept] = std::move(run);
    ++kept;
  }
  runs.resize(kept);
  return blocks_from_text_runs(new_text, runs);
}

// Counts positions in the same order as walk_display_text, so a change to separators or markers
// there must be repeated here. Both ends of an item's text count as inside it; an offset in a
// paragraph gives nullopt.
std::optional<ListItemAt> list_item_at(const Blocks& blocks, std::size_t offset) {
  std::size_t position = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b > 0) ++position;
    const auto* items = std::get_if<BulletList>(&blocks[b]) ? &std::get<BulletList>(blocks[b]).items
                        : std::get_if<NumberedList>(&blocks[b]) ? &std::get<NumberedList>(blocks[b]).items
                                                                 : nullptr;
    if (items == nullptr) {
      position += detail::block_display_length(blocks[b]);
      continue;
    }
    const bool numbered = std::holds_alternative<NumberedList>(blocks[b]);
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0 && !detail::item_ends_with_line_feed((*items)[i - 1])) ++position;
      // A number takes its digits plus the dot and space, so the tenth item has a marker of 4
      // bytes.
      position += numbered ? std::to_string(i + 1).size() + 2 : bullet_marker.size();
      const std::size_t text_start = position;
      for (const auto& span : (*items)[i].spans) position += span.text.size();
      if (text_start <= offset && offset <= position) return ListItemAt{b, i, text_start};
    }
  }
  return std::nullopt;
}

namespace detail {

// Splits runs at the range's borders so that a style change can touch whole runs. Run 0 to 10 cut
// at 3 to 6 gives 0 to 3, 3 to 6 and 6 to 10, and inner receives 1. The indices in inner refer to
// the returned vector, not to the input.
std::vector<StyledRun> cut_runs_at_range(const std::vector<StyledRun>& runs, std::size_t start, std::size_t end,
                                         std::vector<std::size_t>& inner) {
  std::vector<StyledRun> out;
  out.reserve(runs.size() + 2);
  for (const auto& run : runs) {
    if (run.end <= start || run.start >= end) {
      out.push_back(run);
      continue;
    }
    if (run.start < start) out.push_back(StyledRun{run.start, start, run.style});
    inner.push_back(out.size());
    out.push_back(StyledRun{std::max(run.start, start), std::min(run.end, end), run.style});
    if (run.end > end) out.push_back(StyledRun{end, run.end, run.style});
  }
  return out;
}

}  // namespace detail

// A nullopt clears the colour.
void set_range_color(Blocks& blocks, std::size_t start, std::size_t end, std::optional<Color> color) {
  restyle_range(blocks, start, end, [&](SpanStyle& style) { style.color = color; });
}

// Sets the background colour alone; nullopt clears it.
void restyle_text_range(Blocks& blocks, std::size_t start, std::size_t end, std::optional<Color> bg_color) {
  restyle_range(blocks, start, end, [&](SpanStyle& style) { style.bg_color = bg_color; });
}

}  // namespace quillmere::core::text
