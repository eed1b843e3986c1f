#pragma once

#include <span>
#include <string_view>

#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::freedraw {

// The renderer slot of brush strokes: it claims the strokes and watches their components.
class FreedrawRenderer final : public renderer::ElementRenderer {
 public:
  std::string_view name() const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> watched_components() const override;
};

}  // namespace quillmere::plugins::freedraw
