#pragma once

#include <unordered_map>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::shape {

// Keeps the derived parts of shapes in step, once per frame: the scale of layout containers goes into their
// size, database shapes missing rings get them back, and outlines that no longer fit their shape's size
// and stroke are rebuilt, also for the scale a live resize previews. The outline a live resize replaces is
// kept until the resize ends, and comes back when it ended without a new scale (a cancel).
class ShapeSystem final : public core::WorldSystem {
 public:
  // An outline is rebuilt once its box differs from the expected one by more than this on an axis, in
  // units before scale.
  static constexpr float outline_tolerance = 0.25f;

  struct CachedOutline {
    core::PolylineGeometry outline;
    // The committed Transform scale when the outline was replaced.
    core::Vec2 scale;
  };

  void run(core::WorldContext& world, core::InteractionState* interaction) override;

  // The outlines live resizes replaced, by entity.
  std::unordered_map<core::Entity, CachedOutline> outline_cache;
  // Whether the database shapes' rings have been checked once; later frames check them only after changes
  // that can take rings away.
  bool rings_checked = false;
};

}  // namespace quillmere::plugins::shape
