#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// The wire id recorded for each local entity. Entries are never removed (a despawned entity keeps its wire
// id, which a reference to it left in another element still needs), so the map only grows: every paste and
// every undone paste adds entries under new generations.
//
// The generation of each index recorded last sits in an array indexed by the entity index: the store's
// indices are dense, so the entities a board works with are found there in an array the size of the board,
// not in a table the size of the board's whole history. Older generations (and indices far past the
// array's end) are appended to a list of key and value, 16 bytes each and written in order; the hash index
// over that list is brought up to date only when an older generation is looked up, which a board rarely
// does, so a new generation taking its index's place costs an append rather than a probe (and now and then
// a rehash) into a table as large as everything the board ever removed.
class EntityWireIdMap {
 public:
  // The wire id recorded for the entity, or null. The pointer stays valid until the next insertion.
  const std::uint64_t* find(Entity entity) const;
  bool contains(Entity entity) const { return find(entity) != nullptr; }
  // Records the wire id, replacing the one recorded for the entity.
  void insert_or_assign(Entity entity, std::uint64_t wire_id);
  // The recorded wire id, recorded as 0 first when there is none.
  std::uint64_t& operator[](Entity entity);

  std::size_t size() const { return current_count_ + older_count_ + (has_zero_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // Room for `count` entries in all without growing on the way.
  void reserve(std::size_t count);

 private:
  // The generation of one index recorded last.
  struct Current {
    std::uint32_t generation = 0;
    // The largest generation of the index in the list, when `has_older`: a generation above it, as a
    // fresh spawn's is, is not there without a look.
    std::uint32_t table_generations_below = 0;
    std::uint64_t value = 0;
    std::uint8_t used = 0;
    std::uint8_t has_older = 0;  // some other generation of the index may be in the list
  };

  std::uint64_t& slot_for_insert(Entity entity);

  // The list's part: every generation that is not the newest of its index.
  const std::uint64_t* find_older(Entity entity) const;
  std::uint64_t& older_for_insert(Entity entity);
  // The position of the entry plus one, 0 when the list lacks it (`bits` is not 0).
  std::uint32_t older_position(std::uint64_t bits) const;
  // Appends an entry known to be absent from the list.
  void append_older(std::uint64_t bits, std::uint64_t value);
  // The array slot for the index, grown to it when it lies near enough; null when it is far past the end.
  Current* current_slot(std::uint32_t index);
  void mark_table_indices(std::size_t from);

  struct Slot {
    std::uint64_t key;
    std::uint64_t value;
  };
  // The identifier whose 64-bit form is 0 is kept apart, so that a key of 0 never needs a meaning.
  static constexpr std::uint64_t empty_key = 0;

  // Puts every entry appended since the last look-up into the index.
  void catch_up_index() const;
  // The index slot holding the entry of `bits`, else the empty slot where it would go.
  std::size_t probe(std::uint64_t bits) const;
  void rehash_index(std::size_t capacity) const;

  std::vector<Current> current_;
  std::size_t current_count_ = 0;
  // Indices below this may have been put in the list while the array did not reach them.
  std::uint64_t table_index_bound_ = 0;

  // In the order appended, in blocks of a fixed size: the list grows by a block at a time and never
  // copies what it holds, however long a board stays open.
  static constexpr std::size_t older_block_bits = 12;
  static constexpr std::size_t older_block_size = std::size_t{1} << older_block_bits;
  Slot& older(std::size_t position) const {
    return older_blocks_[position >> older_block_bits][position & (older_block_size - 1)];
  }
  std::vector<std::unique_ptr<Slot[]>> older_blocks_;
  std::size_t older_count_ = 0;
  // Open addressing over the list: each slot holds a position in it plus one, 0 when empty (32 bits reach
  // further than a list of 16-byte entries fits in memory); a power-of-two length, at most half full.
  // Built lazily, hence mutable: it covers the first `indexed_` entries.
  mutable std::vector<std::uint32_t> index_;
  mutable std::size_t indexed_ = 0;
  bool has_zero_ = false;
  std::uint64_t zero_value_ = 0;
};

}  // namespace quillmere::core
