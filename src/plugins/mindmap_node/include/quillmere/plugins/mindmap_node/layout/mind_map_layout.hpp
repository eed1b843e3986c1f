#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The automatic layout of mind maps: every map whose root has `auto_layout` on is laid out on both sides of
// its root, each branch stacked along the cross axis by its subtree's extent and each level a fixed gap further
// out along the main axis (x in a horizontal map, y in a vertical one). The root stays where it is.
namespace quillmere::plugins::mindmap_node {

// Distances in world units, multiplied by the map's scale (the root's font size over 18).
inline constexpr float mind_map_sibling_gap = 30.0f;
inline constexpr float mind_map_level_gap = 150.0f;
// Unscaled: a computed position is written only when it lies further than this from the current one, so a
// settled map marks nothing changed.
inline constexpr float mind_map_move_threshold = 0.5f;

// s = font size / 18 within [1/3, 8]; a font size that is not a number gives 0.01.
float mind_map_scale(float root_font_size);

// One node of a map as its placement sees it; its children (sorted by `order`, then store order) are
// `child_count` entries of the tree's child_indices from `first_child`.
struct MindMapLayoutNode {
  core::Entity entity;
  float width = 0.0f;
  float height = 0.0f;
  bool collapsed = false;
  std::optional<MindMapSide> side;
  std::uint32_t first_child = 0;
  std::uint32_t child_count = 0;
};

// Nodes in store order with their children lists, and what the root of the map being placed decides for it
// (direction and scale). One such table can hold several maps, as long as no child list crosses from one map
// to another.
struct MindMapLayoutTree {
  std::vector<MindMapLayoutNode> nodes;
  std::vector<std::uint32_t> child_indices;
  MindMapDirection direction = MindMapDirection::Horizontal;
  float scale = 1.0f;

  std::span<const std::uint32_t> children(std::uint32_t node) const;
  // Width in a horizontal map, height in a vertical one; the cross size is the other.
  float main_size(std::uint32_t node) const;
  float cross_size(std::uint32_t node) const;
};

// The position table of one run over a tree, one slot per node: (main, cross), starting at (0, 0), whether
// the walk from the root reached the node, and its subtree extent once worked out.
struct MindMapPlacement {
  static constexpr std::uint32_t none_placed = 0xFFFFFFFFu;

  struct Slot {
    core::Vec2 position;  // x: main axis, y: cross axis
    float extent = 0.0f;
    // The first and the last child the node placed, or none_placed.
    std::uint32_t first_placed_child = none_placed;
    std::uint32_t last_placed_child = none_placed;
    std::uint8_t placed = 0;  // reached by the walk from the root; the write-back clears it as it goes
    std::uint8_t extent_state = 0;
  };

  explicit MindMapPlacement(std::size_t node_count) : slots(node_count) {}

  std::vector<Slot> slots;

  // Working lists of the walks, kept between calls so that placing a map allocates once, not per node.
  struct PendingBand {
    std::uint32_t node;
    float main;
    float start;
  };
  std::vector<std::pair<std::uint32_t, bool>> extent_stack;
  std::vector<PendingBand> pending_bands;
  std::vector<std::uint32_t> visit_order;
  std::vector<std::uint32_t> children_buffer;
};

// The cross-axis extent of the node's subtree: its cross size when it is collapsed or a leaf, else the larger
// of its cross size and its children's extents with a sibling gap between each two. Walks with an explicit
// stack and a visited mark, so a deep map takes no recursion and a child met twice counts once.
float mind_map_subtree_extent(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t node);

// Stacks the root's children of one side centred on the root's cross coordinate, each at a level gap beyond
// the root along the main axis in the direction of `sign` (+1 or -1).
void place_mind_map_side(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t root,
                         std::span<const std::uint32_t> children, float sign);

// Places the node whose subtree occupies the cross-axis band from `start` at main coordinate `main`, and its
// whole subtree below it on the side of `sign`: a leaf or collapsed node sits at its band's centre, any other
// node midway between its first and its last child, with its children's stack centred in its band.
void place_mind_map_subtree(const MindMapLayoutTree& tree, MindMapPlacement& placement, std::uint32_t node,
                            float main, float start, float sign);

// The nodes that have a collapsed ancestor. A collapsed node is not hidden by its own flag, and a node whose
// chain of expanded parents loops is not hidden.
core::EntitySet compute_hidden_mind_map_nodes(const core::WorldContext& world);

// Lays out every automatic map of the world: each visible, reached, non-root node that is not being edited and
// lies more than the move threshold from its computed place is moved there, its Transform marked changed.
// Rotation and scale are never touched; nothing else is written.
void layout_mind_maps(core::WorldContext& world);

}  // namespace quillmere::plugins::mindmap_node
