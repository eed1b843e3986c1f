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

// The maps of the world: for each root (a node without parent), the table positions of the nodes whose
// `root` names it, in store order.
struct MindMapTrees {
  std::vector<std::uint32_t> roots;
  std::vector<std::uint32_t> member_start;  // per table position: where its map's members begin in `members`
  std::vector<std::uint32_t> member_count;
  std::vector<std::uint32_t> members;
};

// Buckets the nodes by root in one pass each way, keeping store order inside a bucket.
MindMapTrees group_mind_map_trees(const MindMapNodeTable& table) {
  const std::size_t count = table.nodes.size();
  MindMapTrees trees;
  trees.member_start.assign(count, 0);
  trees.member_count.assign(count, 0);
  std::vector<std::uint32_t> root_of(count, no_node);
  for (std::uint32_t position = 0; position < count; ++position) {
    const LayoutNodeFields& node = table.nodes[position];
    if (!node.parent) trees.roots.push_back(position);
    const std::uint32_t root = table.find(node.root);
    if (root != no_node && !table.nodes[root].parent) {
      root_of[position] = root;
      ++trees.member_count[root];
    }
  }
  std::uint32_t next = 0;
  for (std::uint32_t position = 0; position < count; ++position) {
    trees.member_start[position] = next;
    next += trees.member_count[position];
  }
  trees.members.resize(next);
  std::vector<std::uint32_t> filled(count, 0);
  for (std::uint32_t position = 0; position < count; ++position) {
    const std::uint32_t root = root_of[position];
    if (root == no_node) continue;
    trees.members[trees.member_start[root] + filled[root]++] = position;
  }
  return trees;
}

// Sorts one parent's children by `order`, keeping store order among equal orders.
void sort_by_order(std::span<std::uint32_t> children, const std::vector<std::int32_t>& order_of) {
  constexpr std::size_t insertion_limit = 16;
  const auto earlier = [&](std::uint32_t a, std::uint32_t b) { return order_of[a] < order_of[b]; };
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

// The map's layout nodes in tree order; `local_of` gets each member's index in the tree. Children are grouped
// by parent in store order, then sorted by `order` (stably, so equal orders keep store order).
MindMapLayoutTree build_layout_tree(const MindMapNodeTable& table, std::span<const std::uint32_t> members,
                                    std::vector<std::uint32_t>& local_of, const LayoutNodeFields& root) {
  MindMapLayoutTree tree;
  tree.direction = root.direction;
  tree.scale = mind_map_scale(root.font_size);
  tree.nodes.reserve(members.size());
  for (std::uint32_t local = 0; local < members.size(); ++local) {
    const LayoutNodeFields& node = table.nodes[members[local]];
    local_of[members[local]] = local;
    tree.nodes.push_back({.entity = node.entity,
                          .width = node.width,
                          .height = node.height,
                          .collapsed = node.collapsed,
                          .side = node.side});
  }
  // The tree parent of each member: a parent outside this map (or no node at all) links nothing.
  std::vector<std::uint32_t> parent_local(members.size(), no_node);
  std::vector<std::int32_t> order_of(members.size(), 0);
  std::uint32_t link_count = 0;
  for (std::uint32_t local = 0; local < members.size(); ++local) {
    order_of[local] = table.nodes[members[local]].order;
    const std::uint32_t parent = table.parent_position[members[local]];
    if (parent == no_node || table.nodes[parent].root != root.entity) continue;
    parent_local[local] = local_of[parent];
    ++tree.nodes[parent_local[local]].child_count;
    ++link_count;
  }
  std::uint32_t next = 0;
  for (MindMapLayoutNode& node : tree.nodes) {
    node.first_child = next;
    next += node.child_count;
  }
  tree.child_indices.resize(link_count);
  std::vector<std::uint32_t> filled(members.size(), 0);
  for (std::uint32_t local = 0; local < members.size(); ++local) {
    const std::uint32_t parent = parent_local[local];
    if (parent == no_node) continue;
    tree.child_indices[tree.nodes[parent].first_child + filled[parent]++] = local;
  }
  for (const MindMapLayoutNode& node : tree.nodes) {
    sort_by_order(std::span<std::uint32_t>(tree.child_indices).subspan(node.first_child, node.child_count), order_of);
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

void write_back(core::WorldContext& world, const MindMapLayoutTree& tree, const MindMapPlacement& placement,
                std::span<const std::uint32_t> members, const std::vector<std::uint8_t>& hidden, std::uint32_t root) {
  for (std::uint32_t local = 0; local < tree.nodes.size(); ++local) {
    // Nodes the walk from the root never reached (a parent loop, a parent in another map) keep their place.
    if (local == root || hidden[members[local]] || !placement.placed[local]) continue;
    const core::Entity entity = tree.nodes[local].entity;
    if (is_being_edited(world, entity)) continue;
    auto transform = world.get_mut<core::Transform>(entity);
    if (!transform) continue;
    const core::Vec2 target = to_axes(tree.direction, placement.positions[local]);
    // Squared distances: the same comparison without a square root per node.
    const float dx = transform->position.x - target.x;
    const float dy = transform->position.y - target.y;
    if (!(dx * dx + dy * dy > mind_map_move_threshold * mind_map_move_threshold)) continue;
    transform->position = target;
    core::mark_transform_changed(world.changes, entity);
  }
}

void layout_one_map(core::WorldContext& world, const MindMapNodeTable& table, const MindMapTrees& trees,
                    const std::vector<std::uint8_t>& hidden, std::vector<std::uint32_t>& local_of,
                    std::uint32_t root_position) {
  const LayoutNodeFields& root = table.nodes[root_position];
  if (!root.auto_layout) return;
  const std::span<const std::uint32_t> members(trees.members.data() + trees.member_start[root_position],
                                               trees.member_count[root_position]);
  if (root.root != root.entity) return;
  core::Vec2 root_point;
  {
    const auto transform = world.get<core::Transform>(root.entity);
    if (!transform) return;
    root_point = transform->position;
  }
  MindMapLayoutTree tree = build_layout_tree(table, members, local_of, root);
  const std::uint32_t root_local = local_of[root_position];
  MindMapPlacement placement(tree.nodes.size());
  placement.positions[root_local] = to_axes(tree.direction, root_point);
  placement.placed[root_local] = 1;
  place_root_children(tree, placement, root_local);
  write_back(world, tree, placement, members, hidden, root_local);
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
  const MindMapTrees trees = group_mind_map_trees(table);
  std::vector<std::uint32_t> local_of(table.nodes.size(), no_node);
  for (const std::uint32_t root : trees.roots) layout_one_map(world, table, trees, hidden, local_of, root);
}

}  // namespace quillmere::plugins::mindmap_node
