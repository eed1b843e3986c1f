#pragma once

#include <optional>

#include "quillmere/core/spatial/easing.hpp"

namespace quillmere::core {

struct View;

// A flight of the view to a target point and zoom over half a second. A nearby move pans then zooms; a long
// or strongly zooming one zooms out, pans at the lower zoom and zooms back in.
struct ViewportAnimation {
  static constexpr float min_zoom = 0.02f;
  static constexpr float max_zoom = 4.0f;

  float from_x = 0.0f;
  float from_y = 0.0f;
  float from_zoom = 1.0f;
  float to_x = 0.0f;
  float to_y = 0.0f;
  float to_zoom = 1.0f;
  float mid_zoom = 1.0f;  // the zoom held while panning
  float duration = 0.5f;  // seconds
  float elapsed = 0.0f;   // seconds since the start
  float zoom_out_share = 0.0f;
  float pan_share = 0.5f;
  float zoom_in_share = 0.5f;
  std::optional<Easing> easing;  // none while no flight runs

  // Sets up a flight from the view's current place (replacing a running one) and answers whether the target
  // point already lay inside the view. The view itself does not move until the next step. A target point
  // that is not finite, or a NaN zoom, starts nothing and answers false.
  static bool start(View& view, float target_x, float target_y, float target_zoom);

  bool running() const { return easing.has_value(); }
};

// The host's view: the world point at the view's centre, its size in pixels, its zoom in pixels per world
// unit, and the flight that moves it.
struct View {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float zoom = 1.0f;
  ViewportAnimation animation;
};

// Advances a running flight by the time since the previous frame (a negative step counts as 0) and writes the
// new centre and zoom into the view; the flight ends when its progress reaches 1. Answers whether a flight ran.
bool step_viewport_animation(View& view, float seconds);

// The zoom at which a world rectangle of the given size fills 82% of the view, clamped to the flight's range.
float zoom_to_fit(const View& view, float rect_width, float rect_height);

}  // namespace quillmere::core
