#include "quillmere/core/ecs/entity_wire_id_map.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>

namespace quillmere::core {

namespace {
constexpr std::size_t minimum_table_capacity = 16;
// The array grows to an index at most this far past twice its length; an index further out (an identifier
// made far above the store's own) goes to the list instead of growing the array to it.
constexpr std::size_t current_growth_reach = 4096;

Entity from_bits_unchecked(std::uint64_t bits) {
  return Entity{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
}
}  // namespace

std::size_t EntityWireIdMap::probe(std::uint64_t bits) const {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = std::hash<Entity>{}(from_bits_unchecked(bits)) & mask;
  while (index_[slot] != 0 && older(index_[slot] - 1).key != bits) slot = (slot + 1) & mask;
  return slot;
}

void EntityWireIdMap::rehash_index(std::size_t capacity) const {
  index_.assign(capacity, 0);
  for (std::size_t position = 0; position < indexed_; ++position) {
    index_[probe(older(position).key)] = static_cast<std::uint32_t>(position + 1);
  }
}

void EntityWireIdMap::catch_up_index() const {
  if (indexed_ == older_count_) return;
  if (older_count_ * 2 > index_.size()) {
    indexed_ = older_count_;
    rehash_index(std::max(minimum_table_capacity, std::bit_ceil(older_count_ * 2)));
    return;
  }
  for (; indexed_ < older_count_; ++indexed_) {
    index_[probe(older(indexed_).key)] = static_cast<std::uint32_t>(indexed_ + 1);
  }
}

const std::uint64_t* EntityWireIdMap::find(Entity entity) const {
  if (entity.index < current_.size()) {
    const Current& current = current_[entity.index];
    if (current.used && current.generation == entity.generation) return &current.value;
    if (!current.has_older || entity.generation > current.table_generations_below) return nullptr;
  }
  return find_older(entity);
}

void EntityWireIdMap::mark_table_indices(std::size_t from) {
  // Indices that reached the list while the array was shorter: any generation of them may be there.
  for (std::size_t i = from; i < current_.size() && i < table_index_bound_; ++i) {
    current_[i].has_older = 1;
    current_[i].table_generations_below = std::numeric_limits<std::uint32_t>::max();
  }
}

EntityWireIdMap::Current* EntityWireIdMap::current_slot(std::uint32_t index) {
  if (index < current_.size()) return &current_[index];
  if (index >= current_.size() * 2 + current_growth_reach) return nullptr;
  const std::size_t old_size = current_.size();
  current_.resize(std::max<std::size_t>(std::size_t{index} + 1, old_size * 2));
  mark_table_indices(old_size);
  return &current_[index];
}

std::uint64_t& EntityWireIdMap::slot_for_insert(Entity entity) {
  Current* current = current_slot(entity.index);
  if (current == nullptr) {
    table_index_bound_ = std::max<std::uint64_t>(table_index_bound_, std::uint64_t{entity.index} + 1);
    return older_for_insert(entity);
  }
  if (current->used && current->generation == entity.generation) return current->value;
  if (current->has_older && entity.generation <= current->table_generations_below) {
    if (find_older(entity) != nullptr) return older_for_insert(entity);
  }
  if (current->used) {
    // The generation recorded now takes the array's place; the one there moves to the list, where it
    // cannot be yet: a generation enters the array only when the list lacks it, and leaves it only here.
    append_older(Entity{entity.index, current->generation}.to_bits(), current->value);
    current->table_generations_below =
        current->has_older ? std::max(current->table_generations_below, current->generation) : current->generation;
    current->has_older = 1;
  } else {
    current->used = 1;
    ++current_count_;
  }
  current->generation = entity.generation;
  current->value = 0;
  return current->value;
}

std::uint32_t EntityWireIdMap::older_position(std::uint64_t bits) const {
  if (older_count_ == 0) return 0;
  catch_up_index();
  return index_[probe(bits)];
}

const std::uint64_t* EntityWireIdMap::find_older(Entity entity) const {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_key) return has_zero_ ? &zero_value_ : nullptr;
  const std::uint32_t position = older_position(bits);
  return position == 0 ? nullptr : &older(position - 1).value;
}

void EntityWireIdMap::append_older(std::uint64_t bits, std::uint64_t value) {
  if (bits == empty_key) {
    has_zero_ = true;
    zero_value_ = value;
    return;
  }
  if (older_count_ == older_blocks_.size() * older_block_size) {
    older_blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(older_block_size));
  }
  older(older_count_++) = Slot{bits, value};
}

std::uint64_t& EntityWireIdMap::older_for_insert(Entity entity) {
  const std::uint64_t bits = entity.to_bits();
  if (bits == empty_key) {
    if (!has_zero_) append_older(bits, 0);
    return zero_value_;
  }
  if (const std::uint32_t position = older_position(bits)) return older(position - 1).value;
  append_older(bits, 0);
  return older(older_count_ - 1).value;
}

void EntityWireIdMap::insert_or_assign(Entity entity, std::uint64_t wire_id) { slot_for_insert(entity) = wire_id; }

std::uint64_t& EntityWireIdMap::operator[](Entity entity) { return slot_for_insert(entity); }

void EntityWireIdMap::reserve(std::size_t count) {
  // Entries mostly land in the array, which grows by doubling; the list grows as generations move into it.
  if (count > current_.size() && count < current_.size() * 2 + current_growth_reach) {
    const std::size_t old_size = current_.size();
    current_.resize(count);
    mark_table_indices(old_size);
  }
}

}  // namespace quillmere::core
