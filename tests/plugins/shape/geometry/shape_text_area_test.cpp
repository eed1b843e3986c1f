/*
 * Checks the box in which a shape's label is laid out: its width, its height and the offset of its
 * centre from the shape's centre. One table covers the kinds through shape_text_area, and a second
 * test calls db_text_area, which takes an inset width beside the full size. Results are compared
 * within 1e-3, since they come from float products.
 */
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmere::plugins::shape {
namespace {

using core::Geometry;

struct AreaCase {
  const char* name;
  Geometry geometry;
  TextArea area;
};

TEST(ShapeTextArea, EveryKind) {
  // The rect loses 24 on each axis (100 - 24 = 76), and a 20 by 20 rect is held at 0 instead of
  // going to -4. The cross uses 0.38 of its smaller side, 0.38 · 60 = 22.8; with a NaN height the
  // width is used, giving 38.
  const AreaCase cases[] = {
      {"circle", {Geometry::circle, {50, 0, 0}}, {70.710675f, 67.17514f, {0, 0}}},
      {"rect", {Geometry::rect, {100, 60, 0}}, {76, 36, {0, 0}}},
      {"small rect", {Geometry::rect, {20, 20, 0}}, {0, 0, {0, 0}}},
      {"roundedRect", {Geometry::rounded_rect, {100, 60, 10}}, {100, 60, {0, 0}}},
      {"document", {Geometry::document, {80, 100, 40}}, {80, 100, {0, 0}}},
      {"ellipse", {Geometry::ellipse, {50, 30, 0}}, {70.710675f, 42.426405f, {0, 0}}},
      {"triangle", {Geometry::triangle, {100, 80, 0}}, {50, 40, {0, 19.2f}}},
      {"diamond", {Geometry::diamond, {100, 80, 0}}, {52, 41.6f, {0, 0}}},
      {"pentagon", {Geometry::pentagon, {100, 80, 0}}, {58, 44, {0, 0}}},
      {"hexagon", {Geometry::hexagon, {100, 80, 0}}, {52, 57.6f, {0, 0}}},
      {"star", {Geometry::star, {100, 80, 0}}, {38, 22.4f, {0, -0.4f}}},
      {"octagon", {Geometry::octagon, {100, 80, 0}}, {58, 58.4f, {0, 0}}},
      {"arrowRight", {Geometry::arrow_right, {140, 80, 0}}, {98, 33.6f, {-17.5f, 0}}},
      {"arrowLeft", {Geometry::arrow_left, {140, 80, 0}}, {98, 33.6f, {17.5f, 0}}},
      {"arrowBoth", {Geometry::arrow_both, {140, 80, 0}}, {70, 32, {0, 0}}},
      {"speechBubble", {Geometry::speech_bubble, {160, 100, 0}}, {124.8f, 58, {0, -10}}},
      {"cloud", {Geometry::cloud, {200, 100, 0}}, {112, 42, {0, -3.5f}}},
      // Lid radius min(0.45·40, 0.3·60) = 18; the area runs from 2.54·18 - 0.46·80 = 8.92 to 32.
      {"db", {Geometry::db, {120, 80, 0}}, {72, 23.08f, {0, 20.46f}}},
      // A tall, narrow db: the lid term is below the floor of -0.04·height.
      {"narrow db", {Geometry::db, {10, 200, 0}}, {6, 88, {0, 36}}},
      {"cross", {Geometry::cross, {100, 60, 0}}, {22.8f, 22.8f, {0, 0}}},
      {"cross of NaN height", {Geometry::cross, {100, NAN, 0}}, {38, 38, {0, 0}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const TextArea area = shape_text_area(row.geometry);
    EXPECT_NEAR(area.width, row.area.width, 1e-3);
    EXPECT_NEAR(area.height, row.area.height, 1e-3);
    EXPECT_NEAR(area.offset.x, row.area.offset.x, 1e-3);
    EXPECT_NEAR(area.offset.y, row.area.offset.y, 1e-3);
  }
}

TEST(ShapeTextArea, DatabaseWidthFromTheInsetWidth) {
  const TextArea area = db_text_area(116, 120, 80);
  // The width is 0.6 of the first argument, 0.6 · 116 = 69.6, while the height depends on the full
  // size only.
  EXPECT_NEAR(area.width, 69.6f, 1e-3);
  EXPECT_EQ(area.height, shape_text_area({Geometry::db, {120, 80, 0}}).height);
  // A negative inset width gives an empty area, not a negative one.
  EXPECT_EQ(db_text_area(-4, 120, 80).width, 0.0f);
}

}  // namespace
}  // namespace quillmere::plugins::shape
