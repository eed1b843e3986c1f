#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// A hash set of entities with open addressing: one flat array of 64-bit identifiers, so the change
// tracker's marks cost a probe into memory that is already there instead of a node allocation each, and
// clear() keeps the array. The interface is the common part of std::unordered_set; iteration order is
// unspecified, and any insertion may invalidate iterators.
class EntitySet {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entity;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entity*;
    using reference = const Entity&;

    const_iterator() = default;
    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    const_iterator& operator++() {
      ++position_;
      settle();
      return *this;
    }
    const_iterator operator++(int) {
      auto before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.position_ == b.position_; }

   private:
    friend class EntitySet;
    const_iterator(const EntitySet* set, std::ptrdiff_t position) : set_(set), position_(position) { settle(); }
    inline void settle();

    const EntitySet* set_ = nullptr;
    // -1 stands for the identifier whose 64-bit form is 0, which is kept outside the table (0 marks an
    // empty slot there).
    std::ptrdiff_t position_ = 0;
    Entity current_{};
  };
  using iterator = const_iterator;
  using key_type = Entity;
  using value_type = Entity;
  using size_type = std::size_t;

  EntitySet() = default;
  EntitySet(std::initializer_list<Entity> entities);
  template <typename It>
  EntitySet(It first, It last) {
    insert(first, last);
  }

  std::pair<const_iterator, bool> insert(Entity entity);
  template <typename It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  // Removes the entity; the number removed (0 or 1).
  std::size_t erase(Entity entity);

  // A probe of the table only, without making iterators: the frame asks this of every visible entity.
  bool contains(Entity entity) const {
    const std::uint64_t bits = entity.to_bits();
    if (bits == empty_slot) return has_zero_;
    return stored_ != 0 && slots_[probe(bits)] != empty_slot;
  }
  std::size_t count(Entity entity) const { return contains(entity) ? 1 : 0; }
  const_iterator find(Entity entity) const;

  std::size_t size() const { return stored_ + (has_zero_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // Removes every entity and keeps the table's capacity.
  void clear();
  void reserve(std::size_t count);

  const_iterator begin() const { return const_iterator(this, has_zero_ ? -1 : 0); }
  const_iterator end() const { return const_iterator(this, static_cast<std::ptrdiff_t>(slots_.size())); }

  friend bool operator==(const EntitySet& a, const EntitySet& b);

 private:
  static constexpr std::uint64_t empty_slot = 0;

  std::size_t home_of(std::uint64_t bits) const { return std::hash<Entity>{}(from_slot(bits)) & (slots_.size() - 1); }
  static Entity from_slot(std::uint64_t bits) {
    return Entity{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
  }
  // The slot holding `bits`, else the empty slot where it would go (the table must not be empty).
  std::size_t probe(std::uint64_t bits) const;
  void rehash(std::size_t capacity);

  std::vector<std::uint64_t> slots_;  // power-of-two length, at most half full
  std::size_t stored_ = 0;
  bool has_zero_ = false;
  std::size_t last_slot_ = 0;  // where the last insertion found or placed its identifier
};

inline void EntitySet::const_iterator::settle() {
  if (position_ < 0) {
    current_ = Entity{0, 0};
    return;
  }
  const auto& slots = set_->slots_;
  while (static_cast<std::size_t>(position_) < slots.size() && slots[position_] == empty_slot) ++position_;
  if (static_cast<std::size_t>(position_) < slots.size()) current_ = from_slot(slots[position_]);
}

inline std::size_t EntitySet::probe(std::uint64_t bits) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = home_of(bits);
  while (slots_[slot] != empty_slot && slots_[slot] != bits) slot = (slot + 1) & mask;
  return slot;
}

}  // namespace quillmere::core
