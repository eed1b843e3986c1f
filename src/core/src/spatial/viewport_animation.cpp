/*
 * Animates a view's position and zoom in up to three phases: zoom out, pan, zoom in. Starting a
 * flight stores its end points and the share of time for each phase in the view; each step adds
 * the elapsed seconds and writes the new position and zoom. The optional easing doubles as the
 * running flag, set at the start and cleared by the step that arrives.
 */
#include "quillmere/core/spatial/viewport_animation.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::core {

namespace {

float clamp_zoom(float zoom) {
  return std::clamp(zoom, ViewportAnimation::min_zoom, ViewportAnimation::max_zoom);
}

// Half the view's size divided by zoom is its reach in world units: 1000 wide at zoom 2 reaches
// 250 each side.
bool target_in_view(const View& view, float tx, float ty) {
  const float half_width = view.width * 0.5f / view.zoom;
  const float half_height = view.height * 0.5f / view.zoom;
  return view.x - half_width <= tx && tx <= view.x + half_width && view.y - half_height <= ty &&
         ty <= view.y + half_height;
}

}  // namespace

// The result tells whether the target was already in view, not whether a flight began: false also
// covers rejected input.
bool ViewportAnimation::start(View& view, float target_x, float target_y, float target_zoom) {
  // A NaN here would stick in the view and the camera for good.
  if (!std::isfinite(target_x) || !std::isfinite(target_y) || std::isnan(target_zoom)) return false;

  const float tz = clamp_zoom(target_zoom);
  const bool inside = target_in_view(view, target_x, target_y);

  ViewportAnimation& flight = view.animation;
  // By default there is no zoom-out phase: the view pans at its current zoom, then changes zoom.
  flight.mid_zoom = view.zoom;
  flight.zoom_out_share = 0.0f;
  flight.pan_share = 0.5f;
  flight.zoom_in_share = 0.5f;
  if (!inside) {
    const float dx = target_x - view.x;
    const float dy = target_y - view.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Farther targets zoom out more: at distance 2000 with both zooms 1, this is 1 / (2 + 1),
    // unless min_zoom is higher.
    const float mid = std::max(std::min(view.zoom, tz) / (std::max(distance / 1000.0f, 0.5f) + 1.0f), min_zoom);
    if (distance > 100.0f || std::fabs(view.zoom - tz) > 0.1f) {
      flight.mid_zoom = mid;
      flight.zoom_out_share = 0.25f;
      flight.pan_share = 0.5f;
      flight.zoom_in_share = 0.25f;
    }
  }
  flight.from_x = view.x;
  flight.from_y = view.y;
  flight.from_zoom = view.zoom;
  flight.to_x = target_x;
  flight.to_y = target_y;
  flight.to_zoom = tz;
  flight.duration = 0.5f;
  flight.elapsed = 0.0f;
  flight.easing = Easing::EaseOut;
  return inside;
}

bool step_viewport_animation(View& view, float seconds) {
  ViewportAnimation& flight = view.animation;
  if (!flight.easing) return false;
  const Easing curve = *flight.easing;

  if (seconds > 0.0f) flight.elapsed += seconds;
  const float u = std::min(flight.elapsed / flight.duration, 1.0f);
  const float a = flight.zoom_out_share;
  const float p = flight.pan_share;
  const float b = flight.zoom_in_share;

  float zoom = 0.0f;
  // When the zoom-out share is 0 this branch is never taken, so u / a cannot divide by zero.
  if (u < a) {
    view.x = flight.from_x;
    view.y = flight.from_y;
    zoom = flight.from_zoom + apply(curve, u / a) * (flight.mid_zoom - flight.from_zoom);
  } else if (u < a + p) {
    // Each phase is eased separately. With shares 0.25, 0.5 and 0.25, u = 0.5 is halfway through
    // the pan, and EaseOut gives 0.875 of the way.
    const float eased = apply(curve, (u - a) / p);
    zoom = flight.mid_zoom;
    view.x = flight.from_x + eased * (flight.to_x - flight.from_x);
    view.y = flight.from_y + eased * (flight.to_y - flight.from_y);
  } else {
    view.x = flight.to_x;
    view.y = flight.to_y;
    const float eased = apply(curve, std::min((u - a - p) / std::max(b, 0.001f), 1.0f));
    zoom = flight.mid_zoom + eased * (flight.to_zoom - flight.mid_zoom);
  }
  view.zoom = clamp_zoom(zoom);
  // The arriving step still returns true, since it changed the view; the next call returns false.
  if (u >= 1.0f) flight.easing.reset();
  return true;
}

float zoom_to_fit(const View& view, float rect_width, float rect_height) {
  // The tighter axis decides, and 0.82 leaves a margin: a 500 by 200 rectangle in a 1000 by 800
  // view gives min(1.64, 3.28) = 1.64 before clamping.
  return clamp_zoom(std::min(view.width * 0.82f / rect_width, view.height * 0.82f / rect_height));
}

}  // namespace quillmere::core
