/*
 * Lays out the text of one box: breaks it into lines, places the drawable pieces of each line and
 * works out the box's height, vertical offset and scroll. layout_text works on its own copy of the
 * content and stores it in the world after layout_text_content has succeeded. That function
 * measures the text, lets auto-fit settle the font size, then has LinePlacer turn line ranges into
 * glyph positions, runs, emoji, highlights and decorations. Positions are given before the
 * vertical offset, which is handed over apart as dy. If a needed font is not ready, it is
 * requested and no layout is returned.
 */
#include "quillmere/plugins/text/layout/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/layout/auto_fit.hpp"
#include "quillmere/plugins/text/layout/hit_test.hpp"
#include "quillmere/plugins/text/layout/line_breaking.hpp"

namespace quillmere::plugins::text {

using core::text::AutoFit;
using core::text::CachedTextLayout;
using core::text::TextAlign;
using core::text::TextGlyph;
using core::text::VerticalAlign;

namespace {

constexpr Color error_mark_color{1.0f, 0.0f, 0.0f, 1.0f};

// Free width below zero counts as zero, so a line wider than the box starts at the padding edge
// whatever its alignment. With 30 units free, Center moves the line by 15 and Right by 30.
float alignment_shift(TextAlign alignment, float free_width) {
  switch (alignment) {
    case TextAlign::Center: return std::max(free_width, 0.0f) * 0.5f;
    case TextAlign::Right: return std::max(free_width, 0.0f);
    case TextAlign::Left: break;
  }
  return 0.0f;
}

const SpanStyle* style_of(const Grapheme& grapheme) { return grapheme.run ? &grapheme.run->style : nullptr; }

// Two missing styles are equal, but a missing style differs from a present one even if that one
// sets nothing.
bool same_style(const SpanStyle* a, const SpanStyle* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

// The placing of one box's lines: one instance per layout.
class LinePlacer {
 public:
  LinePlacer(const TextBoxContent& content, const MeasuredText& text, FontFaces& faces, float inner_width)
      : content_(content),
        text_(text),
        faces_(faces),
        box_face_(faces.face(content.font_id, false, false)),
        size_(content.effective_font_size),
        inner_width_(inner_width) {}

  void place(const std::vector<LineRange>& lines, CachedTextLayout& layout, TextLayoutProducts& products) {
    float top = content_.padding;
    float last_scale = 0.0f;
    float advances_but_last = 0.0f;
    for (const LineRange& line : lines) {
      const float advance = place_line(line, top, layout, products, last_scale);
      advances_but_last += advance;
      top += advance;
      last_advance_ = advance;
    }
    advances_but_last -= last_advance_;
    const FontMetrics& m = box_face_.metrics;
    layout.content_height =
        2.0f * content_.padding + advances_but_last + (m.ascent + m.descent) * last_scale;
    layout.layout_width = inner_width_;
  }

  // Grapheme ranges of the placed runs, for cutting a single line.
  const std::vector<std::pair<std::size_t, std::size_t>>& run_graphemes() const { return run_graphemes_; }

 private:
  // A stretch of neighbouring graphemes, none of them emoji, that share a style and a face and
  // will be drawn as one run. It holds the index of its first grapheme and the pen position there;
  // its end is known only at the flush.
  struct Segment {
    std::size_t first = 0;
    float x = 0.0f;
    const SpanStyle* style = nullptr;
    std::uint16_t face = 0;  // a fallback font's face when the run draws what the style's font lacks
    bool open = false;
  };

  // Vertical measures worked out once per line and shared by what is placed on it, so that runs of
  // different sizes sit on one baseline.
  struct LineFrame {
    float baseline = 0.0f;
    float ascent_part = 0.0f;
    float advance = 0.0f;
    float scale = 0.0f;
  };

  // Works in two passes: the first finds the largest font size on the line, which fixes the frame,
  // and the second moves the pen along the graphemes and gathers them into runs. Returns the
  // line's advance, which place adds to the next top.
  float place_line(const LineRange& range, float top, CachedTextLayout& layout, TextLayoutProducts& products,
                   float& scale_out) {
    const auto& graphemes = text_.graphemes();
    float max_size = size_;
    for (std::size_t i = range.first; i < range.last; ++i) {
      // The box's own size is the floor: a larger span makes the line taller, a smaller one does
      // not make it shorter.
      if (graphemes[i].run && graphemes[i].run->style.font_size) {
        max_size = std::max(max_size, *graphemes[i].run->style.font_size);
      }
    }
    const float ratio = box_face_.ratio;
    LineFrame frame;
    frame.scale = FontFaces::scale(box_face_, max_size);
    frame.advance = content_.line_height * max_size;
    // The advance is split around the baseline. Size 20, ratio 0.7 and line height 1.2 give an
    // advance of 24, of which (14 + 24) / 2 = 19 lies above and 5 below; the two parts add up to
    // the advance.
    frame.ascent_part = (max_size * ratio + frame.advance) * 0.5f;
    frame.baseline = top + box_face_.metrics.ascent * frame.scale;
    scale_out = frame.scale;

    // Alignment goes by the width without trailing whitespace, so a space left at a wrap does not
    // push a centred or right-aligned line sideways. A line of nothing but whitespace trims to
    // width 0.
    std::size_t trimmed_last = range.last;
    while (trimmed_last > range.first && graphemes[trimmed_last - 1].whitespace) --trimmed_last;

    core::text::TextLine line;
    line.start = range.start;
    line.end = range.end;
    line.baseline = frame.baseline;
    line.ascent_part = frame.ascent_part;
    line.descent_part = frame.advance - frame.ascent_part;
    line.trimmed_width = text_.width(range.first, trimmed_last, size_);
    line.full_width = text_.width(range.first, range.last, size_);
    line.x = content_.padding + alignment_shift(content_.alignment, inner_width_ - line.trimmed_width);
    const auto [has_marker, marker_length] = list_marker_len(text_.text_of(range.start, range.end));
    line.has_marker = has_marker;
    // Without a marker the length is 0, so marker_end equals the line's start.
    line.marker_end = range.start + marker_length;
    line.glyphs.reserve(range.last - range.first);

    float x = line.x;
    Segment segment;
    for (std::size_t i = range.first; i < range.last; ++i) {
      const Grapheme& grapheme = graphemes[i];
      const SpanStyle* style = style_of(grapheme);
      const float width = text_.width(grapheme, size_);
      // An emoji is drawn on its own, so it closes the open run; the next ordinary grapheme opens
      // a new one at its own x.
      if (grapheme.emoji) {
        flush(segment, i, frame, products);
        place_emoji(grapheme, style, x, frame, products);
      } else {
        // Two bold graphemes followed by two plain ones give the runs [0, 2) and [2, 4). A change
        // to a fallback face splits the text in the same way, even inside one style.
        if (segment.open && (!same_style(segment.style, style) || segment.face != grapheme.face)) {
          flush(segment, i, frame, products);
        }
        if (!segment.open) segment = Segment{i, x, style, grapheme.face, true};
      }
      // Each grapheme of the range gets a glyph entry, emoji and whitespace included, so the
      // line's glyphs match its graphemes one to one although the drawn runs do not.
      line.glyphs.push_back(TextGlyph{style ? std::optional<SpanStyle>(*style) : std::nullopt, grapheme.start, x,
                                      frame.baseline, width});
      x += width;
    }
    // The last segment has no following grapheme to close it; without this flush the end of the
    // line would not be drawn.
    flush(segment, range.last, frame, products);
    layout.lines.push_back(std::move(line));
    return frame.advance;
  }

  Color color_of(const SpanStyle* style) const {
    return style && style->color ? *style->color : content_.color;
  }

  // The highlight covers the whole line advance, not just the height of its run, so neighbouring
  // runs of different sizes get bars of equal height. Its top is held at 0 or below that edge.
  void add_highlight(const SpanStyle* style, float x, float width, const LineFrame& frame,
                     TextLayoutProducts& products) const {
    if (!style || !style->bg_color) return;
    products.highlights.push_back(TextHighlight{*style->bg_color, x, std::max(frame.baseline - frame.ascent_part, 0.0f),
                                                width, frame.advance});
  }

  // The grapheme must have an emoji, since the pointer is read unchecked; place_line tests it
  // first. The emoji is placed by its centre: at x 100 with size 20 in a box of size 20, that is x
  // 110 and 7 above the baseline.
  void place_emoji(const Grapheme& grapheme, const SpanStyle* style, float x, const LineFrame& frame,
                   TextLayoutProducts& products) const {
    const float size = MeasuredText::size_of(grapheme, size_);
    products.emoji.push_back(TextEmoji{*grapheme.emoji, x + size * 0.5f, frame.baseline - 0.35f * size_, size});
    add_highlight(style, x, size, frame, products);
  }

  // Turns the graphemes from the segment's first up to, but not including, end into one run with
  // its highlight and decorations. It does nothing when no segment is open, so it can be called at
  // each possible boundary. An open segment holds at least one grapheme, which keeps end - 1
  // valid.
  void flush(Segment& segment, std::size_t end, const LineFrame& frame, TextLayoutProducts& products) {
    if (!segment.open) return;
    segment.open = false;
    const auto& graphemes = text_.graphemes();
    const SpanStyle* style = segment.style;
    TextRun run;
    run.text = std::string(text_.text_of(graphemes[segment.first].start, graphemes[end - 1].end));
    // The face's font: the style's own, or the fallback font that has the run's characters.
    run.font_id = faces_.face(segment.face).font_id;
    run.style = style ? std::optional<SpanStyle>(*style) : std::nullopt;
    run.x = segment.x;
    run.baseline_y = frame.baseline;
    run.font_size = style && style->font_size ? *style->font_size : size_;
    const FontFace& face = faces_.face(run.font_id, style && style->bold, style && style->italic);
    // The width is measured on the run's whole text in the face it is drawn in, not summed from
    // the grapheme widths that moved the pen.
    run.width = faces_.width_in_face(face, run.text, run.font_size);
    run.color = color_of(style);
    add_highlight(style, run.x, run.width, frame, products);
    if (style) push_decorations(*style, run.x, run.x + run.width, frame, run.font_size, products);
    // One entry is added for each run, in the same order, so an index into products.runs is also
    // an index into run_graphemes_. cut_single_line depends on this.
    run_graphemes_.emplace_back(segment.first, end);
    products.runs.push_back(std::move(run));
  }

  void push_decorations(const SpanStyle& style, float x0, float x1, const LineFrame& frame, float size,
                        TextLayoutProducts& products) const {
    // Written as a negation so that a NaN edge is skipped along with an empty run.
    if (!(x0 < x1)) return;
    const FontMetrics& m = box_face_.metrics;
    const float scale = frame.scale;
    // Lines get relatively heavier as text grows: t runs from 0 at size 14 to 1 at size 48, taking
    // the factor from 1.35 to 2.48. Size 31 gives t 0.5 and a factor of about 1.92.
    const float t = std::clamp((size - 14.0f) / 34.0f, 0.0f, 1.0f);
    const float factor = 1.35f + 1.13f * t;
    const float minimum = size < 20.0f ? 0.75f : 1.0f;
    const auto thickness = [&](float font_thickness) {
      // A font that states no thickness gets 5.5% of the size: at size 14 that is 0.77, and about
      // 1.04 after the factor.
      const float base = font_thickness > 0.0f ? scale * font_thickness : size * 0.055f;
      return std::max(base * factor, minimum);
    };
    const Color color = color_of(&style);
    const float baseline = frame.baseline;
    if (style.underline) {
      // Both terms have a floor, so the underline stays at least 1.5 below the baseline in small
      // text.
      const float y = baseline + std::max(m.descent * scale * 0.2f, 1.0f) + std::max(size * 0.015f, 0.5f);
      products.decorations.push_back({DecorationPattern::Solid, x0, y, x1, color, thickness(m.underline_thickness)});
    }
    if (style.strikethrough) {
      // With a scaled ascent of 16, a scaled descent of 4 and size 20, the offset is 2.32 - 7.04 -
      // 0.6, or 5.32 above the baseline.
      const float y = baseline + m.descent * scale * 0.58f - m.ascent * scale * 0.44f - std::max(size * 0.016f, 0.6f);
      products.decorations.push_back({DecorationPattern::Solid, x0, y, x1, color, thickness(m.strikeout_thickness)});
    }
    // The error mark keeps its fixed colour whatever the style's own, and takes its thickness from
    // the size alone.
    if (style.error) {
      products.decorations.push_back(
          {DecorationPattern::Wavy, x0, baseline + 2.0f, x1, error_mark_color, std::max(size * 0.055f, 1.0f)});
    }
  }

  const TextBoxContent& content_;
  const MeasuredText& text_;
  FontFaces& faces_;
  // A copy rather than a reference, because looking up further faces may move those held by
  // FontFaces.
  const FontFace box_face_;
  float size_;
  float inner_width_;
  float last_advance_ = 0.0f;
  std::vector<std::pair<std::size_t, std::size_t>> run_graphemes_;
};

// Gives empty text one line without glyphs, so there is still a baseline to place a caret on. The
// split of 0.8 above and 0.2 below stands in for font metrics: padding 10 and size 20 put the
// baseline at 26 and make the content 40 high. The line has no width, so the whole inner width is
// free for alignment.
CachedTextLayout empty_layout(const TextBoxContent& content, float inner_width) {
  const float size = content.effective_font_size;
  core::text::TextLine line;
  line.baseline = content.padding + 0.8f * size;
  line.ascent_part = 0.8f * size;
  line.descent_part = 0.2f * size;
  line.x = content.padding + alignment_shift(content.alignment, inner_width);
  CachedTextLayout layout;
  layout.lines.push_back(line);
  layout.content_height = 2.0f * content.padding + size;
  return layout;
}

// A single line wider than the box ends in "..." at the first run that crosses the limit. A line within
// the fit's tolerance of the box is whole: auto-fit may have chosen exactly that size.
void cut_single_line(const MeasuredText& text, FontFaces& faces, const TextBoxContent& content, float inner_width,
                     const std::vector<std::pair<std::size_t, std::size_t>>& run_graphemes,
                     TextLayoutProducts& products) {
  auto& runs = products.runs;
  if (runs.empty() || !(inner_width + fit_width_tolerance < runs.back().x + runs.back().width)) return;
  const FontFace& box_face = faces.face(content.font_id, false, false);
  // Room for the dots is measured in the box's plain font at the first run's size, and is set
  // aside before looking for the run to cut. With inner width 100 and dots 9 wide the limit is 91,
  // so of runs ending at 60 and 120 the second is cut.
  const float ellipsis = 3.0f * faces.width_in_face(box_face, ".", runs.front().font_size);
  const float limit = inner_width - ellipsis;
  const auto crossing =
      std::find_if(runs.begin(), runs.end(), [&](const TextRun& run) { return run.x + run.width > limit; });
  if (crossing == runs.end()) return;
  TextRun& run = *crossing;
  const SpanStyle* style = run.style ? &*run.style : nullptr;
  const FontFace& face = faces.face(run.font_id, style && style->bold, style && style->italic);
  // Works because run_graphemes has one entry per run in the same order.
  const auto [first, last] = run_graphemes[static_cast<std::size_t>(crossing - runs.begin())];
  const float room = inner_width - ellipsis - run.x;
  float kept = 0.0f;
  std::uint64_t kept_end = text.graphemes()[first].start;
  // Keeps whole graphemes, so a cluster is not split. With room for 31 and graphemes 10 wide,
  // three stay and kept is 30. If not even the first fits, kept_end stays at the run's start and
  // only the dots remain.
  for (std::size_t i = first; i < last; ++i) {
    const Grapheme& grapheme = text.graphemes()[i];
    const float width = faces.width_in_face(face, text.text_of(grapheme), run.font_size);
    if (kept + width > room) break;
    kept += width;
    kept_end = grapheme.end;
  }
  run.text = std::string(text.text_of(text.graphemes()[first].start, kept_end));
  const std::string own_font = style && style->font_id ? *style->font_id : content.font_id;
  // Worked out before the list changes: the push_back below may move the runs, after which run
  // must not be used.
  const float right = run.x + kept + ellipsis;
  if (run.font_id == own_font) {
    run.text += "...";
    run.width = kept + ellipsis;
    runs.erase(crossing + 1, runs.end());
  } else {
    // A fallback font drawing the run's symbols need not have a full stop: the dots are drawn in the font
    // they were measured in, as a run of their own.
    run.width = kept;
    // Copying the run gives the dots its colour, size, style and baseline; only the text, font,
    // position and width are replaced.
    TextRun dots = run;
    dots.text = "...";
    dots.font_id = own_font;
    dots.x = run.x + kept;
    dots.width = ellipsis;
    runs.erase(crossing + 1, runs.end());
    runs.push_back(std::move(dots));
  }
  auto& highlights = products.highlights;
  // Highlights that start past the dots go, and the rest are shortened to end with them, so no
  // background sticks out beyond the cut text.
  std::erase_if(highlights, [&](const TextHighlight& highlight) { return highlight.x >= right; });
  for (TextHighlight& highlight : highlights) highlight.width = std::min(highlight.width, right - highlight.x);
}

// A fixed height of 50 with content 80 high stays 50 when the box clips or shrinks its text, and
// otherwise grows to 80. A rotated box keeps its set height, because that is the direction its
// lines run in.
float box_height_of(const TextBoxContent& content, float content_height, bool rotated) {
  if (rotated) return content.height.value_or(content_height);
  if (!content.height) return content_height;
  if (content.overflow_clip || content.auto_fit == AutoFit::ShrinkToFit) return *content.height;
  return std::max(*content.height, content_height);
}

// Text taller than the box has no free space, so it starts at the top for each alignment instead
// of moving above it.
float alignment_offset(VerticalAlign align, float inner_height, float text_height) {
  const float free = std::max(inner_height - text_height, 0.0f);
  switch (align) {
    case VerticalAlign::Bottom: return free;
    case VerticalAlign::Center: return free * 0.5f;
    case VerticalAlign::Top: break;
  }
  return 0.0f;
}

// Picks the scroll in two ways: while editing a box of set height it follows the caret, otherwise
// it holds the stored scroll within a limit. A box that does not clip has no scroll.
float scroll_of(const TextBoxContent& content, const std::vector<core::text::TextLine>& lines, float inner_height,
                float text_height) {
  if (!content.overflow_clip) return 0.0f;
  const float visible = std::max(inner_height, 0.0f);
  if (content.is_editing && content.height) {
    if (!(text_height > visible + 0.5f)) return 0.0f;
    const CaretRect caret = caret_rect(content.focus, lines, 2.0f);
    const float bottom = caret.y + caret.height;
    // Moves just enough to show the caret. With 100 visible and scroll 0, a caret ending at 130
    // gives 30; a caret above the view pulls the scroll back to its top. A caret already in view
    // leaves the scroll alone.
    const float scroll = bottom > visible + content.scroll_y ? bottom - visible : std::min(content.scroll_y, caret.y);
    return std::max(scroll, 0.0f);
  }
  const float overflow = std::max(text_height - visible, 0.0f);
  float limit = 0.0f;
  if (overflow > 0.5f) {
    limit = overflow;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const float step = lines[i].baseline - lines[i - 1].baseline;
      // The first usable distance between baselines serves as the step for the whole text; tiny or
      // non-finite ones are passed over. An overflow of 50 with step 20 gives a limit of 60, while
      // a step as large as the overflow leaves the limit at the overflow itself.
      if (std::isfinite(step) && step > 0.5f) {
        // Scrolling by whole lines, so the last line can come fully into view.
        if (step < overflow) limit = std::ceil(overflow / step) * step;
        break;
      }
    }
  }
  return std::clamp(content.scroll_y, 0.0f, limit);
}

// Takes the lines by value, so the caller's layout stays unshifted. Line and glyph baselines have
// to move together.
std::vector<core::text::TextLine> shifted_lines(std::vector<core::text::TextLine> lines, float dy) {
  for (auto& line : lines) {
    line.baseline += dy;
    for (auto& glyph : line.glyphs) glyph.baseline_y += dy;
  }
  return lines;
}

// Turns a click or word selection stored before the layout into text offsets, now that there are
// lines to test against. The lines are shifted by dy first, so that points meet the text where it
// is shown. If both are waiting, the word selection wins and both are cleared.
void resolve_pending_points(TextBoxContent& content, const std::vector<core::text::TextLine>& lines,
                            std::string_view display_text, float box_height, float dy,
                            std::optional<core::Vec2> pointer_offset) {
  if (!content.pending_word_select && !content.pending_click) return;
  const auto shifted = shifted_lines(lines, dy);
  core::Vec2 shift{};
  if (pointer_offset) {
    core::Vec2 origin{content.origin.x, content.origin.y};
    // A centred origin is moved to the top-left corner before comparing. Origin (100, 50) with a
    // box of 80 by 20 gives (60, 40); a pointer offset of (62, 40) then shifts the point by (2,
    // 0).
    if (content.centered) origin = origin - core::Vec2{content.width * 0.5f, box_height * 0.5f};
    shift = *pointer_offset - origin;
  }
  if (content.pending_word_select) {
    const auto point = *content.pending_word_select;
    const Selection word = select_word_at_point(shifted, display_text, point.x + shift.x, point.y + shift.y);
    content.anchor = word.anchor;
    content.focus = word.focus;
  } else {
    const auto point = *content.pending_click;
    content.anchor = content.focus = caret_index_at_point(shifted, point.x + shift.x, point.y + shift.y);
  }
  content.pending_word_select.reset();
  content.pending_click.reset();
}

}  // namespace

// Returns true only while editing and when the style at the caret differs from the last one noted.
// Leaving editing forgets that style, so the next edit reports its first style as a change.
bool update_caret_style(TextBoxContent& content) {
  if (!content.is_editing) {
    content.last_caret_style.reset();
    content.caret_style_changed = false;
    return false;
  }
  // The lower offset is used, so a selection reads the same whether it was made forwards or
  // backwards. The typing style replaces it only when nothing is selected.
  SpanStyle style = core::text::style_at_position(content.blocks, std::min(content.anchor.offset, content.focus.offset));
  if (content.anchor.offset == content.focus.offset && content.typing_style) style = *content.typing_style;
  if (content.last_caret_style && *content.last_caret_style == style) {
    content.caret_style_changed = false;
    return false;
  }
  content.last_caret_style = std::move(style);
  content.caret_style_changed = true;
  return true;
}

// Leaves content untouched when it returns nullopt, because the font checks come before the first
// write to it. The caller can therefore run it again with the same content.
std::optional<TextLayoutProducts> layout_text_content(TextBoxContent& content, FontSource& fonts,
                                                      const EmojiMap* emoji,
                                                      std::optional<core::Vec2> pointer_offset) {
  if (!fonts.font_ready(content.font_id)) {
    fonts.request_font(content.font_id);
    return std::nullopt;
  }
  FontFaces faces(fonts);
  const std::string display = core::text::blocks_to_plain_text(content.blocks);
  const auto runs = core::text::flatten_text_runs(content.blocks);
  std::string single_line_text;
  if (content.single_line) {
    single_line_text = display;
    // One byte replaces one byte, so offsets into the laid text also hold in the display text and
    // the styled runs.
    std::replace(single_line_text.begin(), single_line_text.end(), '\n', ' ');
  }
  const std::string& laid_text = content.single_line ? single_line_text : display;
  // The graphemes keep pointers into runs, so runs has to live as long as measured.
  const MeasuredText measured(laid_text, 0, content.font_id, runs, faces, emoji);
  // A character the text's fonts lack waits for the fallback fonts that may have it, so that it is measured
  // and drawn in the same font rather than measured empty now and never laid out again.
  if (!faces.waiting_fonts().empty()) {
    for (const std::string& id : faces.waiting_fonts()) fonts.request_font(id);
    return std::nullopt;
  }

  // Auto-fit, on the box as it stands.
  if (content.auto_fit == AutoFit::ShrinkToFit && content.height) {
    const float inner_width = std::max(content.width - 2.0f * content.padding, 0.0f);
    const float inner_height = *content.height - 2.0f * content.padding - content.reserved_bottom;
    std::optional<MeasuredText> with_line_feeds;
    // A single-line box without single_line_fit picks its size from the text with its line feeds
    // kept, although it is drawn with spaces in their place.
    if (content.single_line && !content.single_line_fit) {
      with_line_feeds.emplace(display, 0, content.font_id, runs, faces, emoji);
    }
    const AutoFitChoice choice =
        choose_auto_fit(content, with_line_feeds ? *with_line_feeds : measured, faces, inner_width, inner_height);
    content.effective_font_size = choice.size;
    content.auto_fit_wrap_width = choice.wrap_width;
  } else {
    content.auto_fit_wrap_width.reset();
  }

  // A rotated box is laid out sideways: its lines run along its height.
  const bool rotated =
      std::fabs(content.text_rotation) > 0.001f && !content.is_editing && !content.js_editing;
  // Without a set height, a rotated box falls back to its width as the line length.
  const float frame_width = rotated ? content.height.value_or(content.width) : content.width;
  const float inner_width = std::max(frame_width - 2.0f * content.padding, 0.0f);
  float wrap_width = inner_width;
  // Auto-fit's wrap width can only narrow the lines, so that they break as they did when the size
  // was chosen.
  if (positive_normal(content.auto_fit_wrap_width)) wrap_width = std::min(inner_width, *content.auto_fit_wrap_width);
  if (content.single_line) wrap_width = std::numeric_limits<float>::max();

  TextLayoutProducts products;
  CachedTextLayout layout;
  // LinePlacer copies the effective font size, so it must be built after auto-fit has set it.
  LinePlacer placer(content, measured, faces, inner_width);
  if (laid_text.empty()) {
    layout = empty_layout(content, inner_width);
  } else {
    placer.place(wrap_lines(measured, wrap_width, content.effective_font_size, content.is_editing), layout, products);
  }
  // While editing, the text stays whole so that the caret can reach all of it.
  if (content.single_line && !content.is_editing) {
    cut_single_line(measured, faces, content, inner_width, placer.run_graphemes(), products);
  }

  const float box_height = box_height_of(content, layout.content_height, rotated);
  // The grown height is written back so that content agrees with what is drawn; the 0.1 margin
  // keeps rounding from changing it.
  if (!rotated && content.height && box_height > *content.height + 0.1f) content.height = box_height;
  products.box_height = box_height;

  const float text_height = layout.content_height - 2.0f * content.padding;
  if (rotated) {
    // Lines of a rotated box stack across its width, so the width takes the part of the height
    // here. No scroll is applied.
    const float inner_height = content.width - 2.0f * content.padding - content.reserved_bottom;
    const float offset = alignment_offset(content.vertical_align, inner_height, text_height);
    products.rotated = RotatedFrame{content.text_rotation, frame_width, offset};
    products.dy = offset;
  } else {
    const float inner_height = box_height - 2.0f * content.padding - content.reserved_bottom;
    const float scroll = scroll_of(content, layout.lines, inner_height, text_height);
    // Stores the limited value, so a scroll beyond the end does not linger in content.
    if (content.overflow_clip) content.scroll_y = scroll;
    products.dy = alignment_offset(content.vertical_align, inner_height, text_height) - scroll;
  }

  // Must come before the layout is moved away, as it reads the lines, and before
  // update_caret_style, as it may move the anchor and focus.
  resolve_pending_points(content, layout.lines, display, box_height, products.dy, pointer_offset);
  content.layout = std::move(layout);
  content.highlights = products.highlights;
  content.layout_dirty = false;
  products.caret_style_changed = update_caret_style(content);
  return products;
}

// Returns false when a font is not ready, leaving the stored content as it was, or when new
// content cannot be inserted. The products are handed out only on success, and may be null if the
// caller does not want them.
bool layout_text(core::Entity entity, core::WorldContext& world, FontSource& fonts, TextBoxContent content,
                 TextLayoutProducts* products) {
  const auto* glyph_names = world.resource<EmojiAtlasGlyphNames>();
  std::optional<core::Vec2> pointer_offset;
  if (auto bounds = world.get<core::BoundingBox>(entity)) pointer_offset = bounds->min;
  auto placed = layout_text_content(content, fonts, glyph_names ? &glyph_names->map() : nullptr, pointer_offset);
  if (!placed) return false;
  if (auto stored = core::text::text_box_content_mut(world, entity)) {
    *stored = std::move(content);
    core::text::mark_text_box_content_changed(world, entity);
  } else if (!core::text::insert_text_box_content(world, entity, std::move(content))) {
    return false;
  }
  if (products) *products = std::move(*placed);
  return true;
}

// Lets callers get the same vertical offset the layout uses, before any scroll is taken off.
float text_alignment_offset(core::text::VerticalAlign align, float inner_height, float text_height) {
  return alignment_offset(align, inner_height, text_height);
}

float text_box_scroll(const TextBoxContent& content, const std::vector<core::text::TextLine>& lines,
                      float inner_height, float text_height) {
  return scroll_of(content, lines, inner_height, text_height);
}

// Takes off half the frame's width and half the box's width, then turns by the frame's angle. With
// zero origin and offset, frame width 100 and box width 40, the point (60, 20) becomes (10, 0),
// and a quarter turn takes it to (0, 10). A box that is not centred then gets half its size added.
core::Vec2 to_box_space(core::Vec2 point, const TextBoxContent& content, const RotatedFrame& frame,
                        float box_height) {
  const core::Vec2 q = point + core::Vec2{content.origin.x - frame.frame_width * 0.5f,
                                          content.origin.y - content.width * 0.5f + frame.alignment_offset};
  const float c = std::cos(frame.angle);
  const float s = std::sin(frame.angle);
  core::Vec2 result{q.x * c - q.y * s, q.x * s + q.y * c};
  if (!content.centered) result = result + core::Vec2{content.width * 0.5f, box_height * 0.5f};
  return result;
}

}  // namespace quillmere::plugins::text
