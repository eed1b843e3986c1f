#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quillmere/core/component_storage.hpp"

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

 public:
  using Item = std::tuple<Entity, Ts&...>;

  // Null storages (a type no entity ever carried) make an empty query that borrows nothing.
  explicit Query(StorageOf<Ts>*... storages) : storages_(storages...) {
    if (((storages == nullptr) || ...)) return;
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

    Item operator*() const { return query_->item_at(position_); }
    iterator& operator++() {
      ++position_;
      skip_missing();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }

   private:
    void skip_missing() {
      while (position_ < query_->driver_size() && !query_->all_carry(position_)) ++position_;
    }
    const Query* query_ = nullptr;
    std::size_t position_ = 0;
  };

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, driver_size()); }

  // Calls f(entity, components...) for each match; the fastest way through a query.
  template <typename F>
  void for_each(F&& f) const {
    const std::size_t size = driver_size();
    for (std::size_t position = 0; position < size; ++position) {
      if (!all_carry(position)) continue;
      std::apply(f, item_at(position));
    }
  }

  // Counts the matching entities.
  std::size_t count() const {
    std::size_t matches = 0;
    for (std::size_t position = 0; position < driver_size(); ++position) matches += all_carry(position) ? 1 : 0;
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

  bool all_carry(std::size_t position) const {
    const std::uint32_t index = driver_->entities()[position].index;
    return std::apply([&](auto*... storages) { return ((storages == driver_ || storages->contains(index)) && ...); },
                      storages_);
  }

  Item item_at(std::size_t position) const {
    const Entity entity = driver_->entities()[position];
    return std::apply(
        [&](auto*... storages) {
          return Item(entity, *value_in(storages, entity.index, static_cast<std::uint32_t>(position))...);
        },
        storages_);
  }

  template <typename Storage>
  auto* value_in(Storage* storage, std::uint32_t index, std::uint32_t driver_position) const {
    // The driver's position is known; every other storage is asked through its sparse index.
    return storage == driver_ ? storage->at(driver_position) : storage->at(storage->position_of(index));
  }

  std::tuple<StorageOf<Ts>*...> storages_;
  const ErasedStorage* driver_ = nullptr;
  bool borrowed_ = false;
};

}  // namespace quillmere::core
