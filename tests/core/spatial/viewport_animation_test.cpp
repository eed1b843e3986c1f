/*
 * Checks how a view flies to a target place and zoom. ViewportAnimation::start picks the kind of
 * flight and stores it in the view's own animation, and step_viewport_animation then advances the
 * elapsed time and writes the position and zoom. A direct flight pans and then zooms, while a far
 * one zooms out, pans and zooms in. The step lengths are binary fractions of the half-second
 * duration, so the expected progress can be worked out exactly.
 */
#include "quillmere/core/spatial/viewport_animation.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using quillmere::core::Easing;
using quillmere::core::step_viewport_animation;
using quillmere::core::View;
using quillmere::core::ViewportAnimation;
using quillmere::core::zoom_to_fit;

// x and y are the middle of the view, not a corner: with width 800 and x at 0, a target at x = 400
// lies just on the edge.
View view_at(float x, float y, float width, float height, float zoom) {
  View view;
  view.x = x;
  view.y = y;
  view.width = width;
  view.height = height;
  view.zoom = zoom;
  return view;
}

TEST(ViewportAnimation, FlightKinds) {
  struct Case {
    const char* name;
    View view;
    float tx, ty, tz;
    bool inside;
    float mid_zoom, zoom_out_share, zoom_in_share, to_zoom;
  };
  // The three shares split the duration into zoom-out, pan and zoom-in. A direct flight has 0, 0.5
  // and 0.5, a far one 0.25, 0.5 and 0.25. The mid zoom of a far flight is the start zoom divided
  // by a factor, 6 for the target 5000 away and 1.5 for the two nearer ones, but is kept at 0.02
  // or more. Target zooms are stored clamped to 0.02 to 4.
  const Case cases[] = {
      {"inside, same zoom: direct", view_at(0, 0, 800, 600, 1), 100, 50, 1, true, 1, 0, 0.5f, 1},
      {"inside edge counts as inside", view_at(0, 0, 800, 600, 1), 400, -300, 2, true, 1, 0, 0.5f, 2},
      {"50 away, zoom 1 to 1.05: direct", view_at(0, 0, 80, 60, 1), 50, 0, 1.05f, false, 1, 0, 0.5f, 1.05f},
      {"5000 away: far", view_at(0, 0, 800, 600, 1), 3000, 4000, 1, false, 1.0f / 6.0f, 0.25f, 0.25f, 1},
      {"150 away at zoom 2: far", view_at(0, 0, 200, 200, 2), 150, 0, 2, false, 2.0f / 1.5f, 0.25f, 0.25f, 2},
      {"nearby but zooming strongly: far", view_at(0, 0, 80, 60, 1), 60, 0, 3, false, 1.0f / 1.5f, 0.25f, 0.25f, 3},
      {"target zoom 10 stored as 4", view_at(0, 0, 800, 600, 1), 10, 10, 10, true, 1, 0, 0.5f, 4},
      {"target zoom 0 stored as 0.02", view_at(0, 0, 800, 600, 1), 10, 10, 0, true, 1, 0, 0.5f, 0.02f},
      {"mid zoom kept at 0.02 or more", view_at(0, 0, 800, 600, 0.03f), 1e6f, 0, 0.03f, false, 0.02f, 0.25f, 0.25f,
       0.03f},
  };
  // Each case is copied because start writes the flight into the view, and the table is const.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ViewportAnimation::start(c.view, c.tx, c.ty, c.tz), c.inside);
    const auto& flight = c.view.animation;
    EXPECT_FLOAT_EQ(flight.mid_zoom, c.mid_zoom);
    EXPECT_EQ(flight.zoom_out_share, c.zoom_out_share);
    EXPECT_EQ(flight.pan_share, 0.5f);
    EXPECT_EQ(flight.zoom_in_share, c.zoom_in_share);
    EXPECT_FLOAT_EQ(flight.to_zoom, c.to_zoom);
    EXPECT_EQ(flight.duration, 0.5f);
    EXPECT_EQ(flight.elapsed, 0.0f);
    EXPECT_EQ(flight.easing, Easing::EaseOut);
    // Starting moves nothing yet.
    EXPECT_EQ(c.view.x, 0.0f);
    EXPECT_EQ(c.view.y, 0.0f);
  }
}

TEST(ViewportAnimation, DirectFlightPansThenHoldsWhileZooming) {
  View view = view_at(0, 0, 800, 600, 1);
  ASSERT_TRUE(ViewportAnimation::start(view, 100, 40, 1));

  ASSERT_TRUE(step_viewport_animation(view, 0.125f));  // halfway through the pan: ease-out(0.5) = 0.875
  EXPECT_FLOAT_EQ(view.x, 87.5f);
  EXPECT_FLOAT_EQ(view.y, 35.0f);
  EXPECT_EQ(view.zoom, 1.0f);

  // 0.25 s of 0.5 s is the end of the pan share, so the position must equal the target exactly.
  // The steps after it belong to the zoom.
  ASSERT_TRUE(step_viewport_animation(view, 0.125f));  // pan done at 0.25 s
  EXPECT_EQ(view.x, 100.0f);
  EXPECT_EQ(view.y, 40.0f);
  ASSERT_TRUE(step_viewport_animation(view, 0.125f));
  EXPECT_EQ(view.x, 100.0f);
  EXPECT_EQ(view.zoom, 1.0f);
  EXPECT_TRUE(view.animation.running());

  // The elapsed time would be 0.375 + 0.2 = 0.575 s. The step that finishes the flight still
  // returns true; only the next one returns false.
  ASSERT_TRUE(step_viewport_animation(view, 0.2f));  // past the end: clamped to progress 1
  EXPECT_FALSE(view.animation.running());
  EXPECT_FALSE(step_viewport_animation(view, 0.1f));
  EXPECT_EQ(view.x, 100.0f);
}

TEST(ViewportAnimation, FarFlightZoomsOutPansAndZoomsIn) {
  View view = view_at(0, 0, 800, 600, 1);
  // False means a far flight here, not a refused one: the animation is running.
  ASSERT_FALSE(ViewportAnimation::start(view, 3000, 4000, 2));
  const float mid = 1.0f / 6.0f;
  EXPECT_FLOAT_EQ(view.animation.mid_zoom, mid);

  step_viewport_animation(view, 0.0625f);  // u = 0.125: half of the zoom-out
  EXPECT_EQ(view.x, 0.0f);
  EXPECT_FLOAT_EQ(view.zoom, 1.0f + 0.875f * (mid - 1.0f));

  // The elapsed time is 0.1875 s, so u = 0.375. The pan covers u from 0.25 to 0.75, which makes
  // its own progress 0.25, and ease-out of that is 0.578125.
  step_viewport_animation(view, 0.125f);  // u = 0.375: a quarter of the pan, at the mid zoom
  EXPECT_FLOAT_EQ(view.zoom, mid);
  EXPECT_FLOAT_EQ(view.x, 0.578125f * 3000.0f);
  EXPECT_FLOAT_EQ(view.y, 0.578125f * 4000.0f);

  step_viewport_animation(view, 0.1875f);  // u = 0.75: zoom-in begins at the target
  EXPECT_EQ(view.x, 3000.0f);
  EXPECT_FLOAT_EQ(view.zoom, mid);

  step_viewport_animation(view, 0.0625f);  // u = 0.875
  EXPECT_FLOAT_EQ(view.zoom, mid + 0.875f * (2.0f - mid));

  step_viewport_animation(view, 0.0625f);
  EXPECT_FLOAT_EQ(view.zoom, 2.0f);
  EXPECT_FALSE(view.animation.running());
}

TEST(ViewportAnimation, NegativeStepsDoNotRewind) {
  View view = view_at(0, 0, 800, 600, 1);
  ViewportAnimation::start(view, 100, 0, 1);
  step_viewport_animation(view, 0.125f);
  step_viewport_animation(view, -1.0f);
  step_viewport_animation(view, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(view.animation.elapsed, 0.125f);
  EXPECT_FLOAT_EQ(view.x, 87.5f);
}

TEST(ViewportAnimation, RestartFliesFromTheCurrentPlace) {
  View view = view_at(0, 0, 800, 600, 1);
  ViewportAnimation::start(view, 100, 0, 1);
  step_viewport_animation(view, 0.125f);
  ViewportAnimation::start(view, 0, 0, 1);
  // The new flight starts from where the view is now, not from the old start or target, so the
  // view does not jump.
  EXPECT_FLOAT_EQ(view.animation.from_x, 87.5f);
  EXPECT_EQ(view.animation.elapsed, 0.0f);
}

TEST(ViewportAnimation, BrokenTargetStartsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  View view = view_at(5, 5, 800, 600, 1);
  // start also returns false for a far flight, so the return value alone does not prove a refusal.
  // The check of running() below does.
  EXPECT_FALSE(ViewportAnimation::start(view, nan, 0, 1));
  EXPECT_FALSE(ViewportAnimation::start(view, 0, inf, 1));
  EXPECT_FALSE(ViewportAnimation::start(view, 0, 0, nan));
  EXPECT_FALSE(view.animation.running());
  // An infinite zoom is only clamped.
  EXPECT_TRUE(ViewportAnimation::start(view, 0, 0, inf));
  EXPECT_EQ(view.animation.to_zoom, 4.0f);
}

TEST(ViewportAnimation, ZoomToFitUsesTheTighterAxis) {
  const View view = view_at(0, 0, 1000, 500, 1);
  // The fit leaves a margin by using 0.82 of the view: 1000 * 0.82 / 100 = 8.2 across and 500 *
  // 0.82 / 100 = 4.1 down. The smaller one wins and is then clamped to 0.02 to 4.
  EXPECT_FLOAT_EQ(zoom_to_fit(view, 100, 100), 4.0f);   // 8.2 and 4.1, clamped
  EXPECT_FLOAT_EQ(zoom_to_fit(view, 820, 100), 1.0f);   // width decides
  EXPECT_FLOAT_EQ(zoom_to_fit(view, 100, 820), 0.5f);   // height decides
  EXPECT_FLOAT_EQ(zoom_to_fit(view, 1e7f, 1e7f), 0.02f);
  EXPECT_FLOAT_EQ(zoom_to_fit(view, 0, 0), 4.0f);       // a point: closest zoom
}

}  // namespace
