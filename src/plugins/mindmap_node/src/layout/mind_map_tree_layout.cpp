#include <algorithm>
#include <cmath>
#include <utility>

#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

enum ExtentState : std::uint8_t { extent_unvisited = 0, extent_visiting = 1, extent_done = 2 };

constexpr float min_scale = 1.0f / 3.0f;
constexpr float max_scale = 8.0f;
constexpr float not_a_number_scale = 0.01f;

bool is_leaf_for_layout(const MindMapLayoutTree& tree, std::uint32_t node) {
  return tree.nodes[node].collapsed || tree.nodes[node].child_count == 0;
}

// The children a node's extent counted: those whose own extent was finished under it. A child still being
// visited is an ancestor reached again through a loop and counts for nothing.
template <typename F>
void for_each_counted_child(const MindMapLayoutTree& tree, const MindMapPlacement& placement, std::uint32_t node,
                            F&& visit) {
  if (tree.nodes[node].collapsed) return;
  for (const std::uint32_t child : tree.children(node)) {
    if (placement.slots[child].extent_state == extent_done) visit(child);
  }
}

// The extents of the listed children with a sibling gap between each two.
float stacked_extent(const MindMapLayoutTree& tree, MindMapPlacement& placement,
                     std::span<const std::uint32_t> children) {
  float total = 0.0f;
  for (std::size_t position = 0; position < children.size(); ++position) {
    if (position > 0) total += mind_map_sibling_gap * tree.scale;
    total += mind_map_subtree_extent(tree, placement, children[position]);
  }
  return total;
}

float finished_extent(const MindMapLayoutTree& tree, const MindMapPlacement& placement, std::uint32_t node) {
  const float own = tree.cross_size(node);
  if (is_leaf_for_layout(tree, node)) return own;
  float sum = 0.0f;
  std::size_t counted = 0;
  for_each_counted_child(tree, placement, node, [&](std::uint32_t child) {
    if (counted > 0) sum += mind_map_sibling_gap * tree.scale;
    sum += placement.slots[child].extent;
    ++counted;
  });
  if (counted == 0) return own;
  // fmax takes the other value when one of the two is not a number.
  return std::fmax(own, sum);
}

// The children of the node that this placement walk gives a place (counted by its extent, not placed yet),
// into the placement's children buffer.
const std::vector<std::uint32_t>& children_to_place(const MindMapLayoutTree& tree, MindMapPlacement& placement,
                                                    std::uint32_t node) {
  std::vector<std::uint32_t>& children = placement.children_buffer;
  children.clear();
  for_each_counted_child(tree, placement, node, [&](std::uint32_t child) {
    if (!placement.slots[child].placed) children.push_back(child);
  });
  return children;
}

inline float child_main(const MindMapLayoutTree& tree, std::uint32_t parent, std::uint32_t child,
                        float parent_main, float sign) {
  return parent_main +
         sign * (tree.main_size(parent) / 2.0f + mind_map_level_gap * tree.scale + tree.main_size(child) / 2.0f);
}

}  // namespace

float mind_map_scale(float root_font_size) {
  if (std::isnan(root_font_size)) return not_a_number_scale;
  return std::clamp(root_font_size / MindMapNode::default_font_size, min_scale, max_scale);
}

std::span<const std::uint32_t> MindMapLayoutTree::children(std::uint32_t node) const {
  const MindMapLayoutNode& entry = nodes[node];
  return std::span<const std::uint32_t>(child_indices).subspan(entry.first_child, entry.child_count);
}

float MindMapLayoutTree::main_size(std::uint32_t node) const {
  return direction == MindMapDirection::Horizontal ? nodes[node].width : nodes[node].height;
}

float MindMapLayoutTree::cross_size(std::uint32_t node) const {
  return direction == MindMapDirection::Horizontal ? nodes[node].height : nodes[node].width;
}

float mind_map_subtree_extent(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t node) {
  if (placement.slots[node].extent_state == extent_done) return placement.slots[node].extent;
  // Children are finished before their parent: a node is expanded when first met and finished when met again.
  auto& stack = placement.extent_stack;
  stack.assign(1, {node, false});
  placement.slots[node].extent_state = extent_visiting;
  while (!stack.empty()) {
    auto& [current, expanded] = stack.back();
    if (!expanded) {
      expanded = true;
      const std::uint32_t parent = current;
      if (tree.nodes[parent].collapsed) continue;
      for (const std::uint32_t child : tree.children(parent)) {
        if (placement.slots[child].extent_state != extent_unvisited) continue;
        placement.slots[child].extent_state = extent_visiting;
        stack.emplace_back(child, false);
      }
      continue;
    }
    const std::uint32_t finished = current;
    stack.pop_back();
    placement.slots[finished].extent = finished_extent(tree, placement, finished);
    placement.slots[finished].extent_state = extent_done;
  }
  return placement.slots[node].extent;
}

void place_mind_map_side(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t root,
                         std::span<const std::uint32_t> children, float sign) {
  if (children.empty()) return;
  const float total = stacked_extent(tree, placement, children);
  const core::Vec2 root_position = placement.slots[root].position;
  // The stack is centred on the root; the root's own cross size does not enter.
  float cursor = root_position.y - total / 2.0f;
  for (const std::uint32_t child : children) {
    place_mind_map_subtree(tree, placement, child, child_main(tree, root, child, root_position.x, sign), cursor, sign);
    cursor += mind_map_subtree_extent(tree, placement, child) + mind_map_sibling_gap * tree.scale;
  }
}

void place_mind_map_subtree(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t node,
                            float main, float start, float sign) {
  if (placement.slots[node].placed) return;
  (void)mind_map_subtree_extent(tree, placement, node);

  // Top-down: each node gets its main coordinate and its band start (kept in the cross slot for now); the
  // cross coordinates follow bottom-up, since a parent sits between its first and last child.
  auto& pending = placement.pending_bands;
  auto& visit_order = placement.visit_order;
  pending.assign(1, {node, main, start});
  visit_order.clear();
  placement.slots[node].placed = 1;
  while (!pending.empty()) {
    const MindMapPlacement::PendingBand band = pending.back();
    pending.pop_back();
    visit_order.push_back(band.node);
    placement.slots[band.node].position = {band.main, band.start};
    if (is_leaf_for_layout(tree, band.node)) continue;

    const std::vector<std::uint32_t>& children = children_to_place(tree, placement, band.node);
    if (children.empty()) continue;
    // Every child to place has its extent finished already; summed in the order the extent summed them.
    float total = 0.0f;
    for (std::size_t position = 0; position < children.size(); ++position) {
      if (position > 0) total += mind_map_sibling_gap * tree.scale;
      total += placement.slots[children[position]].extent;
    }
    float cursor = band.start + (placement.slots[band.node].extent - total) / 2.0f;
    for (const std::uint32_t child : children) {
      placement.slots[child].placed = 1;
      pending.push_back({child, child_main(tree, band.node, child, band.main, sign), cursor});
      cursor += placement.slots[child].extent + mind_map_sibling_gap * tree.scale;
    }
    placement.slots[band.node].first_placed_child = children.front();
    placement.slots[band.node].last_placed_child = children.back();
  }

  for (auto it = visit_order.rbegin(); it != visit_order.rend(); ++it) {
    const std::uint32_t current = *it;
    core::Vec2& position = placement.slots[current].position;
    const std::uint32_t first = placement.slots[current].first_placed_child;
    if (first == MindMapPlacement::none_placed) {
      position.y += placement.slots[current].extent / 2.0f;
    } else {
      const std::uint32_t last = placement.slots[current].last_placed_child;
      position.y = (placement.slots[first].position.y + placement.slots[last].position.y) / 2.0f;
    }
  }
}

}  // namespace quillmere::plugins::mindmap_node
