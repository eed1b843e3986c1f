#include "quillmere/plugins/freedraw/render/freedraw_renderer.hpp"

#include "quillmere/plugins/freedraw/components.hpp"

namespace quillmere::plugins::freedraw {

std::string_view FreedrawRenderer::name() const { return freedraw_kind; }

bool FreedrawRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_freedraw_geometry(world, entity);
}

std::span<const core::TypeId> FreedrawRenderer::watched_components() const { return freedraw_component_types(); }

}  // namespace quillmere::plugins::freedraw
