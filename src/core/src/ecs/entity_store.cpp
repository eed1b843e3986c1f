/*
 * Hands out entities as an index plus a generation and removes their components when they end. A
 * slot is alive, waiting in free_, or reserved; reserved ones become alive at the next flush, with
 * which spawning, despawning and removal by type begin. storages_ owns the component storages by
 * type ordinal, while storage_order_ points at the same objects in order of adoption.
 */
#include "quillmere/core/ecs/entity_store.hpp"

namespace quillmere::core {

EntityStore::EntityStore() = default;
EntityStore::~EntityStore() = default;
EntityStore::EntityStore(EntityStore&&) noexcept = default;
EntityStore& EntityStore::operator=(EntityStore&&) noexcept = default;

Entity EntityStore::spawn() {
  flush();
  std::uint32_t index;
  if (const auto free = pop_free()) {
    index = *free;
    // A reused index gets its next generation, which sets the new entity apart from the one that
    // held the index before.
    slots_[index].generation = next_generation(slots_[index].generation);
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(Slot{1, Slot::not_free, false});
  }
  slots_[index].alive = true;
  ++live_count_;
  return Entity::from_parts(index, slots_[index].generation);
}

void EntityStore::spawn_at(Entity entity) {
  // Needed before the slot is judged: a reserved index still pending would be counted as live here
  // and again by the later flush.
  flush();
  if (entity.index >= slots_.size()) grow_to(entity.index);
  Slot& slot = slots_[entity.index];
  if (slot.alive) {
    remove_components(entity.index);
    --live_count_;
    // The same generation means the same entity is placed anew, so only a different one counts as
    // ended.
    if (slot.generation != entity.generation) ++ended_count_;
  } else {
    unlink_free(entity.index);
  }
  slot.generation = entity.generation;
  slot.alive = true;
  ++live_count_;
}

bool EntityStore::despawn(Entity entity) {
  flush();
  if (!contains(entity)) return false;
  remove_components(entity.index);
  // The generation stays as it is until the index is handed out again.
  slots_[entity.index].alive = false;
  push_free(entity.index);
  --live_count_;
  ++ended_count_;
  return true;
}

bool EntityStore::remove_by_type(Entity entity, TypeId type) {
  flush();
  auto* storage = this->storage(type);
  // Tested before the borrow, so a call with nothing to remove does not require the storage to be
  // unborrowed.
  if (storage == nullptr || !contains(entity) || !storage->contains(entity.index)) return false;
  storage->borrow().require_unborrowed(type.name());
  return storage->erase(entity.index);
}

Entity EntityStore::reserve_entity() {
  std::uint32_t index;
  if (const auto free = pop_free()) {
    index = *free;
    slots_[index].generation = next_generation(slots_[index].generation);
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(Slot{1, Slot::not_free, false});
  }
  // Neither free nor alive until placed: reads see no entity, allocation cannot hand the index out again.
  const Entity entity = Entity::from_parts(index, slots_[index].generation);
  reserved_.push_back(entity);
  return entity;
}

void EntityStore::flush() {
  if (reserved_.empty()) return;
  // Index and generation were settled on reservation, so only the flag and the count are left to
  // update.
  for (const Entity entity : reserved_) slots_[entity.index].alive = true;
  live_count_ += reserved_.size();
  reserved_.clear();
}

bool EntityStore::has(Entity entity, TypeId type) const {
  const auto* storage = this->storage(type);
  return storage != nullptr && contains(entity) && storage->contains(entity.index);
}

std::vector<TypeId> EntityStore::component_types(Entity entity) const {
  std::vector<TypeId> types;
  if (!contains(entity)) return types;
  for (const auto* storage : storage_order_) {
    if (storage->contains(entity.index)) types.push_back(storage->type());
  }
  return types;
}

std::vector<Entity> EntityStore::entities() const {
  std::vector<Entity> live;
  live.reserve(live_count_);
  for (std::uint32_t index = 0; index < slots_.size(); ++index) {
    if (slots_[index].alive) live.push_back(Entity::from_parts(index, slots_[index].generation));
  }
  return live;
}

std::optional<std::uint32_t> EntityStore::max_live_index() const {
  // The test runs before the decrement, so index 0 is still visited and the unsigned counter ends
  // the loop without wrapping.
  for (std::size_t index = slots_.size(); index-- > 0;) {
    if (slots_[index].alive) return static_cast<std::uint32_t>(index);
  }
  return std::nullopt;
}

void EntityStore::adopt_storage(std::unique_ptr<ErasedStorage> storage) {
  const auto ordinal = storage->type().ordinal();
  if (ordinal >= storages_.size()) storages_.resize(ordinal + 1);
  // The raw pointer is taken before the move and stays valid, since moving a unique_ptr leaves its
  // object in place. A type may be adopted only once: a second storage would destroy the one still
  // listed here.
  storage_order_.push_back(storage.get());
  storages_[ordinal] = std::move(storage);
}

std::optional<std::uint32_t> EntityStore::pop_free() {
  if (free_.empty()) return std::nullopt;
  const auto index = free_.back();
  free_.pop_back();
  slots_[index].free_position = Slot::not_free;
  return index;
}

void EntityStore::push_free(std::uint32_t index) {
  slots_[index].free_position = static_cast<std::uint32_t>(free_.size());
  free_.push_back(index);
}

// Removes from the middle by moving the last entry into the gap: taking 7 out of [4, 7, 9] leaves
// [4, 9], with 9 now at position 1.
void EntityStore::unlink_free(std::uint32_t index) {
  const auto position = slots_[index].free_position;
  if (position == Slot::not_free) return;
  const auto last = free_.back();
  free_[position] = last;
  slots_[last].free_position = position;
  free_.pop_back();
  // Has to come last: when `index` is itself the last entry, the lines above write its old
  // position back.
  slots_[index].free_position = Slot::not_free;
}

void EntityStore::remove_components(std::uint32_t index) {
  for (auto* storage : storage_order_) {
    if (!storage->contains(index)) continue;
    storage->borrow().require_unborrowed(storage->type().name());
    storage->erase(index);
  }
}

void EntityStore::grow_to(std::uint32_t index) {
  const auto first_new = static_cast<std::uint32_t>(slots_.size());
  // Widened before adding one, since the largest 32-bit index would otherwise wrap to 0.
  slots_.resize(std::size_t{index} + 1);
  // Pushed from the top down so that the free list, taken from its back, hands the skipped indices out
  // in ascending order.
  for (std::uint32_t skipped = index; skipped-- > first_new;) push_free(skipped);
}

}  // namespace quillmere::core
