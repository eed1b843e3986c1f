/*
 * Cuts a stroked path into the separate pieces a dash pattern leaves on. The path is first mapped
 * by the matrix and measured segment by segment, giving running distances; the pattern is then
 * walked along those distances and each dash is cut out as a path of its own. Distances are
 * estimates, and a dash's share of a segment's length is used directly as the curve parameter.
 * Lengths and offset must therefore already be in the mapped space, which flatten_group ensures by
 * scaling them before it calls dash_path.
 */
#include "render/compose/dashing.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/value/keyframe_eval.hpp"
#include "render/compose/quadratics.hpp"

namespace quillmere::plugins::animation {
namespace {

float point_distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

struct MeasuredSegment {
  Cubic cubic;
  float start = 0.0f;   // distance along the path where it begins
  float length = 0.0f;  // half of chord plus polygon
};

std::vector<MeasuredSegment> measured_segments(const BezierPath& path, const AffineMatrix& matrix, float& total) {
  const std::size_t count = path_segment_count(path);
  std::vector<MeasuredSegment> segments;
  segments.reserve(count);
  total = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const Cubic c = path_segment(path, i, matrix);
    // The chord is never longer than the curve and the handle polygon never shorter, so their mean
    // lies between the bounds: chord 100 and polygon 140 give 120.
    const float length = (point_distance(c.p0, c.p3) + point_distance(c.p0, c.p1) + point_distance(c.p1, c.p2) +
                          point_distance(c.p2, c.p3)) /
                         2.0f;
    segments.push_back({c, total, length});
    total += length;
  }
  return segments;
}

// The part of `segment` between path distances lo and hi.
Cubic segment_piece(const MeasuredSegment& segment, float lo, float hi) {
  const float s = segment.start;
  const float len = segment.length;
  // Neither division meets a zero length: cut passes only segments that end after lo and start
  // before hi, so a segment reaching past either limit has some length.
  const float t0 = lo > s ? std::clamp((lo - s) / len, 0.0f, 1.0f) : 0.0f;
  const float t1 = s + len > hi ? std::clamp((hi - s) / len, 0.0f, 1.0f) : 1.0f;
  const Cubic& c = segment.cubic;
  Cubic piece = split_cubic(c.p0, c.p1, c.p2, c.p3, t1).first;
  // The piece already ends at t1, so t0 has to be rescaled to it: for 0.25 to 0.5 the first half
  // is kept, then split at 0.5.
  if (t0 > 0.001f && t1 > 0.001f) piece = split_cubic(piece.p0, piece.p1, piece.p2, piece.p3, t0 / t1).second;
  return piece;
}

// Joins the piece to the dash's last vertex, taking its p0 only when the dash is empty, so pieces
// must arrive in path order. The trailing zero out tangent keeps the three lists equally long
// until the next piece overwrites it.
void extend(BezierPath& dash, const Cubic& piece) {
  if (dash.vertices.empty()) {
    dash.vertices.push_back(piece.p0);
    dash.in_tangents.push_back({});
    dash.out_tangents.push_back({});
  }
  dash.out_tangents.back() = piece.p1 - piece.p0;
  dash.vertices.push_back(piece.p3);
  dash.in_tangents.push_back(piece.p2 - piece.p3);
  dash.out_tangents.push_back({});
}

// Segments run in order along the path, so those ending by `lo` are skipped at once and the walk stops at
// the first one starting at `hi` or later.
BezierPath cut(const std::vector<MeasuredSegment>& segments, float lo, float hi) {
  BezierPath dash;
  auto segment = std::partition_point(segments.begin(), segments.end(),
                                      [lo](const MeasuredSegment& s) { return !(s.start + s.length > lo); });
  for (; segment != segments.end() && hi > segment->start; ++segment) extend(dash, segment_piece(*segment, lo, hi));
  return dash;
}

}  // namespace

std::optional<DashPattern> dash_pattern(const std::vector<lottie::StrokeDash>& dashes, float t) {
  std::vector<float> lengths;
  float gap = 0.0f;
  float offset = 0.0f;
  for (const lottie::StrokeDash& entry : dashes) {
    if (entry.name == "d") lengths.push_back(lottie::eval_scalar(entry.value, t));
    else if (entry.name == "g") gap = lottie::eval_scalar(entry.value, t);
    else if (entry.name == "o") offset = lottie::eval_scalar(entry.value, t);
  }
  // The negated test also rejects a NaN gap.
  if (lengths.empty() || !(gap > 0.0f)) return std::nullopt;
  DashPattern pattern;
  pattern.offset = offset;
  pattern.lengths.reserve(lengths.size() * 2);
  // Dashes 10 and 20 with gap 5 become 10, 5, 20, 5: even indices are dashes, odd ones gaps.
  for (float length : lengths) {
    pattern.lengths.push_back(length);
    pattern.lengths.push_back(gap);
  }
  return pattern;
}

std::vector<BezierPath> dash_path(const BezierPath& path, const AffineMatrix& matrix, const DashPattern& pattern) {
  float total = 0.0f;
  const std::vector<MeasuredSegment> segments = measured_segments(path, matrix, total);
  const std::vector<float>& lengths = pattern.lengths;
  const float sum = std::accumulate(lengths.begin(), lengths.end(), 0.0f);
  // Also returns before lengths[0] is read from an empty pattern and before fmod by a zero sum.
  if (!(total >= 0.001f) || !(sum >= 0.001f)) return {};

  // With lengths 10, 5 an offset of 12 starts 2 into the gap, so the first dash begins at 3; an
  // offset of -4 gives phase 11 and a first dash at 4.
  const float phase = pattern.offset >= 0.0f ? std::fmod(pattern.offset, sum) : sum - std::fmod(-pattern.offset, sum);
  const std::size_t count = lengths.size();
  // The element holding the phase. Bounded: with a long pattern of tiny entries the running sum can stop
  // growing in single precision before it passes the phase.
  std::size_t index = 0;
  bool on = true;
  float reached = lengths[0];
  for (std::size_t walked = 0; phase > reached && walked < count; ++walked) {
    ++index;
    on = !on;
    reached += lengths[index % count];
  }

  std::vector<BezierPath> pieces;
  float remaining = reached - phase;
  float pos = 0.0f;
  // The walk starts at the first vertex and stops at the total, so on a closed path a dash running
  // across the start comes out as two pieces.
  for (int element = 0; pos < total && element < max_dash_elements; ++element) {
    const float length = element == 0 ? remaining : lengths[index % count];
    const float end = pos + length;
    if (on && length > 0.001f) {
      BezierPath dash = cut(segments, pos, std::min(end, total));
      if (dash.vertices.size() >= 2) pieces.push_back(std::move(dash));
    }
    pos = end;
    ++index;
    on = !on;
  }
  return pieces;
}

}  // namespace quillmere::plugins::animation
