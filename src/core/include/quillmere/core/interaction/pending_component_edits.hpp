#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

struct WorldContext;

// Continuous edits of one element's component (typing, dragging a slider) gathered as one before and one
// after value, so that the host commits them as a single change once the user pauses.
struct PendingEdit {
  nlohmann::json before;  // the component before the first edit
  nlohmann::json after;   // the component after the latest edit
  std::uint64_t count = 1;       // edits recorded, saturating
  std::uint64_t seen_count = 0;  // the count the host saw last
  double changed_at = 0.0;       // ms: when the host saw the count change
  bool ready = false;            // may be committed without waiting once the element is let go
  bool waits_while_selected = true;  // false for a component the kinds commit while it stays selected
};

// A world resource.
struct PendingComponentEdits {
  static constexpr double default_quiet_ms = 800.0;
  static constexpr double fallback_quiet_ms = 300.0;  // used while quiet_ms is not positive

  std::unordered_map<Entity, PendingEdit> edits;
  double quiet_ms = default_quiet_ms;  // the pause after which an entry is committed
};

// Records one in-place edit of a component: the snapshot JSON from before and after the change. The first
// edit of an entity keeps its before value; later ones only replace the after value and count.
void record_component_edit(WorldContext& world, Entity entity, nlohmann::json before, nlohmann::json after);

// An entry taken out for committing: one change of the element's component from before to after.
struct DueComponentEdit {
  Entity entity;
  nlohmann::json before;
  nlohmann::json after;
};

// The host's per-frame pass over the entries. An entry whose count moved since the last pass is stamped with
// `now_ms`. An element still selected (unless the world's KindTraits list its component among those committed
// while selected) keeps waiting and is marked ready; a ready entry is due as soon as its element is let go, any other one once `quiet_ms` (300 ms when not
// positive) passed since its last change. Due entries leave the resource and come back ordered by entity.
std::vector<DueComponentEdit> take_due_component_edits(PendingComponentEdits& pending, double now_ms,
                                                       const std::function<bool(Entity)>& is_selected);

}  // namespace quillmere::core
