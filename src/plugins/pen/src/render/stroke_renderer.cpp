/*
 * Lists the component types to watch for pen and highlighter strokes: the kind's own geometry, the
 * transform and the bounds.
 */
#include "quillmere/plugins/pen/render/stroke_renderer.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::plugins::pen {

std::span<const core::TypeId> pen_watched_components() {
  // Static because the returned span only views the array, which must outlive the call.
  static const core::TypeId watched[] = {core::TypeId::of<core::PenGeometry>(), core::TypeId::of<core::Transform>(),
                                         core::TypeId::of<core::BoundingBox>()};
  return watched;
}

std::span<const core::TypeId> highlighter_watched_components() {
  static const core::TypeId watched[] = {core::TypeId::of<core::HighlighterGeometry>(),
                                         core::TypeId::of<core::Transform>(), core::TypeId::of<core::BoundingBox>()};
  return watched;
}

}  // namespace quillmere::plugins::pen
