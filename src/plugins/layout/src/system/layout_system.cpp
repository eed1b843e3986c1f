/*
 * Moves and sizes the members of grid-mode containers to fit their slots. A run first decides
 * whether anything relevant happened, then picks the affected containers and collects the members
 * of all of them. Each picked container's list is sorted, opened for a running drag, arranged into
 * targets and written back to the world. Those writes are themselves changes that call for another
 * pass, so values already close to their target are left unwritten, which lets the system come to
 * rest. The drag target of the previous run is remembered to notice when a gap has to open, move
 * or close.
 */
#include "system/layout_system.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/layout_factory.hpp"
#include "model/member_order.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;

// Serves twice: a side no longer than this is not divided by, and no scale factor computed from a
// slot goes below it.
constexpr float tiny_extent = 0.0001f;
// Squared distance below which a scale or position counts as already there (0.01 units).
constexpr float settled_squared = 0.0001f;
// The size difference per side that is left alone, compared directly and not squared.
constexpr float settled_size = 0.01f;

// Holds copies, because the pass writes to the world after the query that fills it. The transform
// may be an override from the interaction instead of the stored one.
struct LayoutContainerRecord {
  Entity entity;
  LayoutContainer settings;
  core::BoundingBox bounds;
  core::Transform transform;
};

// A quick test of whether to run at all; which entities changed is worked out later. A type that
// is listed with an empty set counts as unchanged.
bool any_relevant_change(const core::ChangeTracker& changes) {
  if (changes.structure_changed || !changes.despawned.empty() || !changes.created.empty()) return true;
  for (const core::TypeId type : {core::TypeId::of<LayoutContainer>(), core::TypeId::of<LayoutItem>(),
                                  core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>(),
                                  core::TypeId::of<core::LayoutSortMetadata>()}) {
    const auto found = changes.changed_by_type.find(type);
    if (found != changes.changed_by_type.end() && !found->second.empty()) return true;
  }
  return false;
}

bool finite(core::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool named_kind(const core::WorldContext& world, Entity entity, std::string_view a, std::string_view b = {}) {
  const auto type = world.get<core::EntityType>(entity);
  return type && (type->name == a || (!b.empty() && type->name == b));
}

// Whether following the containers from the entity's own leads back to it: such an entity would be placed
// by a container that it places itself (or be its own container), and move on every pass.
bool on_membership_cycle(const core::WorldContext& world, Entity entity, Entity container) {
  if (container == entity) return true;
  // Most containers are no member of anything: no walk, and no set to allocate.
  if (!world.world.has<LayoutItem>(container)) return false;
  // With A in B and B in A, the walk for A starts at B, steps to A and reports a cycle.
  std::unordered_set<Entity> visited{entity};
  Entity at = container;
  for (;;) {
    if (at == entity) return true;
    // A loop further up that does not include the entity: with X in B, B in C and C in B, the walk
    // for X meets B twice and stops. X is still placed, while B and C are each left out by their
    // own walk.
    if (!visited.insert(at).second) return false;
    const auto item = world.get<LayoutItem>(at);
    // The chain also ends at something that is no container, since that places nothing.
    if (!item || !world.world.has<LayoutContainer>(at)) return false;
    at = item->container;
  }
}

// The member's record, or none when its numbers are not finite (a NaN would spread to its neighbours).
std::optional<LayoutMemberRecord> member_record(const core::WorldContext& world, const core::ElementBehaviors* behaviors,
                                                Entity entity, const LayoutItem& item, const core::BoundingBox& bounds,
                                                const core::Transform& transform) {
  if (!finite(bounds.min) || !finite(bounds.max) || !finite(transform.scale) || !finite(transform.position)) {
    return std::nullopt;
  }
  LayoutMemberRecord record;
  record.entity = entity;
  record.item = item;
  record.bounds_w = bounds.max.x - bounds.min.x;
  record.bounds_h = bounds.max.y - bounds.min.y;
  record.scale = transform.scale;
  // A mirrored member has a negative scale but still needs a positive slot: scale -2 on bounds 50
  // wide gives 100.
  record.world_w = std::abs(transform.scale.x) * record.bounds_w;
  record.world_h = std::abs(transform.scale.y) * record.bounds_h;
  record.visual_w = record.world_w;
  record.visual_h = record.world_h;
  // Notes and file cards show a card smaller than their bounds: that card is what takes the slot.
  if (behaviors && named_kind(world, entity, "sticker", "file")) {
    if (const auto visible = core::behavior_oriented_bounds_with(*behaviors, world, entity, transform)) {
      const core::Rect world_box = core::scale_translate_bounds(
          core::Rect{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y}, transform.position.x,
          transform.position.y, transform.scale.x, transform.scale.y);
      const core::Vec2 visible_centre = core::rect_center(visible->rect);
      const core::Vec2 world_centre = core::rect_center(world_box);
      record.visual_w = visible->rect.width();
      record.visual_h = visible->rect.height();
      // How far the card's centre lies from that of the full box: a card centred at 90 in a box
      // centred at 100 gives -10.
      record.offset_x = visible_centre.x - world_centre.x;
      record.offset_y = visible_centre.y - world_centre.y;
    }
  }
  return record;
}

using MembersByContainer = std::unordered_map<Entity, std::vector<LayoutMemberRecord>>;

// Every container's members, each list in the store's order.
MembersByContainer collect_members(const core::WorldContext& world, const core::ElementBehaviors* behaviors) {
  MembersByContainer members;
  world.query<const LayoutItem, const core::BoundingBox, const core::Transform>().for_each(
      [&](Entity entity, const LayoutItem& item, const core::BoundingBox& bounds, const core::Transform& transform) {
        if (world.world.has<core::NonLayoutItem>(entity) || named_kind(world, entity, "line")) return;
        // A membership that points at something without container settings is passed over, and its
        // element stays where it is.
        if (!world.world.has<LayoutContainer>(item.container)) return;
        if (on_membership_cycle(world, entity, item.container)) return;
        if (auto record = member_record(world, behaviors, entity, item, bounds, transform)) {
          members[item.container].push_back(std::move(*record));
        }
      });
  return members;
}

void sort_members(std::vector<LayoutMemberRecord>& members, const std::optional<LayoutSortSpec>& sort,
                  const core::WorldContext& world) {
  std::sort(members.begin(), members.end(), [&](const LayoutMemberRecord& a, const LayoutMemberRecord& b) {
    // Reads the entity of both records, so it must run before a placeholder, which has none, joins
    // the list. Ties end at the entity, so the unstable sort still gives one fixed order.
    return compare_layout_members({*a.entity, a.item.order}, {*b.entity, b.item.order}, sort, world);
  });
}

void open_drag_gap(std::vector<LayoutMemberRecord>& members, Entity container, const LayoutDragState& drag) {
  // The dragged member goes out before the gap goes in, because the target index counts without
  // it. Dragging A to index 1 of A, B, C leaves B, C and then gives B, gap, C; inserting first
  // would end as gap, B, C.
  if (drag.source_container == container) {
    std::erase_if(members, [&](const LayoutMemberRecord& member) { return !keep_layout_member(drag, member); });
  }
  if (drag.target_container == container) {
    // An index past the end, such as 5 with three members, puts the gap last.
    const auto at = static_cast<std::ptrdiff_t>(std::min(drag.target_index, members.size()));
    members.insert(members.begin() + at, LayoutMemberRecord::placeholder(drag.dragged_size));
  }
}

// Keeps a mirrored element mirrored: magnitudes 2 and 3 with a present scale of -1 and 1 give -2
// and 3.
core::Vec2 signed_scale(float magnitude_x, float magnitude_y, core::Vec2 present) {
  return {present.x < 0.0f ? -magnitude_x : magnitude_x, present.y < 0.0f ? -magnitude_y : magnitude_y};
}

float squared_distance(core::Vec2 a, core::Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

bool keep_layout_member(const LayoutDragState& drag, const LayoutMemberRecord& member) {
  // The placeholder test comes first, as a placeholder has no entity to compare.
  return member.is_placeholder() || *member.entity != drag.dragged;
}

void apply_layout_placement(core::WorldContext& world, const core::ElementBehaviors* behaviors, Entity entity,
                            float bounds_w, float bounds_h, core::Vec2 scale, const MemberTarget& target) {
  float tw = target.width;
  float th = target.height;
  const float abs_w = std::abs(bounds_w);
  const float abs_h = std::abs(bounds_h);
  const bool sized = abs_w > tiny_extent && abs_h > tiny_extent;
  if (behaviors && sized && core::behavior_keeps_aspect_ratio(*behaviors, world, entity)) {
    // The smaller ratio fits the element inside the slot: 200 by 100 in a slot of 100 by 80 gives
    // 0.5 and so 100 by 50.
    float k = std::min(tw / abs_w, th / abs_h);
    if (std::isnan(k)) k = tw / abs_w;
    k = std::max(k, tiny_extent);
    tw = abs_w * k;
    th = abs_h * k;
  }
  // Stays empty when the scale is to be left alone, for a nested container or for bounds too thin
  // to divide by. The position is still written in those cases.
  std::optional<core::Vec2> new_scale;
  if (world.world.has<LayoutContainer>(entity)) {
    // A nested container keeps the size its own settings and the user gave it.
  } else if (behaviors && core::behavior_resizes_by_size(*behaviors, world, entity)) {
    const float w = std::max(tw, 1.0f);
    const float h = std::max(th, 1.0f);
    // A kind that records every resize would otherwise keep itself and this system busy every frame.
    if (std::abs(abs_w - w) > settled_size || std::abs(abs_h - h) > settled_size) {
      core::behavior_set_size(*behaviors, world, entity, w, h, true);
    }
    // The size now lies in the bounds, so the scale returns to 1 with its sign kept. Bounds of 50
    // at scale 2 in a slot of 120 become bounds of 120 at scale 1.
    new_scale = signed_scale(1.0f, 1.0f, scale);
  } else if (sized) {
    // Here the bounds stay and the scale does the work: bounds of 50 in a slot of 120 get a scale
    // of 2.4.
    new_scale = signed_scale(std::max(tw / abs_w, tiny_extent), std::max(th / abs_h, tiny_extent), scale);
  }
  // Fetched only now, because setting the size works on the same world and the comparison has to
  // see what it left behind.
  auto transform = world.get_mut<core::Transform>(entity);
  if (!transform) return;
  bool written = false;
  if (new_scale && squared_distance(*new_scale, transform->scale) > settled_squared) {
    transform->scale = *new_scale;
    written = true;
  }
  if (squared_distance(target.centre, transform->position) > settled_squared) {
    transform->position = target.centre;
    written = true;
  }
  if (written) world.changes.mark_changed<core::Transform>(entity);
}

void LayoutSystem::run(core::WorldContext& world, core::InteractionState* interaction) {
  const LayoutDragState* drag = interaction ? layout_drag_state(*interaction) : nullptr;
  std::optional<DragKey> key;
  if (drag) key = DragKey{drag->target_container, drag->target_index};
  // Also true when a drag starts or ends, as the key then changes between none and a value; the
  // pass after the end is what closes the gap.
  const bool drag_changed = key != drag_key_;
  drag_key_ = key;

  // Overrides live in the interaction state, so they are tested apart from the world's changes.
  // While there are any, no run is skipped.
  const bool overridden_any = interaction && !interaction->transform_overrides.empty();
  if (!drag_changed && !overridden_any && !any_relevant_change(world.changes)) return;
  ++passes_;

  const core::EntitySet changed =
      world.changes.changed_entities_of<LayoutContainer, LayoutItem, core::BoundingBox, core::Transform,
                                        core::LayoutSortMetadata>();
  std::unordered_set<Entity> dirty;
  // Marks the entity, which may be a container, and the container it sits in, but nothing further
  // up. A nested container moved by this pass gets a change mark of its own, through which its
  // members can follow.
  auto mark_dirty = [&](Entity entity) {
    dirty.insert(entity);
    if (const auto item = world.get<LayoutItem>(entity)) dirty.insert(item->container);
  };
  for (const Entity entity : changed) mark_dirty(entity);
  if (interaction) {
    for (const auto& [entity, unused] : interaction->transform_overrides) mark_dirty(entity);
  }

  // The dirty set cannot name the container that lost a removed membership, nor the one a drag
  // target has just left, so both cases take every container.
  const bool everything = drag_changed || world.changes.structure_changed;
  std::vector<LayoutContainerRecord> containers;
  world.query<const LayoutContainer, const core::BoundingBox, const core::Transform>().for_each(
      [&](Entity entity, const LayoutContainer& settings, const core::BoundingBox& bounds,
          const core::Transform& transform) {
        if (!everything && !dirty.contains(entity)) return;
        std::optional<core::Transform> effective;
        // With an interaction present its view of the transform is used, so that members follow a
        // container whose position is overridden.
        if (interaction) effective = core::world_transform(*interaction, world, entity);
        containers.push_back({entity, settings, bounds, effective.value_or(transform)});
      });
  if (containers.empty()) return;

  // Waits for the query to end, because a missing ZIndex is inserted and that must not happen
  // while the store is being iterated. Containers in other modes are pinned too, since the mode is
  // tested only below.
  for (const auto& container : containers) (void)pin_container_z_index(world, container.entity);

  // May be null: cards then count with their full bounds, and sizes are set through the scale
  // alone.
  const core::ElementBehaviors* behaviors = world.resource<core::ElementBehaviors>();
  MembersByContainer members = collect_members(world, behaviors);
  for (const auto& container : containers) {
    if (container.settings.mode != LayoutMode::grid) continue;
    const float width = std::abs(container.transform.scale.x) * (container.bounds.max.x - container.bounds.min.x);
    const float height = std::abs(container.transform.scale.y) * (container.bounds.max.y - container.bounds.min.y);
    // Written as a negation so that a NaN size is skipped as well as a zero or negative one.
    if (!(width > 0.0f && height > 0.0f)) continue;
    const auto found = members.find(container.entity);
    // A drag over a container without members opens no gap, as there is nothing to move aside.
    if (found == members.end() || found->second.empty()) continue;
    std::vector<LayoutMemberRecord>& list = found->second;
    sort_members(list, container.settings.sort, world);
    if (drag) open_drag_gap(list, container.entity, *drag);

    const LayoutContentBox box = layout_content_box(container.settings, container.transform.position, width, height);
    // One count is enough for a grid: 3 columns and 0 rows is a grid, 0 and 0 is a flow.
    const bool grid = container.settings.grid_columns != 0 || container.settings.grid_rows != 0;
    const MemberTargets targets =
        grid ? arrange_grid(container.settings, box, list) : arrange_flow(container.settings, box, list);
    // Targets and list share their indexes. The placeholder has taken up a slot in the
    // arrangement, which is what pushes its neighbours aside, but it has nothing to write to.
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!targets[i] || list[i].is_placeholder()) continue;
      apply_layout_placement(world, behaviors, *list[i].entity, list[i].bounds_w, list[i].bounds_h, list[i].scale,
                             *targets[i]);
    }
  }
}

}  // namespace quillmere::plugins::layout
