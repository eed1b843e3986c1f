/*
 * Gives the rest of the plugin one place to ask about the stroke geometry component: whether an
 * entity has it, that it changed, and which component types matter to a stroke. It also looks up
 * the preview that the tool leaves in the interaction state.
 */
#include "quillmere/plugins/freedraw/components.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::plugins::freedraw {

bool has_freedraw_geometry(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<freedraw::FreedrawGeometry>(entity);
}

void mark_freedraw_geometry_changed(core::WorldContext& world, core::Entity entity) {
  world.changes.mark_changed<freedraw::FreedrawGeometry>(entity);
}

std::span<const core::TypeId> freedraw_component_types() {
  // Static because the returned span only points at the array, which must outlive the call.
  static const core::TypeId watched[] = {
      core::TypeId::of<freedraw::FreedrawGeometry>(), core::TypeId::of<core::Transform>(),
      core::TypeId::of<core::BoundingBox>(),      core::TypeId::of<core::ZIndex>(),
      core::TypeId::of<core::ZOrder>(),           core::TypeId::of<core::Parent>()};
  return watched;
}

const FreedrawPreview* freedraw_preview(const core::InteractionState& interaction) {
  return interaction.tool_state<FreedrawPreview>(freedraw_preview_state);
}

}  // namespace quillmere::plugins::freedraw
