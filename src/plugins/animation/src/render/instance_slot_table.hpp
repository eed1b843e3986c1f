#pragma once

// Entity → (batch, instance) for the draw pass: an open-addressing table over the entities' 64-bit form,
// rebuilt with the contiguous instance list and looked up once per drawn member, so that a steady frame
// spends no allocation and few cache misses on it.

#include <bit>
#include <cstdint>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::animation {

struct InstanceSlot {
  std::uint64_t batch = 0;
  std::uint32_t instance = 0;

  friend auto operator<=>(const InstanceSlot&, const InstanceSlot&) = default;
};

class InstanceSlotTable {
 public:
  // Empties the table, keeping room for `expected` entities without growing.
  void clear(std::size_t expected = 0) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    if (entries_.size() < capacity) entries_.resize(capacity);
    for (Entry& entry : entries_) entry.key = 0;
    mask_ = entries_.size() - 1;
    size_ = 0;
  }

  // Sets the entity's slot, replacing an earlier one.
  void insert_or_assign(core::Entity entity, InstanceSlot slot) {
    if (entries_.empty() || (size_ + 1) * 2 > entries_.size()) grow();
    Entry& entry = probe(entity.to_bits());
    if (entry.key == 0) ++size_;
    entry.key = entity.to_bits();
    entry.slot = slot;
  }

  const InstanceSlot* find(core::Entity entity) const {
    if (size_ == 0) return nullptr;
    const std::uint64_t key = entity.to_bits();
    for (std::size_t at = spread(key);; at = (at + 1) & mask_) {
      const Entry& entry = entries_[at];
      if (entry.key == key) return &entry.slot;
      if (entry.key == 0) return nullptr;
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  // A live entity's generation is at least 1, so its 64-bit form is never 0, the empty key.
  struct Entry {
    std::uint64_t key = 0;
    InstanceSlot slot;
  };

  std::size_t spread(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask_;
  }

  Entry& probe(std::uint64_t key) {
    for (std::size_t at = spread(key);; at = (at + 1) & mask_) {
      Entry& entry = entries_[at];
      if (entry.key == key || entry.key == 0) return entry;
    }
  }

  void grow() {
    std::vector<Entry> old;
    old.swap(entries_);
    entries_.resize(old.empty() ? 16 : old.size() * 2);
    mask_ = entries_.size() - 1;
    size_ = 0;
    for (const Entry& entry : old) {
      if (entry.key == 0) continue;
      probe(entry.key) = entry;
      ++size_;
    }
  }

  std::vector<Entry> entries_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quillmere::plugins::animation
