/*
 * Bounds frame times and queues commit actions, UI events and entities whose editing ended as
 * world resources. Each queue is created on the first push, so callers need no setup, and entries
 * keep their call order.
 */
#include "quillmere/core/interaction/frame_resources.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"

namespace quillmere::core {

FrameDelta FrameDelta::from_seconds(float raw) {
  // Comparisons with NaN are false, so std::clamp would let it through; infinities are handled by
  // the clamp.
  if (std::isnan(raw)) return FrameDelta{min_seconds};
  return FrameDelta{std::clamp(raw, min_seconds, max_seconds)};
}

void push_commit_action(WorldContext& world, nlohmann::json action) {
  if (!world.has_resource<PendingCommitActions>()) world.insert_resource(PendingCommitActions{});
  world.resource_mut<PendingCommitActions>()->actions.push_back(std::move(action));
}

void note_editing_ended(WorldContext& world, Entity entity) {
  if (auto* edited = world.resource_mut<EditedEntities>()) {
    edited->entities.push_back(entity);
  } else {
    world.insert_resource(EditedEntities{{entity}});
  }
}

void push_ui_event(WorldContext& world, std::string name, std::optional<nlohmann::json> payload) {
  if (!world.has_resource<PendingUiEvents>()) world.insert_resource(PendingUiEvents{});
  world.resource_mut<PendingUiEvents>()->events.emplace_back(std::move(name), std::move(payload));
}

}  // namespace quillmere::core
