/*
 * Finishes a drag on a node, either a resize or a move. A resize drops its baseline, refits the
 * node and lays the maps out again. A move matters only when the node was dropped across its root
 * in a map without automatic layout: crossed_root decides this by reading alone, and turn_over
 * then gives the whole branch its new side and mirrors the descendants about the dropped node.
 * Positions are read as the drag left them, so the node must already stand at its final place.
 */
#include <cmath>
#include <optional>
#include <vector>

#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/tool/mind_map_gestures.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// A drop within this distance of the root along the main axis leaves the branch where it is.
constexpr float flip_dead_zone = 1.0f;

void finish_resize(core::WorldContext& world, core::Entity entity) {
  if (world.world.has<MindMapResizeBaseline>(entity)) (void)world.remove_component<MindMapResizeBaseline>(entity);
  // Refreshed before the layout, so that the layout starts from the fitted width and height.
  refresh_mind_map_node(world, entity);
  layout_mind_maps(world);
}

std::optional<core::Vec2> position_of(const core::WorldContext& world, core::Entity entity) {
  const auto transform = world.get<core::Transform>(entity);
  if (!transform) return std::nullopt;
  return transform->position;
}

// The dropped node's side of the root when it crossed over, else none.
struct Flip {
  core::Entity root;
  MindMapDirection direction = MindMapDirection::Horizontal;
  MindMapSide side = MindMapSide::Right;
  // The axis of the mirroring; the dragged node itself stays here.
  core::Vec2 dropped_at;
};

std::optional<Flip> crossed_root(const core::WorldContext& world, core::Entity entity) {
  std::optional<MindMapSide> side;
  core::Entity root;
  {
    const auto node = get_mind_map_node(world, entity);
    // A root, or a node without side or parent, has no side to change.
    if (!node || !node->side || !node->parent || node->root == entity) return std::nullopt;
    side = node->side;
    root = node->root;
  }
  MindMapDirection direction = MindMapDirection::Horizontal;
  {
    const auto root_node = get_mind_map_node(world, root);
    // With automatic layout on, the drop changes no sides here.
    if (!root_node || root_node->auto_layout) return std::nullopt;
    direction = root_node->direction;
  }
  const auto root_at = position_of(world, root);
  const auto node_at = position_of(world, entity);
  if (!root_at || !node_at) return std::nullopt;
  const bool horizontal = direction == MindMapDirection::Horizontal;
  // Measured along the main axis only. In a horizontal map with the root at x 100, a Right node
  // dropped at x 40 gives d = -60, so it has crossed over and becomes Left.
  const float d = horizontal ? node_at->x - root_at->x : node_at->y - root_at->y;
  // Also stops a position that is not a number.
  if (!(std::fabs(d) > flip_dead_zone)) return std::nullopt;
  const float sign = d >= 0.0f ? 1.0f : -1.0f;
  if (sign == mind_map_side_sign(*side)) return std::nullopt;
  const MindMapSide new_side = horizontal ? (d >= 0.0f ? MindMapSide::Right : MindMapSide::Left)
                                          : (d >= 0.0f ? MindMapSide::Down : MindMapSide::Up);
  return Flip{root, direction, new_side, *node_at};
}

// The node first, then its descendants level by level; a node met twice (a parent loop) is taken once.
std::vector<core::Entity> branch_of(const core::WorldContext& world, core::Entity entity, core::Entity root) {
  const auto links = iter_mind_map_tree_links(world, root);
  std::vector<core::Entity> branch{entity};
  core::EntitySet taken;
  taken.insert(entity);
  // Walks by index because the vector grows inside the loop and a push may move its storage. If A
  // has children B and C, and B has D, the order is A, B, C, D.
  for (std::size_t next = 0; next < branch.size(); ++next) {
    for (const auto& [child, parent] : links) {
      if (parent == branch[next] && !taken.contains(child)) {
        taken.insert(child);
        branch.push_back(child);
      }
    }
  }
  return branch;
}

void turn_over(core::WorldContext& world, core::Entity entity, const Flip& flip) {
  const bool horizontal = flip.direction == MindMapDirection::Horizontal;
  // The branch is collected in full before the first write, so the changes below cannot affect
  // which nodes belong to it.
  for (const core::Entity member : branch_of(world, entity, flip.root)) {
    if (auto node = world.get_mut<MindMapNode>(member)) {
      // Every member takes the new side, the dropped node included; only the positions of its
      // descendants change.
      node->side = flip.side;
      world.changes.mark_changed<MindMapNode>(member);
    }
    if (member == entity) continue;
    if (auto transform = world.get_mut<core::Transform>(member)) {
      auto& at = transform->position;
      if (horizontal) {
        // Reverses the offset from the dropped node and keeps the distance: dropped at 40, a child
        // at 100 goes to 2 * 40 - 100 = -20. The other axis is left as it is.
        at.x = 2.0f * flip.dropped_at.x - at.x;
      } else {
        at.y = 2.0f * flip.dropped_at.y - at.y;
      }
      core::mark_transform_changed(world.changes, member);
    }
  }
}

}  // namespace

void mind_map_finish_drag(core::WorldContext& world, core::Entity entity, bool resized) {
  // A resize returns before the crossing test, so it does not turn a branch over.
  if (resized) {
    finish_resize(world, entity);
    return;
  }
  if (const auto flip = crossed_root(world, entity)) turn_over(world, entity, *flip);
}

}  // namespace quillmere::plugins::mindmap_node
