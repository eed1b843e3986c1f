#include "quillmere/core/ecs/entity_set.hpp"

#include <algorithm>
#include <bit>

namespace quillmere::core {

namespace {
constexpr std::size_t minimum_capacity = 16;
constexpr std::size_t kept_capacity_floor = 4096;
}  // namespace

EntitySet::EntitySet(std::initializer_list<Entity> entities) { insert(entities.begin(), entities.end()); }

std::pair<EntitySet::const_iterator, bool> EntitySet::insert(Entity entity) {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_slot) {
    const bool inserted = !has_zero_;
    has_zero_ = true;
    return {const_iterator(this, -1), inserted};
  }
  // The change tracker marks an entity once for each component it writes, one after the other: the slot
  // found last answers those without a probe. A slot that holds the identifier is its place in the set.
  if (last_slot_ < slots_.size() && slots_[last_slot_] == bits) {
    return {const_iterator(this, static_cast<std::ptrdiff_t>(last_slot_)), false};
  }
  if ((stored_ + 1) * 2 > slots_.size()) rehash(std::max(minimum_capacity, slots_.size() * 2));
  const std::size_t slot = probe(bits);
  const bool inserted = slots_[slot] == empty_slot;
  if (inserted) {
    slots_[slot] = bits;
    ++stored_;
  }
  last_slot_ = slot;
  return {const_iterator(this, static_cast<std::ptrdiff_t>(slot)), inserted};
}

std::size_t EntitySet::erase(Entity entity) {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_slot) return std::exchange(has_zero_, false) ? 1 : 0;
  if (stored_ == 0) return 0;
  std::size_t hole = probe(bits);
  if (slots_[hole] == empty_slot) return 0;
  // Backward-shift deletion: pull later members of the probe run into the hole unless their home lies in
  // the cyclic range (hole, next], so that every member stays reachable from its home without tombstones.
  const std::size_t mask = slots_.size() - 1;
  std::size_t next = hole;
  while (true) {
    next = (next + 1) & mask;
    if (slots_[next] == empty_slot) break;
    const std::size_t home = home_of(slots_[next]);
    const bool home_in_range = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (!home_in_range) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = empty_slot;
  --stored_;
  return 1;
}

EntitySet::const_iterator EntitySet::find(Entity entity) const {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_slot) return has_zero_ ? const_iterator(this, -1) : end();
  if (stored_ == 0) return end();
  const std::size_t slot = probe(bits);
  return slots_[slot] == empty_slot ? end() : const_iterator(this, static_cast<std::ptrdiff_t>(slot));
}

void EntitySet::clear() {
  // A table far larger than what it held since it was last cleared goes back to a size for that: a burst
  // (a board's load, a large paste) would otherwise make every later clear wipe, and every walk scan, the
  // burst's whole table. A steady stream of marks keeps its table, as before.
  if (slots_.size() > kept_capacity_floor && stored_ * 8 < slots_.size()) {
    slots_.assign(std::bit_ceil(std::max(minimum_capacity, stored_ * 4)), empty_slot);
  } else {
    std::fill(slots_.begin(), slots_.end(), empty_slot);
  }
  stored_ = 0;
  has_zero_ = false;
}

void EntitySet::reserve(std::size_t count) {
  const std::size_t wanted = std::bit_ceil(std::max(minimum_capacity, count * 2));
  if (wanted > slots_.size()) rehash(wanted);
}

void EntitySet::rehash(std::size_t capacity) {
  std::vector<std::uint64_t> old(capacity, empty_slot);
  old.swap(slots_);
  for (const std::uint64_t bits : old) {
    if (bits != empty_slot) slots_[probe(bits)] = bits;
  }
}

bool operator==(const EntitySet& a, const EntitySet& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](Entity entity) { return b.contains(entity); });
}

}  // namespace quillmere::core
