/*
 * Gives mind-map nodes their behaviour: board events that add or collapse nodes, a toolbar
 * section, and tool, palette and list entries. An event enters through the on_event callback,
 * which turns its name and payload into an action and passes it with the active host to
 * run_mind_map_action. That reads the node's component, builds the commands inside the host's own
 * callback, then lays the maps out again and opens a newly created node for editing. The hooks for
 * new nodes, layout and node JSON are settled when the rules are made and shared by later events.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/event_fields.hpp"
#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/mindmap_node/commands.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/core/json/json_fields.hpp"

// Mind-map nodes in the application: what a node's add and collapse buttons do, decided here in queue
// order with the commands the element builds (its hooks), and the node's toolbar section. A node's
// component is read and written back in the form the element gives for its actions.
namespace kavelo::app {

namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;
using quillmere::renderer::Host;

constexpr std::string_view node_key = "mindmap.node";
constexpr std::array<std::string_view, 4> mind_map_sides{"left", "right", "up", "down"};

// Yields a side only for a string among the four listed names; a payload that is no object, a
// missing field or an unknown word such as "top" reads as no side.
std::optional<std::string> side_of(const json& object) {
  if (!object.is_object()) return std::nullopt;
  const std::string* side = event_string(object, "side");
  if (!side || std::ranges::find(mind_map_sides, *side) == mind_map_sides.end()) return std::nullopt;
  return *side;
}

// What the actions read of a node's component.
struct MindMapNodeFields {
  // Kept whole, so that writing the node back with one field changed preserves the others.
  json component;
  std::optional<Entity> parent;
  std::optional<std::string> side;
  std::int64_t order = 0;
};

std::optional<MindMapNodeFields> read_node(const MindMapNodeJson& node_json, const quillmere::core::WorldContext& world,
                                           Entity entity) {
  auto component = node_json(world, entity);
  if (!component || !component->is_object()) return std::nullopt;
  MindMapNodeFields fields;
  if (const auto parent = event_unsigned(*component, "parent")) fields.parent = Entity::from_bits(*parent);
  fields.side = side_of(*component);
  if (const auto order = component->find("order"); order != component->end() && order->is_number_integer()) {
    fields.order = order->get<std::int64_t>();
  }
  // Moved last, because the parent, side and order above are still read from this JSON.
  fields.component = std::move(*component);
  return fields;
}

// The parent link sits on the child, so children are found by asking the component's factory which
// entities depend on the node. An unregistered component gives an empty list, the same answer as a
// leaf.
std::vector<Entity> children_of(const quillmere::core::ComponentRegistry& registry,
                                const quillmere::core::WorldContext& world, Entity node) {
  const quillmere::core::ComponentFactory* factory = registry.factory_for_name(node_key);
  if (!factory) return {};
  return factory->dependent_entities(world, node);
}

// The hooks the element gives, lent to one action.
struct MindMapHooks {
  // References only, so the hooks must outlive the action; they live in the on_event closure that
  // makes the call.
  const MindMapNodeCommands& new_node;
  const MindMapLayout& layout;
  const MindMapNodeJson& node_json;
};

// The commands of one action on the node, before wire ids.
std::vector<WorldCommand> mind_map_action_commands(quillmere::core::WorldContext& world,
                                                   const quillmere::core::ComponentRegistry& registry,
                                                   const MindMapHooks& hooks, MindMapAction action, Entity node,
                                                   const MindMapNodeFields& fields) {
  const MindMapNodeCommands& new_node = hooks.new_node;
  std::vector<WorldCommand> commands;
  switch (action.kind) {
    case MindMapAction::Kind::Collapse: {
      // A leaf has nothing to collapse; returning no commands makes the caller skip the layout
      // too.
      if (children_of(registry, world, node).empty()) return {};
      json flipped = fields.component;
      // A missing or non-boolean flag counts as expanded, so the first toggle writes true.
      flipped["collapsed"] = !(flipped.contains("collapsed") && flipped["collapsed"].is_boolean() &&
                               flipped["collapsed"].get<bool>());
      commands.emplace_back(WorldCommand::SetComponent{node, std::move(flipped)});
      return commands;
    }
    case MindMapAction::Kind::Sibling: {
      if (!fields.parent) break;  // a root's sibling is its child
      if (!new_node) return {};
      // The new node goes directly after this one, and later siblings on the same side move up to
      // free its place. With this node at 2 and siblings at 1, 3 and 5, the new node takes 3, the
      // siblings at 3 and 5 become 4 and 6, and the one at 1 stays.
      const std::int64_t order = fields.order + 1;
      for (const Entity sibling : children_of(registry, world, *fields.parent)) {
        if (sibling == node) continue;
        auto other = read_node(hooks.node_json, world, sibling);
        // Orders are compared only within one side, so siblings on another side keep theirs.
        if (!other || other->side != fields.side || other->order < order) continue;
        other->component["order"] = other->order + 1;
        commands.emplace_back(WorldCommand::SetComponent{sibling, std::move(other->component)});
      }
      auto added = new_node(world, *fields.parent, action.side ? action.side : fields.side, order);
      commands.insert(commands.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
      return commands;
    }
    case MindMapAction::Kind::Branch:
      if (!new_node) return {};
      // Unlike a child, a branch passes on the requested side; the order is left to the hook.
      return new_node(world, node, action.side, std::nullopt);
    case MindMapAction::Kind::Child:
      break;
  }
  if (!new_node) return {};
  // Reached for a child and for the sibling of a root; a side given with the action is not used
  // here.
  return new_node(world, node, std::nullopt, std::nullopt);
}

// Tells a node's spawn from other spawns in the same batch. The object check comes first because
// value() throws on JSON that is not an object.
bool spawns_mind_map_node(const WorldCommand::Spawn& spawn) {
  return std::ranges::any_of(spawn.components, [](const json& component) {
    return component.is_object() && component.value("type", "") == node_key;
  });
}

// Runs one action from start to finish, and does nothing when there is no component registry, the
// id does not resolve or the node cannot be read.
void run_mind_map_action(Host& host, const MindMapHooks& hooks, MindMapAction action, std::uint64_t node_id) {
  if (!host.component_registry) return;
  const auto node = host.resolve_entity_id(node_id);
  if (!node) return;
  const auto fields = read_node(hooks.node_json, host.world_state(), *node);
  if (!fields) return;
  const quillmere::core::ComponentRegistry& registry = *host.component_registry;
  // Both are set inside the callback and read after it, so the callback has to have run when
  // apply_built_commands returns.
  bool changed = false;
  std::optional<Entity> created;
  host.apply_built_commands([&](quillmere::core::WorldContext& world) {
    std::vector<WorldCommand> commands = mind_map_action_commands(world, registry, hooks, action, *node, *fields);
    changed = !commands.empty();
    for (const WorldCommand& command : commands) {
      const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind);
      if (spawn && !created && spawns_mind_map_node(*spawn)) created = spawn->entity;
    }
    return commands;
  });
  if (!changed) return;
  // Layout comes after the commands so that it works on the changed world.
  if (hooks.layout) {
    (void)host.change_world_locally([&](quillmere::core::WorldContext& world) {
      hooks.layout(world);
      return false;
    });
  }
  // A spawn command names its entity before the entity exists, so the world is asked whether it
  // holds it.
  if (created && host.world_state().world.contains(*created)) host.edit_element_alone(*created);
}

// The mind-map element's own new node, for a registry made without a hook of its own.
std::vector<WorldCommand> element_new_node(quillmere::core::WorldContext& world, Entity parent,
                                           std::optional<std::string> side, std::optional<std::int64_t> order) {
  namespace mindmap = quillmere::plugins::mindmap_node;
  const auto parsed = mindmap::parse_mind_map_side(side ? std::optional<std::string_view>(*side) : std::nullopt);
  // The stored order is 32 bits wide; one past its largest value stays there.
  const std::int64_t clamped =
      std::clamp<std::int64_t>(order.value_or(0), std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max());
  // Whether an order was given is passed separately, since a missing one has become 0 by now and
  // would look like a real order.
  return mindmap::mind_map_child_commands(world, parent, parsed, order.has_value(), static_cast<std::int32_t>(clamped));
}

void mindmap_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  if (!selection_is_mindmap_node(items)) return;
  const MindmapProps props = read_mindmap_props(items);
  out.popup_icon(icons::kRoundedRectIcon, "mm-shape");
  out.swatch(props.branch_color, "mm-color");
  if (!props.is_root) return;
  // A click sends the other direction: "horizontal" gives "vertical", and anything else gives
  // "horizontal".
  const bool vertical = props.direction == "vertical";
  out.icon(icons::kMindMapDirectionIcon,
           toolbar_message<msg::MindMapDirectionPicked>(
               std::string(props.direction == "horizontal" ? "vertical" : "horizontal")),
           vertical);
  out.icon(icons::kAutoGrowIcon, toolbar_message<msg::MindMapAutoSet>(!props.auto_layout), props.auto_layout);
  // The icon shows the current style while the click sends the other; any style but "elbow" shows
  // the arc and switches to "elbow".
  const bool elbow = props.connector_style == "elbow";
  out.icon(elbow ? icons::kElbowIcon : icons::kArcIcon,
           toolbar_message<msg::MindMapConnectorStylePicked>(std::string(elbow ? "curved" : "elbow")), elbow);
}

}  // namespace

// A node's controls read the mindmap section of its properties.
MindmapProps read_mindmap_props(Selection items) {
  namespace json_fields = quillmere::core::json_fields;
  const nlohmann::json& props = first_props(items, "mindmap");
  MindmapProps out;
  out.shape = json_fields::string_or(props, "shape", out.shape);
  out.branch_color = json_fields::string_or(props, "branchColor", out.branch_color);
  // An absent flag is unequal to true, so a node without it is no root; for "auto" below, an
  // absent flag is unequal to false and counts as on.
  out.is_root = json_fields::optional_bool(props, "isRoot") == true;
  out.direction = json_fields::string_or(props, "direction", out.direction);
  out.auto_layout = json_fields::optional_bool(props, "auto") != false;
  out.connector_style = json_fields::string_or(props, "connectorStyle", out.connector_style);
  return out;
}

// Gives no action for a name it does not know. The names have to match the events list in
// mindmap_rules, or a listed event would be dropped.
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

ElementKindRules mindmap_rules(MindMapNodeCommands node_commands, MindMapLayout layout, MindMapNodeJson node_json) {
  // An empty hook is replaced by the element's own function before the callback takes it over.
  if (!node_commands) node_commands = element_new_node;
  if (!layout) layout = quillmere::plugins::mindmap_node::layout_mind_maps;
  if (!node_json) node_json = quillmere::plugins::mindmap_node::mind_map_node_json;
  ElementKindRules rules;
  rules.kind = "mindmap-node";
  rules.events = {"mindmap_add_child", "mindmap_add_sibling", "mindmap_add_branch", "mindmap_toggle_collapse"};
  // The closure owns the hooks, since the parameters are gone by the time an event arrives.
  rules.on_event = [node_commands = std::move(node_commands), layout = std::move(layout),
                    node_json = std::move(node_json)](UiThreadSlots& slots, std::string_view name, const json& payload) {
    const auto node = event_element_id(payload, "node_id");
    if (!node) return;
    const auto action = mind_map_action_for(name, payload);
    if (!action) return;
    if (Host* host = active_host(slots)) run_mind_map_action(*host, MindMapHooks{node_commands, layout, node_json}, *action, *node);
  };
  rules.toolbar.push_back({ToolbarStage::AfterText, mindmap_section});
  rules.tools.push_back({"mindmap", {}, std::nullopt, {}, {}});
  rules.palette =
      PaletteEntry{.tool = "mindmap", .tooltip = texts::tools::kMindMap, .icon = tool_icons::kMindMap, .order = 130};
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kMindMapNode), std::string(tool_icons::kMindMap)}};
  return rules;
}

}  // namespace kavelo::app
