#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

// The brush's variable-width ribbon: samples of the pointer become a closed outline polygon, computed once
// when a stroke is drawn. Everything is computed in doubles and narrowed once at the end.
namespace quillmere::plugins::freedraw {

// One captured pointer sample, world coordinates; the tool stores the pressure clamped to 0..1.
struct StrokeSample {
  float x = 0.0f;
  float y = 0.0f;
  float pressure = 0.5f;

  friend constexpr bool operator==(const StrokeSample&, const StrokeSample&) = default;
};

// The brush settings. Lengths are in world units or in units of `size` as noted.
struct FreedrawOptions {
  utils::Color color{0.1f, 0.1f, 0.1f, 1.0f};  // not read by the outline
  float size = 4.0f;  // the ribbon's half-width is size × a factor in 0..1
  float thinning = 0.5f;  // how strongly (simulated) pressure narrows the ribbon; ≤ 0 disables it
  float taper_start = 0.0f;  // start taper length in units of 2 × size; ≤ 0: none
  float taper_end = 0.0f;  // end taper length in units of 2 × size; ≤ 0: none
  float smoothing = 0.5f;  // minimum spacing of outline points, in units of size
  float streamline = 0.5f;  // how far the track lags behind the samples (0: not at all)

  friend bool operator==(const FreedrawOptions&, const FreedrawOptions&) = default;
};

struct DVec2 {
  double x = 0.0;
  double y = 0.0;
  friend constexpr bool operator==(const DVec2&, const DVec2&) = default;
};

// One point of the smoothed track.
struct TrackPoint {
  DVec2 point;
  DVec2 direction;  // unit vector back towards the previous track point; the first copies the second's
  double pressure = 0.0;
  double segment_length = 0.0;  // from the previous track point
  double running_length = 0.0;
};

// The smoothed track of the samples: each track point lies the fraction t = 0.15 + 0.85 · (1 − streamline)
// of the way from the previous track point to its sample. Empty with fewer than 2 samples.
std::vector<TrackPoint> outline_track(std::span<const StrokeSample> samples, const FreedrawOptions& options);

// The closed outline (last point repeats the first) of at least 3 points, or none with fewer than 2
// samples, a size of 0 or less, or fewer than 3 points. Linear in the number of samples.
std::optional<std::vector<core::Vec2>> stroke_outline(std::span<const StrokeSample> samples,
                                                      const FreedrawOptions& options);

}  // namespace quillmere::plugins::freedraw
