#include "quillmere/plugins/freedraw/model/stroke_outline.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillmere::plugins::freedraw {

namespace {

// The angle unit of both end arcs. Slightly more than π on purpose: outlines stored on boards were
// computed with it, and a new stroke must look like the old ones.
constexpr double arc_unit = 3.1416926535897933;
constexpr std::size_t pressure_seed_points = 10;
constexpr double min_radius = 0.01;

DVec2 operator+(DVec2 a, DVec2 b) { return {a.x + b.x, a.y + b.y}; }
DVec2 operator-(DVec2 a, DVec2 b) { return {a.x - b.x, a.y - b.y}; }
DVec2 operator*(DVec2 a, double s) { return {a.x * s, a.y * s}; }
double dot(DVec2 a, DVec2 b) { return a.x * b.x + a.y * b.y; }
double length(DVec2 a) { return std::hypot(a.x, a.y); }
double distance_squared(DVec2 a, DVec2 b) { return dot(a - b, a - b); }
DVec2 per(DVec2 d) { return {d.y, -d.x}; }

DVec2 rotate_about(DVec2 point, DVec2 center, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const DVec2 d = point - center;
  return {center.x + c * d.x - s * d.y, center.y + s * d.x + c * d.y};
}

struct Widened {
  DVec2 point;
  double pressure;
};

struct OutlineParameters {
  double size;
  double thinning;
  double start_len;
  double end_len;
  double min_gap2;
  double t;

  explicit OutlineParameters(const FreedrawOptions& options)
      : size(options.size),
        thinning(options.thinning),
        start_len(options.taper_start > 0.0f ? double{options.taper_start} * options.size * 2.0 : 0.0),
        end_len(options.taper_end > 0.0f ? double{options.taper_end} * options.size * 2.0 : 0.0),
        min_gap2((double{options.smoothing} * options.size) * (double{options.smoothing} * options.size)),
        t(0.15 + (1.0 - double{options.streamline}) * 0.85) {}

  double radius_factor(double pressure) const {
    return thinning > 0.0 ? 0.5 - (0.5 - pressure) * thinning : 0.5;
  }
  // The simulated pressure after a segment of length d: fast movement (long segments) lowers it.
  double pressure_step(double q, double d) const {
    const double s = std::min(d / size, 1.0);
    const double r = std::min(1.0 - s, 1.0);
    return std::min(q + (r - q) * (s * 0.275), 1.0);
  }
};

double ease_start(double u) { return u * (2.0 - u); }
double ease_end(double u) { return 1.0 - (1.0 - u) * (1.0 - u) * (1.0 - u); }

// Sample k with the two-sample case widened to five: a quick flick still gets a track. Pressure is not
// interpolated, and the fifth point is computed by the formula, not copied.
class WidenedSamples {
 public:
  explicit WidenedSamples(std::span<const StrokeSample> samples) : samples_(samples) {}
  std::size_t size() const { return samples_.size() == 2 ? 5 : samples_.size(); }
  Widened operator[](std::size_t k) const {
    if (samples_.size() != 2) return {{samples_[k].x, samples_[k].y}, samples_[k].pressure};
    const DVec2 first{samples_[0].x, samples_[0].y};
    if (k == 0) return {first, samples_[0].pressure};
    const DVec2 second{samples_[1].x, samples_[1].y};
    return {first + (second - first) * (static_cast<double>(k) * 0.25), samples_[1].pressure};
  }

 private:
  std::span<const StrokeSample> samples_;
};

// A negative or undefined (NaN) pressure takes the fallback.
double pressure_or(double pressure, double fallback) { return pressure >= 0.0 ? pressure : fallback; }

// Walks the smoothed track one point at a time, so that the outline needs no stored track: the first
// point's direction is the caller's to fix, since it is the second point's.
class TrackWalker {
 public:
  TrackWalker(std::span<const StrokeSample> samples, const OutlineParameters& params)
      : samples_(samples), params_(params), prev_(samples_[0].point) {}

  TrackPoint first() const {
    // Not a unit vector: it stands only until the second track point gives the real direction.
    return {samples_[0].point, {1.0, 1.0}, pressure_or(samples_[0].pressure, 0.25), 0.0, 0.0};
  }

  std::optional<TrackPoint> next() {
    const std::size_t n = samples_.size();
    while (k_ < n) {
      const std::size_t k = k_++;
      const Widened sample = samples_[k];
      const DVec2 candidate = prev_ + (sample.point - prev_) * params_.t;
      if (candidate == prev_) continue;
      const double d = length(candidate - prev_);
      running_ += d;
      // Until the track has covered one size, inner samples only add to the running length.
      if (k < n - 1 && !reached_) {
        if (params_.size > running_) continue;
        reached_ = true;
      }
      const DVec2 back = prev_ - candidate;
      const double back_length = length(back);
      prev_ = candidate;
      return TrackPoint{candidate, {back.x / back_length, back.y / back_length}, pressure_or(sample.pressure, 0.5), d,
                        running_};
    }
    return std::nullopt;
  }

 private:
  WidenedSamples samples_;
  const OutlineParameters& params_;
  DVec2 prev_;
  std::size_t k_ = 1;
  double running_ = 0.0;
  bool reached_ = false;
};

// What the outline needs to know of the whole track before it offsets the first point.
struct TrackSummary {
  TrackPoint first;
  TrackPoint last;
  std::size_t count = 1;
  double seeded_pressure = 0.0;  // the simulated pressure after the first (up to) ten points
};

TrackSummary summarise_track(std::span<const StrokeSample> samples, const OutlineParameters& params) {
  TrackWalker walker(samples, params);
  TrackSummary summary;
  summary.first = walker.first();
  summary.last = summary.first;
  double q = summary.first.pressure;
  q = (q + params.pressure_step(q, summary.first.segment_length)) / 2.0;
  while (const auto point = walker.next()) {
    if (summary.count == 1) summary.first.direction = point->direction;
    if (summary.count < pressure_seed_points) q = (q + params.pressure_step(q, point->segment_length)) / 2.0;
    ++summary.count;
    summary.last = *point;
  }
  if (summary.count == 1) summary.last = summary.first;
  summary.seeded_pressure = q;
  return summary;
}

core::Vec2 narrowed(DVec2 point) { return {static_cast<float>(point.x), static_cast<float>(point.y)}; }

// The outline is assembled in doubles but kept narrowed, so that only the result is allocated at its full
// size; the ends are remembered in doubles for the closing test.
struct OutlineSink {
  std::vector<core::Vec2> points;
  DVec2 first;
  DVec2 last;
  void push(DVec2 point) {
    if (points.empty()) first = point;
    last = point;
    points.push_back(narrowed(point));
  }
};

// Adds the point to the side when it lies farther than the minimum spacing from the side's last point.
template <typename Push>
void offer(Push push, DVec2& last, DVec2 point, double min_gap2) {
  if (distance_squared(point, last) > min_gap2) {
    push(point);
    last = point;
  }
}

// Offsets every track point after the first to both sides: the opposite side goes straight into the
// outline, the per side into `a` (it is added reversed).
void offset_sides(std::span<const StrokeSample> samples, const OutlineParameters& params, const TrackSummary& summary,
                  OutlineSink& outline, std::vector<core::Vec2>& a, DVec2& a_head) {
  const auto to_a = [&a, &a_head](DVec2 point) {
    if (a.empty()) a_head = point;
    a.push_back(narrowed(point));
  };
  const auto to_b = [&outline](DVec2 point) { outline.push(point); };
  TrackWalker walker(samples, params);
  const double total = summary.last.running_length;
  double q = summary.seeded_pressure;
  DVec2 a_last = summary.first.point;
  DVec2 b_last = summary.first.point;
  DVec2 v_prev = summary.first.direction;
  bool sharp = false;
  while (const auto here = walker.next()) {
    double factor = 0.5;
    if (params.thinning > 0.0) {
      q = params.pressure_step(q, here->segment_length);
      factor = 0.5 - (0.5 - q) * params.thinning;
    }
    const double ts =
        params.start_len > here->running_length ? ease_start(here->running_length / params.start_len) : 1.0;
    const double remaining = total - here->running_length;
    const double te = params.end_len > remaining ? ease_end(remaining / params.end_len) : 1.0;
    const double radius = std::max(params.size * factor * std::min(ts, te), min_radius);
    const double turn = dot(v_prev, here->direction);
    // After a turn of more than 90°, this point and the next offer only their own pair.
    if (!(turn < 0.0) && !sharp) {
      offer(to_a, a_last, here->point + per(v_prev) * radius, params.min_gap2);
      offer(to_b, b_last, here->point - per(v_prev) * radius, params.min_gap2);
    }
    offer(to_a, a_last, here->point + per(here->direction) * radius, params.min_gap2);
    offer(to_b, b_last, here->point - per(here->direction) * radius, params.min_gap2);
    sharp = turn < 0.0;
    v_prev = here->direction;
  }
}

std::vector<core::Vec2> assemble(std::span<const StrokeSample> samples, const OutlineParameters& params) {
  const TrackSummary summary = summarise_track(samples, params);
  const TrackPoint& first = summary.first;
  const TrackPoint& last = summary.last;
  const double start_radius = params.size * params.radius_factor(first.pressure);
  OutlineSink outline;
  std::vector<core::Vec2> a;
  outline.points.reserve(summary.count * 2 + 12);  // typical: one offset per side per point
  a.reserve(summary.count);
  outline.push(first.point + per(first.direction) * start_radius);
  const DVec2 start_opposite = first.point - per(first.direction) * start_radius;
  if (summary.count == 1) {
    outline.push(start_opposite);
  } else {
    for (int k = 0; k <= 4; ++k) outline.push(rotate_about(start_opposite, first.point, arc_unit * (1.0 - k / 4.0)));
  }
  const std::size_t before_b = outline.points.size();
  DVec2 a_head;
  offset_sides(samples, params, summary, outline, a, a_head);
  if (outline.points.size() > before_b) {
    const double end_radius = params.end_len > 0.0 ? min_radius : params.size * params.radius_factor(last.pressure);
    const DVec2 end_opposite = last.point - per(last.direction) * end_radius;
    for (int k = 0; k <= 4; ++k) outline.push(rotate_about(end_opposite, last.point, arc_unit * k / 4.0));
  }
  // A goes in reversed, so its first point becomes the outline's last.
  outline.points.insert(outline.points.end(), a.rbegin(), a.rend());
  const DVec2 tail = a.empty() ? outline.last : a_head;
  if (outline.points.size() >= 2 && !(tail == outline.first)) outline.points.push_back(outline.points.front());
  return std::move(outline.points);
}

}  // namespace

std::vector<TrackPoint> outline_track(std::span<const StrokeSample> samples, const FreedrawOptions& options) {
  std::vector<TrackPoint> track;
  if (samples.size() < 2) return track;
  const OutlineParameters params(options);
  TrackWalker walker(samples, params);
  track.push_back(walker.first());
  while (const auto point = walker.next()) track.push_back(*point);
  if (track.size() >= 2) track[0].direction = track[1].direction;
  return track;
}

std::optional<std::vector<core::Vec2>> stroke_outline(std::span<const StrokeSample> samples,
                                                      const FreedrawOptions& options) {
  if (samples.size() < 2 || !(options.size > 0.0f)) return std::nullopt;
  const OutlineParameters params(options);
  std::vector<core::Vec2> outline = assemble(samples, params);
  if (outline.size() < 3) return std::nullopt;
  return outline;
}

}  // namespace quillmere::plugins::freedraw
