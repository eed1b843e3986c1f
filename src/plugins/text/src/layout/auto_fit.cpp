/*
 * Chooses the font size at which a text box's content fills its inner area, and sometimes a
 * narrower wrap width. choose_auto_fit takes its ratios from one font face, builds a TextFit that
 * cuts the text into words once, and lets find_fitting_size bisect over sizes with one of
 * TextFit's tests as the question. The sticky stage then tries narrower widths and the previous
 * size, so the result can depend on the content's last size and wrap width.
 */
#include "quillmere/plugins/text/layout/auto_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quillmere/plugins/text/layout/line_breaking.hpp"

namespace quillmere::plugins::text {

using core::text::TextBoxContent;

FitResult find_fitting_size(float max_font_size, const FitTest& fits, float min_font_size, float wrap_width) {
  float hi = 10.0f * max_font_size;
  if (fits(hi, wrap_width)) return {true, max_font_size};
  if (!fits(min_font_size, wrap_width)) return {false, max_font_size};
  float lo = min_font_size;
  for (int probe = 0; probe < 20 && hi - lo >= 0.5f; ++probe) {
    const float mid = (lo + hi) * 0.5f;
    if (fits(mid, wrap_width)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return {true, std::clamp(lo, min_font_size, max_font_size)};
}

TextFit::TextFit(const MeasuredText& text, float inner_height, float line_height, float em_ratio,
                 float atlas_ratio, bool keep_leading_whitespace)
    : text_(text),
      inner_height_(inner_height),
      line_height_(line_height),
      em_ratio_(em_ratio),
      atlas_ratio_(atlas_ratio),
      keep_leading_whitespace_(keep_leading_whitespace) {
  const auto& graphemes = text.graphemes();
  std::size_t marker_first = 0;
  std::size_t marker_last = 0;  // a marker waiting for the first word after it
  std::uint64_t marker_end = 0;
  bool at_line_start = true;
  for (std::size_t i = 0; i < graphemes.size();) {
    if (at_line_start) {
      at_line_start = false;
      const auto [has_marker, length] = list_marker_len(text.text().substr(graphemes[i].start - text.start_index()));
      marker_first = marker_last = i;
      if (has_marker) {
        has_list_line_ = true;
        marker_end = graphemes[i].start + length;
        while (marker_last < graphemes.size() && graphemes[marker_last].end <= marker_end) ++marker_last;
      }
    }
    if (graphemes[i].line_feed) {
      at_line_start = true;
      marker_first = marker_last = 0;
      ++i;
      continue;
    }
    if (graphemes[i].whitespace) {
      ++i;
      continue;
    }
    std::size_t last = i;
    while (last < graphemes.size() && !graphemes[last].whitespace && !graphemes[last].line_feed) ++last;
    Word word{i, last, 0, 0};
    // A marker's own characters also form a word, but it starts before marker_end and so does not
    // claim the marker. For "- item" with a marker of length 2, "item" gets graphemes 0..2, and
    // the reset keeps later words from taking them again.
    if (marker_last > marker_first && graphemes[i].start >= marker_end) {
      word.marker_first = marker_first;
      word.marker_last = marker_last;
      marker_first = marker_last = 0;
    }
    words_.push_back(word);
    i = last;
  }
}

bool TextFit::first_line_fits(float size) const { return atlas_ratio_ * size / em_ratio_ <= inner_height_; }

bool positive_normal(const std::optional<float>& value) { return value && std::isnormal(*value) && *value > 0.0f; }

// Words are tested before wrapping because wrap_lines cuts a word that is too wide, and the pieces
// would then seem to fit. The marker's width is added since wrap_lines offers no break between a
// marker and its first word.
bool TextFit::fits_at_size(float size, float wrap_width) const {
  const float limit = wrap_width + fit_width_tolerance;
  for (const Word& word : words_) {
    const float width =
        text_.width(word.first, word.last, size) + text_.width(word.marker_first, word.marker_last, size);
    if (width > limit) return false;
  }
  const auto lines = wrap_lines(text_, wrap_width, size, keep_leading_whitespace_);
  for (const LineRange& line : lines) {
    if (text_.width(line.first, line.last, size) > limit) return false;
  }
  // The first line has its own height and each further line adds size * line_height. At size 35
  // with ratios 1.2 and 0.7 the first takes 60; two more at a line height of 1.2 add 84, giving
  // 144.
  float height = atlas_ratio_ * size / em_ratio_;
  if (lines.size() >= 2) height += static_cast<float>(lines.size() - 1) * size * line_height_;
  return height <= inner_height_;
}

bool TextFit::fits_single_line(float size, float wrap_width) const {
  return text_.width(0, text_.graphemes().size(), size) <= wrap_width + fit_width_tolerance && size / em_ratio_ * atlas_ratio_ <= inner_height_;
}

namespace {

struct BoxStyleFlags {
  bool bold = false;
  bool italic = false;
};

// One bold span anywhere makes the whole box count as bold, and likewise for italic, since a
// single face supplies the metrics.
BoxStyleFlags box_style_flags(const core::text::Blocks& blocks) {
  BoxStyleFlags flags;
  const auto visit_spans = [&](const std::vector<core::text::TextSpan>& spans) {
    for (const auto& span : spans) {
      flags.bold = flags.bold || span.style.bold;
      flags.italic = flags.italic || span.style.italic;
    }
  };
  for (const auto& block : blocks) {
    if (const auto* paragraph = std::get_if<core::text::Paragraph>(&block)) {
      visit_spans(paragraph->spans);
    } else {
      const auto& items = std::holds_alternative<core::text::BulletList>(block)
                              ? std::get<core::text::BulletList>(block).items
                              : std::get<core::text::NumberedList>(block).items;
      for (const auto& item : items) visit_spans(item.spans);
    }
  }
  return flags;
}

// The entry of the sticky widths nearest to a ratio; the earlier one on a tie.
float nearest_sticky_factor(float ratio) {
  constexpr std::array<float, 5> factors{1.0f, 0.9f, 0.8f, 0.7f, 0.6f};
  float best = factors[0];
  for (float factor : factors) {
    if (std::fabs(factor - ratio) < std::fabs(best - ratio)) best = factor;
  }
  return best;
}

}  // namespace

AutoFitChoice choose_auto_fit(const TextBoxContent& content, const MeasuredText& text, FontFaces& faces,
                              float inner_width, float inner_height) {
  const auto range = content.auto_fit_range();
  const BoxStyleFlags flags = box_style_flags(content.blocks);
  const FontFace& face = faces.face(content.font_id, flags.bold, flags.italic);
  const float em_ratio = face.metrics.cap_height / (face.metrics.ascent + face.metrics.descent);
  const float atlas_ratio = face.ratio;

  // Without text, the first-line height formula is solved for the size: a height of 60 with ratios
  // 0.7 and 1.2 gives 35, which is then limited to the range.
  if (text.graphemes().empty()) {
    return {std::clamp(inner_height * em_ratio / atlas_ratio, range.min, range.max), std::nullopt};
  }
  const TextFit fit(text, inner_height, content.line_height, em_ratio, atlas_ratio, content.is_editing);
  if (content.single_line && content.single_line_fit) {
    const FitResult result = find_fitting_size(
        range.max, [&](float size, float width) { return fit.fits_single_line(size, width); }, range.min,
        inner_width);
    return {result.found ? result.size : range.min, std::nullopt};
  }
  const FitTest fits = [&](float size, float width) { return fit.fits_at_size(size, width); };
  const FitResult first = find_fitting_size(range.max, fits, range.min, inner_width);
  float best = first.found ? first.size : range.min;
  float chosen_width = inner_width;
  if (content.sticky_fit) {
    if (fit.word_count() >= 3) {
      for (float factor : {0.9f, 0.8f, 0.7f, 0.6f}) {
        const float width = inner_width * factor;
        const FitResult narrower = find_fitting_size(range.max, fits, range.min, width);
        // A search can stop up to 0.5 below the real limit, so a narrower width must win by more
        // than that to replace the current best.
        if (narrower.found && narrower.size > best + 0.5f) {
          best = narrower.size;
          chosen_width = width;
        }
      }
    }
    const float previous = content.effective_font_size;
    // A larger previous size is kept if it still fits at a width near the one stored with the
    // content. A stored width of 165 in a box of 200 gives 0.825, snapped to 0.8 and thus 160.
    // Texts with a list line are left out.
    if (!fit.has_list_line() && std::isfinite(previous) && previous > best) {
      float retry_width = inner_width;
      if (positive_normal(content.auto_fit_wrap_width)) {
        const float ratio = std::clamp(*content.auto_fit_wrap_width / std::max(inner_width, 1.0f), 0.6f, 1.0f);
        retry_width = inner_width * nearest_sticky_factor(ratio);
      }
      if (fit.fits_at_size(previous, retry_width)) {
        best = previous;
        chosen_width = retry_width;
      }
    }
  }
  AutoFitChoice choice{best, std::nullopt};
  // No wrap width in the result tells the caller that the full inner width applies.
  if (std::fabs(chosen_width - inner_width) > 0.5f) choice.wrap_width = chosen_width;
  return choice;
}

}  // namespace quillmere::plugins::text
