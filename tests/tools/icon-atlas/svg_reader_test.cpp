#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "outline.hpp"
#include "svg_reader.hpp"

namespace kavelo::icon_atlas {
namespace {

std::string document16(const std::string& body) {
  return R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)x" + body + "</svg>";
}

std::vector<Shape> read_ok(const std::string& text) {
  auto shapes = read_svg_document(text);
  EXPECT_TRUE(shapes.has_value()) << (shapes ? std::string() : shapes.error());
  return shapes ? *shapes : std::vector<Shape>{};
}

Point at(const Quad& q, double t) {
  const double u = 1 - t;
  return {u * u * q.p0.x + 2 * u * t * q.p1.x + t * t * q.p2.x, u * u * q.p0.y + 2 * u * t * q.p1.y + t * t * q.p2.y};
}

// Signed distance to a rounded rectangle (centre, half sizes, corner radius), all in glyph units.
double rounded_box_distance(Point p, Point centre, double half_w, double half_h, double radius) {
  const double qx = std::abs(p.x - centre.x) - (half_w - radius);
  const double qy = std::abs(p.y - centre.y) - (half_h - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

TEST(SvgReader, RoundedRectCornersStayWithinTheTolerance) {
  const auto shapes = read_ok(document16(R"x(<rect x="2" y="2" width="12" height="12" rx="2"/>)x"));
  ASSERT_EQ(shapes.size(), 1u);
  double worst = 0;
  for (const Quad& q : shapes[0].curves) {
    for (int i = 0; i <= 16; ++i) {
      const Point p = at(q, i / 16.0);
      worst = std::max(worst, std::abs(rounded_box_distance(p, {0.5, 0.5}, 6.0 / 16, 6.0 / 16, 2.0 / 16)));
    }
  }
  EXPECT_LE(worst, curve_tolerance * 1.05);
}

TEST(SvgReader, TransformListAppliesRightToLeft) {
  const auto shapes = read_ok(document16(R"x(<path transform="translate(2 3) scale(2)" d="M0 0 L1 0 L1 1 Z"/>)x"));
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_EQ(shapes[0].curves.size(), 3u);
  EXPECT_DOUBLE_EQ(shapes[0].curves[0].p0.x, 2.0 / 16);
  EXPECT_DOUBLE_EQ(shapes[0].curves[0].p0.y, 3.0 / 16);
  EXPECT_DOUBLE_EQ(shapes[0].curves[0].p2.x, 4.0 / 16);
  EXPECT_DOUBLE_EQ(shapes[1 - 1].curves[1].p2.y, 5.0 / 16);
}

TEST(SvgReader, StyleProperties) {
  struct Case {
    const char* name;
    const char* body;
    std::uint32_t fill_rule;
    std::uint32_t fill_alpha;
    double stroke_width;
  };
  const Case cases[] = {
      {"evenodd", R"x(<path fill-rule="evenodd" d="M0 0H16V16H0Z"/>)x", 1, 255, 0.0},
      {"evenodd in style", R"x(<path style="fill-rule:evenodd" d="M0 0H16V16H0Z"/>)x", 1, 255, 0.0},
      {"opacity times fill-opacity", R"x(<g opacity=".5"><path fill-opacity=".5" d="M0 0H16V16H0Z"/></g>)x", 0, 64, 0.0},
      {"stroke width in glyph units", R"x(<path fill="none" stroke="#000" stroke-width="2" d="M0 0H16"/>)x", 0, 0, 0.125},
      {"stroke width under a scale", R"x(<path transform="scale(2)" fill="none" stroke="red" stroke-width="1" d="M0 0H8"/>)x",
       0, 0, 0.125},
  };
  for (const Case& c : cases) {
    const auto shapes = read_ok(document16(c.body));
    ASSERT_EQ(shapes.size(), 1u) << c.name;
    EXPECT_EQ(shapes[0].fill_rule, c.fill_rule) << c.name;
    EXPECT_EQ(shapes[0].fill.color >> 24, c.fill_alpha) << c.name;
    EXPECT_DOUBLE_EQ(shapes[0].stroke_width, c.stroke_width) << c.name;
  }
}

TEST(SvgReader, HiddenAndUnpaintedElementsDrawNothing) {
  EXPECT_TRUE(read_ok(document16(R"x(<path display="none" d="M0 0H16V16Z"/><path fill="none" d="M0 0H16V16Z"/>)x")).empty());
  EXPECT_TRUE(read_ok(document16(R"x(<g style="display:none"><rect width="4" height="4"/></g>)x")).empty());
}

TEST(SvgReader, LinearGradientAcrossTheViewBoxIsTheXCoordinate) {
  const auto shapes = read_ok(document16(
      R"x(<defs><linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="16" y2="0">)x"
      R"x(<stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient></defs>)x"
      R"x(<rect width="16" height="16" fill="url(#g)"/>)x"));
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_TRUE(shapes[0].fill.gradient.has_value());
  const ShapeGradient& g = *shapes[0].fill.gradient;
  EXPECT_FALSE(g.radial);
  for (Point p : {Point{0, 0}, Point{0.25, 0.75}, Point{1, 0.5}}) EXPECT_NEAR(g.transform.apply(p).x, p.x, 1e-12);
  ASSERT_EQ(g.stops.size(), 2u);
  EXPECT_EQ(g.stops[0].color, 0xFF0000FFu);
  EXPECT_EQ(g.stops[1].color, 0xFFFF0000u);
}

TEST(SvgReader, BoundingBoxRadialGradientIsTheDistanceFromItsCentre) {
  const auto shapes = read_ok(document16(
      R"x(<radialGradient id="r"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></radialGradient>)x"
      R"x(<rect x="4" y="4" width="8" height="8" fill="url(#r)"/>)x"));
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_TRUE(shapes[0].fill.gradient.has_value());
  const ShapeGradient& g = *shapes[0].fill.gradient;
  EXPECT_TRUE(g.radial);
  const auto length = [&](Point p) {
    const Point q = g.transform.apply(p);
    return std::hypot(q.x, q.y);
  };
  EXPECT_NEAR(length({0.5, 0.5}), 0.0, 1e-9);
  EXPECT_NEAR(length({0.75, 0.5}), 1.0, 1e-9);  // the box's edge: radius 50 % of its side
  EXPECT_NEAR(length({0.5, 0.25}), 1.0, 1e-9);
}

TEST(SvgReader, MoreThanEightStopsAreResampled) {
  std::string stops;
  for (int i = 0; i <= 10; ++i) stops += "<stop offset=\"" + std::to_string(i / 10.0) + "\" stop-color=\"#000\"/>";
  const auto shapes = read_ok(document16("<linearGradient id=\"g\">" + stops +
                                         "</linearGradient><rect width=\"16\" height=\"16\" fill=\"url(#g)\"/>"));
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_TRUE(shapes[0].fill.gradient);
  EXPECT_EQ(shapes[0].fill.gradient->stops.size(), 8u);
  EXPECT_DOUBLE_EQ(shapes[0].fill.gradient->stops.back().offset, 1.0);
}

TEST(SvgReader, UnsupportedDocumentsAreRefusedWithTheReason) {
  struct Case {
    const char* body;
    const char* reason;
  };
  const Case cases[] = {
      {R"x(<mask id="m"><rect width="4" height="4"/></mask><rect width="4" height="4" mask="url(#m)"/>)x", "mask"},
      {R"x(<clipPath id="c"/><rect width="4" height="4"/>)x", "clipPath"},
      {R"x(<image href="x.png"/>)x", "image"},
      {R"x(<text>a</text>)x", "text"},
      {R"x(<use href="#a"/>)x", "use"},
      {R"x(<rect width="4" height="4" filter="url(#f)"/>)x", "filter"},
  };
  for (const Case& c : cases) {
    const auto shapes = read_svg_document(document16(c.body));
    ASSERT_FALSE(shapes.has_value()) << c.body;
    EXPECT_NE(shapes.error().find(c.reason), std::string::npos) << shapes.error();
  }
  EXPECT_FALSE(read_svg_document("<svg").has_value());
  EXPECT_FALSE(read_svg_document(R"x(<!DOCTYPE svg [<!ENTITY a "b">]><svg viewBox="0 0 1 1"/>)x").has_value());
  EXPECT_FALSE(read_svg_document(document16(R"x(<path d="M0 0 L 1"/>)x")).has_value());
}

TEST(SvgReader, NonSquareViewBoxIsScaledByItsLongerSideAndCentred) {
  const auto shapes = read_ok(R"x(<svg viewBox="0 0 32 16"><path d="M0 0H32V16H0Z"/></svg>)x");
  ASSERT_EQ(shapes.size(), 1u);
  const auto box = font_atlas::curve_bounds(shapes[0].curves);
  EXPECT_DOUBLE_EQ(box.x_min, 0.0);
  EXPECT_DOUBLE_EQ(box.x_max, 1.0);
  EXPECT_DOUBLE_EQ(box.y_min, 0.25);
  EXPECT_DOUBLE_EQ(box.y_max, 0.75);
}

TEST(SvgReader, OpenSubpathFilledAndStrokedBecomesTwoShapes) {
  const auto shapes = read_ok(document16(R"x(<path fill="#000" stroke="#000" d="M0 0H16V16"/>)x"));
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(shapes[0].fill.painted());
  EXPECT_EQ(shapes[0].curves.size(), 3u);  // closed for the fill
  EXPECT_EQ(shapes[0].stroke_width, 0.0);
  EXPECT_FALSE(shapes[1].fill.painted());
  EXPECT_EQ(shapes[1].curves.size(), 2u);  // as drawn for the stroke
}

// Samples a grid away from the edges: the shape's own fill decision against the contours' winding.
TEST(SvgReader, FillOfSamplePointsMatchesTheWindingOfTheContours) {
  struct Case {
    const char* name;
    const char* body;
    bool (*inside)(double x, double y);
    bool even_odd;
  };
  const Case cases[] = {
      {"circle, non-zero", R"x(<circle cx="8" cy="8" r="6"/>)x",
       [](double x, double y) { return std::hypot(x - 0.5, y - 0.5) < 6.0 / 16; }, false},
      {"arc path, non-zero", R"x(<path d="M2 8a6 6 0 1 0 12 0a6 6 0 1 0 -12 0z"/>)x",
       [](double x, double y) { return std::hypot(x - 0.5, y - 0.5) < 6.0 / 16; }, false},
      {"nested squares, even-odd", R"x(<path fill-rule="evenodd" d="M2 2H14V14H2Z M5 5H11V11H5Z"/>)x",
       [](double x, double y) {
         const auto in = [&](double lo, double hi) { return x > lo && x < hi && y > lo && y < hi; };
         return in(2.0 / 16, 14.0 / 16) && !in(5.0 / 16, 11.0 / 16);
       },
       true},
      {"nested squares same direction, non-zero", R"x(<path d="M2 2H14V14H2Z M5 5H11V11H5Z"/>)x",
       [](double x, double y) { return x > 2.0 / 16 && x < 14.0 / 16 && y > 2.0 / 16 && y < 14.0 / 16; }, false},
  };
  for (const Case& c : cases) {
    const auto shapes = read_ok(document16(c.body));
    ASSERT_EQ(shapes.size(), 1u) << c.name;
    EXPECT_EQ(shapes[0].fill_rule, c.even_odd ? 1u : 0u) << c.name;
    int checked = 0;
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 64; ++j) {
        const double x = (i + 0.37) / 64, y = (j + 0.61) / 64;
        const bool near_edge = c.inside(x - 0.01, y) != c.inside(x + 0.01, y) ||
                               c.inside(x, y - 0.01) != c.inside(x, y + 0.01);
        if (near_edge) continue;
        const int winding = font_atlas::winding_number(shapes[0].curves, {x, y});
        const bool filled = c.even_odd ? (winding & 1) != 0 : winding != 0;
        EXPECT_EQ(filled, c.inside(x, y)) << c.name << " at " << x << ", " << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 3000) << c.name;
  }
}

}  // namespace
}  // namespace kavelo::icon_atlas
