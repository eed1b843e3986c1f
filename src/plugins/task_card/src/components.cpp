/*
 * Looks up assignee pictures in a shared avatar resource and swaps that resource for a new one.
 * The swap marks a card changed only when its own picture differs between the stored and the new
 * set, so other cards get no change record.
 */
#include "quillmere/plugins/task_card/components.hpp"

#include <utility>
#include <vector>

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::task_card {

std::string task_card_default_color() { return std::string(default_card_color); }

// A status label or an assignee name alone makes no row.
bool TaskCard::has_meta_row() const { return status || assignee || start_date || end_date; }

// The pointer leads into the map, so it must not outlive it; an empty URL counts as no picture.
const std::string* AssigneeAvatars::picture_url(std::string_view assignee) const {
  const auto found = by_assignee.find(assignee);
  if (found == by_assignee.end() || !found->second.picture_url || found->second.picture_url->empty()) return nullptr;
  return &*found->second.picture_url;
}

}  // namespace quillmere::plugins::task_card

namespace quillmere::plugins::task_card {

namespace {

const std::string* picture_of(const AssigneeAvatars* avatars, const std::string& assignee) {
  return avatars ? avatars->picture_url(assignee) : nullptr;
}

// Two missing pictures are equal; two present ones are compared by text, since they come from
// different maps.
bool same_picture(const std::string* a, const std::string* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

}  // namespace

bool place_assignee_avatars(core::WorldContext& world, AssigneeAvatars avatars) {
  const AssigneeAvatars* stored = world.resource<AssigneeAvatars>();
  if (stored && *stored == avatars) return false;
  // Collected before the insertion below, because the comparison still needs the stored set.
  std::vector<core::Entity> affected;
  for (auto [entity, card] : world.query<const TaskCard>()) {
    if (!card.assignee) continue;
    if (!same_picture(picture_of(stored, *card.assignee), avatars.picture_url(*card.assignee))) {
      affected.push_back(entity);
    }
  }
  world.insert_resource(std::move(avatars));
  for (const core::Entity entity : affected) world.changes.mark_changed<TaskCard>(entity);
  return true;
}

}  // namespace quillmere::plugins::task_card
