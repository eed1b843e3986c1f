#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/core/ecs/component_storage.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/query.hpp"
#include "quillmere/core/ecs/type_id.hpp"

namespace quillmere::core {

// The entity-component store: live entities with generational identifiers and one sparse set of values per
// component type.
//
// Identifiers: an index freed by a despawn is handed out again under the next generation (after 4294967295
// comes 1); otherwise new indices are taken in ascending order from 0 under generation 1. Only spawn_at
// places an entity under an identifier its caller chose.
//
// Reservation: reserve_entity hands out an identifier at once and places it (an entity without components)
// at the next structural change; every structural change places all reserved identifiers first, reads
// place none, so a reserved identifier reads as not alive until then.
//
// Reads (get, get_mut, query) work on a const store and check borrows per component type at run time (see
// BorrowFlag); a structural change of a type's storage while that type is borrowed stops the program too,
// since it would move the borrowed values.
//
// The store records nothing about changes: WorldContext raises its counter and marks its tracker around
// these operations.
class EntityStore {
 public:
  EntityStore();
  ~EntityStore();
  EntityStore(EntityStore&&) noexcept;
  EntityStore& operator=(EntityStore&&) noexcept;
  EntityStore(const EntityStore&) = delete;
  EntityStore& operator=(const EntityStore&) = delete;

  // ---- Structural changes (each places the reserved identifiers first) ----

  // Creates an entity without components.
  Entity spawn();

  // Creates an entity without components under exactly this identifier: a free index leaves the free list,
  // an index beyond the table grows it (the skipped indices become free), and a live entity on the index,
  // of any generation, is first removed with its components. The generation must not be 0.
  void spawn_at(Entity entity);

  // Removes a live entity with all its components and frees its index; false when it is not alive.
  bool despawn(Entity entity);

  // Stores T on a live entity, replacing (and releasing) a T it carries; false (the value released) when
  // the entity is not alive.
  template <Component T>
  bool insert(Entity entity, T value) {
    flush();
    if (!contains(entity)) return false;
    auto& storage = storage_for<T>();
    storage.borrow().require_unborrowed(storage.type().name());
    storage.insert_or_replace(entity, std::move(value));
    return true;
  }

  // Takes T off a live entity and hands the value back; none when the entity is not alive or carries no T.
  template <Component T>
  std::optional<T> remove(Entity entity) {
    flush();
    auto* values = storage<T>();
    if (values == nullptr || !contains(entity) || !values->contains(entity.index)) return std::nullopt;
    values->borrow().require_unborrowed(values->type().name());
    return values->take(entity.index);
  }

  // Removes and releases the component of a type known only by its identity; false when the entity is not
  // alive or carries none.
  bool remove_by_type(Entity entity, TypeId type);

  // Room for `additional` more T values, so that a batch of insertions relocates none. Requests for one
  // type add up (several factories create a Transform), up to the batch's entity count that
  // begin_reserve_requests sets: an entity carries a type once, however many of its components ask. A type
  // no entity carried yet keeps the request until its storage is made (storages are listed in the order
  // the store first meets their types, so none is made here); forget_reserve_requests drops what was not
  // used.
  void begin_reserve_requests(std::size_t entities) {
    reserve_requests_.clear();
    reserve_limit_ = entities;
  }
  // Entities that a batch's factories spawn beside the batch's own (a frame's title, say): they may carry
  // every type once more, so the limit of the requests rises by as many. No effect outside a batch.
  void expect_spawned_entities(std::size_t entities) {
    if (reserve_limit_ != SIZE_MAX) reserve_limit_ += entities;
  }
  template <Component T>
  void reserve(std::size_t additional) {
    const auto ordinal = TypeId::of<T>().ordinal();
    if (ordinal >= reserve_requests_.size()) reserve_requests_.resize(ordinal + 1, 0);
    std::size_t& requested = reserve_requests_[ordinal];
    requested = std::min(requested + additional, reserve_limit_);
    if (auto* existing = storage<T>()) existing->reserve(requested, slots_.size());
  }
  void forget_reserve_requests() {
    reserve_requests_.clear();
    reserve_limit_ = SIZE_MAX;
  }

  // Hands out an identifier now and places it at the next structural change.
  Entity reserve_entity();

  // Places every reserved identifier as an entity without components.
  void flush();

  // ---- Reads (place no reserved identifier) ----

  // True for a live entity: its slot is in use under this generation and it is placed.
  bool contains(Entity entity) const {
    return entity.index < slots_.size() && slots_[entity.index].alive &&
           slots_[entity.index].generation == entity.generation;
  }

  template <Component T>
  bool has(Entity entity) const {
    const auto* storage = this->storage<T>();
    return storage != nullptr && contains(entity) && storage->contains(entity.index);
  }
  bool has(Entity entity, TypeId type) const;

  // Shared read of the entity's T; an empty guard when the entity is not alive or carries no T.
  template <Component T>
  Ref<T> get(Entity entity) const {
    auto* storage = this->storage<T>();
    if (storage == nullptr || !contains(entity)) return {};
    const T* value = storage->find(entity.index);
    if (value == nullptr) return {};
    storage->borrow().acquire_shared(storage->type().name());
    return Ref<T>(value, &storage->borrow());
  }

  // Exclusive read of the entity's T, changeable in place; an empty guard when not alive or no T.
  template <Component T>
  RefMut<T> get_mut(Entity entity) const {
    auto* storage = this->storage<T>();
    if (storage == nullptr || !contains(entity)) return {};
    T* value = storage->find(entity.index);
    if (value == nullptr) return {};
    storage->borrow().acquire_exclusive(storage->type().name());
    return RefMut<T>(value, &storage->borrow());
  }

  // The live entities that carry every type of Ts (`const T` shared, `T` exclusive); see Query.
  template <typename... Ts>
  Query<Ts...> query() const {
    return Query<Ts...>(storage<std::remove_const_t<Ts>>()...);
  }

  // The component types the entity carries, in the order the store first met each type; empty when it is
  // not alive.
  std::vector<TypeId> component_types(Entity entity) const;

  // Live (placed) entities, by ascending index.
  std::vector<Entity> entities() const;
  std::size_t size() const { return live_count_; }
  // How many entities have stopped being live so far (despawned, or replaced by spawn_at under another
  // generation): a holder of entity keys that reads the same count as at its last look knows that none of
  // them has died since, without asking after each.
  std::uint64_t ended_count() const { return ended_count_; }
  // The length of the entity table: one past the largest index ever used or reserved.
  std::size_t slot_count() const { return slots_.size(); }
  bool empty() const { return live_count_ == 0; }
  // The largest index of a live entity; none when there is none.
  std::optional<std::uint32_t> max_live_index() const;

  // Every storage, in the order the store first met each type.
  const std::vector<ErasedStorage*>& storages() const { return storage_order_; }
  // The storage of a type, or null when no entity of this store ever carried it.
  ErasedStorage* storage(TypeId type) const {
    return type.ordinal() < storages_.size() ? storages_[type.ordinal()].get() : nullptr;
  }
  template <Component T>
  ComponentStorage<T>* storage() const {
    return static_cast<ComponentStorage<T>*>(storage(TypeId::of<T>()));
  }

 private:
  struct Slot {
    static constexpr std::uint32_t not_free = 0xFFFFFFFFu;
    // The current generation while in use or reserved; the last one used while free (0: never used).
    std::uint32_t generation = 0;
    // Position in free_ while the slot is free, else not_free.
    std::uint32_t free_position = not_free;
    bool alive = false;
  };

  static std::uint32_t next_generation(std::uint32_t generation) {
    return generation == 0xFFFFFFFFu ? 1 : generation + 1;
  }

  template <Component T>
  ComponentStorage<T>& storage_for() {
    const TypeId type = TypeId::of<T>();
    if (auto* existing = storage(type)) return static_cast<ComponentStorage<T>&>(*existing);
    auto created = std::make_unique<ComponentStorage<T>>();
    if (type.ordinal() < reserve_requests_.size() && reserve_requests_[type.ordinal()] != 0) {
      created->reserve(reserve_requests_[type.ordinal()], slots_.size());
    }
    auto& result = *created;
    adopt_storage(std::move(created));
    return result;
  }
  void adopt_storage(std::unique_ptr<ErasedStorage> storage);

  // Takes a free index for a new identifier (lowest-first for indices never used); none when none is free.
  std::optional<std::uint32_t> pop_free();
  void push_free(std::uint32_t index);
  void unlink_free(std::uint32_t index);
  void remove_components(std::uint32_t index);
  void grow_to(std::uint32_t index);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<Entity> reserved_;
  std::size_t live_count_ = 0;
  std::uint64_t ended_count_ = 0;
  // Indexed by TypeId ordinal (mostly null); storage_order_ lists the same storages by first use.
  std::vector<std::unique_ptr<ErasedStorage>> storages_;
  std::vector<ErasedStorage*> storage_order_;
  // Indexed by TypeId ordinal: the room asked for types whose storage is not made yet.
  std::vector<std::size_t> reserve_requests_;
  std::size_t reserve_limit_ = SIZE_MAX;
};

}  // namespace quillmere::core
