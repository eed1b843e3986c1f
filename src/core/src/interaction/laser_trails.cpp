/*
 * Keeps timed points per trail key and drops them as they age. push_point adds points and bounds
 * each trail's length but expires nothing; prune, called separately, removes the expired ones, and
 * has_recent_points tells whether a live point remains without changing the trails.
 */
#include "quillmere/core/interaction/laser_trails.hpp"

#include <algorithm>

namespace quillmere::core {

namespace {

// Written as "younger than" so that a NaN time counts as expired.
bool is_live(const LaserPoint& point, double now) { return now - point.time < LaserTrails::lifetime_ms; }

}  // namespace

void LaserTrails::push_point(std::string_view key, const std::array<float, 3>& colour, float x, float y,
                             double now) {
  auto found = trails.find(std::string(key));
  if (found == trails.end()) found = trails.emplace(std::string(key), LaserTrail{}).first;
  LaserTrail& trail = found->second;
  trail.colour = colour;
  trail.points.push_back(LaserPoint{x, y, now});
  if (trail.points.size() > max_points) {
    // New points go to the back, so cutting the excess from the front keeps the latest max_points.
    trail.points.erase(trail.points.begin(),
                       trail.points.begin() + static_cast<std::ptrdiff_t>(trail.points.size() - max_points));
  }
}

void LaserTrails::prune(double now) {
  for (auto it = trails.begin(); it != trails.end();) {
    auto& points = it->second.points;
    points.erase(std::remove_if(points.begin(), points.end(), [now](const LaserPoint& p) { return !is_live(p, now); }),
                 points.end());
    // A trail left without points goes together with its key; erase returns the next entry, which
    // keeps the iterator valid.
    it = points.empty() ? trails.erase(it) : std::next(it);
  }
}

bool LaserTrails::has_recent_points(double now) const {
  return std::any_of(trails.begin(), trails.end(), [now](const auto& entry) {
    return std::any_of(entry.second.points.begin(), entry.second.points.end(),
                       [now](const LaserPoint& p) { return is_live(p, now); });
  });
}

}  // namespace quillmere::core
