#include "update/board_clicks.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_actions.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "update/handlers.hpp"

// Clicks on the controls that elements draw themselves: a sticky note's reaction button and badges, a
// table's row and column buttons, a mind-map node's add and collapse buttons. The element's plug-in only
// reports the click; what it does is decided here, in queue order. A field that is missing or of the
// wrong type drops its event without a word.
namespace kavelo::app {

namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;
using quillmere::renderer::Host;

std::optional<std::uint64_t> unsigned_field(const json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_number_integer()) return std::nullopt;
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return std::nullopt;
  return found->get<std::uint64_t>();
}

// An element id: an unsigned integer other than 0.
std::optional<std::uint64_t> id_field(const json& payload, const char* key) {
  const auto id = unsigned_field(payload, key);
  if (!id || *id == 0) return std::nullopt;
  return id;
}

float number_or_zero(const json& payload, const char* key) {
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_number()) return 0.0f;
  return found->get<float>();
}

const std::string* string_field(const json& payload, const char* key) {
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// ---- Mind maps ----

constexpr std::array<std::string_view, 4> mind_map_sides{"left", "right", "up", "down"};

std::optional<std::string> side_of(const json& object) {
  if (!object.is_object()) return std::nullopt;
  const std::string* side = string_field(object, "side");
  if (!side || std::ranges::find(mind_map_sides, *side) == mind_map_sides.end()) return std::nullopt;
  return *side;
}

// What the actions read of a node's "mindmap.node" JSON.
struct MindMapNodeFields {
  json component;
  std::optional<Entity> parent;
  std::optional<std::string> side;
  std::int64_t order = 0;
};

std::optional<MindMapNodeFields> read_node(const quillmere::core::ComponentRegistry& registry,
                                           const quillmere::core::WorldContext& world, Entity entity) {
  auto component = registry.serialize_component(world, entity, "mindmap.node");
  if (!component || !component->is_object()) return std::nullopt;
  MindMapNodeFields fields;
  if (const auto parent = unsigned_field(*component, "parent")) fields.parent = Entity::from_bits(*parent);
  fields.side = side_of(*component);
  if (const auto order = component->find("order"); order != component->end() && order->is_number_integer()) {
    fields.order = order->get<std::int64_t>();
  }
  fields.component = std::move(*component);
  return fields;
}

std::vector<Entity> children_of(const quillmere::core::ComponentRegistry& registry,
                                const quillmere::core::WorldContext& world, Entity node) {
  const quillmere::core::ComponentFactory* factory = registry.factory_for_name("mindmap.node");
  if (!factory) return {};
  return factory->dependent_entities(world, node);
}

// The commands of one action on the node, before wire ids.
std::vector<WorldCommand> mind_map_action_commands(const Host& host, MindMapAction action, Entity node,
                                                   const MindMapNodeFields& fields) {
  const quillmere::core::ComponentRegistry& registry = *host.component_registry;
  const MindMapNodeCommands& new_node = element_actions().mind_map_node_commands;
  std::vector<WorldCommand> commands;
  switch (action.kind) {
    case MindMapAction::Kind::Collapse: {
      if (children_of(registry, host.world, node).empty()) return {};
      json flipped = fields.component;
      flipped["collapsed"] = !(flipped.contains("collapsed") && flipped["collapsed"].is_boolean() &&
                               flipped["collapsed"].get<bool>());
      commands.emplace_back(WorldCommand::SetComponent{node, std::move(flipped)});
      return commands;
    }
    case MindMapAction::Kind::Sibling: {
      if (!fields.parent) break;  // a root's sibling is its child
      if (!new_node) return {};
      const std::int64_t order = fields.order + 1;
      for (const Entity sibling : children_of(registry, host.world, *fields.parent)) {
        if (sibling == node) continue;
        auto other = read_node(registry, host.world, sibling);
        if (!other || other->side != fields.side || other->order < order) continue;
        other->component["order"] = other->order + 1;
        commands.emplace_back(WorldCommand::SetComponent{sibling, std::move(other->component)});
      }
      auto added = new_node(host.world, *fields.parent, action.side ? action.side : fields.side, order);
      commands.insert(commands.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
      return commands;
    }
    case MindMapAction::Kind::Branch:
      if (!new_node) return {};
      return new_node(host.world, node, action.side, std::nullopt);
    case MindMapAction::Kind::Child:
      break;
  }
  if (!new_node) return {};
  return new_node(host.world, node, std::nullopt, std::nullopt);
}

// The new node becomes the selection with its title in editing, so the user types it at once.
void edit_new_node(Host& host, Entity node) {
  host.end_editing();
  host.select_single(node);
  const auto bounds = host.entity_bounds(node);
  const quillmere::core::Vec2 point = bounds ? quillmere::core::Vec2{(bounds->min_x + bounds->max_x) * 0.5f,
                                                                     (bounds->min_y + bounds->max_y) * 0.5f}
                                             : quillmere::core::Vec2{};
  quillmere::core::behavior_begin_editing(host.plugin_registry->behaviors, host.world, node, point);
  {
    auto state = host.interaction.borrow_mut();
    state->push_editing_entity(node);
    state->needs_redraw = true;
  }
  host.emit_selection_update("interactive_changed");
  host.request_render();
}

bool spawns_mind_map_node(const WorldCommand::Spawn& spawn) {
  return std::ranges::any_of(spawn.components, [](const json& component) {
    return component.is_object() && component.value("type", "") == "mindmap.node";
  });
}

void run_mind_map_action(Host& host, MindMapAction action, std::uint64_t node_id) {
  if (!host.component_registry) return;
  const auto node = host.resolve_entity_id(node_id);
  if (!node) return;
  const auto fields = read_node(*host.component_registry, host.world, *node);
  if (!fields) return;
  std::vector<WorldCommand> commands = mind_map_action_commands(host, action, *node, *fields);
  if (commands.empty()) return;
  std::optional<Entity> created;
  for (const WorldCommand& command : commands) {
    if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) {
      host.wire_id_for_entity(spawn->entity);
      if (!created && spawns_mind_map_node(*spawn)) created = spawn->entity;
    }
  }
  host.apply_commands(std::move(commands));
  if (const MindMapLayout& layout = element_actions().mind_map_layout) layout(host.world);
  if (created && host.world.world.contains(*created)) edit_new_node(host, *created);
}

}  // namespace

std::optional<MindMapAction> mind_map_action_for(std::string_view event_name, const json& payload) {
  MindMapAction action;
  if (event_name == "mindmap_add_child") {
    action.kind = MindMapAction::Kind::Child;
  } else if (event_name == "mindmap_add_sibling") {
    action.kind = MindMapAction::Kind::Sibling;
  } else if (event_name == "mindmap_add_branch") {
    action.kind = MindMapAction::Kind::Branch;
  } else if (event_name == "mindmap_toggle_collapse") {
    action.kind = MindMapAction::Kind::Collapse;
  } else {
    return std::nullopt;
  }
  action.side = side_of(payload);
  return action;
}

void handle_reaction_events(AppState& state, UiThreadSlots& slots, std::vector<NamedEvent> events) {
  for (const NamedEvent& event : events) {
    const json& payload = event.payload.get();
    const auto sticker = id_field(payload, "sticker_id");
    if (!sticker) continue;
    if (event.name == "reaction_click") {
      state.board.reaction_target = ReactionTarget{*sticker, Point{number_or_zero(payload, "x"), number_or_zero(payload, "y")}};
    } else if (event.name == "reaction_badge_click") {
      if (const std::string* emoji = string_field(payload, "emoji")) {
        const std::optional<UserProfile>& profile = state.session.profile;
        toggle_sticker_reaction(slots, *sticker, *emoji, profile ? profile->id : std::string(),
                                profile ? profile->username : std::string());
      }
      state.board.reaction_target.reset();
    }
  }
}

void handle_table_events(UiThreadSlots& slots, std::vector<NamedEvent> events) {
  for (const NamedEvent& event : events) {
    const json& payload = event.payload.get();
    const auto table = id_field(payload, "table_id");
    if (!table) continue;
    if (event.name == "table_select_column") {
      if (const auto col = unsigned_field(payload, "col")) select_table_row_or_column(slots, *table, false, *col);
    } else if (event.name == "table_select_row") {
      if (const auto row = unsigned_field(payload, "row")) select_table_row_or_column(slots, *table, true, *row);
    } else if (event.name == "table_add_column" || event.name == "table_add_row") {
      add_table_row_or_column(slots, *table, event.name == "table_add_row", unsigned_field(payload, "position"),
                              element_actions().table_change_commands);
    }
  }
}

void handle_mindmap_events(UiThreadSlots& slots, std::vector<NamedEvent> events) {
  for (const NamedEvent& event : events) {
    const json& payload = event.payload.get();
    const auto node = id_field(payload, "node_id");
    if (!node) continue;
    const auto action = mind_map_action_for(event.name, payload);
    if (!action) continue;
    if (Host* host = active_host(slots)) run_mind_map_action(*host, *action, *node);
  }
}

}  // namespace kavelo::app
