#pragma once

// A hash map from entities to small values, in one flat array with linear probing. It is emptied and
// refilled for every text at each glyph rebuild, so clear() keeps its slots (and the values' own storage)
// and a refill allocates nothing; no division is needed to place an entity.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::text_element {

template <typename T>
class EntityMap {
  struct Slot {
    bool used = false;
    std::pair<core::Entity, T> entry{};
  };

 public:
  using value_type = std::pair<core::Entity, T>;

  template <bool Const>
  class Iterator {
    using SlotPtr = std::conditional_t<Const, const Slot*, Slot*>;

   public:
    using value_type = EntityMap::value_type;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(SlotPtr slot, SlotPtr end) : slot_(slot), end_(end) { skip_free(); }
    operator Iterator<true>() const { return Iterator<true>(slot_, end_); }

    reference operator*() const { return slot_->entry; }
    pointer operator->() const { return &slot_->entry; }
    Iterator& operator++() {
      ++slot_;
      skip_free();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }

   private:
    void skip_free() {
      while (slot_ != end_ && !slot_->used) ++slot_;
    }
    SlotPtr slot_ = nullptr;
    SlotPtr end_ = nullptr;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  iterator begin() { return {slots_.data(), slots_.data() + slots_.size()}; }
  iterator end() { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
  const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
  const_iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Keeps the slots: the next fill of as many entities allocates nothing.
  void clear() {
    for (Slot& slot : slots_) slot.used = false;
    size_ = 0;
  }

  T& operator[](core::Entity entity) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    std::size_t i = home(entity);
    while (slots_[i].used) {
      if (slots_[i].entry.first == entity) return slots_[i].entry.second;
      i = (i + 1) & mask();
    }
    slots_[i].used = true;
    slots_[i].entry.first = entity;
    slots_[i].entry.second = T{};
    ++size_;
    return slots_[i].entry.second;
  }

  iterator find(core::Entity entity) {
    const std::size_t i = locate(entity);
    return i == npos ? end() : iterator(slots_.data() + i, slots_.data() + slots_.size());
  }
  const_iterator find(core::Entity entity) const {
    const std::size_t i = locate(entity);
    return i == npos ? end() : const_iterator(slots_.data() + i, slots_.data() + slots_.size());
  }
  bool contains(core::Entity entity) const { return locate(entity) != npos; }
  T& at(core::Entity entity) {
    const std::size_t i = locate(entity);
    if (i == npos) throw std::out_of_range("EntityMap::at");
    return slots_[i].entry.second;
  }
  const T& at(core::Entity entity) const {
    const std::size_t i = locate(entity);
    if (i == npos) throw std::out_of_range("EntityMap::at");
    return slots_[i].entry.second;
  }

  // Removes the entity; answers 1 when it was there. Later entries of its probe run move back into the
  // gap, so lookups never meet a hole before their entity.
  std::size_t erase(core::Entity entity) {
    std::size_t gap = locate(entity);
    if (gap == npos) return 0;
    for (std::size_t i = (gap + 1) & mask(); slots_[i].used; i = (i + 1) & mask()) {
      const std::size_t wanted = home(slots_[i].entry.first);
      // The entry may fill the gap when its home is not in the cyclic range (gap, i].
      const bool home_after_gap = gap <= i ? (wanted > gap && wanted <= i) : (wanted > gap || wanted <= i);
      if (home_after_gap) continue;
      std::swap(slots_[gap].entry, slots_[i].entry);
      gap = i;
    }
    slots_[gap].used = false;
    --size_;
    return 1;
  }

  // Removes every entry `remove` holds true for; answers how many went.
  template <typename Predicate>
  friend std::size_t erase_if(EntityMap& map, Predicate remove) {
    std::vector<core::Entity> gone;
    for (const auto& entry : map) {
      if (remove(entry)) gone.push_back(entry.first);
    }
    for (const core::Entity entity : gone) map.erase(entity);
    return gone.size();
  }

  friend bool operator==(const EntityMap& a, const EntityMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [entity, value] : a) {
      const auto found = b.find(entity);
      if (found == b.end() || !(found->second == value)) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(core::Entity entity) const { return std::hash<core::Entity>{}(entity) & mask(); }

  std::size_t locate(core::Entity entity) const {
    if (slots_.empty()) return npos;
    for (std::size_t i = home(entity); slots_[i].used; i = (i + 1) & mask()) {
      if (slots_[i].entry.first == entity) return i;
    }
    return npos;
  }

  // Doubles the table (at least 16 slots) and places every entry again; the table stays at most half full.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    for (Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t i = home(slot.entry.first);
      while (slots_[i].used) i = (i + 1) & mask();
      slots_[i].used = true;
      slots_[i].entry = std::move(slot.entry);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace quillmere::plugins::text_element
