#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <spdlog/logger.h>

#include "command_batch.hpp"
#include "selection_payload.hpp"
#include "quillmere/core/commands/entity_id_rewrite.hpp"
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/commit_ops.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/host/selection_info.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using core::WorldCommand;

constexpr std::string_view paste_follower_type = "__paste.follower";

std::optional<std::uint64_t> id_of(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// The id map of one response: each request's source id to its new entity, a later request with the same
// source replacing the earlier one. Made the first time a reference or a paste marker asks for it, since
// most responses (drawn shapes, pasted elements that name no other) have none.
class ResponseIds {
 public:
  ResponseIds(std::span<const core::SpawnRequest> requests, std::span<const core::Entity> fresh,
              std::span<const core::Entity> board_references)
      : requests_(requests), fresh_(fresh), board_references_(board_references) {}

  const core::PasteMap& map() {
    if (!map_) {
      map_.emplace();
      map_->reserve(requests_.size() + board_references_.size());
      for (std::size_t k = 0; k < requests_.size(); ++k) {
        if (const auto source = requests_[k].source) map_->insert_or_assign(*source, fresh_[k]);
      }
      for (const core::Entity entity : board_references_) map_->try_emplace(entity.to_bits(), entity);
    }
    return *map_;
  }

 private:
  std::span<const core::SpawnRequest> requests_;
  std::span<const core::Entity> fresh_;
  std::span<const core::Entity> board_references_;
  std::optional<core::PasteMap> map_;
};

// References between the elements of one response follow their new ids; a reference to anything outside
// the response is dropped rather than left to name an unrelated element of this board. False when the
// component itself goes: its factory drops it when a reference names nothing in the response (a label
// whose text element was not part of it).
bool remap_response_references(json& component, const core::ComponentFactory* factory, ResponseIds& response_ids) {
  if (factory == nullptr || factory->entity_ref_fields().empty()) return true;
  if (factory->drops_with_unresolved_reference() &&
      !core::pasted_references_resolve(*factory, component, response_ids.map())) {
    return false;
  }
  core::remap_pasted_component(*factory, component, response_ids.map());
  return true;
}

// Readies one request's component list in a single walk that reads each component's "type" once: the
// stacking value z stamped, the first paste marker taken out (its leader's source id is handed back when it
// names one), references rewritten, and each component that stays has its factory put in `factories`, in
// list order. A request without a source was written on this board (a tool's new element, such as a connector
// bound to two shapes): its references already name this board's elements and are kept as they are; only
// elements that came from elsewhere carry ids that must follow the response's map.
std::optional<std::uint64_t> ready_request_components(std::vector<json>& components, std::int32_t z,
                                                      ResponseIds& ids, const core::ComponentRegistry& registry,
                                                      std::vector<const core::ComponentFactory*>& factories,
                                                      bool references_local) {
  factories.clear();
  factories.reserve(components.size());
  core::PasteZStamp stamp(z);
  bool marker_taken = false;
  std::optional<std::uint64_t> leader;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < components.size(); ++i) {
    json& component = components[i];
    const std::string* type = core::json_type_name(component);
    const core::ComponentFactory* type_factory = type == nullptr ? nullptr : registry.factory_for_name(*type);
    stamp.stamp(component, type, type_factory);
    const core::ComponentFactory* factory = nullptr;
    bool keep = true;
    if (type != nullptr) {
      if (!marker_taken && *type == paste_follower_type) {
        marker_taken = true;
        keep = false;
        if (const auto found = component.find("leaderSource"); found != component.end()) leader = id_of(*found);
      } else {
        factory = type_factory;
        if (!references_local) keep = remap_response_references(component, factory, ids);
      }
    }
    if (!keep) continue;
    if (kept != i) components[kept] = std::move(component);
    factories.push_back(factory);
    ++kept;
  }
  components.resize(kept);
  return leader;
}

// The k-th new element's stacking value above base; like the next stacking value itself, it stays at the
// largest value rather than wrap around to the bottom of the board.
std::int32_t stacking_value(std::int32_t base, std::size_t k) {
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  const std::int64_t offset = static_cast<std::int64_t>(std::min<std::size_t>(k, static_cast<std::size_t>(largest)));
  return static_cast<std::int32_t>(std::min(static_cast<std::int64_t>(base) + offset, largest));
}

// The commands of the response's actions, written straight in the form the command codec gives them: members
// in their stored (ascending) order, each placed at the end of its object without a search. A response of
// many elements builds thousands of these objects, and the commit is made of nothing else.
json spawn_json(std::uint64_t entity, json::array_t components) {
  json::object_t object;
  object.emplace_hint(object.end(), "components", std::move(components));
  object.emplace_hint(object.end(), "entity", entity);
  object.emplace_hint(object.end(), "type", "spawn");
  return json(std::move(object));
}

json despawn_json(std::uint64_t entity) {
  json::object_t object;
  object.emplace_hint(object.end(), "entity", entity);
  object.emplace_hint(object.end(), "type", "despawn");
  return json(std::move(object));
}

json add_component_json(std::uint64_t entity, json component) {
  json::object_t object;
  object.emplace_hint(object.end(), "component", std::move(component));
  object.emplace_hint(object.end(), "entity", entity);
  object.emplace_hint(object.end(), "type", "add_component");
  return json(std::move(object));
}

json remove_component_json(std::uint64_t entity, std::string_view component_type) {
  json::object_t object;
  object.emplace_hint(object.end(), "component_type", component_type);
  object.emplace_hint(object.end(), "entity", entity);
  object.emplace_hint(object.end(), "type", "remove_component");
  return json(std::move(object));
}

json history_action_json(json::array_t forward, json::array_t inverse) {
  json::object_t action;
  action.emplace_hint(action.end(), "forward", std::move(forward));
  action.emplace_hint(action.end(), "inverse", std::move(inverse));
  return json(std::move(action));
}

// The entity references of one component put in wire ids, the numbering the commit travels in.
void put_in_wire_ids(json& component, const core::ComponentFactory* factory, const core::EntityIdMapping& to_wire) {
  if (factory == nullptr || !component.is_object()) return;
  for (const std::string_view path : factory->entity_ref_fields()) core::rewrite_json_entity_ids(component, path, to_wire);
}

// {"forward": [the spawn], "inverse": [its despawn]}, built by moving the component list in whole (a JSON
// array is a vector of the same values): a paste of many elements would otherwise copy every list.
json spawn_action(std::uint64_t wire_id, std::vector<json> components) {
  json::array_t forward;
  forward.push_back(spawn_json(wire_id, std::move(components)));
  json::array_t inverse;
  inverse.push_back(despawn_json(wire_id));
  return history_action_json(std::move(forward), std::move(inverse));
}

// Spawn commands take the next stacking values in order. Finding the next one walks every element of the
// board: a response of edits alone (every frame of a drag) has no use for it.
// Without codecs no spawn is applied, so none is stamped either.
void stack_spawn_commands(const core::WorldContext& world, const core::ComponentRegistry* registry,
                          std::vector<WorldCommand>& commands) {
  if (registry == nullptr) return;
  std::optional<std::int32_t> base;
  std::size_t k = 0;
  for (WorldCommand& command : commands) {
    auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind);
    if (spawn == nullptr) continue;
    if (!base) base = next_z_index(world);
    spawn->components = core::paste_components_with_z(*registry, std::move(spawn->components), stacking_value(*base, k));
    ++k;
  }
}

// The elements a response's requests made, by request, and which of them are to be selected.
struct SpawnedElements {
  std::vector<std::optional<core::Entity>> by_request;
  // (entity, whether editing may begin on it)
  std::vector<std::pair<core::Entity, bool>> selection;
  std::vector<std::size_t> selected_positions;  // the request of each entry of `selection`
};

// Makes each requested element on its fresh entity, with its history action in wire ids; a request whose
// components cannot be applied leaves nothing behind.
SpawnedElements spawn_requested_elements(core::WorldContext& world, const core::ComponentRegistry& registry,
                                         std::span<core::SpawnRequest> requests, std::span<const core::Entity> fresh,
                                         ResponseIds& ids, const core::EntityIdMapping& to_wire,
                                         json::array_t& actions) {
  SpawnedElements made;
  made.by_request.resize(requests.size());
  made.selection.reserve(requests.size());
  made.selected_positions.reserve(requests.size());
  const std::int32_t base = requests.empty() ? 0 : next_z_index(world);
  std::vector<const core::ComponentFactory*> factories;
  for (std::size_t k = 0; k < requests.size(); ++k) {
    core::SpawnRequest& request = requests[k];
    const core::Entity entity = fresh[k];
    std::vector<json> components = std::move(request.components);
    const auto leader_source = ready_request_components(components, stacking_value(base, k), ids, registry, factories,
                                                        !request.source.has_value());
    if (auto created = registry.apply_components(world, entity, components, factories); !created) {
      host_log().error("Failed to spawn entity: {}", core::to_string(created.error()));
      (void)world.despawn(entity);  // what was created before the failure goes too
      continue;
    }
    if (leader_source) {
      if (const auto leader = ids.map().find(*leader_source); leader != ids.map().end()) {
        (void)world.insert_component(entity, core::Follower{leader->second});
      }
    }
    made.by_request[k] = entity;
    for (std::size_t c = 0; c < components.size(); ++c) put_in_wire_ids(components[c], factories[c], to_wire);
    actions.push_back(spawn_action(world.wire_id(entity), std::move(components)));
    if (request.select) {
      made.selection.emplace_back(entity, request.begin_editing);
      made.selected_positions.push_back(k);
    } else if (request.begin_editing) {
      made.selection.emplace_back(entity, true);
      made.selected_positions.push_back(k);
    }
  }
  return made;
}

// The history action of a new group: its spawn and each member's membership, undone in reverse. None when
// the registry serialises nothing of the group.
std::optional<json> group_action(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                 core::Entity group, const std::vector<core::Entity>& members,
                                 const core::EntityIdMapping& to_wire) {
  std::vector<json> group_components = registry.serialize_entity(world, group);
  if (group_components.empty()) return std::nullopt;
  for (json& component : group_components) {
    const std::string* type = core::json_type_name(component);
    if (type != nullptr) put_in_wire_ids(component, registry.factory_for_name(*type), to_wire);
  }
  const std::uint64_t group_id = world.wire_id(group);
  json::array_t forward;
  forward.reserve(members.size() + 1);
  forward.push_back(spawn_json(group_id, std::move(group_components)));
  json::array_t inverse;
  inverse.reserve(members.size() + 1);
  // Every member holds the same membership, and its serialised form depends on nothing else: the registry
  // writes it once per group and the other members take copies.
  std::optional<json> membership;
  bool serialised = false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const core::Entity member = members[i];
    if (!serialised) {
      membership = registry.serialize_component(world, member, "group.member");
      if (membership) put_in_wire_ids(*membership, registry.factory_for_name("group.member"), to_wire);
      serialised = true;
    }
    if (!membership) continue;
    const std::uint64_t member_id = world.wire_id(member);
    forward.push_back(add_component_json(member_id, i + 1 == members.size() ? std::move(*membership) : *membership));
    inverse.push_back(remove_component_json(member_id, "group.member"));
  }
  std::reverse(inverse.begin(), inverse.end());
  inverse.push_back(despawn_json(group_id));
  return history_action_json(std::move(forward), std::move(inverse));
}

// A grouped element is selected through its group: the groups follow the elements that stay on their own.
void select_through_groups(SpawnedElements& made, const std::vector<char>& grouped,
                           const std::vector<std::pair<core::Entity, bool>>& group_selection) {
  if (!group_selection.empty()) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < made.selection.size(); ++i) {
      if (!grouped[made.selected_positions[i]]) made.selection[kept++] = made.selection[i];
    }
    made.selection.resize(kept);
  }
  made.selection.insert(made.selection.end(), group_selection.begin(), group_selection.end());
}

}  // namespace

void Host::apply_tool_response(core::ToolResponse response) {
  // On most frames the active tool asks for nothing: what is left then is the tool report and the redraw.
  if (!response.activate_tool && response.commands.empty() && response.spawn_requests.empty() &&
      response.events.empty() && !response.zoom_rect) {
    sync_tool_event();
    if (interaction.borrow()->needs_redraw) request_render();
    return;
  }
  if (response.activate_tool) tools.activate_tool(*response.activate_tool, world, input, plugin_registry->behaviors);
  std::vector<WorldCommand> commands = std::move(response.commands);
  stack_spawn_commands(world, component_registry.get(), commands);
  json::array_t actions = apply_local_commands(commands, true);
  // The actions of the commands name local entities; those built below are written in wire ids already.
  const std::size_t command_actions = actions.size();
  // Without codecs nothing can be created, so no ids are taken for it either.
  const bool selection_changed = component_registry != nullptr && spawn_response_elements(response, actions);
  for (core::UiEvent& event : response.events) queue_event(std::move(event));
  if (!actions.empty()) queue_response_commit(std::move(actions), command_actions);
  if (response.zoom_rect) zoom_to_rect(*response.zoom_rect);
  sync_tool_event();
  const bool edited = !commands.empty() || !response.spawn_requests.empty() || selection_changed;
  if (edited || interaction.borrow()->needs_redraw) request_render();
}

bool Host::spawn_response_elements(core::ToolResponse& response, json::array_t& actions) {
  const core::ComponentRegistry& registry = *component_registry;
  const core::EntityIdMapping to_wire = [this](std::uint64_t value) { return world.to_wire_id(value); };
  std::vector<core::Entity> fresh;
  fresh.reserve(response.spawn_requests.size());
  for (std::size_t i = 0; i < response.spawn_requests.size(); ++i) {
    fresh.push_back(identity_.allocate_element_entity(world));
    wire_id_for_entity(fresh.back());  // without a range yet, the undo step must still find it
  }
  ResponseIds ids(response.spawn_requests, fresh, response.board_references);
  // One action per element and per group at most: the list grows once rather than by doubling.
  actions.reserve(actions.size() + response.spawn_requests.size() + response.groups.size());
  SpawnedElements made =
      spawn_requested_elements(world, registry, response.spawn_requests, fresh, ids, to_wire, actions);
  // Requests whose element joined a group, by position: each request has an entity of its own.
  std::vector<char> grouped(response.spawn_requests.size(), 0);
  std::vector<std::pair<core::Entity, bool>> group_selection;
  for (const std::vector<std::size_t>& positions : response.groups) {
    const std::vector<core::Entity> members = core::entities_by_index(positions, made.by_request);
    if (members.size() < 2) continue;
    const core::Entity group = make_group_of(members);
    if (auto action = group_action(world, registry, group, members, to_wire)) actions.push_back(std::move(*action));
    for (const std::size_t position : positions) {
      if (position < made.by_request.size() && made.by_request[position]) grouped[position] = 1;
    }
    group_selection.emplace_back(group, false);
  }
  select_through_groups(made, grouped, group_selection);
  if (made.selection.empty()) return false;
  select_new_elements(made.selection);
  return true;
}

// A group is an element like any other: its id comes from this client's range, so it reaches the service as
// an id no other client uses.
core::Entity Host::make_group_of(const std::vector<core::Entity>& members) {
  const core::Entity group = identity_.allocate_element_entity(world);
  wire_id_for_entity(group);
  (void)world.insert_component(group, core::Group{});
  (void)world.insert_component(group, core::Transform{});
  (void)world.insert_component(group, core::GroupMembers{members});
  for (const core::Entity member : members) (void)world.insert_component(member, core::GroupMember{group});
  if (const auto bounds = group_member_bounds(group)) {
    (void)world.insert_component(group, core::BoundingBox{{bounds->min_x, bounds->min_y}, {bounds->max_x, bounds->max_y}});
  }
  return group;
}

// What queuing a commit does, done here only for the actions that still need it: the commands' actions are
// put in wire ids and get their operations; the spawns and groups are in wire ids already, and an action
// that creates or deletes travels without operations.
void Host::queue_response_commit(json::array_t actions, std::size_t command_actions) {
  const std::span<json> from_commands(actions.data(), command_actions);
  translate_actions_entities(from_commands, world, component_registry.get());
  const core::StampSource stamp = [this] { return next_stamp(); };
  for (json& action : from_commands) derive_action_ops(action, stamp, *whole_synced);
  json::object_t payload;
  payload.emplace("actions", std::move(actions));
  event_queue.push_back(core::UiEvent{"world_commit", json(std::move(payload))});
}

void Host::select_new_elements(std::span<const std::pair<core::Entity, bool>> entries) {
  end_editing();
  const core::ElementBehaviors& behaviors = plugin_registry->behaviors;
  std::vector<core::Entity> selection;
  selection.reserve(entries.size());
  for (const auto& [entity, editing] : entries) selection.push_back(entity);
  {
    auto state = interaction.borrow_mut();
    state->selection = selection;
    state->clear_preview_items();
  }
  const auto last_editing = std::find_if(entries.rbegin(), entries.rend(), [](const auto& entry) { return entry.second; });
  if (last_editing != entries.rend()) {
    core::behavior_begin_editing(behaviors, world, last_editing->first, std::nullopt);
    interaction.borrow_mut()->push_editing_entity(last_editing->first);
  }

  // The outline of several elements and the event share one measure of their bounds.
  const std::optional<core::Rect> bounds = selection_bounds(selection);
  std::optional<core::preview::SelectionFrame> outline;
  if (selection.size() == 1) {
    const core::Entity only = selection.front();
    // Connectors draw their own selection instead of a frame.
    if (!core::behavior_is_line_like(behaviors, world, only)) {
      if (const auto oriented = core::behavior_oriented_bounds(behaviors, world, only)) {
        const std::uint8_t handles = core::behavior_handle_mode(behaviors, world, only);
        const bool rotatable = !world.world.has<core::NoRotation>(only) && handles != 3;
        const core::Rect& r = oriented->rect;
        outline = core::preview::SelectionFrame{handles, rotatable, r.min_x, r.min_y, r.max_x, r.max_y, oriented->angle, false, {}};
      }
    }
  } else if (bounds) {
    outline = core::preview::SelectionFrame{0, true, bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y, 0.0f, false, {}};
  }
  {
    auto state = interaction.borrow_mut();
    state->needs_redraw = true;
    if (outline) state->push_preview_item(*outline);
  }
  // The items name exactly these elements: their bounds, just measured, complete the event as they are.
  core::UiEvent event = selection_info(world, *plugin_registry, selection, bounds, "toolbar_show");
  complete_selection_payload(*this, event, bounds);
  event_queue.push_back(std::move(event));
}

}  // namespace quillmere::renderer
