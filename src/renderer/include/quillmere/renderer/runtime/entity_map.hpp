#pragma once

// A map from entity to value shaped like the part of std::unordered_map the frame uses (find against end(),
// `->first` and `->second`, operator[], erase, clear), stored flat: the entries packed back to back and a
// table from entity index to entry, so that a lookup is two array reads instead of a walk of hash nodes, and
// filling it with a whole board allocates nothing per entity. Erasing moves the last entry into the freed
// place, so iterators and references last only until the map next gains or loses an entry, and the
// iteration order is unspecified.
//
// One entry per entity index: a world never holds two generations of an index at once, so a later generation
// takes over the entry of an earlier one (with a fresh value), which can only be left over from an entity
// that is gone. Meant for keys that are live entities of one world.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::renderer {

template <typename Value>
class EntityMap {
 public:
  struct Entry {
    core::Entity first;
    Value second;
  };
  using iterator = Entry*;
  using const_iterator = const Entry*;

  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator find(core::Entity entity) {
    const std::uint32_t at = place_of(entity);
    return at == none ? end() : begin() + at;
  }
  const_iterator find(core::Entity entity) const {
    const std::uint32_t at = place_of(entity);
    return at == none ? end() : begin() + at;
  }
  bool contains(core::Entity entity) const { return place_of(entity) != none; }

  // The entity's value, made (default-constructed) when it has none.
  Value& operator[](core::Entity entity) {
    if (entity.index < places_.size()) {
      if (const std::uint32_t at = places_[entity.index]; at != none) {
        Entry& entry = entries_[at];
        if (entry.first != entity) {
          entry.first = entity;
          entry.second = Value{};
        }
        return entry.second;
      }
    } else {
      // Grown geometrically, so that indices met in rising order do not resize the table each time.
      places_.resize(std::max<std::size_t>(std::size_t{entity.index} + 1, places_.size() * 2), none);
    }
    places_[entity.index] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{entity, Value{}});
    return entries_.back().second;
  }

  // Removes the entry and returns where the next one to visit now is (the entry moved into its place).
  iterator erase(iterator at) {
    const auto position = static_cast<std::size_t>(at - begin());
    places_[at->first.index] = none;
    if (position + 1 != entries_.size()) {
      *at = std::move(entries_.back());
      places_[at->first.index] = static_cast<std::uint32_t>(position);
    }
    entries_.pop_back();
    return begin() + position;
  }
  // The number removed (0 or 1).
  std::size_t erase(core::Entity entity) {
    const auto found = find(entity);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }

  // Removes every entry and keeps the room of both arrays.
  void clear() {
    for (const Entry& entry : entries_) places_[entry.first.index] = none;
    entries_.clear();
  }
  void reserve(std::size_t count) { entries_.reserve(count); }

 private:
  static constexpr std::uint32_t none = 0xffffffffu;

  std::uint32_t place_of(core::Entity entity) const {
    if (entity.index >= places_.size()) return none;
    const std::uint32_t at = places_[entity.index];
    return at != none && entries_[at].first == entity ? at : none;
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> places_;  // by entity index
};

}  // namespace quillmere::renderer
