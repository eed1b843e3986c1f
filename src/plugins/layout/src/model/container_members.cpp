/*
 * Works out which elements belong to a container, in what order and with which rectangles, and
 * finds the container under a point. Membership is read from the members' side: each call scans
 * the LayoutItem components for those naming the container, then asks layout_element_bounds for
 * each rectangle and sorts the result.
 */
#include "model/container_members.hpp"

#include <algorithm>

#include "model/layout_operations.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {
namespace {

// Kinds whose visible box differs from their bounds: a note's sheet, a file card's card.
bool shows_oriented_box(const core::WorldContext& world, core::Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && (type->name == "sticker" || type->name == "file");
}

}  // namespace

std::optional<core::Rect> layout_element_bounds(const core::WorldContext& world, const core::ElementBehaviors& behaviors,
                                                core::Entity entity) {
  if (shows_oriented_box(world, entity)) {
    if (const auto oriented = core::behavior_oriented_bounds(behaviors, world, entity)) return oriented->rect;
  }
  return core::behavior_world_bounds(behaviors, world, entity);
}

std::vector<LayoutPluginMember> collect_container_members(const core::WorldContext& world,
                                                          const core::ElementBehaviors& behaviors,
                                                          core::Entity container, std::optional<core::Entity> excluded) {
  std::vector<LayoutPluginMember> members;
  // Gathered first, bounds asked after: the behaviours read other components of the same store.
  std::vector<std::pair<core::Entity, std::int32_t>> named;
  for (auto [entity, item] : world.query<const LayoutItem>()) {
    // An empty `excluded` never equals an entity, so without one this drops only the items of
    // other containers.
    if (item.container != container || entity == excluded) continue;
    named.emplace_back(entity, item.order);
  }
  for (const auto& [entity, order] : named) {
    if (world.world.has<NonLayoutItem>(entity)) continue;
    const auto rect = layout_element_bounds(world, behaviors, entity);
    if (!rect || !rect->is_finite()) continue;
    members.push_back(LayoutPluginMember{entity, *rect, order});
  }
  // Only the relative size of the orders counts, so gaps are harmless: orders 7, 0 and 3 come out
  // as 0, 3, 7.
  std::stable_sort(members.begin(), members.end(), member_order_less);
  return members;
}

std::optional<core::Entity> smallest_container_at(const core::WorldContext& world, core::Vec2 point) {
  std::optional<ContainerAtPoint> smallest;
  for (const ContainerAtPoint& found : layout_containers_at(world, point)) {
    // Where containers overlap, the smaller one wins: of two around the point with areas 900 and
    // 400, the second is returned, whichever is met first.
    if (!smallest || found.area < smallest->area) smallest = found;
  }
  if (!smallest) return std::nullopt;
  return smallest->entity;
}

}  // namespace quillmere::plugins::layout
