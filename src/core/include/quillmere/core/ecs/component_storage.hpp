#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/type_id.hpp"

namespace quillmere::core {

// A component type is any movable value type. An empty, default-constructible type is a marker: the store
// records which entities carry it and keeps no values.
template <typename T>
concept Component = std::is_object_v<T> && !std::is_const_v<T> && std::movable<T>;

template <typename T>
inline constexpr bool is_marker_component_v = std::is_empty_v<T> && std::is_default_constructible_v<T>;

// Maps entity indices to positions in a dense array. Paged, so that a type carried by a few entities with
// large indices costs a few pages rather than a table as long as the entity table.
class SparseIndex {
 public:
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;

  std::uint32_t find(std::uint32_t index) const {
    const std::size_t page = index >> page_bits;
    if (page >= pages_.size() || !pages_[page]) return npos;
    return pages_[page][index & page_mask];
  }
  void set(std::uint32_t index, std::uint32_t position);
  // Makes every page of the indices below `bound` now.
  void reserve_pages(std::size_t bound);
  void clear(std::uint32_t index) {
    const std::size_t page = index >> page_bits;
    if (page < pages_.size() && pages_[page]) pages_[page][index & page_mask] = npos;
  }

 private:
  static constexpr unsigned page_bits = 12;
  static constexpr std::uint32_t page_mask = (1u << page_bits) - 1;
  std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
};

// The type-erased side of one component type's storage: a sparse set of the entities that carry it.
// The entity store purges an entity from every storage when it despawns it, so an index present here
// always belongs to the live entity of that index.
class ErasedStorage {
 public:
  explicit ErasedStorage(TypeId type) : type_(type) {}
  virtual ~ErasedStorage() = default;
  ErasedStorage(const ErasedStorage&) = delete;
  ErasedStorage& operator=(const ErasedStorage&) = delete;

  TypeId type() const { return type_; }
  std::size_t size() const { return dense_.size(); }
  // The entities that carry the type, in storage order (which changes as entities come and go).
  std::span<const Entity> entities() const { return dense_; }
  bool contains(std::uint32_t index) const { return sparse_.find(index) != SparseIndex::npos; }
  std::uint32_t position_of(std::uint32_t index) const { return sparse_.find(index); }

  // Destroys the value carried by the entity of this index; false when it carries none.
  virtual bool erase(std::uint32_t index) = 0;

  // Room for `additional` entities more than the storage holds, so that a batch of that many insertions
  // (a board's initial content) relocates nothing on the way; `index_bound` is one past the largest entity
  // index the batch may use. The index's pages are made at once too when the batch fills at least an
  // eighth of the indices, so that nearly every page would be needed anyway: made one by one in the middle
  // of the batch, each large allocation makes the allocator sort through every small block freed since.
  virtual void reserve(std::size_t additional, std::size_t index_bound) {
    reserved_ = true;
    reserve_entities(additional);
    if (additional * 8 >= index_bound) sparse_.reserve_pages(index_bound);
  }

  BorrowFlag& borrow() const { return borrow_; }

 protected:
  // The capacity reserve asks of a dense array of `size` elements: small batches after a large one grow it
  // by doubling, not by their own size each time, which would relocate the array once per batch.
  static std::size_t reserved_capacity(std::size_t size, std::size_t capacity, std::size_t additional) {
    const std::size_t needed = size + additional;
    if (needed <= capacity) return capacity;
    return capacity == 0 ? needed : std::max(needed, 2 * capacity);
  }
  void reserve_entities(std::size_t additional) {
    dense_.reserve(reserved_capacity(dense_.size(), dense_.capacity(), additional));
  }
  // Past the room a batch asked for (the rings a database shape spawns for itself, say), a storage that was
  // sized grows by a quarter at a time instead of doubling, which would leave most of the doubled room unused.
  template <typename Values>
  void grow_past_reserve(Values& values) {
    if (reserved_ && values.size() == values.capacity()) values.reserve(values.size() + values.size() / 4 + 16);
  }
  // Appends an entity to the dense array and returns its position.
  std::uint32_t push_entity(Entity entity);
  // Removes the entity at `position` by moving the last one into its place; returns the position the last
  // one came from, so the caller can move its value the same way.
  std::uint32_t swap_remove_entity(std::uint32_t position);

 private:
  TypeId type_;
  bool reserved_ = false;  // reserve was asked: growth past it is gentle
  std::vector<Entity> dense_;
  SparseIndex sparse_;
  mutable BorrowFlag borrow_;
};

// The storage of component type T: its values, parallel to the dense entity array.
template <Component T>
class ComponentStorage final : public ErasedStorage {
 public:
  ComponentStorage() : ErasedStorage(TypeId::of<T>()) {}

  // The value carried by the entity of this index, or null.
  T* find(std::uint32_t index) {
    const auto position = position_of(index);
    return position == SparseIndex::npos ? nullptr : at(position);
  }
  const T* find(std::uint32_t index) const { return const_cast<ComponentStorage*>(this)->find(index); }

  // The value at a dense position (positions follow entities()).
  T* at(std::uint32_t position) {
    if constexpr (is_marker_component_v<T>) {
      (void)position;
      return &marker_instance();
    } else {
      return &values_[position];
    }
  }

  // Stores the value for the entity; a value it already carries is replaced (and released) in place.
  void insert_or_replace(Entity entity, T&& value) {
    const auto position = position_of(entity.index);
    if (position != SparseIndex::npos) {
      if constexpr (!is_marker_component_v<T>) values_[position] = std::move(value);
      return;
    }
    push_entity(entity);
    if constexpr (!is_marker_component_v<T>) {
      grow_past_reserve(values_);
      values_.push_back(std::move(value));
    }
  }

  // Moves the value out of the storage; none when the entity of this index carries no T.
  std::optional<T> take(std::uint32_t index) {
    const auto position = position_of(index);
    if (position == SparseIndex::npos) return std::nullopt;
    if constexpr (is_marker_component_v<T>) {
      swap_remove_entity(position);
      return T{};
    } else {
      std::optional<T> taken(std::move(values_[position]));
      remove_at(position);
      return taken;
    }
  }

  void reserve(std::size_t additional, std::size_t index_bound) override {
    ErasedStorage::reserve(additional, index_bound);
    if constexpr (!is_marker_component_v<T>) {
      values_.reserve(reserved_capacity(values_.size(), values_.capacity(), additional));
    }
  }

  bool erase(std::uint32_t index) override {
    const auto position = position_of(index);
    if (position == SparseIndex::npos) return false;
    if constexpr (is_marker_component_v<T>) {
      swap_remove_entity(position);
    } else {
      remove_at(position);
    }
    return true;
  }

 private:
  static T& marker_instance() {
    static T instance{};
    return instance;
  }

  void remove_at(std::uint32_t position) {
    const auto moved_from = swap_remove_entity(position);
    if (moved_from != position) values_[position] = std::move(values_[moved_from]);
    values_.pop_back();
  }

  struct NoValues {};
  [[no_unique_address]] std::conditional_t<is_marker_component_v<T>, NoValues, std::vector<T>> values_;
};

}  // namespace quillmere::core
