#include "render/compose/flatten_group.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "document/value/keyframe_eval.hpp"
#include "render/compose/dashing.hpp"
#include "render/compose/quadratics.hpp"
#include "render/compose/shape_paths.hpp"

namespace quillmere::plugins::animation {
namespace {

using lottie::AffineMatrix;
using lottie::eval_scalar;
using lottie::eval_vec3;

// Paints fainter than this draw nothing.
constexpr float min_paint_alpha = 0.001f;

struct Paint {
  std::array<float, 4> color{};  // premultiplied
  float alpha() const { return color[3]; }
};

struct FillPaint : Paint {
  bool even_odd = false;
};

struct StrokePaint : Paint {
  float width = 0.0f;
  std::uint32_t cap = LINE_CAP_BUTT;
  std::optional<DashPattern> dashes;
};

// A paint opacity beyond 0..100 is held there, as a layer's is: above 1 the "over" blend would darken what
// lies beneath.
Paint paint_of(const lottie::AnimatedVec3& color, const lottie::AnimatedScalar& opacity, float t, float layer_opacity) {
  const float alpha = std::clamp(eval_scalar(opacity, t) / 100.0f, 0.0f, 1.0f) * layer_opacity;
  const lottie::Vec3 rgb = eval_vec3(color, t);
  return {{rgb.x * alpha, rgb.y * alpha, rgb.z * alpha, alpha}};
}

std::uint32_t cap_code(std::int32_t line_cap) {
  if (line_cap == 2) return LINE_CAP_ROUND;
  if (line_cap == 3) return LINE_CAP_SQUARE;
  return LINE_CAP_BUTT;
}

float column_length(float x, float y) { return std::hypot(x, y); }

struct GroupWalk {
  float t;
  const AffineMatrix& matrix;
  FrameSink& sink;
  float opacity;
  std::vector<BezierPath>& paths;
  std::optional<FillPaint>& fill;
  std::optional<StrokePaint>& stroke;

  void operator()(const lottie::PathItem& item) const { paths.push_back(evaluate_path(item.path, t)); }
  void operator()(const lottie::RectItem& item) const { paths.push_back(rectangle_path(item, t)); }
  void operator()(const lottie::EllipseItem& item) const { paths.push_back(ellipse_path(item, t)); }
  void operator()(const lottie::PolystarItem& item) const { paths.push_back(polystar_path(item, t)); }
  void operator()(const lottie::FillItem& item) const {
    FillPaint paint;
    static_cast<Paint&>(paint) = paint_of(item.color, item.opacity, t, opacity);
    paint.even_odd = item.fill_rule == 2;
    fill = paint;
  }
  void operator()(const lottie::StrokeItem& item) const {
    StrokePaint paint;
    static_cast<Paint&>(paint) = paint_of(item.color, item.opacity, t, opacity);
    paint.width = eval_scalar(item.width, t);
    paint.cap = cap_code(item.line_cap);
    if (item.dashes) paint.dashes = dash_pattern(*item.dashes, t);
    stroke = std::move(paint);
  }
  void operator()(const lottie::GroupItem& item) const { flatten_group(item.group, t, matrix, sink, opacity); }
};

// Emits `path` and returns its first curve and count, or a count of 0 when it has none or the frame is full.
std::pair<std::int32_t, std::int32_t> emit(FrameSink& sink, const BezierPath& path, const AffineMatrix& matrix) {
  if (sink.exhausted()) return {0, 0};
  const std::size_t first_point = sink.curves().size();
  const auto first = static_cast<std::int32_t>(sink.next_curve());
  const std::int32_t count = emit_quadratics(path, matrix, sink.curves(), sink.width(), sink.height());
  if (!sink.keep_points_since(first_point)) return {0, 0};
  return {first, count};
}

// Whether every point of the curves lies on one straight line (a rectangle or ellipse of zero height, a
// closed copy of a straight open path): such an outline encloses nothing under either fill rule. Its distance
// ramp alone would still paint a half-covered line along it.
constexpr float flat_outline_tolerance = 1e-6f;  // in the composition's normalised units

bool fill_outline_is_flat(std::span<const Vec2> points) {
  if (points.empty()) return true;
  const Vec2 origin = points.front();
  Vec2 far = origin;
  float far_length = 0.0f;
  for (const Vec2 point : points) {
    const float length = std::hypot(point.x - origin.x, point.y - origin.y);
    if (length > far_length) {
      far_length = length;
      far = point;
    }
  }
  if (far_length <= flat_outline_tolerance) return true;
  const Vec2 along{(far.x - origin.x) / far_length, (far.y - origin.y) / far_length};
  for (const Vec2 point : points) {
    const float across = along.x * (point.y - origin.y) - along.y * (point.x - origin.x);
    if (!(std::abs(across) <= flat_outline_tolerance)) return false;
  }
  return true;
}

PathGpu record(std::pair<std::int32_t, std::int32_t> range, const Paint& paint) {
  PathGpu path;
  path.curve_start = range.first;
  path.curve_count = range.second;
  path.color = paint.color;
  return path;
}

void draw_fill(FrameSink& sink, const BezierPath& path, std::pair<std::int32_t, std::int32_t> outline,
               const AffineMatrix& matrix, const FillPaint& fill) {
  auto range = outline;
  if (!path.closed) {
    // An open path is filled as if closed, from a closed copy's own curves.
    BezierPath closed = path;
    closed.closed = true;
    range = emit(sink, closed, matrix);
    if (range.second == 0) return;
  }
  PathGpu gpu = record(range, fill);
  gpu.fill_rule = fill.even_odd ? FILL_RULE_EVEN_ODD : FILL_RULE_NONZERO;
  // A flat outline keeps its record, so that a matte made of it still hides what it masks, but is not drawn.
  const std::span<const Vec2> points(sink.curves().data() + static_cast<std::size_t>(range.first) * 3,
                                     static_cast<std::size_t>(range.second) * 3);
  if (fill_outline_is_flat(points)) gpu.flags &= ~PATH_FLAG_VISIBLE;
  sink.push_path(gpu);
}

void draw_stroke(FrameSink& sink, const BezierPath& path, std::pair<std::int32_t, std::int32_t> outline,
                 const AffineMatrix& matrix, const StrokePaint& stroke, float width) {
  PathGpu gpu = record(outline, stroke);
  gpu.stroke_width = width;
  gpu.line_cap = stroke.cap;
  if (!stroke.dashes) {
    sink.push_path(gpu);
    return;
  }
  // Dash pieces are already in the group's space.
  for (const BezierPath& dash : dash_path(path, matrix, *stroke.dashes)) {
    const auto range = emit(sink, dash, AffineMatrix::identity());
    if (range.second == 0) continue;
    gpu.curve_start = range.first;
    gpu.curve_count = range.second;
    sink.push_path(gpu);
  }
}

}  // namespace

void flatten_group(const lottie::ParsedGroup& group, float t, const AffineMatrix& parent, FrameSink& sink,
                   float opacity) {
  if (sink.exhausted()) return;
  const AffineMatrix matrix = group.transform ? concat(parent, lottie::transform_matrix(*group.transform, t)) : parent;
  std::vector<BezierPath> paths;
  std::optional<FillPaint> fill;
  std::optional<StrokePaint> stroke;
  const GroupWalk walk{t, matrix, sink, opacity, paths, fill, stroke};
  for (auto item = group.items.rbegin(); item != group.items.rend(); ++item) std::visit(walk, item->alternatives());

  const float scale = (column_length(matrix.m00, matrix.m10) + column_length(matrix.m01, matrix.m11)) / 2.0f;
  const bool fills = fill && fill->alpha() > min_paint_alpha;
  const bool strokes = stroke && stroke->width > 0.0f && stroke->alpha() > min_paint_alpha;
  if (!fills && !strokes) return;
  if (strokes && stroke->dashes) {
    for (float& length : stroke->dashes->lengths) length *= scale;
    stroke->dashes->offset *= scale;
  }
  const float stroke_width = strokes ? stroke->width * scale / sink.width() : 0.0f;

  for (const BezierPath& path : paths) {
    const auto outline = emit(sink, path, matrix);
    if (outline.second == 0) continue;
    if (fills) draw_fill(sink, path, outline, matrix, *fill);
    if (strokes) draw_stroke(sink, path, outline, matrix, *stroke, stroke_width);
  }
}

}  // namespace quillmere::plugins::animation
