#include "quillmere/plugins/overlay/render/laser_beams.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::overlay {

namespace {

constexpr double run_break_ms = 200.0;   // a longer pause between two points starts a new stretch
constexpr float thin_distance_px = 3.0f;
constexpr int smoothing_passes = 10;
constexpr int samples_per_segment = 8;
constexpr float tangent_scale = 0.2f;
constexpr std::size_t vertices_per_segment = 18;

struct BeamPoint {
  float x = 0.0f;
  float y = 0.0f;
  double time = 0.0;
};

using Vec = core::Vec2;

float length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// One division and two multiplications: the divider is what the beam's per-sample work waits on.
Vec normalised(Vec v) {
  const float l = length(v);
  if (!(l > 0.0f)) return Vec{};
  const float inverse = 1.0f / l;
  return Vec{v.x * inverse, v.y * inverse};
}
Vec position(const BeamPoint& p) { return {p.x, p.y}; }

// One point of a finished strip: where it is, which way its sides lie, how wide its core is and its colour.
struct StripPoint {
  Vec position;
  Vec normal;
  float half_width = 0.0f;
  std::array<float, 4> color{};
};

// The points of one strip within Scratch::strip_points.
struct StripRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Scratch lists reused from frame to frame; the beams are built on the engine's one thread.
struct Scratch {
  std::vector<BeamPoint> run;
  std::vector<BeamPoint> thinned;
  std::vector<BeamPoint> previous;
  std::vector<BeamPoint> resampled;
  std::vector<StripPoint> strip_points;
  std::vector<StripRange> strips;
  std::vector<float> arc;
  std::vector<Vec> directions;  // unit direction of each segment
};

Scratch& scratch() {
  thread_local Scratch instance;
  return instance;
}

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

// Each pass reads the previous pass's values; the two lists take turns, so nothing is copied per pass.
void smooth(std::vector<BeamPoint>& points, std::vector<BeamPoint>& other) {
  other.assign(points.begin(), points.end());
  std::vector<BeamPoint>* from = &points;
  std::vector<BeamPoint>* to = &other;
  const std::size_t n = points.size();
  for (int pass = 0; pass < smoothing_passes; ++pass) {
    const BeamPoint* in = from->data();
    BeamPoint* out = to->data();
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const BeamPoint& a = in[i - 1];
      const BeamPoint& b = in[i];
      const BeamPoint& c = in[i + 1];
      out[i].x = 0.25f * a.x + 0.5f * b.x + 0.25f * c.x;
      out[i].y = 0.25f * a.y + 0.5f * b.y + 0.25f * c.y;
      out[i].time = 0.25 * a.time + 0.5 * b.time + 0.25 * c.time;
    }
    std::swap(from, to);
  }
  if (from != &points) points.swap(*from);
}

// Cubic Bézier pieces through the points, with tangents from the neighbours (Catmull-Rom-like), eight
// samples each.
void resample(const std::vector<BeamPoint>& points, std::vector<BeamPoint>& out) {
  const std::size_t n = points.size();
  out.resize(1 + (n - 1) * samples_per_segment);
  BeamPoint* sample = out.data();
  *sample++ = points.front();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec p0 = position(points[i]);
    const Vec p1 = position(points[i + 1]);
    const Vec before = position(points[i == 0 ? 0 : i - 1]);
    const Vec after = position(points[std::min(i + 2, n - 1)]);
    const Vec c1 = p0 + (p1 - before) * tangent_scale;
    const Vec c2 = p1 - (after - p0) * tangent_scale;
    const double t0 = points[i].time;
    const double t1 = points[i + 1].time;
    for (int k = 1; k <= samples_per_segment; ++k) {
      const float u = static_cast<float>(k) / samples_per_segment;
      const float v = 1.0f - u;
      const Vec p = p0 * (v * v * v) + c1 * (3.0f * v * v * u) + c2 * (3.0f * v * u * u) + p1 * (u * u * u);
      *sample++ = {p.x, p.y, t0 + static_cast<double>(u) * (t1 - t0)};
    }
  }
}

// The taper, sides and colours of one run's points, appended to the scratch strips.
void add_strip(const std::vector<BeamPoint>& points, const std::array<float, 3>& rgb, double now_ms, float px,
               Scratch& s) {
  const std::size_t n = points.size();
  s.arc.resize(n);
  s.directions.resize(n - 1);
  s.arc[0] = 0.0f;
  for (std::size_t k = 1; k < n; ++k) {
    const Vec d = position(points[k]) - position(points[k - 1]);
    const float l = length(d);
    s.arc[k] = s.arc[k - 1] + l;
    const float inverse = l > 0.0f ? 1.0f / l : 0.0f;
    s.directions[k - 1] = Vec{d.x * inverse, d.y * inverse};
  }
  const float per_total = 1.0f / std::max(s.arc.back(), 0.0001f);

  const std::size_t begin = s.strip_points.size();
  s.strip_points.resize(begin + n);
  StripPoint* strip = s.strip_points.data() + begin;
  for (std::size_t k = 0; k < n; ++k) {
    // The end points take their one segment's direction, the others the sum of their two segments' unit
    // directions.
    Vec direction;
    if (k == 0) {
      direction = s.directions[0];
    } else if (k + 1 == n) {
      direction = s.directions[k - 1];
    } else {
      direction = normalised(s.directions[k - 1] + s.directions[k]);
    }
    const float along = s.arc[k] * per_total;
    const float alpha = (0.18f + 0.82f * along) * laser_fade(now_ms - points[k].time);
    strip[k] = {position(points[k]),
                {-direction.y, direction.x},
                (0.15f + 1.75f * along) * px,
                {rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha, alpha}};
  }
  s.strips.push_back({begin, begin + n});
}

void add_run(const std::vector<BeamPoint>& run, const std::array<float, 3>& rgb, double now_ms, float px,
             Scratch& s) {
  thin_run(run, thin_distance_px * px, s.thinned);
  const std::vector<BeamPoint>* points = &s.thinned;
  if (s.thinned.size() >= 3) {
    smooth(s.thinned, s.previous);
    resample(s.thinned, s.resampled);
    points = &s.resampled;
  }
  if (points->size() < 2) return;
  add_strip(*points, rgb, now_ms, px, s);
}

void add_trail(const core::LaserTrail& trail, double now_ms, float px, Scratch& s, LaserBeams& out) {
  const auto& points = trail.points;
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
    if (!s.run.empty() && it->time - s.run.back().time > run_break_ms) {
      add_run(s.run, trail.colour, now_ms, px, s);
      s.run.clear();
    }
    s.run.push_back({it->x, it->y, it->time});
  }
  add_run(s.run, trail.colour, now_ms, px, s);
}

// The four vertices across a strip point: left fringe, left core edge, right core edge, right fringe.
struct Across {
  LaserVertex left_fringe;
  LaserVertex left;
  LaserVertex right;
  LaserVertex right_fringe;
};

Across across(const StripPoint& p, float px) {
  constexpr std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 0.0f};
  const Vec core = p.normal * p.half_width;
  const Vec fringe = p.normal * (p.half_width + px);
  return {{{p.position.x - fringe.x, p.position.y - fringe.y}, clear},
          {{p.position.x - core.x, p.position.y - core.y}, p.color},
          {{p.position.x + core.x, p.position.y + core.y}, p.color},
          {{p.position.x + fringe.x, p.position.y + fringe.y}, clear}};
}

// Writes one strip's segments in place: per segment three quads (left fringe, core, right fringe), each as
// the triangles (first, second, third) and (first, third, fourth). Neighbouring segments share the
// vertices across their common point, so each point's four are worked out once.
LaserVertex* write_strip(const StripPoint* points, std::size_t n, float px, LaserVertex* out) {
  Across a = across(points[0], px);
  for (std::size_t k = 1; k < n; ++k) {
    const Across b = across(points[k], px);
    out[0] = a.left_fringe;
    out[1] = a.left;
    out[2] = b.left;
    out[3] = a.left_fringe;
    out[4] = b.left;
    out[5] = b.left_fringe;
    out[6] = a.left;
    out[7] = a.right;
    out[8] = b.right;
    out[9] = a.left;
    out[10] = b.right;
    out[11] = b.left;
    out[12] = a.right;
    out[13] = a.right_fringe;
    out[14] = b.right_fringe;
    out[15] = a.right;
    out[16] = b.right_fringe;
    out[17] = b.right;
    out += vertices_per_segment;
    a = b;
  }
  return out;
}

}  // namespace

float laser_fade(double age_ms) {
  constexpr double per_lifetime = 1.0 / core::LaserTrails::lifetime_ms;
  constexpr double per_fade_span = 1.0 / 0.3;
  const double fade = (1.0 - age_ms * per_lifetime) * per_fade_span;
  return static_cast<float>(std::clamp(fade, 0.0, 1.0));
}

void build_laser_beams_into(LaserBeams& out, const core::LaserTrails* trails, double now_ms, float zoom) {
  out.head_dots.clear();
  out.live = false;
  if (trails == nullptr) {
    out.vertices.clear();
    return;
  }
  const float px = 1.0f / std::max(zoom, 0.0001f);
  Scratch& s = scratch();
  s.strip_points.clear();
  s.strips.clear();
  for (const auto& [key, trail] : trails->trails) add_trail(trail, now_ms, px, s, out);

  // The vertex list is sized once to its exact length and written in place. It is not cleared first:
  // resizing a list that already held about as many vertices last frame touches no memory, and every
  // vertex is overwritten below.
  std::size_t count = 0;
  for (const StripRange& strip : s.strips) count += (strip.end - strip.begin - 1) * vertices_per_segment;
  out.vertices.resize(count);
  LaserVertex* next = out.vertices.data();
  for (const StripRange& strip : s.strips) {
    next = write_strip(s.strip_points.data() + strip.begin, strip.end - strip.begin, px, next);
  }
}

LaserBeams build_laser_beams(const core::LaserTrails* trails, double now_ms, float zoom) {
  LaserBeams out;
  build_laser_beams_into(out, trails, now_ms, zoom);
  return out;
}

}  // namespace quillmere::plugins::overlay
