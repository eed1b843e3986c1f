#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::pen {

// The component types whose change makes a stroke renderer update: the kind's geometry, Transform and
// BoundingBox.
std::span<const core::TypeId> pen_watched_components();
std::span<const core::TypeId> highlighter_watched_components();

// The renderer slot of a stroke kind: it claims the kind's entities and watches their components, so the
// runtime routes them here, and draws nothing yet; the distance-field drawing fills prepare and draw.
class StrokeRenderer final : public renderer::ElementRenderer {
 public:
  StrokeRenderer(std::string_view name, core::EntityMatcher owns, std::span<const core::TypeId> watched)
      : name_(name), owns_(std::move(owns)), watched_(watched) {}

  std::string_view name() const override { return name_; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override { return owns_(world, entity); }
  std::span<const core::TypeId> watched_components() const override { return watched_; }

 private:
  std::string_view name_;
  core::EntityMatcher owns_;
  std::span<const core::TypeId> watched_;
};

}  // namespace quillmere::plugins::pen
