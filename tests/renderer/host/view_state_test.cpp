/*
 * Checks that the camera and its flight animation agree whenever no flight runs. A flight moves
 * the camera through repeated step calls, while place sets it at once and ends the flight. After
 * pans and zooms the agreement is checked once settle has been called.
 */
#include "quillmere/renderer/host/view_state.hpp"

#include <gtest/gtest.h>

namespace quillmere::renderer {
namespace {

void expect_flight_mirrors_camera(const ViewState& view) {
  EXPECT_FALSE(view.animation().animation.running());
  EXPECT_EQ(view.animation().x, view.camera().x);
  EXPECT_EQ(view.animation().y, view.camera().y);
  EXPECT_EQ(view.animation().zoom, view.camera().zoom);
  EXPECT_EQ(view.animation().width, view.camera().width);
  EXPECT_EQ(view.animation().height, view.camera().height);
}

TEST(ViewState, PlacingStopsAFlightWhereTheViewIsPut) {
  ViewState view;
  view.fly_to(500.0f, 200.0f, 2.0f);
  ASSERT_TRUE(view.animation().animation.running());
  view.place(10.0f, 20.0f, 1.5f);
  EXPECT_EQ(view.camera().x, 10.0f);
  EXPECT_EQ(view.camera().y, 20.0f);
  EXPECT_EQ(view.camera().zoom, 1.5f);
  expect_flight_mirrors_camera(view);
}

TEST(ViewState, TheCameraFollowsTheFlightToItsTarget) {
  ViewState view;
  view.fly_to(500.0f, 200.0f, 2.0f);
  // step answers whether the flight goes on; the cap of 100 steps keeps a flight that never lands
  // from hanging the test.
  for (int frame = 0; frame < 100 && view.step(0.05f); ++frame) {
  }
  EXPECT_EQ(view.camera().x, 500.0f);
  EXPECT_EQ(view.camera().y, 200.0f);
  EXPECT_EQ(view.camera().zoom, 2.0f);
  expect_flight_mirrors_camera(view);
  EXPECT_FALSE(view.step(0.05f)) << "no flight runs any more";
}

TEST(ViewState, UserMovesKeepTheFlightFramingTheCameraOnceSettled) {
  ViewState view;
  view.resize(1000.0f, 500.0f);
  // The camera moves against the drag: from 0, 0 a pan of 100, -50 leaves it at -100, 50.
  view.pan_by_screen(100.0f, -50.0f);  // at zoom 1 a screen pixel is a world unit
  EXPECT_FLOAT_EQ(view.camera().x, -100.0f);
  EXPECT_FLOAT_EQ(view.camera().y, 50.0f);

  // Zooming about a screen point keeps the world point under it.
  const Point2 before = view.camera().screen_to_world(800.0f, 100.0f);
  view.zoom_about(800.0f, 100.0f, 2.0f);
  const Point2 after = view.camera().screen_to_world(800.0f, 100.0f);
  EXPECT_FLOAT_EQ(view.camera().zoom, 2.0f);
  EXPECT_NEAR(after.x, before.x, 1e-3f);
  EXPECT_NEAR(after.y, before.y, 1e-3f);

  view.settle();
  expect_flight_mirrors_camera(view);
}

TEST(ViewState, AZoomChangeBelowFloatResolutionMovesNothing) {
  ViewState view;
  view.place(3.0f, 4.0f, 1.0f);
  // Floats just above 1 lie about 1.2e-7 apart, so this sum rounds to exactly 1, the zoom already
  // set.
  view.zoom_about(0.0f, 0.0f, 1.0f + 1e-8f);
  EXPECT_EQ(view.camera(), (Camera{800.0f, 600.0f, 3.0f, 4.0f, 1.0f}));
}

}  // namespace
}  // namespace quillmere::renderer
