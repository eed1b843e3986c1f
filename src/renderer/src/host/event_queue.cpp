#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quillmere/renderer/host/commit_ops.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

bool is_commit_with_actions(const core::UiEvent& event) {
  return event.payload && event.payload->is_object() && event.payload->contains("actions") &&
         (*event.payload)["actions"].is_array();
}

// The operations of every action, in action order, when every action carries an "ops" key; none otherwise.
std::optional<json> combined_ops(const json::array_t& actions) {
  std::size_t count = 0;
  for (const json& action : actions) {
    if (!action.is_object()) return std::nullopt;
    const auto ops = action.find("ops");
    if (ops == action.end()) return std::nullopt;
    if (ops->is_array()) count += ops->size();
  }
  json::array_t combined;
  combined.reserve(count);
  for (const json& action : actions) {
    const json& ops = action["ops"];
    if (ops.is_array()) combined.insert(combined.end(), ops.begin(), ops.end());
  }
  return json(std::move(combined));
}

// An action as it is sent: its own members but its operations. The undo step keeps the original.
json sent_action(const json& action) {
  if (!action.is_object()) return action;
  json::object_t sent;
  for (const auto& [key, value] : action.get_ref<const json::object_t&>()) {
    if (key != "ops" && key != "inverse_ops") sent.emplace_hint(sent.end(), key, value);
  }
  return json(std::move(sent));
}

}  // namespace

core::Stamp Host::next_stamp() { return core::next_stamp(stamps); }

void Host::queue_event(core::UiEvent event) {
  // Whoever built it (this host, a tool's answer, a system), a selection event reaches panels complete.
  if (event.name == "selection") selection_event_payload(event);
  if (event.name == "world_commit" && is_commit_with_actions(event)) {
    json& actions = (*event.payload)["actions"];
    // The commands (and any operations an action came with) are put in wire ids first: operations derived
    // from commands already in wire ids name wire ids themselves, so they need no second walk.
    translate_actions_entities(actions, world, component_registry.get());
    const core::StampSource stamp = [this] { return next_stamp(); };
    for (json& action : actions) derive_action_ops(action, stamp);
  }
  event_queue.push_back(std::move(event));
}

void Host::flush_events() {
  std::optional<json> undo_step;
  if (!event_queue.empty()) {
    std::vector<core::UiEvent> queued = std::exchange(event_queue, {});
    json::array_t merged;
    std::vector<core::UiEvent> outgoing;
    std::optional<core::UiEvent> preview;
    for (core::UiEvent& event : queued) {
      if (event.name == "world_commit") {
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

    if (!merged.empty()) {
      std::string id = fmt::format("{}:{}", client_event_prefix, client_event_counter);
      if (client_event_counter != std::numeric_limits<std::uint64_t>::max()) ++client_event_counter;
      std::optional<json> ops = combined_ops(merged);
      // The actions themselves, operations and all, become the undo step; what is sent is one copy of them
      // without their operations, so nothing is copied twice or copied only to be erased.
      json::array_t sent;
      sent.reserve(merged.size());
      for (const json& action : merged) sent.push_back(sent_action(action));
      undo_step = json(std::move(merged));
      json::object_t payload;
      payload.emplace("actions", std::move(sent));
      payload.emplace("client_event_id", std::move(id));
      if (ops && !ops->empty()) payload.emplace("ops", std::move(*ops));
      outgoing.push_back(core::UiEvent{"world_commit", json(std::move(payload))});
    }
    if (preview) outgoing.push_back(std::move(*preview));
    deliver(std::move(outgoing));
  }
  if (undo_step) record_undo_step(std::move(*undo_step));
}

void Host::deliver(std::vector<core::UiEvent> outgoing) {
  // Without a sink nobody listens: the events are dropped rather than kept for as long as the board is open.
  if (!event_sink) return;
  for (core::UiEvent& event : outgoing) (*event_sink)(std::move(event));
}

void Host::set_event_sink(EventSink sink) {
  if (!sink) {
    event_sink.reset();
    return;
  }
  event_sink = std::move(sink);
}

void Host::record_undo_step(json step) {
  if (replaying_history) return;
  undo_list.push_back(std::move(step));
  while (undo_list.size() > max_undo_steps) undo_list.pop_front();
  redo_list.clear();
}

void Host::wire_id_for_entity(core::Entity entity) {
  if (world.mapped_wire_id(entity)) return;
  (void)core::assign_element_wire_id(id_range, world, entity);
}

}  // namespace quillmere::renderer
