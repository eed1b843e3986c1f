#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// The wire id recorded for each local entity. Entries are never removed (a despawned entity keeps its wire
// id), so the map only grows: every paste and every undone paste adds entries under new generations. One
// flat array of key and value with open addressing keeps an insertion at a probe into one array instead of a
// node allocation, and a lookup at one memory access where a node map chases a chain through a heap that
// grows with the board's history.
class EntityWireIdMap {
 public:
  // The wire id recorded for the entity, or null. The pointer stays valid until the next insertion.
  const std::uint64_t* find(Entity entity) const;
  bool contains(Entity entity) const { return find(entity) != nullptr; }
  // Records the wire id, replacing the one recorded for the entity.
  void insert_or_assign(Entity entity, std::uint64_t wire_id);
  // The recorded wire id, recorded as 0 first when there is none.
  std::uint64_t& operator[](Entity entity);

  std::size_t size() const { return stored_ + (has_zero_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // Room for `count` entries in all without growing on the way.
  void reserve(std::size_t count);

 private:
  struct Slot {
    std::uint64_t key;
    std::uint64_t value;
  };
  // The identifier whose 64-bit form is 0 marks an empty slot, so its entry is kept outside the table.
  static constexpr std::uint64_t empty_key = 0;

  // The slot holding `bits`, else the empty slot where it would go (the table must not be empty).
  std::size_t probe(std::uint64_t bits) const;
  std::uint64_t& slot_for_insert(Entity entity);
  void rehash(std::size_t capacity);

  std::vector<Slot> slots_;  // power-of-two length, at most half full
  std::size_t stored_ = 0;
  bool has_zero_ = false;
  std::uint64_t zero_value_ = 0;
};

}  // namespace quillmere::core
