#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "command_batch.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/command_error.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/core/crdt/derived_ops.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using core::WorldCommand;

// The world's extra commands for the entity, taken out of PendingHistoryCommands.
std::optional<core::PendingHistoryCommands::Extra> take_extra_commands(core::WorldContext& world, core::Entity entity) {
  auto* pending = world.resource_mut<core::PendingHistoryCommands>();
  if (pending == nullptr) return std::nullopt;
  const auto found = pending->by_entity.find(entity);
  if (found == pending->by_entity.end()) return std::nullopt;
  core::PendingHistoryCommands::Extra extra = std::move(found->second);
  pending->by_entity.erase(found);
  return extra;
}

// Element code spawns the entities of its extra commands locally (a connector's label text), without a wire
// id. They are given one from this client's range as they are committed: the commit then names them as no
// other client's entity, and the undo step that replays the commit finds them again.
void map_spawned_entities(Host& host, const core::PendingHistoryCommands::Extra& extra) {
  for (const WorldCommand& command : extra.forward) {
    if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) host.wire_id_for_entity(spawn->entity);
  }
}

// Extra forward commands go before the action's own, extra inverse commands after its own.
void splice_extra_commands(json& action, const core::PendingHistoryCommands::Extra& extra) {
  json forward = core::world_commands_to_json(extra.forward);
  for (json& command : action["forward"]) forward.push_back(std::move(command));
  action["forward"] = std::move(forward);
  for (json& command : core::world_commands_to_json(extra.inverse)) action["inverse"].push_back(std::move(command));
}

// A child's edit redirected to its owner becomes the owner's own change here: the owner takes the answer, so
// the local world holds what the commit sends and undo restores. An answer that changes nothing (typing
// that ended where it began) is dropped, and with it the empty step. False when nothing is to be committed.
bool apply_redirected_edit(core::WorldContext& world, const core::ComponentRegistry& registry, core::Entity owner,
                           core::DueComponentEdit& edit) {
  const bool has_extra = [&] {
    const auto* pending = world.resource<core::PendingHistoryCommands>();
    return pending != nullptr && pending->by_entity.contains(owner);
  }();
  if (edit.after == edit.before && !has_extra) return false;
  if (auto applied = registry.replace_component(world, owner, edit.after); !applied) {
    host_log().warn("redirected edit not applied: {}", applied.error().text);
    return false;
  }
  if (auto fresh = registry.snapshot_component(world, owner, edit.after["type"].get<std::string>())) {
    edit.after = std::move(*fresh);
  }
  return true;
}

void clear_edit_previews(core::InteractionState& state) {
  state.clear_preview_items();
  remove_frame_cache(state);
  state.needs_redraw = true;
}

json list_or_empty(const json& action, const char* key) {
  const json* list = core::json_fields::array_member(action, key);
  return list ? *list : json::array();
}

}  // namespace

json::array_t Host::apply_local_commands(std::span<WorldCommand> commands, bool give_wire_ids) {
  const core::ComponentRegistry* registry = component_registry.get();
  // Every inverse comes from the world before the whole list, so undo restores the state before it.
  std::vector<std::optional<json>> actions;
  if (registry != nullptr) {
    actions.reserve(commands.size());
    for (const WorldCommand& command : commands) actions.push_back(history_action_before(command, world, *registry));
  }
  core::spawn_missing_command_entities(world, commands);
  bool any_despawn = false;
  for (const WorldCommand& command : commands) {
    if (give_wire_ids && std::holds_alternative<WorldCommand::Spawn>(command.kind)) wire_id_for_entity(command.entity());
    any_despawn = any_despawn || std::holds_alternative<WorldCommand::Despawn>(command.kind);
  }

  CommandBatch batch(world, registry, plugin_registry->plugins);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (auto applied = batch.apply(commands[i]); !applied) {
      // The world lacks this edit, so neither the service nor undo may be told of it.
      host_log().warn("world command {} failed: {}", commands[i].kind_name(), core::to_string(applied.error()));
      if (i < actions.size()) actions[i].reset();
    }
  }
  batch.finish();
  if (any_despawn) prune_selection();

  json::array_t kept;
  kept.reserve(actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (!actions[i]) continue;
    complete_history_action(*actions[i], std::move(commands[i]));
    kept.push_back(std::move(*actions[i]));
  }
  return kept;
}

void Host::apply_commands(std::vector<WorldCommand> commands) {
  json::array_t actions = apply_local_commands(commands, false);
  if (!actions.empty()) queue_event(core::UiEvent{"world_commit", json{{"actions", std::move(actions)}}});
  clear_edit_previews(*interaction.borrow_mut());
  if (!selection_claimed_by_plugin()) emit_selection_update("world_commands_applied");
  request_render();
}

void Host::commit_entity_edit(core::Entity entity, json before) {
  if (!component_registry) return;
  const json after = components_by_type(component_registry->serialize_entity(world, entity));
  auto action = component_diff_action(entity, before, after, [this] { return next_stamp(); }, *whole_synced);
  if (action) queue_event(core::UiEvent{"world_commit", json{{"actions", json::array({std::move(*action)})}}});
}

void Host::apply_plugin_property(std::string_view kind, std::span<const core::Entity> entities, const json& property) {
  if (read_only) {
    const core::ElementPlugin* named = plugin_registry->plugins.get(kind);
    if (named == nullptr || !named->editable_when_read_only()) return;
  }
  const core::ComponentRegistry* registry = read_only ? nullptr : component_registry.get();

  struct Snapshot {
    core::Entity target;
    json before;
  };
  std::vector<Snapshot> snapshots;
  const auto records_contents_edits = [&](core::Entity owner) {
    return std::ranges::any_of(registry->factories(), [&](const auto& factory) {
      return factory->records_contents_edits() && factory->serialize(world, owner).has_value();
    });
  };
  if (registry != nullptr) {
    for (const core::Entity entity : entities) {
      core::Entity target = entity;
      // A sticky note of a stack or a frame's title is recorded as an edit of its container.
      if (const auto owner = owner_entity(world, *registry, entity); owner && records_contents_edits(*owner)) {
        target = *owner;
      }
      snapshots.push_back(Snapshot{target, components_by_type(registry->serialize_entity(world, target))});
    }
  }

  const core::ElementPlugin* plugin = plugin_registry->plugins.get(kind);
  if (plugin == nullptr && !entities.empty()) plugin = plugin_registry->plugin_for_entity(world, entities.front());
  if (plugin == nullptr) return;
  plugin->apply_property(world, entities, property);

  if (registry != nullptr) {
    for (const core::Entity entity : entities) {
      const auto owner = owner_entity(world, *registry, entity);
      if (!owner) continue;
      for (const auto& factory : registry->factories()) factory->child_changed(world, *owner, entity);
    }
    json::array_t actions;
    const core::StampSource stamp = [this] { return next_stamp(); };
    for (const Snapshot& snapshot : snapshots) {
      const json after = components_by_type(registry->serialize_entity(world, snapshot.target));
      auto action = component_diff_action(snapshot.target, snapshot.before, after, stamp, *whole_synced);
      if (!action) continue;
      if (const auto extra = take_extra_commands(world, snapshot.target)) {
        map_spawned_entities(*this, *extra);
        splice_extra_commands(*action, *extra);
      }
      actions.push_back(std::move(*action));
    }
    if (!actions.empty()) queue_event(core::UiEvent{"world_commit", json{{"actions", std::move(actions)}}});
  }

  clear_edit_previews(*interaction.borrow_mut());
  emit_selection_event("toolbar_show");
  flush_events();
  request_render();
}

namespace {

// One replay of a recorded step: the actions that applied, as they are sent again, and what went wrong, in
// order.
struct StepReplay {
  Host& host;
  const core::ComponentRegistry& registry;
  const bool undo;
  const char* command_key;
  const char* other_key;
  const char* ops_key;
  std::vector<std::string> failures;
  json::array_t replayed;

  StepReplay(Host& replaying, const core::ComponentRegistry& components, bool undoing)
      : host(replaying),
        registry(components),
        undo(undoing),
        command_key(undoing ? "inverse" : "forward"),
        other_key(undoing ? "forward" : "inverse"),
        ops_key(undoing ? "inverse_ops" : "ops") {}

  // Applies commands in wire form and answers those that changed the world, as they were given: what is
  // sent for the replay is what this screen did, nothing more.
  std::vector<WorldCommand> apply_wire_commands(std::vector<WorldCommand> commands) {
    core::WorldContext& world = host.world;
    core::reserve_spawn_entities(world, commands);
    std::vector<WorldCommand> applied;
    applied.reserve(commands.size());
    for (WorldCommand& command : commands) {
      auto local = core::remap_command_entities(world, registry, std::as_const(command));
      if (!local) continue;
      if (const auto* despawn = std::get_if<WorldCommand::Despawn>(&local->kind)) {
        // Only what the step names goes: an element that a frame took in after the frame was made is not
        // the frame's to take away when its making is undone.
        core::delete_named_entity_tree(world, registry, despawn->entity);
        applied.push_back(std::move(command));
        continue;
      }
      if (auto result = core::apply_world_command(world, registry, *local); !result) {
        failures.push_back(fmt::format("undo/redo apply failed: {}", core::to_string(result.error())));
        continue;
      }
      applied.push_back(std::move(command));
    }
    return applied;
  }

  // The action that sends exactly the commands that applied of one whose list did not apply whole.
  json applied_part(const json& action, const std::vector<WorldCommand>& applied) const {
    return json{{"forward", core::world_commands_to_json(applied)}, {"inverse", list_or_empty(action, other_key)}};
  }

  // An action recorded with operations: they are stamped anew and applied as the commands they stand for.
  void replay_ops(const json& action, const json& ops) {
    json restamped = ops;
    for (json& op : restamped) {
      if (!op.is_object()) continue;
      const core::Stamp stamp = host.next_stamp();
      op["stamp"] = json{{"hlc", stamp.hlc}, {"actor", stamp.actor}};
    }
    auto decoded = core::crdt_ops_from_json(restamped);
    if (!decoded) {
      failures.push_back(fmt::format("undo/redo: deserialize {} failed: {}", ops_key, decoded.error()));
      return;
    }
    std::vector<WorldCommand> commands = core::crdt_ops_to_commands(host.world, registry, *decoded);
    const std::size_t wanted = commands.size();
    const std::size_t failed_before = failures.size();
    std::vector<WorldCommand> applied = apply_wire_commands(std::move(commands));
    if (applied.empty() && wanted > 0) return;
    if (failures.size() != failed_before) {
      replayed.push_back(applied_part(action, applied));
      return;
    }
    replayed.push_back(json{{"forward", list_or_empty(action, command_key)},
                            {"inverse", list_or_empty(action, other_key)},
                            {"ops", std::move(restamped)}});
  }

  // An action of commands alone; undone, it travels with its two lists swapped.
  void replay_commands(const json& action) {
    const json* commands = core::json_fields::array_member(action, command_key);
    if (commands == nullptr) return;
    auto decoded = core::world_commands_from_json(*commands);
    if (!decoded) {
      failures.push_back(fmt::format("undo/redo: deserialize {} failed: {}", command_key, decoded.error()));
      return;
    }
    const std::size_t wanted = decoded->size();
    const std::size_t failed_before = failures.size();
    std::vector<WorldCommand> applied = apply_wire_commands(std::move(*decoded));
    if (applied.empty() && wanted > 0) return;
    if (failures.size() != failed_before) {
      replayed.push_back(applied_part(action, applied));
      return;
    }
    json copy = action;
    copy.erase("ops");
    copy.erase("inverse_ops");
    if (undo) {
      json forward = list_or_empty(action, "inverse");
      copy["inverse"] = list_or_empty(action, "forward");
      copy["forward"] = std::move(forward);
    }
    replayed.push_back(std::move(copy));
  }

  void visit(const json& action) {
    if (!action.is_object()) return;
    if (const json* ops = core::json_fields::array_member(action, ops_key); ops && !ops->empty()) {
      replay_ops(action, *ops);
      return;
    }
    replay_commands(action);
  }

  // One warning for everything that went wrong.
  void log_failures() const {
    if (failures.empty()) return;
    if (failures.size() == 1) {
      host_log().warn("{}", failures.front());
    } else {
      host_log().warn("{} (and {} more)", failures.front(), failures.size() - 1);
    }
  }
};

}  // namespace

bool Host::replay_history_step(const json& recorded, bool undo) {
  // A step keeps derived operations as their stamps; they are replayed as the operations they stand for.
  const std::optional<json> expanded = core::expand_derived_ops(recorded, *whole_synced);
  const json& step = expanded ? *expanded : recorded;
  StepReplay replay(*this, *component_registry, undo);
  if (undo) {
    for (auto it = step.rbegin(); it != step.rend(); ++it) replay.visit(*it);
  } else {
    for (const json& action : step) replay.visit(action);
  }
  replay.log_failures();
  if (replay.replayed.empty()) {
    if (replay.failures.empty()) host_log().warn("undo/redo: nothing of the step applied");
    return false;
  }
  world.changes.structure_changed = true;
  prune_selection();
  {
    const History::Replay replaying(history_);
    queue_event(core::UiEvent{"world_commit", json{{"actions", std::move(replay.replayed)}}});
    flush_events();
  }
  emit_selection_event("toolbar_show");
  request_render();
  return true;
}

bool Host::apply_history(const json& step, bool undo) {
  if (!component_registry || !step.is_array()) return false;
  return replay_history_step(step, undo);
}

// Moves the newest step of the undo (`undo`) or redo list through the replay: onto the other list when it
// applied, dropped otherwise, so that the step before it is the next one the user reaches.
HistoryReplay Host::move_history_step(bool undo) {
  // Typing still inside its quiet interval is its own step, and it must be in the history before the step
  // it would otherwise follow with a stale "before".
  commit_pending_edits();
  std::optional<HistoryStep> step = history_.take_newest(undo);
  if (!step) return HistoryReplay::nothing;
  if (!apply_history(*step, undo)) return HistoryReplay::dropped;
  history_.push_replayed(std::move(*step), undo);
  return HistoryReplay::applied;
}

void Host::commit_pending_edits() {
  commit_coalesced_edits(true);
  auto* pending = world.resource_mut<core::PendingCommitActions>();
  if (pending == nullptr || pending->actions.empty()) return;
  json actions(std::exchange(pending->actions, {}));
  queue_event(core::UiEvent{"world_commit", json{{"actions", std::move(actions)}}});
  flush_events();
}

HistoryReplay Host::undo_step() { return move_history_step(true); }

HistoryReplay Host::redo_step() { return move_history_step(false); }

void Host::clear_history() { history_.clear(); }

bool Host::undo() { return undo_step() == HistoryReplay::applied; }

bool Host::redo() { return redo_step() == HistoryReplay::applied; }

void Host::commit_coalesced_edits(bool force) {
  auto* pending = world.resource_mut<core::PendingComponentEdits>();
  if (pending == nullptr || pending->edits.empty()) return;
  const double now = static_cast<double>(clock->now_unix_ms());
  if (force) {
    for (auto& [entity, edit] : pending->edits) edit.ready = true;
  }
  std::function<bool(core::Entity)> held;
  if (!commit_while_editing && !force) {
    std::vector<core::Entity> editing = interaction.borrow()->editing_entities;
    held = [set = std::unordered_set<core::Entity>(editing.begin(), editing.end())](core::Entity entity) {
      return set.contains(entity);
    };
  }
  std::vector<core::DueComponentEdit> due = core::take_due_component_edits(*pending, now, held);
  if (!pending->edits.empty()) request_render();  // the frames go on until the rest is due

  const core::ComponentRegistry* registry = component_registry.get();
  for (core::DueComponentEdit& edit : due) {
    core::Entity target = edit.entity;
    bool redirected = false;
    if (registry != nullptr) {
      if (const auto owner = owner_entity(world, *registry, edit.entity)) {
        for (const auto& factory : registry->factories()) {
          auto replacement = factory->redirect_child_change(world, *owner, edit.entity);
          if (!replacement || !replacement->is_object() || !replacement->contains("type") ||
              !(*replacement)["type"].is_string()) {
            continue;
          }
          // The container's component as it is stored now is what the child's change turns into the answer.
          auto current = registry->snapshot_component(world, *owner, (*replacement)["type"].get<std::string>());
          if (!current) continue;
          edit.before = std::move(*current);
          edit.after = std::move(*replacement);
          target = *owner;
          redirected = true;
          break;
        }
      }
    }
    if (redirected && !apply_redirected_edit(world, *registry, target, edit)) continue;
    const auto extra = take_extra_commands(world, target);
    if (extra) map_spawned_entities(*this, *extra);
    if (registry != nullptr && !redirected && edit.after.is_object() && edit.after.contains("type") &&
        edit.after["type"].is_string()) {
      if (auto fresh = registry->snapshot_component(world, target, edit.after["type"].get<std::string>())) {
        edit.after = std::move(*fresh);
      }
    }
    std::vector<WorldCommand> forward;
    std::vector<WorldCommand> inverse;
    if (extra) forward = extra->forward;
    forward.emplace_back(WorldCommand::SetComponent{target, std::move(edit.after)});
    inverse.emplace_back(WorldCommand::SetComponent{target, std::move(edit.before)});
    if (extra) inverse.insert(inverse.end(), extra->inverse.begin(), extra->inverse.end());
    core::push_commit_action(world, json{{"forward", core::world_commands_to_json(std::move(forward))},
                                         {"inverse", core::world_commands_to_json(std::move(inverse))}});
  }
}

bool Host::replace_editing_text(std::string_view text) {
  std::optional<core::Entity> editing;
  {
    auto state = interaction.borrow();
    if (!state->editing_entities.empty()) editing = state->editing_entities.back();
  }
  if (!editing) return false;
  std::optional<json> snapshot = entity_components_json(*editing);
  const auto behavior = plugin_registry->behaviors.find_shared(world, *editing);
  if (!behavior) return false;
  if (!behavior->replace_selection(world, *editing, text)) return false;
  if (snapshot) commit_entity_edit(*editing, std::move(*snapshot));
  interaction.borrow_mut()->needs_redraw = true;
  flush_events();
  request_render();
  return true;
}

void Host::zoom_to_rect(const core::Rect& rect) {
  const float center_x = (rect.min_x + rect.max_x) / 2.0f;
  const float center_y = (rect.min_y + rect.max_y) / 2.0f;
  const float zoom = view_.zoom_to_fit(rect.max_x - rect.min_x, rect.max_y - rect.min_y);
  view_.fly_to(center_x, center_y, zoom);
  request_render();
}

}  // namespace quillmere::renderer
