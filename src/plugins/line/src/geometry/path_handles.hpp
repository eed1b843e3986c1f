#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line {

// The handles a polyline's path is drawn with: computed from the points when it is auto-smoothed, else its
// stored list, viewed in place rather than copied, since the path routines run per label and per frame.
class PathHandles {
 public:
  explicit PathHandles(const core::PolylineGeometry& polyline) {
    if (polyline.auto_smooth) {
      computed_ = line_element::auto_smooth_handles(polyline.points);
      view_ = computed_;
    } else if (polyline.handles) {
      view_ = *polyline.handles;
    }
  }
  PathHandles(const PathHandles&) = delete;
  PathHandles& operator=(const PathHandles&) = delete;

  std::span<const core::PolylineHandle> view() const { return view_; }

  // The cubic of segment `index` when it is curved.
  std::optional<line_element::Cubic> segment(std::span<const core::Vec2> points, std::size_t index) const {
    return line_element::segment_cubic(points, view_, index);
  }

 private:
  std::vector<core::PolylineHandle> computed_;
  std::span<const core::PolylineHandle> view_;
};

}  // namespace quillmere::plugins::line
