#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/renderer/host/commit_ops.hpp"
#include "quillmere/renderer/host/history_join.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

bool is_commit_with_actions(const core::UiEvent& event) {
  return event.payload && event.payload->is_object() && event.payload->contains("actions") &&
         (*event.payload)["actions"].is_array();
}

// Joins a flush's step to the newest step of the history when that step created the element, keeping the
// joined list as the newest step; false (nothing changed) otherwise.
bool join_spawn_step(History& history, const HistoryStep& step, std::uint64_t spawned_wire_id) {
  // Only the newest step may take the commit in, and only when it is the one that created the element: a
  // step recorded or undone in between leaves the commit a step of its own. A flush that holds the
  // creation itself is one step already.
  if (history.replaying() || !history.can_undo() || step_spawns(step, spawned_wire_id) ||
      !step_spawns(history.undo_list().back(), spawned_wire_id)) {
    return false;
  }
  return history.join_newest(step);
}

}  // namespace

core::Stamp Host::next_stamp() { return identity_.next_stamp(); }

void Host::queue_event(core::UiEvent event) {
  // Whoever built it (this host, a tool's answer, a system), a selection event reaches panels complete.
  if (event.name == "selection") selection_event_payload(event);
  if (event.name == "world_commit" && is_commit_with_actions(event)) {
    json& actions = (*event.payload)["actions"];
    // The commands (and any operations an action came with) are put in wire ids first: operations derived
    // from commands already in wire ids name wire ids themselves, so they need no second walk.
    // A replayed history step is in wire ids already: translated again, a wire id that happens to be the
    // handle of another local entity would be sent as that entity's wire id.
    if (!history_.replaying()) translate_actions_entities(actions, world, component_registry.get());
    // Derived operations are kept as their stamps: the commit's text and a redo write them out.
    const core::StampSource stamp = [this] { return next_stamp(); };
    for (json& action : actions) note_action_ops(action, stamp);
  }
  event_queue.push_back(std::move(event));
}

void Host::flush_events() {
  std::optional<HistoryStep> undo_step;
  std::optional<core::Entity> joins_spawn_of;
  if (!event_queue.empty()) {
    std::vector<core::UiEvent> queued = std::exchange(event_queue, {});
    json::array_t merged;
    std::vector<core::UiEvent> outgoing;
    std::optional<core::UiEvent> preview;
    for (core::UiEvent& event : queued) {
      if (event.name == "world_commit") {
        if (const auto joined = take_joined_spawn(event)) joins_spawn_of = joined;
        if (is_commit_with_actions(event)) {
          auto& actions = (*event.payload)["actions"].get_ref<json::array_t&>();
          if (merged.empty()) {
            merged = std::move(actions);
          } else {
            merged.insert(merged.end(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
          }
        }
      } else if (event.name == "preview") {
        preview = std::move(event);
      } else {
        outgoing.push_back(std::move(event));
      }
    }

    std::shared_ptr<const core::CommitRecord> commit;
    if (!merged.empty()) {
      std::string id = identity_.next_event_id();
      // The actions, operations and all, are the undo step and the commit at once: what is sent is written
      // from them without their operations, so a flush copies none of them.
      auto actions = std::make_shared<const json>(std::move(merged));
      undo_step.emplace(actions);
      commit = std::make_shared<const core::CommitRecord>(core::make_commit_record(std::move(actions), std::move(id), whole_synced));
    }
    deliver(std::move(outgoing), std::move(commit), std::move(preview));
  }
  if (!undo_step) return;
  if (joins_spawn_of) {
    const std::optional<std::uint64_t> wire_id = world.mapped_wire_id(*joins_spawn_of);
    if (wire_id && join_spawn_step(history_, *undo_step, *wire_id)) return;
  }
  record_undo_step(std::move(*undo_step));
}

void Host::deliver(std::vector<core::UiEvent> outgoing, std::shared_ptr<const core::CommitRecord> commit,
                   std::optional<core::UiEvent> preview) {
  // Without a sink nobody listens: the events are dropped rather than kept for as long as the board is open.
  if (event_sink) {
    for (core::UiEvent& event : outgoing) (*event_sink)(std::move(event));
  }
  if (commit) {
    if (commit_sink) {
      (*commit_sink)(std::move(commit));
    } else if (event_sink) {
      (*event_sink)(core::UiEvent{"world_commit", core::commit_payload_json(*commit)});
    }
  }
  if (preview && event_sink) (*event_sink)(std::move(*preview));
}

void Host::set_commit_sink(CommitSink sink) {
  if (!sink) {
    commit_sink.reset();
    return;
  }
  commit_sink = std::move(sink);
}

void Host::set_event_sink(EventSink sink) {
  if (!sink) {
    event_sink.reset();
    return;
  }
  event_sink = std::move(sink);
}

void Host::record_undo_step(HistoryStep step) { history_.record(std::move(step)); }

void Host::set_client_identity(std::uint64_t actor, std::string event_prefix) {
  identity_.set_identity(actor, std::move(event_prefix));
}

void Host::set_id_ordinal(std::uint64_t ordinal) { identity_.set_id_ordinal(ordinal); }

core::Entity Host::allocate_element_entity() { return identity_.allocate_element_entity(world); }

void Host::wire_id_for_entity(core::Entity entity) {
  if (world.mapped_wire_id(entity)) return;
  const std::uint64_t wire_id = identity_.assign_element_wire_id(world, entity);
  if (world.mapped_wire_id(entity)) return;
  // Before the service has given this session its range, the element is written out under its own value.
  // Recorded both ways, that value also finds the entity again when the undo step that names it is
  // replayed; a value some other entity already answers to is left to that entity.
  if (world.entity_by_wire_id.contains(wire_id)) return;
  world.entity_by_wire_id.emplace(wire_id, entity);
  world.wire_id_by_entity.insert_or_assign(entity, wire_id);
}

}  // namespace quillmere::renderer
