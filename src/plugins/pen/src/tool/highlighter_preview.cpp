/*
 * Builds the line shown while a highlighter stroke is still being drawn, without simplifying the
 * whole stroke again for each new sample. update_highlighter_preview asks a time gate whether to
 * recompute a smoothed prefix of the older samples, joins the raw newest samples to it, then
 * smooths the joined line. The lists and counters live in the cache between calls. It must be
 * reset before another stroke, because a refresh replaces the prefix only when the new one covers
 * more samples.
 */
#include "quillmere/plugins/pen/tool/highlighter_preview.hpp"

#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

namespace quillmere::plugins::pen {

using core::Vec2;

namespace {

constexpr double refresh_interval_ms = 300.0;
// The newest samples still move under the smoothing; they stay raw until this many newer ones follow.
constexpr std::size_t raw_tail_count = 12;
constexpr std::size_t min_prefix_end = 3;
constexpr std::size_t simplify_prefix_from = 5;
// A raw point joins the polyline only when it lies more than 0.001 from the point before it.
constexpr float joined_gap_sq = 1e-6f;

// Opens on the first call after a reset, then whenever 300 ms have built up. The interval is
// subtracted rather than the sum zeroed, so the surplus counts on: calls at 1000, 1200 and 1350
// open, wait, and open with 50 ms left over.
bool time_gate_opens(HighlighterPreviewCache& cache, double now_ms) {
  if (cache.last_update_ms <= 0.0) {
    cache.last_update_ms = now_ms;
    return true;
  }
  cache.accumulated_ms += now_ms - cache.last_update_ms;
  cache.last_update_ms = now_ms;
  if (cache.accumulated_ms < refresh_interval_ms) return false;
  cache.accumulated_ms -= refresh_interval_ms;
  return true;
}

void refresh_prefix(HighlighterPreviewCache& cache, std::span<const Vec2> samples, float zoom) {
  const std::size_t n = samples.size();
  const std::size_t end = n > raw_tail_count ? n - raw_tail_count : 0;
  // With 20 samples, end is 8 and samples 0 to 8 are covered; the first prefix needs 15 samples.
  if (end < min_prefix_end || end <= cache.prefix_count) return;
  const std::span<const Vec2> covered = samples.first(end + 1);
  if (covered.size() >= simplify_prefix_from) {
    // Copied in rather than moved, so the scratch list keeps its own storage.
    const std::vector<Vec2> simplified = simplify_stroke_points(covered, zoom);
    cache.prefix_scratch.assign(simplified.begin(), simplified.end());
  } else {
    cache.prefix_scratch.assign(covered.begin(), covered.end());
  }
  smooth_corners_into(cache.prefix_scratch, cache.stable_prefix);
  straighten_end_hook(cache.stable_prefix);
  cache.prefix_count = end;
}

void join_polyline(HighlighterPreviewCache& cache, std::span<const Vec2> samples) {
  std::vector<Vec2>& polyline = cache.polyline_scratch;
  polyline.assign(cache.stable_prefix.begin(), cache.stable_prefix.end());
  // The raw part starts at the sample that ended the prefix (sample 0 while there is none).
  for (std::size_t i = cache.prefix_count; i < samples.size(); ++i) {
    const Vec2 point = samples[i];
    if (!polyline.empty()) {
      // The first raw sample can repeat the prefix's last point, so near-duplicates are dropped
      // here.
      const Vec2 gap = point - polyline.back();
      if (gap.x * gap.x + gap.y * gap.y <= joined_gap_sq) continue;
    }
    polyline.push_back(point);
  }
}

}  // namespace

HighlighterPreviewCache::HighlighterPreviewCache() {
  stable_prefix.reserve(initial_capacity);
  prefix_scratch.reserve(initial_capacity);
  polyline_scratch.reserve(initial_capacity);
  preview_scratch.reserve(initial_capacity);
}

void HighlighterPreviewCache::begin_stroke() {
  clear();
  dirty = true;
}

void HighlighterPreviewCache::clear() {
  // Clearing a vector keeps its capacity, so the next stroke reuses the storage.
  stable_prefix.clear();
  prefix_scratch.clear();
  polyline_scratch.clear();
  preview_scratch.clear();
  prefix_count = 0;
  last_update_ms = 0.0;
  accumulated_ms = 0.0;
  last_sample_count = 0;
  dirty = false;
}

// The returned span views preview_scratch, so it holds only until the cache is next updated,
// cleared or destroyed.
std::optional<std::span<const Vec2>> update_highlighter_preview(HighlighterPreviewCache& cache,
                                                                std::span<const Vec2> samples, double now_ms,
                                                                float zoom) {
  const std::size_t n = samples.size();
  if (n < 2) return std::nullopt;
  // An unchanged count returns the last result without advancing the clock; samples altered in
  // place go unnoticed.
  if (!cache.dirty && n == cache.last_sample_count) {
    if (cache.preview_scratch.size() < 2) return std::nullopt;
    return std::span<const Vec2>(cache.preview_scratch);
  }
  if (time_gate_opens(cache, now_ms)) refresh_prefix(cache, samples, zoom);
  join_polyline(cache, samples);
  cache.last_sample_count = n;
  cache.dirty = false;

  if (cache.polyline_scratch.size() < 2) {
    cache.preview_scratch.clear();
    return std::nullopt;
  }
  smooth_corners_into(cache.polyline_scratch, cache.preview_scratch);
  straighten_end_hook(cache.preview_scratch);
  return std::span<const Vec2>(cache.preview_scratch);
}

}  // namespace quillmere::plugins::pen
