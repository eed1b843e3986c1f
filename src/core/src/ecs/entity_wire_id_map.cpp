#include "quillmere/core/ecs/entity_wire_id_map.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace quillmere::core {

namespace {
constexpr std::size_t minimum_capacity = 16;

Entity from_bits_unchecked(std::uint64_t bits) {
  return Entity{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
}
}  // namespace

std::size_t EntityWireIdMap::probe(std::uint64_t bits) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<Entity>{}(from_bits_unchecked(bits)) & mask;
  while (slots_[slot].key != empty_key && slots_[slot].key != bits) slot = (slot + 1) & mask;
  return slot;
}

const std::uint64_t* EntityWireIdMap::find(Entity entity) const {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_key) return has_zero_ ? &zero_value_ : nullptr;
  if (stored_ == 0) return nullptr;
  const Slot& slot = slots_[probe(bits)];
  return slot.key == empty_key ? nullptr : &slot.value;
}

std::uint64_t& EntityWireIdMap::slot_for_insert(Entity entity) {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_key) {
    if (!has_zero_) {
      has_zero_ = true;
      zero_value_ = 0;
    }
    return zero_value_;
  }
  if ((stored_ + 1) * 2 > slots_.size()) rehash(std::max(minimum_capacity, slots_.size() * 2));
  Slot& slot = slots_[probe(bits)];
  if (slot.key == empty_key) {
    slot = Slot{bits, 0};
    ++stored_;
  }
  return slot.value;
}

void EntityWireIdMap::insert_or_assign(Entity entity, std::uint64_t wire_id) { slot_for_insert(entity) = wire_id; }

std::uint64_t& EntityWireIdMap::operator[](Entity entity) { return slot_for_insert(entity); }

void EntityWireIdMap::reserve(std::size_t count) {
  const std::size_t wanted = std::bit_ceil(std::max(minimum_capacity, count * 2));
  if (wanted > slots_.size()) rehash(wanted);
}

void EntityWireIdMap::rehash(std::size_t capacity) {
  std::vector<Slot> old(capacity, Slot{empty_key, 0});
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.key != empty_key) slots_[probe(slot.key)] = slot;
  }
}

}  // namespace quillmere::core
