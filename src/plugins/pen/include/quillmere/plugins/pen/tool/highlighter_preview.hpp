#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::pen {

// What the highlighter keeps between preview updates so that a long stroke stays cheap to show: the
// smoothed form of its oldest samples, rebuilt at most once per 300 ms of accumulated time, followed by the
// raw newer samples. Its lists are reserved once and only emptied between strokes, never freed.
struct HighlighterPreviewCache {
  static constexpr std::size_t initial_capacity = 256;

  HighlighterPreviewCache();

  // A new stroke: every list emptied (capacity kept), counts and times back to 0, dirty set.
  void begin_stroke();
  // The end of a stroke: the lists emptied, counts and times back to 0.
  void clear();

  std::vector<core::Vec2> stable_prefix;
  // The index of the last raw sample the prefix covers; 0 while there is none.
  std::size_t prefix_count = 0;
  double last_update_ms = 0.0;
  double accumulated_ms = 0.0;
  std::size_t last_sample_count = 0;
  // Set whenever a sample is accepted.
  bool dirty = false;
  // Reused from one update to the next: the refresh's input, the joined polyline, the finished preview.
  std::vector<core::Vec2> prefix_scratch;
  std::vector<core::Vec2> polyline_scratch;
  std::vector<core::Vec2> preview_scratch;
};

// The highlighter's live preview polyline after an accepted sample, or none when it has fewer than two
// points. The span points into the cache and stays valid until the next call. When nothing changed since
// the last update (no new sample) the last answer is given again.
std::optional<std::span<const core::Vec2>> update_highlighter_preview(HighlighterPreviewCache& cache,
                                                                      std::span<const core::Vec2> samples,
                                                                      double now_ms, float zoom);

}  // namespace quillmere::plugins::pen
