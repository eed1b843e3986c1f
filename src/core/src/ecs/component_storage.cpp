/*
 * Tracks which entity sits at which position of a component storage: a packed entity list plus a
 * paged index that leads from an entity's index back to its position. Both change together on
 * insertion and removal.
 */
#include "quillmere/core/ecs/component_storage.hpp"

#include <algorithm>

namespace quillmere::core {

void SparseIndex::set(std::uint32_t index, std::uint32_t position) {
  const std::size_t page = index >> page_bits;
  if (page >= pages_.size()) pages_.resize(page + 1);
  if (!pages_[page]) {
    pages_[page] = std::make_unique<std::uint32_t[]>(std::size_t{1} << page_bits);
    std::fill_n(pages_[page].get(), std::size_t{1} << page_bits, npos);
  }
  pages_[page][index & page_mask] = position;
}

void SparseIndex::reserve_pages(std::size_t bound) {
  // Rounds up: if a page held 4 entries, a bound of 5 would need 2 pages and a bound of 4 just
  // one.
  const std::size_t page_count = (bound + page_mask) >> page_bits;
  if (page_count > pages_.size()) pages_.resize(page_count);
  for (std::size_t page = 0; page < page_count; ++page) {
    if (pages_[page]) continue;
    pages_[page] = std::make_unique<std::uint32_t[]>(std::size_t{1} << page_bits);
    std::fill_n(pages_[page].get(), std::size_t{1} << page_bits, npos);
  }
}

std::uint32_t ErasedStorage::push_entity(Entity entity) {
  const auto position = static_cast<std::uint32_t>(dense_.size());
  grow_past_reserve(dense_);
  dense_.push_back(entity);
  sparse_.set(entity.index, position);
  return position;
}

// Fills the gap with the last entity: removing position 1 of [A, B, C, D] leaves [A, D, C] and
// returns 3, the position the moved entity came from.
std::uint32_t ErasedStorage::swap_remove_entity(std::uint32_t position) {
  const auto last = static_cast<std::uint32_t>(dense_.size() - 1);
  sparse_.clear(dense_[position].index);
  if (position != last) {
    dense_[position] = dense_[last];
    sparse_.set(dense_[position].index, position);
  }
  dense_.pop_back();
  return last;
}

}  // namespace quillmere::core
