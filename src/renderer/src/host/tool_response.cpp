#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <spdlog/logger.h>

#include "command_batch.hpp"
#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/history.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/host/selection_info.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;
using core::WorldCommand;

constexpr std::string_view paste_follower_type = "__paste.follower";

const std::string* type_of(const json& component) {
  if (!component.is_object()) return nullptr;
  const auto found = component.find("type");
  return found != component.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

std::optional<std::uint64_t> id_of(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// One component's references between the elements of one response follow their new ids; a reference to
// anything outside the response is dropped rather than left to name an unrelated element of this board.
// False when the component itself goes: a label whose text element was not part of the response.
bool remap_response_references(json& component, const std::string& type, const core::ComponentFactory* factory,
                               const core::PasteMap& ids) {
  if (type == "parent") {
    core::remap_pasted_references(component, "entity", ids);
  } else if (type == "line.binding") {
    core::remap_pasted_references(component, "start.target", ids);
    core::remap_pasted_references(component, "end.target", ids);
  } else if (type == "line.label") {
    const auto text = component.find("textEntity");
    if (text != component.end()) {
      if (const auto source = id_of(*text)) {
        const auto found = ids.find(*source);
        if (found == ids.end()) return false;
        *text = found->second.to_bits();
      }
    }
  } else if (factory != nullptr) {
    core::remap_pasted_component(*factory, component, ids);
  }
  return true;
}

// Makes one requested list ready to create, reading each component's "type" once: the z stamp, the paste
// marker taken out (the first one; its leader's source id is handed back when it names one), references
// re-pointed, and each component that stays has its factory put in `factories`, in list order.
std::optional<std::uint64_t> prepare_spawned_components(std::vector<json>& components, std::int32_t z,
                                                        const core::PasteMap& ids,
                                                        const core::ComponentRegistry& registry,
                                                        std::vector<const core::ComponentFactory*>& factories) {
  factories.clear();
  factories.reserve(components.size());
  core::PasteZStamp stamp(z);
  std::optional<std::uint64_t> leader;
  bool marker_taken = false;
  auto kept = components.begin();
  for (auto it = components.begin(); it != components.end(); ++it) {
    json& component = *it;
    const std::string* type = type_of(component);
    stamp.stamp(component, type);
    const core::ComponentFactory* factory = nullptr;
    bool keep = true;
    if (type != nullptr) {
      if (!marker_taken && *type == paste_follower_type) {
        marker_taken = true;
        keep = false;
        if (const auto found = component.find("leaderSource"); found != component.end()) leader = id_of(*found);
      } else {
        factory = registry.factory_for_name(*type);
        keep = remap_response_references(component, *type, factory, ids);
      }
    }
    if (!keep) continue;
    if (kept != it) *kept = std::move(component);
    factories.push_back(factory);
    ++kept;
  }
  components.erase(kept, components.end());
  return leader;
}

// {"forward": [the spawn], "inverse": [its despawn]}, built in place with the components moved in: a paste
// of many elements would otherwise copy every component list three times over, and each object built apart
// and then wrapped is one more allocation per element. The commands are written as world_command_to_json
// writes them, members in key order.
json spawn_action(core::Entity entity, std::vector<json> components) {
  const std::uint64_t bits = entity.to_bits();
  json action(json::value_t::object);
  auto& members = action.get_ref<json::object_t&>();
  auto& forward = members.emplace_hint(members.end(), "forward", json::value_t::array)->second.get_ref<json::array_t&>();
  auto& spawn = forward.emplace_back(json::value_t::object).get_ref<json::object_t&>();
  spawn.emplace_hint(spawn.end(), "components",
                     json::array_t(std::make_move_iterator(components.begin()), std::make_move_iterator(components.end())));
  spawn.emplace_hint(spawn.end(), "entity", bits);
  spawn.emplace_hint(spawn.end(), "type", "spawn");
  auto& inverse = members.emplace_hint(members.end(), "inverse", json::value_t::array)->second.get_ref<json::array_t&>();
  auto& despawn = inverse.emplace_back(json::value_t::object).get_ref<json::object_t&>();
  despawn.emplace_hint(despawn.end(), "entity", bits);
  despawn.emplace_hint(despawn.end(), "type", "despawn");
  return action;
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
  const core::ComponentRegistry* registry = component_registry.get();

  std::vector<WorldCommand> commands = std::move(response.commands);
  {
    const std::int32_t base = next_z_index(world);
    std::int32_t k = 0;
    for (WorldCommand& command : commands) {
      auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind);
      if (spawn == nullptr) continue;
      spawn->components = core::paste_components_with_z(std::move(spawn->components), base + k);
      ++k;
    }
  }

  json::array_t actions = apply_local_commands(commands, true);

  bool selection_changed = false;
  // Without codecs nothing can be created, so no ids are taken for it either.
  if (registry != nullptr) {
    std::vector<core::Entity> fresh;
    fresh.reserve(response.spawn_requests.size());
    for (std::size_t i = 0; i < response.spawn_requests.size(); ++i) {
      fresh.push_back(core::allocate_element_entity(id_range, world));
    }
    core::PasteMap ids;
    for (std::size_t k = 0; k < response.spawn_requests.size(); ++k) {
      if (const auto source = response.spawn_requests[k].source) ids.insert_or_assign(*source, fresh[k]);
    }
    std::vector<std::optional<core::Entity>> spawned(response.spawn_requests.size());
    std::vector<std::pair<core::Entity, bool>> new_selection;
    const std::int32_t base = next_z_index(world);
    std::vector<const core::ComponentFactory*> factories;
    for (std::size_t k = 0; k < response.spawn_requests.size(); ++k) {
      core::SpawnRequest& request = response.spawn_requests[k];
      const core::Entity entity = fresh[k];
      std::vector<json> components = std::move(request.components);
      const auto leader_source = prepare_spawned_components(components, base + static_cast<std::int32_t>(k), ids,
                                                            *registry, factories);
      if (auto created = registry->apply_components(world, entity, components, factories); !created) {
        host_log().error("Failed to spawn entity: {}", core::to_string(created.error()));
        (void)world.despawn(entity);  // what was created before the failure goes too
        continue;
      }
      if (leader_source) {
        if (const auto leader = ids.find(*leader_source); leader != ids.end()) {
          (void)world.insert_component(entity, core::Follower{leader->second});
        }
      }
      spawned[k] = entity;
      actions.push_back(spawn_action(entity, std::move(components)));
      if (request.select) {
        new_selection.emplace_back(entity, request.begin_editing);
      } else if (request.begin_editing) {
        new_selection.emplace_back(entity, true);
      }
    }

    std::unordered_set<core::Entity> grouped;
    std::vector<std::pair<core::Entity, bool>> group_selection;
    for (const std::vector<std::size_t>& positions : response.groups) {
      const std::vector<core::Entity> members = core::entities_by_index(positions, spawned);
      if (members.size() < 2) continue;
      // A group is an element like any other: its id comes from this client's range, so it reaches the
      // service as an id no other client uses.
      const core::Entity group = core::allocate_element_entity(id_range, world);
      (void)world.insert_component(group, core::Group{});
      (void)world.insert_component(group, core::Transform{});
      (void)world.insert_component(group, core::GroupMembers{members});
      for (const core::Entity member : members) (void)world.insert_component(member, core::GroupMember{group});
      if (const auto bounds = group_member_bounds(group)) {
        (void)world.insert_component(group, core::BoundingBox{{bounds->min_x, bounds->min_y}, {bounds->max_x, bounds->max_y}});
      }
      std::vector<json> group_components = registry->serialize_entity(world, group);
      if (!group_components.empty()) {
        json forward = json::array({core::world_command_to_json(WorldCommand::Spawn{group, std::move(group_components)})});
        std::vector<json> inverse;
        for (const core::Entity member : members) {
          auto membership = registry->serialize_component(world, member, "group.member");
          if (!membership) continue;
          forward.push_back(core::world_command_to_json(WorldCommand::AddComponent{member, std::move(*membership)}));
          inverse.push_back(core::world_command_to_json(WorldCommand::RemoveComponent{member, "group.member"}));
        }
        std::reverse(inverse.begin(), inverse.end());
        inverse.push_back(core::world_command_to_json(WorldCommand::Despawn{group}));
        actions.push_back(json{{"forward", std::move(forward)}, {"inverse", std::move(inverse)}});
      }
      grouped.insert(members.begin(), members.end());
      group_selection.emplace_back(group, false);
    }
    // A grouped element is selected through its group: the groups follow the elements that stay on their own.
    if (!grouped.empty()) {
      std::erase_if(new_selection, [&](const auto& entry) { return grouped.contains(entry.first); });
    }
    new_selection.insert(new_selection.end(), group_selection.begin(), group_selection.end());

    if (!new_selection.empty()) {
      selection_changed = true;
      select_new_elements(new_selection);
    }
  }

  for (core::UiEvent& event : response.events) queue_event(std::move(event));
  if (!actions.empty()) queue_event(core::UiEvent{"world_commit", json{{"actions", std::move(actions)}}});
  if (response.zoom_rect) zoom_to_rect(*response.zoom_rect);
  sync_tool_event();
  const bool edited = !commands.empty() || !response.spawn_requests.empty() || selection_changed;
  if (edited || interaction.borrow()->needs_redraw) request_render();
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
    core::behavior_begin_editing(behaviors, world, last_editing->first, core::Vec2{});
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
  queue_event(selection_info(world, *plugin_registry, selection, bounds, "toolbar_show"));
}

}  // namespace quillmere::renderer
