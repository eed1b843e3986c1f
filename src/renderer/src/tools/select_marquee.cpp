/*
 * Turns an area drawn in world coordinates, a box or a lasso path, into the list of entities to
 * select. Both selection functions walk candidates through for_each_area_element, which narrows
 * them with the bounds tree when it can and walks the world otherwise. The box then tests how much
 * of an element is covered, the lasso where its centre lies. Accepted elements are mapped to their
 * group by target_of and gathered in TargetList, so a group hit through several members appears
 * once.
 */
#include "quillmere/renderer/tools/select_marquee.hpp"

#include <algorithm>
#include <utility>
#include <optional>
#include <unordered_set>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/tools/select_pick.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::Vec2;

// Calls take(entity, world bounds) for every top-level, selectable element with bounds that the walk of
// `area` visits, in the world's iteration order.
template <typename Take>
void for_each_area_element(core::ToolCallContext& context, const core::Rect& area, const core::BoundsTree* index,
                           Take&& take) {
  const core::WorldContext& world = context.world;
  const auto visit = [&](Entity entity) {
    if (world.world.has<core::Parent>(entity) || world.world.has<core::NonSelectable>(entity)) return;
    const auto bounds = core::behavior_world_bounds(context.behaviors, world, entity);
    if (bounds) take(entity, *bounds);
  };
  const float reach = pick_reach_pixels / std::max(context.input.zoom, 0.01f);
  const core::Rect widened{area.min_x - reach, area.min_y - reach, area.max_x + reach, area.max_y + reach};
  // An empty list is a full answer, meaning nothing is near; only a missing one leads to the walk
  // of the whole world below.
  if (const auto near = indexed_area_candidates(world, context.interaction, widened, index)) {
    for (const Entity entity : *near) visit(entity);
    return;
  }
  world.query<const core::BoundingBox, const core::Transform>().for_each(
      [&](Entity entity, const core::BoundingBox&, const core::Transform&) { visit(entity); });
}

// A member whose group no longer exists stands for itself, so the result does not name a dead
// group.
Entity target_of(const core::WorldContext& world, Entity entity) {
  if (const auto member = world.get<core::GroupMember>(entity); member && world.world.contains(member->group)) {
    return member->group;
  }
  return entity;
}

// The targets in first-seen order; a large marquee takes thousands, so repeats are found by hashing.
struct TargetList {
  std::vector<Entity> list;
  std::unordered_set<Entity> seen;
  void add(Entity entity) {
    if (seen.insert(entity).second) list.push_back(entity);
  }
};

}  // namespace

// An element counts once at least half of its bounds is covered. Bounds from (0,0) to (10,10) and
// an area from (5,0) to (20,10) overlap by 50 of 100, which is enough; an area starting at x = 6
// gives 0.4 and is not.
std::vector<Entity> box_selection_targets(core::ToolCallContext& context, const core::Rect& area,
                                          const core::BoundsTree* index) {
  TargetList targets;
  for_each_area_element(context, area, index, [&](Entity entity, const core::Rect& bounds) {
    const float overlap_w = std::min(bounds.max_x, area.max_x) - std::max(bounds.min_x, area.min_x);
    const float overlap_h = std::min(bounds.max_y, area.max_y) - std::max(bounds.min_y, area.min_y);
    // Both sides are tested before multiplying, because two negative overlaps would give a
    // positive product for an element lying diagonally away from the area.
    if (!(overlap_w > 0.0f) || !(overlap_h > 0.0f)) return;
    const float size = std::max(bounds.max_x - bounds.min_x, 0.0f) * std::max(bounds.max_y - bounds.min_y, 0.0f);
    if (!(size > 0.0f)) return;
    if (overlap_w * overlap_h / size >= 0.5f) targets.add(target_of(context.world, entity));
  });
  // A member of a local is not moved implicitly on return, so without the move the list would be
  // copied.
  return std::move(targets.list);
}

// Even-odd test: each edge crossed to the right of the point flips the answer. For the square
// (0,0), (10,0), (10,10), (0,10) and the point (5,5), only the edge at x = 10 counts, so the point
// is inside.
bool lasso_contains(std::span<const Vec2> path, Vec2 point) {
  if (path.empty()) return false;
  bool inside = false;
  // Starting with the last point as the previous one closes the path without repeating its first
  // point.
  std::size_t k = path.size() - 1;
  for (std::size_t j = 0; j < path.size(); k = j++) {
    const Vec2 a = path[j];
    const Vec2 b = path[k];
    // The strict comparison on both ends counts a vertex level with the point for one side only,
    // and skips horizontal edges.
    if ((point.y < a.y) != (point.y < b.y) && point.x < (point.y - a.y) * (b.x - a.x) / (b.y - a.y + 0.000001f) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

std::vector<Entity> lasso_selection_targets(core::ToolCallContext& context, std::span<const Vec2> path,
                                            const core::BoundsTree* index) {
  TargetList targets;
  // Two points enclose nothing; the check also protects the read of path[0] below.
  if (path.size() <= 2) return {};
  core::Rect area{path[0].x, path[0].y, path[0].x, path[0].y};
  for (const Vec2 point : path) {
    area.min_x = std::min(area.min_x, point.x);
    area.min_y = std::min(area.min_y, point.y);
    area.max_x = std::max(area.max_x, point.x);
    area.max_y = std::max(area.max_y, point.y);
  }
  // The path's bounding rectangle only narrows the walk. A centre inside the path is also inside
  // that rectangle, so no match is lost by it. An element the lasso merely crosses is left out
  // when its centre is outside.
  for_each_area_element(context, area, index, [&](Entity entity, const core::Rect& bounds) {
    const Vec2 centre{(bounds.min_x + bounds.max_x) * 0.5f, (bounds.min_y + bounds.max_y) * 0.5f};
    if (lasso_contains(path, centre)) targets.add(target_of(context.world, entity));
  });
  return std::move(targets.list);
}

}  // namespace quillmere::renderer
