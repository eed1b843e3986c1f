#pragma once

#include <initializer_list>
#include <span>
#include <unordered_map>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/type_id.hpp"

namespace quillmere::core {

// What changed in the world since the end of the last drawn frame. Every write through WorldContext marks
// it; consumers read it during the frame to limit their work, and the render runtime clears it at the end
// of each frame that had GPU state. It holds identifiers only, never component data, and its containers
// have no defined iteration order.
//
// Consumers that keep derived data do a full pass when `structure_changed` is set or `despawned` is not
// empty, and otherwise work on changed_entities() of the component types they depend on.
struct ChangeTracker {
  // Spawned since the last clear, empty or with all their components.
  EntitySet spawned;
  // Created with all their components in one step; for these every component type counts as changed.
  EntitySet created;
  // Despawned since the last clear (and not marked again since).
  EntitySet despawned;
  // Every entity spawned, created, touched or marked for a type since the last clear, and not despawned.
  EntitySet changed;
  // Per component type marked since the last clear, the entities whose component of that type was inserted,
  // replaced, removed or edited. An entry stays until the clear even when despawns empty its set.
  std::unordered_map<TypeId, EntitySet> changed_by_type;
  // Set by code that needs every consumer to recompute everything; only clear() resets it.
  bool structure_changed = false;

  // Records that a component of `type` changed on the entity (inserted, replaced, removed or edited in place).
  void mark_changed(TypeId type, Entity entity);
  template <typename T>
  void mark_changed(Entity entity) {
    mark_changed(TypeId::of<T>(), entity);
  }

  // An entity spawned without components; its components are marked one by one as they arrive.
  void mark_spawned(Entity entity);
  // An entity spawned together with its whole set of components.
  void mark_created(Entity entity);
  // An entity changed in place without naming a component type.
  void mark_touched(Entity entity);
  // An entity despawned: it leaves every other set (per-type entries stay, possibly empty).
  void mark_despawned(Entity entity);

  // A new set: the entities marked under any of the listed types, together with `created`.
  EntitySet changed_entities(std::span<const TypeId> types) const;
  EntitySet changed_entities(std::initializer_list<TypeId> types) const {
    return changed_entities(std::span<const TypeId>(types.begin(), types.size()));
  }
  template <typename... Ts>
  EntitySet changed_entities_of() const {
    return changed_entities({TypeId::of<Ts>()...});
  }

  // True when nothing at all was recorded: no spawn, despawn, change or per-type entry, and no forced pass.
  bool is_clean() const;

  // Forgets everything recorded (keeping the containers' capacity) and resets `structure_changed`.
  void clear();
};

}  // namespace quillmere::core
