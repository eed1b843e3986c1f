/*
 * Turns laser trails into a triangle mesh and head dots. Each trail loses its expired leading
 * points, gives a dot for its newest point and is split into runs at pauses; each run is thinned,
 * smoothed, resampled and emitted as a tapering strip. Screen-pixel sizes become world units
 * through one factor, px, taken from the zoom. The stages pass their points through shared scratch
 * lists, so their order matters.
 */
#include "quillmere/plugins/overlay/laser_beams.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillmere::plugins::overlay {

namespace {

constexpr double run_break_ms = 200.0;   // a longer pause between two points starts a new stretch
// Multiplied by px before use: at zoom 2 the spacing is 1.5 world units.
constexpr float thin_distance_px = 3.0f;
constexpr int smoothing_passes = 10;
constexpr int samples_per_segment = 8;
constexpr float tangent_scale = 0.2f;

struct BeamPoint {
  float x = 0.0f;
  float y = 0.0f;
  double time = 0.0;
};

struct Vec {
  float x = 0.0f;
  float y = 0.0f;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }
float length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// A zero vector stays zero instead of becoming NaN, so coincident points cannot put NaN into the
// mesh.
Vec normalised(Vec v) {
  const float l = length(v);
  return l > 0.0f ? Vec{v.x / l, v.y / l} : Vec{};
}
Vec position(const BeamPoint& p) { return {p.x, p.y}; }

// Scratch lists reused from frame to frame; the beams are built on the engine's one thread.
struct Scratch {
  std::vector<BeamPoint> run;
  // Holds the thinned points first and is then smoothed in place.
  std::vector<BeamPoint> smoothed;
  // Serves as the previous-pass copy during smoothing, and only afterwards receives the curve
  // samples.
  std::vector<BeamPoint> resampled;
  std::vector<float> arc;
  std::vector<Vec> normals;
  std::vector<float> half_widths;
  std::vector<std::array<float, 4>> colors;
};

Scratch& scratch() {
  thread_local Scratch instance;
  return instance;
}

// Drops inner points closer than the minimum to the last kept one, but keeps both ends so the beam
// still reaches the newest point. With a minimum of 3, x values 0, 2, 4, 5 become 0, 4, 5.
void thin_run(const std::vector<BeamPoint>& run, float min_distance, std::vector<BeamPoint>& out) {
  out.clear();
  if (run.size() < 3) {
    out.assign(run.begin(), run.end());
    return;
  }
  out.push_back(run.front());
  for (std::size_t i = 1; i + 1 < run.size(); ++i) {
    if (length(position(run[i]) - position(out.back())) >= min_distance) out.push_back(run[i]);
  }
  out.push_back(run.back());
}

// Every pass reads from a copy, so a point already updated does not leak into its neighbour. The
// ends stay fixed; an inner x of 4 between two zeros becomes 2 after one pass. Times are averaged
// too, which keeps the fade in step with the moved points.
void smooth(std::vector<BeamPoint>& points, std::vector<BeamPoint>& previous) {
  for (int pass = 0; pass < smoothing_passes; ++pass) {
    previous.assign(points.begin(), points.end());
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      const BeamPoint& a = previous[i - 1];
      const BeamPoint& b = previous[i];
      const BeamPoint& c = previous[i + 1];
      points[i].x = 0.25f * a.x + 0.5f * b.x + 0.25f * c.x;
      points[i].y = 0.25f * a.y + 0.5f * b.y + 0.25f * c.y;
      points[i].time = 0.25 * a.time + 0.5 * b.time + 0.25 * c.time;
    }
  }
}

// Cubic Bézier pieces through the points, with tangents from the neighbours (Catmull-Rom-like), eight
// samples each.
void resample(const std::vector<BeamPoint>& points, std::vector<BeamPoint>& out) {
  out.clear();
  const std::size_t n = points.size();
  // Needs at least one point, since n - 1 would wrap on an empty list. Five points give 33
  // samples.
  out.reserve(1 + (n - 1) * samples_per_segment);
  out.push_back(points.front());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec p0 = position(points[i]);
    const Vec p1 = position(points[i + 1]);
    // At either end the missing neighbour is replaced by the end point itself.
    const Vec before = position(points[i == 0 ? 0 : i - 1]);
    const Vec after = position(points[std::min(i + 2, n - 1)]);
    const Vec c1 = p0 + (p1 - before) * tangent_scale;
    const Vec c2 = p1 - (after - p0) * tangent_scale;
    const double t0 = points[i].time;
    const double t1 = points[i + 1].time;
    // Starts at 1 because the piece's first point is already in the list; the last sample, at u =
    // 1, lands on p1.
    for (int k = 1; k <= samples_per_segment; ++k) {
      const float u = static_cast<float>(k) / samples_per_segment;
      const float v = 1.0f - u;
      const Vec p = p0 * (v * v * v) + c1 * (3.0f * v * v * u) + c2 * (3.0f * v * u * u) + p1 * (u * u * u);
      out.push_back({p.x, p.y, t0 + static_cast<double>(u) * (t1 - t0)});
    }
  }
}

// Corners must follow the outline in order, as the quad is split along the a-c diagonal.
void emit_quad(std::vector<LaserVertex>& out, const LaserVertex& a, const LaserVertex& b, const LaserVertex& c,
               const LaserVertex& d) {
  out.push_back(a);
  out.push_back(b);
  out.push_back(c);
  out.push_back(a);
  out.push_back(c);
  out.push_back(d);
}

LaserVertex vertex(Vec p, const std::array<float, 4>& color) { return {{p.x, p.y}, color}; }

// The tapering strip of one run: core quads with a one-pixel transparent fringe on each side.
void emit_strip(const std::vector<BeamPoint>& points, const std::array<float, 3>& rgb, double now_ms, float px,
                Scratch& s, std::vector<LaserVertex>& out) {
  // At least two points are required: the first direction reads points[1].
  const std::size_t n = points.size();
  s.arc.assign(n, 0.0f);
  for (std::size_t k = 1; k < n; ++k) s.arc[k] = s.arc[k - 1] + length(position(points[k]) - position(points[k - 1]));
  // The floor avoids dividing by zero when all the points coincide.
  const float total = std::max(s.arc.back(), 0.0001f);

  s.normals.resize(n);
  s.half_widths.resize(n);
  s.colors.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    Vec direction;
    if (k == 0) {
      direction = position(points[1]) - position(points[0]);
    } else if (k + 1 == n) {
      direction = position(points[k]) - position(points[k - 1]);
    } else {
      // Adding unit vectors makes the side direction bisect the corner whatever the segment
      // lengths. An exact reversal adds up to zero, which pinches the strip to no width there.
      direction = normalised(position(points[k]) - position(points[k - 1])) +
                  normalised(position(points[k + 1]) - position(points[k]));
    }
    direction = normalised(direction);
    s.normals[k] = {-direction.y, direction.x};
    const float along = s.arc[k] / total;
    // Half the width grows from 0.15 px at the oldest end to 1.9 px at the newest; halfway along
    // it is 1.025 px.
    s.half_widths[k] = (0.15f + 1.75f * along) * px;
    const float alpha = (0.18f + 0.82f * along) * laser_fade(now_ms - points[k].time);
    // Colour is premultiplied by alpha here, unlike the head dots' colour.
    s.colors[k] = {rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha, alpha};
  }

  constexpr std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const Vec a = position(points[k]);
    const Vec b = position(points[k + 1]);
    const Vec na = s.normals[k];
    const Vec nb = s.normals[k + 1];
    const float ha = s.half_widths[k];
    const float hb = s.half_widths[k + 1];
    const auto& ca = s.colors[k];
    const auto& cb = s.colors[k + 1];
    const LaserVertex a_left = vertex(a - na * ha, ca);
    const LaserVertex a_right = vertex(a + na * ha, ca);
    const LaserVertex b_left = vertex(b - nb * hb, cb);
    const LaserVertex b_right = vertex(b + nb * hb, cb);
    // The outer corners have zero alpha, so interpolation softens the edge. Fringe and core reuse
    // the same edge vertices, leaving no gap between them.
    emit_quad(out, vertex(a - na * (ha + px), clear), a_left, b_left, vertex(b - nb * (hb + px), clear));
    emit_quad(out, a_left, a_right, b_right, b_left);
    emit_quad(out, a_right, vertex(a + na * (ha + px), clear), vertex(b + nb * (hb + px), clear), b_right);
  }
}

// Two-point runs skip smoothing and become a straight strip; a single point yields no strip.
void build_run(const std::vector<BeamPoint>& run, const std::array<float, 3>& rgb, double now_ms, float px,
               Scratch& s, std::vector<LaserVertex>& out) {
  thin_run(run, thin_distance_px * px, s.smoothed);
  const std::vector<BeamPoint>* points = &s.smoothed;
  if (s.smoothed.size() >= 3) {
    smooth(s.smoothed, s.resampled);
    resample(s.smoothed, s.resampled);
    points = &s.resampled;
  }
  if (points->size() < 2) return;
  emit_strip(*points, rgb, now_ms, px, s, out);
}

void build_trail(const core::LaserTrail& trail, double now_ms, float px, Scratch& s, LaserBeams& out) {
  const auto& points = trail.points;
  // Only the leading points are tested; everything after the first young one is kept, which relies
  // on points being stored oldest first.
  const auto first_kept = std::find_if(points.begin(), points.end(), [&](const core::LaserPoint& p) {
    return now_ms - p.time < core::LaserTrails::lifetime_ms;
  });
  if (first_kept == points.end()) return;
  out.live = true;

  const core::LaserPoint& newest = points.back();
  const float head_alpha = laser_fade(now_ms - newest.time);
  if (head_alpha > 0.01f) {
    out.head_dots.push_back(
        {{newest.x, newest.y}, {trail.colour[0], trail.colour[1], trail.colour[2], head_alpha}});
  }

  s.run.clear();
  for (auto it = first_kept; it != points.end(); ++it) {
    // A pause of exactly 200 ms does not split. Each run gets its own taper, and no beam is drawn
    // across the gap.
    if (!s.run.empty() && it->time - s.run.back().time > run_break_ms) {
      build_run(s.run, trail.colour, now_ms, px, s, out.vertices);
      s.run.clear();
    }
    s.run.push_back({it->x, it->y, it->time});
  }
  // The last run has no pause after it to trigger its build.
  build_run(s.run, trail.colour, now_ms, px, s, out.vertices);
}

}  // namespace

// At 85 % of the lifetime the result is 0.15 / 0.3 = 0.5. A point stamped later than now has a
// negative age and clamps to 1.
float laser_fade(double age_ms) {
  const double fade = (1.0 - age_ms / core::LaserTrails::lifetime_ms) / 0.3;
  return static_cast<float>(std::clamp(fade, 0.0, 1.0));
}

void build_laser_beams_into(LaserBeams& out, const core::LaserTrails* trails, double now_ms, float zoom) {
  out.vertices.clear();
  out.head_dots.clear();
  out.live = false;
  if (trails == nullptr) return;
  // World units per screen pixel, 0.5 at zoom 2; the floor keeps a zero or negative zoom from
  // breaking the division.
  const float px = 1.0f / std::max(zoom, 0.0001f);
  Scratch& s = scratch();
  for (const auto& [key, trail] : trails->trails) build_trail(trail, now_ms, px, s, out);
}

LaserBeams build_laser_beams(const core::LaserTrails* trails, double now_ms, float zoom) {
  LaserBeams out;
  build_laser_beams_into(out, trails, now_ms, zoom);
  return out;
}

}  // namespace quillmere::plugins::overlay
