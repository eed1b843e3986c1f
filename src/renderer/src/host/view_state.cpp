/*
 * Keeps the view twice: camera_ takes pans, zooms and placements at once, while flight_ is the
 * state an animation advances. step copies flight_ into camera_, and settle stops the flight and
 * copies camera_ back. After a pan or zoom, flight_ holds the older place until settle runs.
 */
#include "quillmere/renderer/host/view_state.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::renderer {

ViewState::ViewState() {
  flight_.width = camera_.width;
  flight_.height = camera_.height;
}

void ViewState::place(float x, float y, float zoom) {
  flight_.animation.easing.reset();
  camera_.x = x;
  camera_.y = y;
  camera_.zoom = zoom;
  flight_.x = x;
  flight_.y = y;
  flight_.zoom = zoom;
}

void ViewState::fly_to(float x, float y, float zoom) { (void)core::ViewportAnimation::start(flight_, x, y, zoom); }

float ViewState::zoom_to_fit(float width, float height) const { return core::zoom_to_fit(flight_, width, height); }

bool ViewState::step(float seconds) {
  if (!core::step_viewport_animation(flight_, seconds)) return false;
  camera_.x = flight_.x;
  camera_.y = flight_.y;
  camera_.zoom = flight_.zoom;
  return true;
}

void ViewState::resize(float width, float height) {
  camera_.width = width;
  camera_.height = height;
  flight_.width = width;
  flight_.height = height;
}

void ViewState::pan_by_screen(float dx, float dy) {
  // The floor keeps the division finite at zero zoom. At zoom 2, a 10 pixel drag moves the centre
  // 5 world units the other way.
  const float zoom = std::max(camera_.zoom, 0.0001f);
  camera_.x -= dx / zoom;
  camera_.y -= dy / zoom;
}

void ViewState::zoom_about(float screen_x, float screen_y, float zoom) {
  // A change below float resolution would only move the centre by rounding.
  if (std::abs(zoom - camera_.zoom) < 1.1920929e-7f) return;
  // With width 800, centre 0 and screen x 600, zooming from 1 to 2 gives 200 before and 100 after,
  // so the centre moves to 100 and world 200 stays put.
  const Point2 before = camera_.screen_to_world(screen_x, screen_y);
  camera_.zoom = zoom;
  const Point2 after = camera_.screen_to_world(screen_x, screen_y);
  camera_.x += before.x - after.x;
  camera_.y += before.y - after.y;
}

void ViewState::settle() {
  flight_.animation.easing.reset();
  flight_.x = camera_.x;
  flight_.y = camera_.y;
  flight_.zoom = camera_.zoom;
}

}  // namespace quillmere::renderer
