#pragma once

// Auto-fit: the largest font size, within the box's range, at which its text fits the box's inner area.

#include <functional>
#include <optional>
#include <vector>

#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/layout/text_measure.hpp"

namespace quillmere::plugins::text {

// A line counts as fitting a width it passes by no more than this: measuring sums rounded advances. The
// single-line cut allows the same, so that a size the fit chose is never cut.
inline constexpr float fit_width_tolerance = 0.5f;

struct FitResult {
  bool found = false;
  float size = 0.0f;

  bool operator==(const FitResult&) const = default;
};

// A size that is set, normal (not 0, subnormal, infinite or NaN) and above 0.
bool positive_normal(const std::optional<float>& value);

using FitTest = std::function<bool(float size, float wrap_width)>;

// Fits at 10 x max: max. Fails at min: (false, max). Otherwise bisects [min, 10 x max] until the interval
// is under 0.5, at most 20 probes, and gives the last fitting size clamped to [min, max]. The bounds come
// ordered (`TextBoxContent::auto_fit_range`).
FitResult find_fitting_size(float max_font_size, const FitTest& fits, float min_font_size, float wrap_width);

// The fit tests of one box's text.
class TextFit {
 public:
  // `em_ratio` is cap height / (ascent + descent) of the box font; `atlas_ratio` its atlas metric ratio.
  TextFit(const MeasuredText& text, float inner_height, float line_height, float em_ratio, float atlas_ratio,
          bool keep_leading_whitespace);

  // Every word, with the marker in front of a list line's first word, and every wrapped line at most the
  // wrap width (+ 0.5), and the wrapped lines at most the inner height.
  bool fits_at_size(float size, float wrap_width) const;
  // The whole text on one line within the wrap width, its first line within the inner height.
  bool fits_single_line(float size, float wrap_width) const;

  std::size_t word_count() const { return words_.size(); }
  bool has_list_line() const { return has_list_line_; }

 private:
  struct Word {
    std::size_t first = 0;  // graphemes [first, last)
    std::size_t last = 0;
    std::size_t marker_first = 0;  // the list marker that precedes it, [marker_first, marker_last)
    std::size_t marker_last = 0;
  };

  bool first_line_fits(float size) const;

  const MeasuredText& text_;
  float inner_height_;
  float line_height_;
  float em_ratio_;
  float atlas_ratio_;
  bool keep_leading_whitespace_;
  bool has_list_line_ = false;
  std::vector<Word> words_;
};

struct AutoFitChoice {
  float size = 0.0f;
  std::optional<float> wrap_width;  // set when the chosen width differs from the inner width
};

// Step of the layout that runs only for a ShrinkToFit box with a fixed height. `text` is the display text
// measured at the box's default font (with line feeds as blanks for a single-line fit); `inner_width` and
// `inner_height` the box's inner area.
AutoFitChoice choose_auto_fit(const core::text::TextBoxContent& content, const MeasuredText& text,
                              FontFaces& faces, float inner_width, float inner_height);

}  // namespace quillmere::plugins::text
