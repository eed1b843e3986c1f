/*
 * Turns a glyph's outline into quadratic curves in font units and answers two geometric questions
 * about such curves: their bounds and their winding around a point. load_outline lets FreeType
 * walk the outline and call Decomposer, which carries the current pen position from one segment to
 * the next and appends to a curve list. The list is then turned to the common direction if needed
 * and measured. curve_bounds and winding_number hold no state and work on curves in whatever units
 * the caller uses.
 */
#include "outline.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include FT_OUTLINE_H

namespace kavelo::font_atlas {
namespace {

Point mid(Point a, Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Halves the cubic at t = 0.5 until the error fits, appending pieces to out in order from p0 to
// p3. Each halving divides the third difference, and so the error, by 8: an error of 8 against a
// tolerance of 0.5 goes 8, 1, 0.125 and yields four pieces. The depth limit ends the recursion
// even if the tolerance is not reached, for example with a tolerance of 0.
void split_cubic(Point p0, Point p1, Point p2, Point p3, double tolerance, std::vector<Quad>& out, int depth) {
  const double dx = p3.x - 3.0 * p2.x + 3.0 * p1.x - p0.x;
  const double dy = p3.y - 3.0 * p2.y + 3.0 * p1.y - p0.y;
  const double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
  if (error <= tolerance || depth >= 16) {
    // For a cubic that is really a raised quadratic this gives back the original control point,
    // with an error of zero.
    const Point control{(3.0 * (p1.x + p2.x) - p0.x - p3.x) / 4.0, (3.0 * (p1.y + p2.y) - p0.y - p3.y) / 4.0};
    out.push_back({p0, control, p3});
    return;
  }
  const Point a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  const Point d = mid(a, b), e = mid(b, c);
  const Point m = mid(d, e);
  split_cubic(p0, a, d, m, tolerance, out, depth + 1);
  split_cubic(m, e, c, p3, tolerance, out, depth + 1);
}

struct Decomposer {
  std::vector<Quad> curves;
  Point current;
  double tolerance = 0.5;

  static Point point(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }
  static Decomposer& self(void* user) { return *static_cast<Decomposer*>(user); }

  static int move_to(const FT_Vector* to, void* user) {
    self(user).current = point(to);
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    auto& d = self(user);
    const Point end = point(to);
    // Zero-length lines are dropped, such as the closing line FreeType sends when a contour
    // already ends at its start. The midpoint control makes the second-order term vanish, so later
    // code sees a straight line.
    if (end.x != d.current.x || end.y != d.current.y) d.curves.push_back({d.current, mid(d.current, end), end});
    d.current = end;
    return 0;
  }
  static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& d = self(user);
    const Point end = point(to);
    d.curves.push_back({d.current, point(control), end});
    d.current = end;
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& d = self(user);
    const Point end = point(to);
    cubic_to_quadratics(d.current, point(c1), point(c2), end, d.tolerance, d.curves);
    d.current = end;
    return 0;
  }
};

void extend(Box& box, Point p) {
  box.x_min = std::min(box.x_min, p.x);
  box.y_min = std::min(box.y_min, p.y);
  box.x_max = std::max(box.x_max, p.x);
  box.y_max = std::max(box.y_max, p.y);
}

// The parameter where one axis of a quadratic has its extremum, when it lies inside the curve.
std::optional<double> extremum(double a, double b, double c) {
  const double denominator = a - 2.0 * b + c;
  // A zero denominator means the axis changes linearly, so the end points are its extremes.
  if (denominator == 0.0) return std::nullopt;
  const double t = (a - b) / denominator;
  // Extremes at the ends are left out because curve_bounds adds both end points anyway.
  if (t <= 0.0 || t >= 1.0) return std::nullopt;
  return t;
}

double at(double a, double b, double c, double t) { return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c; }

}  // namespace

void cubic_to_quadratics(Point p0, Point p1, Point p2, Point p3, double tolerance, std::vector<Quad>& out) {
  split_cubic(p0, p1, p2, p3, tolerance, out, 0);
}

Box curve_bounds(const std::vector<Quad>& curves) {
  if (curves.empty()) return {};
  // Starts from a real point, since a zero box would pull the origin into the bounds.
  Box box{curves[0].p0.x, curves[0].p0.y, curves[0].p0.x, curves[0].p0.y};
  for (const auto& q : curves) {
    extend(box, q.p0);
    extend(box, q.p2);
    // The other coordinate is that of p0, already in the box, so only the axis with the extremum
    // can grow.
    if (auto t = extremum(q.p0.x, q.p1.x, q.p2.x)) extend(box, {at(q.p0.x, q.p1.x, q.p2.x, *t), q.p0.y});
    if (auto t = extremum(q.p0.y, q.p1.y, q.p2.y)) extend(box, {q.p0.x, at(q.p0.y, q.p1.y, q.p2.y, *t)});
  }
  return box;
}

std::expected<Outline, std::string> load_outline(FT_Face face, FT_UInt glyph, double cubic_tolerance) {
  if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
    return std::unexpected(fmt::format("glyph {} could not be loaded (FreeType error {})", glyph, error));
  }
  FT_GlyphSlot slot = face->glyph;
  Outline outline;
  // A glyph without an outline, such as a space, is a valid empty result and not an error.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return outline;
  Decomposer decomposer;
  decomposer.tolerance = cubic_tolerance;
  const FT_Outline_Funcs funcs{&Decomposer::move_to, &Decomposer::line_to, &Decomposer::conic_to,
                               &Decomposer::cubic_to, 0, 0};
  if (FT_Error error = FT_Outline_Decompose(&slot->outline, &funcs, &decomposer)) {
    return std::unexpected(fmt::format("glyph {} outline could not be read (FreeType error {})", glyph, error));
  }
  // TrueType fills on the right of travel; turn such outlines around so every atlas has one convention.
  if (FT_Outline_Get_Orientation(&slot->outline) == FT_ORIENTATION_TRUETYPE) {
    // Both steps are needed to keep neighbours joined: A to B, B to C becomes C to B, B to A.
    std::reverse(decomposer.curves.begin(), decomposer.curves.end());
    for (auto& q : decomposer.curves) std::swap(q.p0, q.p2);
  }
  outline.curves = std::move(decomposer.curves);
  outline.bounds = curve_bounds(outline.curves);
  return outline;
}

int winding_number(const std::vector<Quad>& curves, Point point) {
  // Crossings of the ray from the point towards +x; each curve counts t in [0, 1) so that shared end points
  // of neighbouring curves are counted once.
  int winding = 0;
  for (const auto& q : curves) {
    // Solves y(t) = point.y as a t² + b t + c = 0. For a right edge from (1, 0) up to (1, 1) and
    // the point (0.5, 0.5), a = 0, b = 1 and c = -0.5, so t = 0.5 and the upward crossing adds 1.
    const double a = q.p0.y - 2.0 * q.p1.y + q.p2.y;
    const double b = 2.0 * (q.p1.y - q.p0.y);
    const double c = q.p0.y - point.y;
    double roots[2];
    int count = 0;
    if (std::abs(a) < 1e-12) {
      // A horizontal line has no single crossing and adds nothing.
      if (b != 0.0) roots[count++] = -c / b;
    } else {
      const double discriminant = b * b - 4.0 * a * c;
      if (discriminant >= 0.0) {
        const double root = std::sqrt(discriminant);
        roots[count++] = (-b - root) / (2.0 * a);
        roots[count++] = (-b + root) / (2.0 * a);
      }
    }
    for (int i = 0; i < count; ++i) {
      const double t = roots[i];
      if (t < 0.0 || t >= 1.0) continue;
      if (at(q.p0.x, q.p1.x, q.p2.x, t) <= point.x) continue;
      // The sign of the slope gives the direction of the crossing; where the curve only touches
      // the ray the slope is zero and nothing is counted.
      const double dy = 2.0 * (1 - t) * (q.p1.y - q.p0.y) + 2.0 * t * (q.p2.y - q.p1.y);
      if (dy > 0.0) ++winding;
      if (dy < 0.0) --winding;
    }
  }
  return winding;
}

}  // namespace kavelo::font_atlas
