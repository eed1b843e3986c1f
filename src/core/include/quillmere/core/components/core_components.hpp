/*
 * Gathers the core component types behind one include and lays thin named functions over
 * ChangeTracker::mark_changed and WorldContext::get and get_mut. An in-place edit goes through the
 * world first and the tracker second: the component is reached and changed, then the same entity
 * is passed to the mark of the same component type. The functions keep no state and check nothing
 * themselves; each forwards its entity to one call for one type. Reads and marks do not pair up
 * fully: EntityType and Follower have a read here but no mark.
 */
#pragma once

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/ecs/change_tracker.hpp"
#include "quillmere/core/ecs/world_context.hpp"

// The core components with their named change marks and typed reads. The marks are what element code calls
// after it edits a component in place; typed insertion and removal mark on their own.
namespace quillmere::core {

// The template argument decides what is marked, so one call covers one component type: an edit of
// both Transform and BoundingBox on an entity takes two calls, this one and
// mark_bounding_box_changed.
inline void mark_transform_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<Transform>(entity); }
inline void mark_bounding_box_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<BoundingBox>(entity);
}
inline void mark_parent_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<Parent>(entity); }
inline void mark_group_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<Group>(entity); }
inline void mark_group_member_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<GroupMember>(entity);
}
// The entity here is the group that holds the list, while mark_group_member_changed takes the
// element that points at its group. Moving one element between two groups in place edits three
// components, so it takes one member mark on the element and two of these, one for each group.
inline void mark_group_members_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<GroupMembers>(entity);
}
inline void mark_locked_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<Locked>(entity); }
inline void mark_fixed_screen_size_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<FixedScreenSize>(entity);
}
inline void mark_disable_shape_text_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<DisableShapeText>(entity);
}
inline void mark_overlay_layer_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<OverlayLayer>(entity);
}
inline void mark_back_layer_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<BackLayer>(entity); }
// The drawing order is rebuilt from change marks, so a z value edited in place without this call
// would not reach it.
inline void mark_z_index_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<ZIndex>(entity); }
inline void mark_z_order_changed(ChangeTracker& changes, Entity entity) { changes.mark_changed<ZOrder>(entity); }
inline void mark_entity_link_changed(ChangeTracker& changes, Entity entity) {
  changes.mark_changed<EntityLink>(entity);
}

inline Ref<Transform> world_get_transform(const WorldContext& world, Entity entity) { return world.get<Transform>(entity); }
inline Ref<BoundingBox> world_get_bounding_box(const WorldContext& world, Entity entity) {
  return world.get<BoundingBox>(entity);
}
inline Ref<EntityType> world_get_entity_type(const WorldContext& world, Entity entity) {
  return world.get<EntityType>(entity);
}
inline Ref<Parent> world_get_parent(const WorldContext& world, Entity entity) { return world.get<Parent>(entity); }
inline Ref<Group> world_get_group(const WorldContext& world, Entity entity) { return world.get<Group>(entity); }
inline Ref<GroupMember> world_get_group_member(const WorldContext& world, Entity entity) {
  return world.get<GroupMember>(entity);
}
inline Ref<GroupMembers> world_get_group_members(const WorldContext& world, Entity entity) {
  return world.get<GroupMembers>(entity);
}
inline Ref<Locked> world_get_locked(const WorldContext& world, Entity entity) { return world.get<Locked>(entity); }
inline Ref<FixedScreenSize> world_get_fixed_screen_size(const WorldContext& world, Entity entity) {
  return world.get<FixedScreenSize>(entity);
}
// DisableShapeText has no fields and any two of its values compare equal, so the read carries
// nothing beyond the component's presence.
inline Ref<DisableShapeText> world_get_disable_shape_text(const WorldContext& world, Entity entity) {
  return world.get<DisableShapeText>(entity);
}
inline Ref<EntityLink> world_get_entity_link(const WorldContext& world, Entity entity) {
  return world.get<EntityLink>(entity);
}
inline Ref<ZIndex> world_get_z_index(const WorldContext& world, Entity entity) { return world.get<ZIndex>(entity); }
// Gives write access although the world is taken as const, so constness of the context does not
// keep a ZIndex from being edited. This function has no tracker to mark with; after a write the
// caller follows with mark_z_index_changed.
inline RefMut<ZIndex> world_get_mut_z_index(const WorldContext& world, Entity entity) {
  return world.get_mut<ZIndex>(entity);
}
inline Ref<ZOrder> world_get_z_order(const WorldContext& world, Entity entity) { return world.get<ZOrder>(entity); }
// ZOrder is marked apart from ZIndex: a write through this reference goes with
// mark_z_order_changed, and the ZIndex mark does not stand in for it.
inline RefMut<ZOrder> world_get_mut_z_order(const WorldContext& world, Entity entity) {
  return world.get_mut<ZOrder>(entity);
}
inline Ref<OverlayLayer> world_get_overlay_layer(const WorldContext& world, Entity entity) {
  return world.get<OverlayLayer>(entity);
}
inline Ref<BackLayer> world_get_back_layer(const WorldContext& world, Entity entity) {
  return world.get<BackLayer>(entity);
}
inline Ref<Follower> world_get_follower(const WorldContext& world, Entity entity) {
  return world.get<Follower>(entity);
}

}  // namespace quillmere::core
