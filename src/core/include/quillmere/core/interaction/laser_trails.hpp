#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmere::core {

struct LaserPoint {
  float x = 0.0f;  // world units
  float y = 0.0f;
  double time = 0.0;  // milliseconds of the wall clock the overlay reads
};

struct LaserTrail {
  std::array<float, 3> colour{};  // r, g, b
  std::vector<LaserPoint> points;  // oldest first
};

// The fading laser trails of the local user (key "local") and of other users: a world resource that the laser
// tool and the application feed and the overlay draws.
struct LaserTrails {
  static constexpr double lifetime_ms = 2000.0;
  static constexpr std::size_t max_points = 256;
  static constexpr std::string_view local_key = "local";

  std::unordered_map<std::string, LaserTrail> trails;

  // Appends a point to the user's trail (creating it), keeping the newest 256; the latest colour wins.
  void push_point(std::string_view key, const std::array<float, 3>& colour, float x, float y, double now);
  // Forgets points that are 2000 ms old or older, and trails left empty.
  void prune(double now);
  // Whether some trail still has a point younger than 2000 ms.
  bool has_recent_points(double now) const;
};

}  // namespace quillmere::core
