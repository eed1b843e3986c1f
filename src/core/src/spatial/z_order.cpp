#include "quillmere/core/spatial/z_order.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quillmere::core {

namespace {

// The minimum and maximum skip a NaN operand (as fmin/fmax do), so an element with a broken rectangle cannot
// poison the bounds of the subtree it lands in (it overlaps nothing itself). Written out rather than calling
// fmin/fmax: without finite-math flags those are library calls, and this is the descent's inner loop.
// On equal operands the first one is kept, as fmin/fmax do, so even the sign of a zero bound is unchanged.
inline float min_skipping_nan(float a, float b) { return (a <= b || b != b) ? a : b; }

inline float max_skipping_nan(float a, float b) { return (a >= b || b != b) ? a : b; }

inline Rect united(const Rect& a, const Rect& b) {
  return Rect{min_skipping_nan(a.min_x, b.min_x), min_skipping_nan(a.min_y, b.min_y),
              max_skipping_nan(a.max_x, b.max_x), max_skipping_nan(a.max_y, b.max_y)};
}

float half_perimeter(const Rect& r) { return (r.max_x - r.min_x) + (r.max_y - r.min_y); }

[[noreturn]] void unreachable_traversal() {
  std::fputs("internal error: entered unreachable code: Should only traverse internal nodes\n", stderr);
  std::abort();
}

}  // namespace

void ZOrderHierarchy::clear() {
  nodes_.clear();
  child_bounds_.clear();
  root_.reset();
  top_leaf_.reset();
  path_.clear();
  path_positions_.clear();
  search_stack_.clear();
}

std::uint32_t ZOrderHierarchy::place(const Rect& rect) {
  const std::uint32_t level = highest_overlapping(rect) + 1;
  const auto leaf = static_cast<std::uint32_t>(nodes_.size());
  ZOrderNode node;
  node.leaf = true;
  node.level = level;
  node.bounds = rect;
  node.max_level = level;
  nodes_.push_back(node);
  insert_leaf(leaf, rect, level);
  // On equal levels the older top leaf stays.
  if (!top_leaf_ || level > nodes_[*top_leaf_].level) top_leaf_ = leaf;
  return level;
}

std::uint32_t ZOrderHierarchy::highest_overlapping(const Rect& rect) {
  if (!root_) return 0;
  // Nothing placed is above the top leaf, so overlapping it settles the answer without a search.
  if (top_leaf_ && rects_overlap(nodes_[*top_leaf_].bounds, rect)) return nodes_[*top_leaf_].level;

  std::uint32_t best = 0;
  search_stack_.clear();
  search_stack_.push_back(*root_);
  while (!search_stack_.empty()) {
    const ZOrderNode& node = nodes_[search_stack_.back()];
    search_stack_.pop_back();
    if (node.max_level <= best || !rects_overlap(node.bounds, rect)) continue;
    if (node.leaf) {
      best = node.level;
      continue;
    }
    // Pushed in child order, so the highest child (last) is searched first. A child that misses the
    // rectangle would be skipped when popped; testing it here already spares the stack traffic.
    const ChildBounds& copies = child_bounds_[node.child_bounds_slot];
    for (std::uint8_t i = 0; i < node.child_count; ++i) {
      const std::uint32_t child = node.children[i];
      if (rects_overlap(copies[i], rect) && nodes_[child].max_level > best) search_stack_.push_back(child);
    }
  }
  return best;
}

// An internal node of two children, the first given standing first.
std::uint32_t ZOrderHierarchy::new_pair(std::uint32_t first, std::uint32_t second) {
  ZOrderNode node;
  node.leaf = false;
  node.children[0] = first;
  node.children[1] = second;
  node.child_count = 2;
  node.bounds = united(nodes_[first].bounds, nodes_[second].bounds);
  node.max_level = std::max(nodes_[first].max_level, nodes_[second].max_level);
  node.child_bounds_slot = static_cast<std::uint32_t>(child_bounds_.size());
  ChildBounds& copies = child_bounds_.emplace_back();
  copies[0] = nodes_[first].bounds;
  copies[1] = nodes_[second].bounds;
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back(node);
  return index;
}

void ZOrderHierarchy::insert_leaf(std::uint32_t leaf, const Rect& rect, std::uint32_t level) {
  if (!root_) {
    root_ = leaf;
    return;
  }
  if (nodes_[*root_].leaf) {
    const std::uint32_t old_root = *root_;
    root_ = nodes_[old_root].level < level ? new_pair(old_root, leaf) : new_pair(leaf, old_root);
    return;
  }

  // Descend by the smallest half perimeter of the child united with the new rectangle, earlier child on ties,
  // until the chosen child is a leaf.
  path_.clear();
  path_positions_.clear();
  std::uint32_t parent = *root_;
  std::uint8_t position = 0;
  for (;;) {
    const ZOrderNode& node = nodes_[parent];
    if (node.leaf || node.child_count == 0) unreachable_traversal();
    const ChildBounds& copies = child_bounds_[node.child_bounds_slot];
    position = 0;
    float best_cost = half_perimeter(united(copies[0], rect));
    for (std::uint8_t i = 1; i < node.child_count; ++i) {
      const float cost = half_perimeter(united(copies[i], rect));
      if (cost < best_cost) {
        best_cost = cost;
        position = i;
      }
    }
    path_.push_back(parent);
    path_positions_.push_back(position);
    const std::uint32_t chosen = node.children[position];
    if (nodes_[chosen].leaf) break;
    parent = chosen;
  }

  const std::uint32_t sibling = nodes_[parent].children[position];
  if (nodes_[parent].child_count == ZOrderNode::max_children) {
    // A full node: the chosen leaf and the new one move down into a new pair in the leaf's place.
    const std::uint32_t pair =
        nodes_[sibling].level < level ? new_pair(sibling, leaf) : new_pair(leaf, sibling);
    ZOrderNode& node = nodes_[parent];
    ChildBounds& copies = child_bounds_[node.child_bounds_slot];
    node.children[position] = pair;
    copies[position] = nodes_[pair].bounds;
    const std::uint8_t last = node.child_count - 1;
    if (node.max_level < nodes_[pair].max_level) swap_children(node, position, last);
  } else {
    ZOrderNode& node = nodes_[parent];
    ChildBounds& copies = child_bounds_[node.child_bounds_slot];
    copies[node.child_count] = rect;
    node.children[node.child_count++] = leaf;
    // Not the highest: step in front of the child that was last, which stays last.
    if (node.max_level >= level) swap_children(node, node.child_count - 1, node.child_count - 2);
    node.bounds = united(node.bounds, rect);
    if (node.max_level < level) node.max_level = level;
  }

  // Back up the path: extend every node (and its parent's copy of its bounds), and where the new level is the
  // node's highest, move the child the path came through into last place.
  for (std::size_t k = path_.size(); k-- > 0;) {
    ZOrderNode& node = nodes_[path_[k]];
    node.bounds = united(node.bounds, rect);
    const bool below_p = k + 1 < path_.size();
    if (below_p) child_bounds_[node.child_bounds_slot][path_positions_[k]] = nodes_[path_[k + 1]].bounds;
    if (node.max_level >= level) continue;
    node.max_level = level;
    if (!below_p) continue;
    const std::uint8_t last = node.child_count - 1;
    if (path_positions_[k] != last) swap_children(node, path_positions_[k], last);
  }
}

void ZOrderHierarchy::swap_children(ZOrderNode& node, std::uint8_t a, std::uint8_t b) {
  std::swap(node.children[a], node.children[b]);
  ChildBounds& copies = child_bounds_[node.child_bounds_slot];
  std::swap(copies[a], copies[b]);
}

}  // namespace quillmere::core
