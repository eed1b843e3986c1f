#pragma once

#include "quillmere/core/spatial/viewport_animation.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

struct HostTestAccess;

// Where the board is looked at: the camera, the flight that moves it, and whether the user is panning it.
// The flight frames the camera's viewport size, and while no flight runs its centre and zoom are the
// camera's, so that a flight always starts from where the view is.
class ViewState {
 public:
  ViewState();

  const Camera& camera() const { return camera_; }
  // The flight; its centre, size and zoom mirror the camera's.
  const core::View& animation() const { return flight_; }
  bool panning() const { return panning_; }

  // The view at the point and zoom at once; a running flight stops there.
  void place(float x, float y, float zoom);
  // A flight to the point and zoom from where the view is (see `core::ViewportAnimation::start`); the camera
  // moves with the steps.
  void fly_to(float x, float y, float zoom);
  // The zoom at which a world rectangle of the size fills most of the view.
  float zoom_to_fit(float width, float height) const;
  // One step of a running flight, the camera following; true when a flight ran.
  bool step(float seconds);
  // The viewport's size in logical pixels.
  void resize(float width, float height);

  // The user's own moves: by a screen distance (dragging the board), and to a zoom about a screen point that
  // keeps the world point under it (the wheel). Each leaves a running flight to `settle`.
  void pan_by_screen(float dx, float dy);
  void zoom_about(float screen_x, float screen_y, float zoom);
  // Ends a running flight where the camera is now.
  void settle();
  void set_panning(bool panning) { panning_ = panning; }

 private:
  friend struct HostTestAccess;

  Camera camera_;
  core::View flight_;
  bool panning_ = false;
};

}  // namespace quillmere::renderer
