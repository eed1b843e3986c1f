#pragma once

// One record per entity, packed back to back, with a table from entity index to slot, so that finding an
// entity's record is two array reads. Erasing moves the last record into the freed slot, so a pointer to a
// record lasts only until the store next changes. A record of an entity whose generation has moved on is
// not found.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::renderer {

template <typename Record>
class EntitySlotStore {
 public:
  static constexpr std::uint32_t no_slot = 0xffffffffu;

  Record* find(core::Entity entity) {
    const std::uint32_t slot = slot_of(entity);
    return slot == no_slot ? nullptr : &records_[slot];
  }
  const Record* find(core::Entity entity) const {
    const std::uint32_t slot = slot_of(entity);
    return slot == no_slot ? nullptr : &records_[slot];
  }
  bool contains(core::Entity entity) const { return slot_of(entity) != no_slot; }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // The entities in slot order, beside `at(slot)`.
  std::span<const core::Entity> entities() const { return owners_; }
  const Record& at(std::size_t slot) const { return records_[slot]; }

  Record& insert_or_assign(core::Entity entity, Record record) {
    if (const std::uint32_t slot = slot_of(entity); slot != no_slot) {
      records_[slot] = std::move(record);
      return records_[slot];
    }
    if (entity.index >= slots_.size()) slots_.resize(std::size_t{entity.index} + 1, no_slot);
    slots_[entity.index] = static_cast<std::uint32_t>(records_.size());
    owners_.push_back(entity);
    records_.push_back(std::move(record));
    return records_.back();
  }

  void erase(core::Entity entity) {
    const std::uint32_t slot = slot_of(entity);
    if (slot == no_slot) return;
    const std::size_t last = records_.size() - 1;
    if (slot != last) {
      records_[slot] = std::move(records_[last]);
      owners_[slot] = owners_[last];
      slots_[owners_[slot].index] = slot;
    }
    records_.pop_back();
    owners_.pop_back();
    slots_[entity.index] = no_slot;
  }

  void clear() {
    records_.clear();
    owners_.clear();
    slots_.clear();
  }

  // Erases every record whose entity the predicate picks.
  template <typename Predicate>
  void erase_if(Predicate picks) {
    for (std::size_t i = owners_.size(); i-- > 0;) {
      if (picks(owners_[i])) erase(owners_[i]);
    }
  }

 private:
  std::uint32_t slot_of(core::Entity entity) const {
    if (entity.index >= slots_.size()) return no_slot;
    const std::uint32_t slot = slots_[entity.index];
    return slot != no_slot && owners_[slot] == entity ? slot : no_slot;
  }

  std::vector<Record> records_;
  std::vector<core::Entity> owners_;
  std::vector<std::uint32_t> slots_;  // by entity index
};

}  // namespace quillmere::renderer
