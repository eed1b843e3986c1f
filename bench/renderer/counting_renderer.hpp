/*
 * Gives frame benchmarks an element renderer with almost no work of its own, so that what they
 * time is the frame around it. An entity counts as its own once it has a bounding box, and each
 * prepare call turns the entities it is handed into one draw item apiece while raising two public
 * counters. The counters only grow, so a benchmark sets them to zero after its warm-up and divides
 * by its own frame count.
 */
#pragma once

// A renderer for benchmarks of the frame: owns every element with bounds, gives each one item and counts
// what it is asked to prepare.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace kavelo::bench {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

class CountingRenderer final : public renderer::ElementRenderer {
 public:
  std::string_view name() const override { return "shape"; }
  std::span<const core::TypeId> watched_components() const override {
    // Static because the returned span only points at the array, which has to outlive the call.
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return static_cast<bool>(world.get<core::BoundingBox>(entity));
  }
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext&,
               std::vector<renderer::DrawItem>& out) override {
    ++prepare_calls;
    prepared_entities += entities.size();
    for (const core::Entity entity : entities) {
      renderer::DrawItem item;
      item.entity = entity;
      item.renderer = "shape";
      // An entity without world bounds still gets an item, with the bounds left at their default.
      if (const auto r = renderer::entity_world_bounds(world, entity)) item.bounds = {r->min_x, r->min_y, r->max_x, r->max_y};
      out.push_back(item);
    }
  }
  std::uint64_t prepare_calls = 0;
  std::uint64_t prepared_entities = 0;
};

}  // namespace kavelo::bench
