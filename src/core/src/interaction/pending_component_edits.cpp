/*
 * Merges successive component edits of an entity into one before/after pair and releases it after
 * a pause or once the entity is no longer selected. record_component_edit knows no time and only
 * bumps a counter; take_due_component_edits compares that counter with the one it saw last and
 * stamps the time. It has to be called repeatedly for edits to come out, and those it returns
 * leave the pending set.
 */
#include "quillmere/core/interaction/pending_component_edits.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace quillmere::core {

namespace {

// Whether the edit waits for its element to be let go: unless its component is one the kinds commit while
// their element stays selected.
bool keeps_waiting_while_selected(const WorldContext& world, const nlohmann::json& after) {
  const KindTraits* traits = kind_traits(world);
  if (traits == nullptr || !after.is_object()) return true;
  const auto type = after.find("type");
  if (type == after.end() || !type->is_string()) return true;
  return std::ranges::find(traits->commit_edits_while_selected, type->get_ref<const std::string&>()) ==
         traits->commit_edits_while_selected.end();
}

PendingEdit first_edit(const WorldContext& world, nlohmann::json before, nlohmann::json after) {
  PendingEdit edit;
  // This reads after, so it must come before the move below.
  edit.waits_while_selected = keeps_waiting_while_selected(world, after);
  edit.before = std::move(before);
  edit.after = std::move(after);
  return edit;
}

}  // namespace

void record_component_edit(WorldContext& world, Entity entity, nlohmann::json before, nlohmann::json after) {
  auto* pending = world.resource_mut<PendingComponentEdits>();
  if (pending == nullptr) {
    PendingComponentEdits created;
    created.edits.emplace(entity, first_edit(world, std::move(before), std::move(after)));
    world.insert_resource(std::move(created));
    return;
  }
  if (pending->quiet_ms <= 0.0) pending->quiet_ms = PendingComponentEdits::default_quiet_ms;

  const auto found = pending->edits.find(entity);
  if (found == pending->edits.end()) {
    pending->edits.emplace(entity, first_edit(world, std::move(before), std::move(after)));
    return;
  }
  // before stays as the first edit set it: an edit from A to B followed by one from B to C becomes
  // a single change from A to C.
  PendingEdit& edit = found->second;
  edit.waits_while_selected = keeps_waiting_while_selected(world, after);
  edit.after = std::move(after);
  if (edit.count != std::numeric_limits<std::uint64_t>::max()) ++edit.count;
}

std::vector<DueComponentEdit> take_due_component_edits(PendingComponentEdits& pending, double now_ms,
                                                       const std::function<bool(Entity)>& is_selected) {
  // An interval that is not positive (set by a caller, never by record_component_edit) would commit every
  // keystroke on its own; it counts as a short pause instead.
  const double quiet_ms = pending.quiet_ms > 0.0 ? pending.quiet_ms : PendingComponentEdits::fallback_quiet_ms;
  std::vector<DueComponentEdit> due;
  for (auto it = pending.edits.begin(); it != pending.edits.end();) {
    const Entity entity = it->first;
    PendingEdit& edit = it->second;
    // The pause is measured from the call that notices a change, not from the edit itself, and
    // each further change restarts it.
    if (edit.count != edit.seen_count) {
      edit.seen_count = edit.count;
      edit.changed_at = now_ms;
    }
    const bool selected = is_selected && is_selected(entity);
    if (selected && edit.waits_while_selected) {
      // Lets the edit be taken without a further pause by the first call that finds the entity
      // unselected.
      edit.ready = true;
      ++it;
      continue;
    }
    // With quiet_ms at 300 and changed_at at 1000, a call at 1299 leaves the edit waiting and one
    // at 1300 takes it.
    if (!edit.ready && now_ms - edit.changed_at < quiet_ms) {
      ++it;
      continue;
    }
    due.push_back(DueComponentEdit{entity, std::move(edit.before), std::move(edit.after)});
    it = pending.edits.erase(it);
  }
  // Keeps the result order independent of how the container iterates.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.entity < b.entity; });
  return due;
}

}  // namespace quillmere::core
