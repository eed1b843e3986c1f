#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quillmere/core/ecs/component_storage.hpp"

namespace quillmere::core {

// The entities that carry every component type of Ts, each with references to those components.
// `const T` reads T shared, plain `T` exclusively; the borrows are taken when the query is made and held
// until it is destroyed, so a query that names one type twice with a conflicting kind, or that overlaps a
// read guard, stops the program like any conflicting read.
//
//   for (auto [entity, transform, bounds] : world.query<const Transform, BoundingBox>()) { ... }
//
// Entities come in the storage order of the smallest of the storages (not sorted by identifier).
template <typename... Ts>
class Query {
  static_assert(sizeof...(Ts) > 0, "a query names at least one component type");

  template <typename T>
  using StorageOf = ComponentStorage<std::remove_const_t<T>>;
  // Each storage's dense position of the current entity.
  using Positions = std::array<std::uint32_t, sizeof...(Ts)>;

 public:
  using Item = std::tuple<Entity, Ts&...>;

  // Null storages (a type no entity ever carried) make an empty query that borrows nothing.
  explicit Query(StorageOf<Ts>*... storages) : storages_(storages...) {
    if ((!storages || ...)) return;
    driver_ = smallest(storages...);
    (acquire<Ts>(storages), ...);
    borrowed_ = true;
  }
  Query(Query&& other) noexcept
      : storages_(other.storages_), driver_(std::exchange(other.driver_, nullptr)),
        borrowed_(std::exchange(other.borrowed_, false)) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& operator=(Query&&) = delete;
  ~Query() {
    if (borrowed_) std::apply([](auto*... storages) { (release<Ts>(storages), ...); }, storages_);
  }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    iterator(const Query* query, std::size_t position) : query_(query), position_(position) { skip_missing(); }

    Item operator*() const { return query_->item_at(query_->driver_->entities()[position_], positions_); }
    iterator& operator++() {
      ++position_;
      skip_missing();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }

   private:
    void skip_missing() {
      while (position_ < query_->driver_size() && !query_->positions_at(position_, positions_)) ++position_;
    }
    const Query* query_ = nullptr;
    std::size_t position_ = 0;
    Positions positions_{};
  };

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, driver_size()); }

  // Calls f(entity, components...) for each match; the fastest way through a query.
  template <typename F>
  void for_each(F&& f) const {
    const std::size_t size = driver_size();
    Positions positions;
    for (std::size_t position = 0; position < size; ++position) {
      if (!positions_at(position, positions)) continue;
      call_with(f, driver_->entities()[position], positions, std::index_sequence_for<Ts...>{});
    }
  }

  // Counts the matching entities.
  std::size_t count() const {
    std::size_t matches = 0;
    Positions positions;
    for (std::size_t position = 0; position < driver_size(); ++position) matches += positions_at(position, positions);
    return matches;
  }

 private:
  template <typename T>
  static void acquire(StorageOf<T>* storage) {
    if constexpr (std::is_const_v<T>) {
      storage->borrow().acquire_shared(storage->type().name());
    } else {
      storage->borrow().acquire_exclusive(storage->type().name());
    }
  }
  template <typename T>
  static void release(StorageOf<T>* storage) {
    if constexpr (std::is_const_v<T>) {
      storage->borrow().release_shared();
    } else {
      storage->borrow().release_exclusive();
    }
  }

  template <typename... Storages>
  static const ErasedStorage* smallest(const Storages*... storages) {
    const ErasedStorage* best = nullptr;
    ((best = (best == nullptr || storages->size() < best->size()) ? storages : best), ...);
    return best;
  }

  std::size_t driver_size() const { return driver_ == nullptr ? 0 : driver_->size(); }

  // Fills each storage's dense position of the driver's entity at `position`, looked up once per storage;
  // false when some storage lacks the entity.
  bool positions_at(std::size_t position, Positions& positions) const {
    const std::uint32_t index = driver_->entities()[position].index;
    std::size_t slot = 0;
    bool all = true;
    std::apply(
        [&](auto*... storages) {
          ((positions[slot++] = storages == driver_ ? static_cast<std::uint32_t>(position) : storages->position_of(index),
            all = all && positions[slot - 1] != SparseIndex::npos),
           ...);
        },
        storages_);
    return all;
  }

  template <typename F, std::size_t... I>
  void call_with(F& f, Entity entity, const Positions& positions, std::index_sequence<I...>) const {
    f(entity, *std::get<I>(storages_)->at(positions[I])...);
  }

  Item item_at(Entity entity, const Positions& positions) const {
    return item_with(entity, positions, std::index_sequence_for<Ts...>{});
  }
  template <std::size_t... I>
  Item item_with(Entity entity, const Positions& positions, std::index_sequence<I...>) const {
    return Item(entity, *std::get<I>(storages_)->at(positions[I])...);
  }

  std::tuple<StorageOf<Ts>*...> storages_;
  const ErasedStorage* driver_ = nullptr;
  bool borrowed_ = false;
};

}  // namespace quillmere::core
