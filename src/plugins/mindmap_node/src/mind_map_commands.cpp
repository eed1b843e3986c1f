/*
 * Builds the Spawn command that adds a child to a mind-map node, and the component JSON that
 * describes a node already in the world. No component is changed here: the child's side, colour,
 * order and position are worked out from its anchor and packed into a command for the caller to
 * apply, with only the entity id reserved at once. Both functions write the keys that
 * read_mind_map_node and MindMapNodeFactory::create parse, so a key renamed here must be renamed
 * there too.
 */
#include "quillmere/plugins/mindmap_node/commands.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

using core::Entity;
using nlohmann::json;

// A new node's first place in the stack; the layout and the user move it from there.
constexpr int new_node_z_index = 1;

// Ids go out as the integer from to_bits, the same form the factory's serialize writes.
json entity_json(Entity entity) { return json(entity.to_bits()); }

core::Vec2 position_or_origin(const core::WorldContext& world, Entity entity) {
  const auto transform = world.get<core::Transform>(entity);
  return transform ? transform->position : core::Vec2{};
}

// Left and up have even numbers; children without a side count with right and down.
bool left_or_up(const std::optional<MindMapSide>& side) {
  return side && (static_cast<std::uint8_t>(*side) % 2 == 0);
}

// A root's new branch goes to the side with fewer children; a tie goes right (or down).
MindMapSide root_side(const MindMapNode& root, const std::vector<MindMapNodeRecord>& children) {
  // near counts the children on the left or up, far the others. With two children on the right and
  // one on the left, near is 1 and far is 2, so the new branch goes left; with one on each side it
  // goes right.
  std::size_t near = 0;
  std::size_t far = 0;
  for (const MindMapNodeRecord& child : children) (left_or_up(child.node.side) ? near : far) += 1;
  const bool vertical = root.direction == MindMapDirection::Vertical;
  if (far > near) return vertical ? MindMapSide::Up : MindMapSide::Left;
  return vertical ? MindMapSide::Down : MindMapSide::Right;
}

// A child without a side matches neither side here, although root_side counts it with right and
// down.
std::int32_t children_on_side(const std::vector<MindMapNodeRecord>& children, MindMapSide side) {
  std::int32_t count = 0;
  for (const MindMapNodeRecord& child : children) {
    if (child.node.side == side) ++count;
  }
  return count;
}

}  // namespace

// Gives an empty list when the anchor is no node. With at_order set, the given order is used as it
// stands and the siblings that hold it or a later one are not shifted here.
std::vector<core::WorldCommand> mind_map_child_commands(core::WorldContext& world, Entity anchor,
                                                        std::optional<MindMapSide> side, bool at_order,
                                                        std::int32_t order) {
  std::optional<MindMapNode> node;
  if (const auto record = get_mind_map_node(world, anchor)) node = *record;
  if (!node) return {};
  const std::vector<MindMapNodeRecord> children = collect_mind_map_records(world, anchor);

  MindMapSide chosen = MindMapSide::Right;
  std::string color;
  if (node->parent) {
    // Below the root a branch keeps its side and colour, so the side argument counts only when the
    // anchor is a root.
    chosen = node->side.value_or(MindMapSide::Right);
    color = node->branch_color;
  } else {
    chosen = side ? *side : root_side(*node, children);
    // The colour follows from the number of children, not from the colours in use. With three
    // branches, removing the first leaves two, and the next one gets index 2 again, the same as
    // the third branch got.
    color = std::string(MIND_MAP_BRANCH_PALETTE[children.size() % MIND_MAP_BRANCH_PALETTE.size()]);
  }
  // Without a given order the node goes last on its side: three children there, numbered 0 to 2,
  // give it order 3.
  const std::int32_t placed_order = at_order ? order : children_on_side(children, chosen);

  // The anchor's own direction places the node, not its root's: the layout moves it at once when it is on.
  core::Vec2 at = position_or_origin(world, anchor);
  const float sign = mind_map_side_sign(chosen);
  // Order 0 lies level with the anchor and order 2 lies two steps across from it. The distance
  // from the anchor is the same for every order.
  const float across = static_cast<float>(placed_order) * mind_map_new_node_order_step;
  if (node->direction == MindMapDirection::Vertical) {
    at.x += across;
    at.y += mind_map_new_node_distance * sign;
  } else {
    at.x += mind_map_new_node_distance * sign;
    at.y += across;
  }

  // Width, height, direction and auto are left out, so read_mind_map_node fills in its defaults
  // for them. MindMapBehavior::can_move asks the root for auto, not the child.
  json component{{"type", std::string(MindMapNode::registry_key)},
                 {"title", ""},
                 {"root", entity_json(node->root)},
                 {"parent", entity_json(anchor)},
                 {"side", std::string(mind_map_side_name(chosen))},
                 {"order", placed_order},
                 {"collapsed", false},
                 {"branchColor", std::move(color)},
                 {"shape", std::string(mind_map_node_shape_name(node->shape))},
                 {"fontSize", core::f32_to_json(node->font_size)},
                 {"connectorStyle", std::string(mind_map_connector_style_name(node->connector_style))},
                 {"x", core::f32_to_json(at.x)},
                 {"y", core::f32_to_json(at.y)},
                 {"zIndex", new_node_z_index}};
  json type{{"type", "entity_type"}, {"entity_type", std::string(scene::kinds::mindmap_node)}};

  // The id is taken before the entity exists because the command has to name it; it is reserved
  // even if the caller drops the command.
  const Entity created = world.reserve_entity_id();
  std::vector<core::WorldCommand> commands;
  commands.emplace_back(core::WorldCommand::Spawn{created, {std::move(component), std::move(type)}});
  return commands;
}

// Unlike the factory's serialize, this writes the stored title even when a text box is present,
// and a node without a Transform is placed at the origin instead of giving no result.
std::optional<json> mind_map_node_json(const core::WorldContext& world, Entity entity) {
  std::optional<MindMapNode> node;
  if (const auto record = get_mind_map_node(world, entity)) node = *record;
  if (!node) return std::nullopt;
  const core::Vec2 at = position_or_origin(world, entity);

  json out{{"type", std::string(MindMapNode::registry_key)},
           {"title", node->title},
           {"root", entity_json(node->root)},
           {"order", node->order},
           {"collapsed", node->collapsed},
           {"branchColor", node->branch_color},
           {"shape", std::string(mind_map_node_shape_name(node->shape))},
           {"width", core::f32_to_json(node->width)},
           {"height", core::f32_to_json(node->height)},
           {"fontSize", core::f32_to_json(node->font_size)},
           {"x", core::f32_to_json(at.x)},
           {"y", core::f32_to_json(at.y)},
           {"direction", std::string(mind_map_direction_name(node->direction))},
           {"auto", node->auto_layout},
           {"connectorStyle", std::string(mind_map_connector_style_name(node->connector_style))}};
  // A missing parent is what makes a node a root when the JSON is read back, so the key is left
  // out and not written as null.
  if (node->parent) out["parent"] = entity_json(*node->parent);
  if (node->side) out["side"] = std::string(mind_map_side_name(*node->side));
  // The codec reads a missing "zIndex" as 0: a collapse toggle or an order shift must not sink the node.
  if (const auto z = world.get<core::ZIndex>(entity); z && z->value != 0) out["zIndex"] = z->value;
  return out;
}

}  // namespace quillmere::plugins::mindmap_node
