/*
 * Builds a frame's border as a closed polyline and keeps it in step with the frame's size and
 * stroke. New and existing borders take their points from the same helper, so a border updated in
 * place has the same shape as a freshly built one.
 */
#include "model/frame_outline.hpp"

#include "geometry/frame_outline_points.hpp"
#include "quillmere/core/components/local_z.hpp"

namespace quillmere::plugins::frame {
namespace {

std::vector<core::Vec2> outline_point_list(float width, float height) {
  const auto points = frame_outline_points(width, height);
  return {points.begin(), points.end()};
}

}  // namespace

core::PolylineGeometry frame_border_polyline(float width, float height, const utils::Color& stroke_color,
                                             float stroke_width, std::uint32_t stroke_style) {
  core::PolylineGeometry polyline;
  polyline.points = outline_point_list(width, height);
  polyline.color = stroke_color;
  polyline.thickness = stroke_width;
  polyline.pattern = stroke_style;
  polyline.closed = true;
  return polyline;
}

void sync_frame_outline(core::WorldContext& world, core::Entity frame, float width, float height,
                        const utils::Color& stroke_color, float stroke_width, std::uint32_t stroke_style) {
  // The flag lets the handle from get_mut go out of scope before anything is inserted, so no
  // access into the store is held while the inserts below change it.
  bool updated = false;
  if (auto polyline = world.get_mut<core::PolylineGeometry>(frame)) {
    polyline->points = outline_point_list(width, height);
    polyline->color = stroke_color;
    polyline->thickness = stroke_width;
    polyline->pattern = stroke_style;
    polyline->closed = true;
    updated = true;
  }
  // LocalZ goes in only together with a new polyline; a frame that already has a polyline keeps
  // whatever LocalZ it carries.
  if (!updated) {
    (void)world.insert_component(frame,
                                 frame_border_polyline(width, height, stroke_color, stroke_width, stroke_style));
    (void)world.insert_component(frame, core::LocalZ{frame_border_local_z});
  }
  (void)world.insert_component(frame, core::LineElementNoSelection{});
}

}  // namespace quillmere::plugins::frame
