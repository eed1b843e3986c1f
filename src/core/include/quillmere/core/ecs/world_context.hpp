#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "quillmere/core/ecs/change_tracker.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_wire_id_map.hpp"
#include "quillmere/core/ecs/entity_store.hpp"
#include "quillmere/core/ecs/resources.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/ecs/world_error.hpp"

namespace quillmere::core {

// The element data of one board inside the board engine: the entity store, the change tracker, typed
// resources, the translation between wire ids (shared by every client of a board) and local entities, the
// placeholder entities and two counters. Used on the engine's thread only; no locks.
//
// Every structural change goes through an operation of the context: it raises `change_counter` first (also
// when it then fails) and records a successful change in `changes` last. Code that edits a component in
// place through get_mut() marks `changes` itself and leaves the counter alone.
//
// Invariants: whenever `entity_by_wire_id` maps a wire id to an entity, `wire_id_by_entity` maps that
// entity back; `wire_id_by_entity` keeps the entry of a despawned entity (so a despawned element can still
// be named, and an entity spawned again under its identifier answers with the same wire id); every
// placeholder has entries in both maps.
struct WorldContext {
  EntityStore world;
  ChangeTracker changes;
  Resources resources;
  std::unordered_map<std::uint64_t, Entity> entity_by_wire_id;
  EntityWireIdMap wire_id_by_entity;
  // Entities made for a wire id that an entity reference named before its element arrived.
  std::unordered_set<Entity> placeholders;
  // Raised by one by every structural change; readers compare copies for inequality to notice activity.
  std::uint64_t change_counter = 0;
  // The index that fresh_entity_id() handed out last.
  std::uint64_t last_fresh_index = 0;

  WorldContext() = default;
  // Releases the fields in their declared order, the store with every component first, so that no
  // component outlives the resources that plug-ins keep beside it.
  ~WorldContext();
  WorldContext(WorldContext&&) = default;
  WorldContext& operator=(WorldContext&&) = default;
  WorldContext(const WorldContext&) = delete;
  WorldContext& operator=(const WorldContext&) = delete;

  // ---- Entities ----

  // Creates an entity without components (a freed index under its next generation, else a new index).
  Entity spawn();
  // Creates an entity without components under exactly this identifier; a live entity on its index, of any
  // generation, is first removed with its components. Never fails.
  void spawn_at(Entity entity);
  // Removes a live entity with its components, drops its wire id's entry of `entity_by_wire_id` (its own
  // entry of `wire_id_by_entity` stays) and its placeholder membership, and marks it despawned.
  std::expected<void, WorldError> despawn(Entity entity);

  // ---- Wire ids ----

  // The local entity of a wire id, or none.
  std::optional<Entity> entity_for_wire_id(std::uint64_t wire_id) const;
  // The local entity of a wire id whose element has arrived: an existing mapping (no longer a placeholder),
  // else a new empty entity mapped both ways.
  Entity local_entity_for_wire_id(std::uint64_t wire_id);
  // The local entity of a wire id named by a reference: an existing mapping unchanged, else a new empty
  // placeholder entity mapped both ways. Any 64-bit value is accepted, also one below 2^32.
  Entity entity_for_wire_id_or_placeholder(std::uint64_t wire_id);
  // The wire id recorded for the entity, or none.
  std::optional<std::uint64_t> mapped_wire_id(Entity entity) const;
  // The recorded wire id, else the entity's own 64-bit form.
  std::uint64_t wire_id(Entity entity) const;
  // A 64-bit entity value in wire form: below 2^32 (no entity) unchanged, else the wire id recorded for the
  // entity it names, or the value itself when none is recorded.
  std::uint64_t to_wire_id(std::uint64_t value) const;
  // The largest index (low 32 bits) among the mapped wire ids; 0 when none is mapped.
  std::uint32_t max_mapped_wire_index() const;
  // An identifier for a new element chosen locally: generation 2^20 and an index above every live index,
  // every mapped wire id's index and the previous result. Creates no entity; callers repeat the call until
  // the identifier is not one of their own. Once an index of 2^32 - 1 is live or mapped, the next index that
  // is neither live nor mapped, after the previous result and wrapping once; none when every index is taken.
  std::optional<Entity> try_fresh_entity_id();
  // try_fresh_entity_id() where running out (2^32 live or mapped indices) cannot happen in memory.
  Entity fresh_entity_id();
  // The identifier the engine takes for an element it adds itself (the background grid): the same
  // reservation as fresh_entity_id(), sharing its counter.
  Entity reserve_entity_id() { return fresh_entity_id(); }

  // Whether spawn_at(entity) keeps the entity table within reach: its index lies inside the table or just
  // past its end, or past its end by less than `spawn_at_growth_limit` and below `spawn_at_growth_limit`
  // plus `spawn_at_slots_per_live` slots for each live entity. Identifiers from outside (a command naming index
  // 4294967295, or many spawns each just under the step past the last) would otherwise make the table grow
  // by billions of slots.
  bool can_spawn_at(Entity entity) const;
  static constexpr std::uint32_t spawn_at_growth_limit = 1u << 20;
  static constexpr std::uint32_t spawn_at_slots_per_live = 4;

  // ---- Components ----

  // Stores T on the entity, replacing a T it carries, and marks T changed on it. A reserved identifier counts
  // as existing. Fails with EntityNotFound (the value released) when the entity is not alive.
  template <Component T>
  std::expected<void, WorldError> insert_component(Entity entity, T value) {
    ++change_counter;
    if (!world.insert(entity, std::move(value))) return std::unexpected(WorldError::entity_not_found(entity));
    changes.mark_changed<T>(entity);
    return {};
  }

  // Room for `additional` more T values before a batch inserts them (see EntityStore::reserve).
  template <Component T>
  void reserve_components(std::size_t additional) {
    world.reserve<T>(additional);
  }

  // Takes T off the entity, hands the value back (an empty value for a marker) and marks T changed on it.
  // Fails with EntityNotFound when the entity is not alive or carries no T.
  template <Component T>
  std::expected<T, WorldError> remove_component(Entity entity) {
    ++change_counter;
    auto removed = world.remove<T>(entity);
    if (!removed) return std::unexpected(WorldError::entity_not_found(entity));
    changes.mark_changed<T>(entity);
    return std::move(*removed);
  }

  // remove_component for a type known only by its identity (the value is released, not handed back).
  std::expected<void, WorldError> remove_component_by_type(Entity entity, TypeId type);

  // Shared and exclusive typed reads: an empty guard when the entity is not alive (also when reserved but
  // not placed) or carries no T. See EntityStore for the borrow rules.
  template <Component T>
  Ref<T> get(Entity entity) const {
    return world.get<T>(entity);
  }
  template <Component T>
  RefMut<T> get_mut(Entity entity) const {
    return world.get_mut<T>(entity);
  }
  template <typename... Ts>
  Query<Ts...> query() const {
    return world.query<Ts...>();
  }

  // ---- Resources ----

  // Stores the value as the resource of T, releasing a previous one. Touches neither counter nor tracker.
  template <typename T>
  void insert_resource(T value) {
    resources.insert(std::move(value));
  }
  template <typename T>
  const T* resource() const {
    return resources.get<T>();
  }
  template <typename T>
  T* resource_mut() {
    return resources.get_mut<T>();
  }
  template <typename T>
  bool has_resource() const {
    return resources.contains<T>();
  }
};

}  // namespace quillmere::core
