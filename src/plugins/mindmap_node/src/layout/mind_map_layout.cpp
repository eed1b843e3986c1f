#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"

#include <algorithm>
#include <cmath>

#include "layout/mind_map_node_table.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// Sorts one parent's children by `order`, keeping store order among equal orders.
void sort_by_order(std::span<std::uint32_t> children, const MindMapNodeTable& table) {
  constexpr std::size_t insertion_limit = 16;
  const auto earlier = [&](std::uint32_t a, std::uint32_t b) { return table.nodes[a].order < table.nodes[b].order; };
  if (children.size() > insertion_limit) {
    std::ranges::stable_sort(children, earlier);
    return;
  }
  for (std::size_t next = 1; next < children.size(); ++next) {
    const std::uint32_t moving = children[next];
    std::size_t at = next;
    for (; at > 0 && earlier(moving, children[at - 1]); --at) children[at] = children[at - 1];
    children[at] = moving;
  }
}

// The layout nodes of every map at once, indexed like the table. A node is linked under its parent only when
// both name the same root, so links never cross maps, and a walk from a root reaches exactly the nodes of its
// tree that hang from it; a parent outside the map (or no node at all) links nothing. Children are grouped by
// parent in store order, then sorted by `order` (stably, so equal orders keep store order).
MindMapLayoutTree build_layout_forest(const MindMapNodeTable& table) {
  const auto count = static_cast<std::uint32_t>(table.nodes.size());
  MindMapLayoutTree tree;
  tree.nodes.reserve(count);
  for (const LayoutNodeFields& node : table.nodes) {
    tree.nodes.push_back({.entity = node.entity,
                          .width = node.width,
                          .height = node.height,
                          .collapsed = node.collapsed,
                          .side = node.side});
  }
  const auto linked_parent = [&](std::uint32_t position) {
    const std::uint32_t parent = table.parent_position[position];
    return parent != no_node && table.nodes[parent].root == table.nodes[position].root ? parent : no_node;
  };
  std::uint32_t link_count = 0;
  for (std::uint32_t position = 0; position < count; ++position) {
    if (const std::uint32_t parent = linked_parent(position); parent != no_node) {
      ++tree.nodes[parent].child_count;
      ++link_count;
    }
  }
  // Each node's children get a run of child_indices; child_count is counted again while the run is filled.
  std::uint32_t next = 0;
  for (MindMapLayoutNode& node : tree.nodes) {
    node.first_child = next;
    next += node.child_count;
    node.child_count = 0;
  }
  tree.child_indices.resize(link_count);
  for (std::uint32_t position = 0; position < count; ++position) {
    if (const std::uint32_t parent = linked_parent(position); parent != no_node) {
      MindMapLayoutNode& parent_node = tree.nodes[parent];
      tree.child_indices[parent_node.first_child + parent_node.child_count++] = position;
    }
  }
  for (const MindMapLayoutNode& node : tree.nodes) {
    sort_by_order(std::span<std::uint32_t>(tree.child_indices).subspan(node.first_child, node.child_count), table);
  }
  return tree;
}

core::Vec2 to_axes(MindMapDirection direction, core::Vec2 point) {
  return direction == MindMapDirection::Horizontal ? point : core::Vec2{point.y, point.x};
}

bool is_being_edited(const core::WorldContext& world, core::Entity entity) {
  const auto box = world.get<core::text::TextBoxContent>(entity);
  return box && box->is_editing;
}

void place_root_children(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t root) {
  std::vector<std::uint32_t> positive;
  std::vector<std::uint32_t> negative;
  for (const std::uint32_t child : tree.children(root)) {
    const auto side = tree.nodes[child].side;
    (side && mind_map_side_sign(*side) < 0.0f ? negative : positive).push_back(child);
  }
  place_mind_map_side(tree, placement, root, positive, 1.0f);
  place_mind_map_side(tree, placement, root, negative, -1.0f);
}

void write_node_position(core::WorldContext& world, core::Entity entity, core::Vec2 target) {
  if (is_being_edited(world, entity)) return;
  auto transform = world.get_mut<core::Transform>(entity);
  if (!transform) return;
  // Squared distances: the same comparison without a square root per node.
  const float dx = transform->position.x - target.x;
  const float dy = transform->position.y - target.y;
  if (!(dx * dx + dy * dy > mind_map_move_threshold * mind_map_move_threshold)) return;
  transform->position = target;
  core::mark_transform_changed(world.changes, entity);
}

// Writes the placed nodes of the root's map, walking down from the root. Nodes the walk never reaches (a
// parent loop, a parent in another map) keep their place, and so do hidden ones.
void write_back(core::WorldContext& world, const MindMapLayoutTree& tree, MindMapPlacement& placement,
                const std::vector<std::uint8_t>& hidden, std::uint32_t root) {
  std::vector<std::uint32_t>& pending = placement.visit_order;
  pending.clear();
  for (const std::uint32_t child : tree.children(root)) pending.push_back(child);
  while (!pending.empty()) {
    const std::uint32_t node = pending.back();
    pending.pop_back();
    MindMapPlacement::Slot& slot = placement.slots[node];
    // Cleared once written, so that a node met twice is written once.
    if (!slot.placed || node == root) continue;
    slot.placed = 0;
    if (!hidden[node]) write_node_position(world, tree.nodes[node].entity, to_axes(tree.direction, slot.position));
    for (const std::uint32_t child : tree.children(node)) pending.push_back(child);
  }
}

void layout_one_map(core::WorldContext& world, const MindMapNodeTable& table, MindMapLayoutTree& tree,
                    MindMapPlacement& placement, const std::vector<std::uint8_t>& hidden, std::uint32_t root) {
  const LayoutNodeFields& fields = table.nodes[root];
  if (!fields.auto_layout || fields.root != fields.entity) return;
  core::Vec2 root_point;
  {
    const auto transform = world.get<core::Transform>(fields.entity);
    if (!transform) return;
    root_point = transform->position;
  }
  tree.direction = fields.direction;
  tree.scale = mind_map_scale(fields.font_size);
  placement.slots[root].position = to_axes(tree.direction, root_point);
  placement.slots[root].placed = 1;
  place_root_children(tree, placement, root);
  write_back(world, tree, placement, hidden, root);
}

}  // namespace

core::EntitySet compute_hidden_mind_map_nodes(const core::WorldContext& world) {
  const MindMapNodeTable table = read_mind_map_node_table(world);
  const std::vector<std::uint8_t> hidden = hidden_mind_map_node_flags(table);
  core::EntitySet set;
  for (std::size_t position = 0; position < hidden.size(); ++position) {
    if (hidden[position]) set.insert(table.nodes[position].entity);
  }
  return set;
}

void layout_mind_maps(core::WorldContext& world) {
  const MindMapNodeTable table = read_mind_map_node_table(world);
  if (table.nodes.empty()) return;
  const std::vector<std::uint8_t> hidden = hidden_mind_map_node_flags(table);
  MindMapLayoutTree forest = build_layout_forest(table);
  MindMapPlacement placement(table.nodes.size());
  for (std::uint32_t position = 0; position < table.nodes.size(); ++position) {
    if (!table.nodes[position].parent) layout_one_map(world, table, forest, placement, hidden, position);
  }
}

}  // namespace quillmere::plugins::mindmap_node
