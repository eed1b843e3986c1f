#pragma once

#include <array>
#include <vector>

#include "quillmere/core/interaction/laser_trails.hpp"

namespace quillmere::plugins::overlay {

// One vertex of the laser beam triangle list: 24 bytes, the layout of the laser pipeline.
struct LaserVertex {
  std::array<float, 2> position{};  // world units
  std::array<float, 4> color{};     // premultiplied RGBA
  friend constexpr bool operator==(const LaserVertex&, const LaserVertex&) = default;
};
static_assert(sizeof(LaserVertex) == 24);

// The round dot on the newest point of a trail; drawn as a borderless circle of 2.5 screen pixels.
struct HeadDot {
  static constexpr float radius_px = 2.5f;
  std::array<float, 2> center{};  // world units
  std::array<float, 4> color{};   // straight alpha
};

struct LaserBeams {
  std::vector<LaserVertex> vertices;
  std::vector<HeadDot> head_dots;
  bool live = false;  // some trail has a point younger than the trail lifetime
};

// Fading intensity of a point of the given age: 1 until 70 % of the lifetime, then falling to 0 at its end.
float laser_fade(double age_ms);

// Turns the trails into one tapered, smoothed beam mesh (one stretch per run of motion) and head dots.
// `trails` may be null (the world has none); `zoom` is the camera's, so widths stay constant on screen.
LaserBeams build_laser_beams(const core::LaserTrails* trails, double now_ms, float zoom);
// The same, reusing the buffers of `out` so a frame allocates nothing once warm: the vertex list is resized
// to its exact length and every vertex overwritten, the head dots are cleared first.
void build_laser_beams_into(LaserBeams& out, const core::LaserTrails* trails, double now_ms, float zoom);

}  // namespace quillmere::plugins::overlay
