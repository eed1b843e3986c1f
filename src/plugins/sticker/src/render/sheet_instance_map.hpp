#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "render/sticker_sheet_instance.hpp"

namespace quillmere::plugins::sticker {

// The last prepared instance of every stack sheet, by sheet entity. A draw looks up every item of its batch,
// so lookups go through a table indexed by the entity's index (as long as the entity store's own table)
// instead of hashing; the instances themselves lie together in one array.
class SheetInstanceMap {
 public:
  const StickerSheetInstance* find(core::Entity entity) const {
    const std::uint32_t position = position_of(entity);
    return position == 0 ? nullptr : &instances_[position - 1];
  }
  bool contains(core::Entity entity) const { return position_of(entity) != 0; }
  // The instance of an entity that has one.
  const StickerSheetInstance& at(core::Entity entity) const { return *find(entity); }
  std::size_t size() const { return entities_.size(); }
  bool empty() const { return entities_.empty(); }

  void insert_or_assign(core::Entity entity, const StickerSheetInstance& instance) {
    if (const std::uint32_t position = position_of(entity); position != 0) {
      instances_[position - 1] = instance;
      return;
    }
    if (entity.index >= positions_.size()) positions_.resize(std::size_t{entity.index} + 1, 0);
    entities_.push_back(entity);
    instances_.push_back(instance);
    positions_[entity.index] = static_cast<std::uint32_t>(entities_.size());
  }

  void erase(core::Entity entity) {
    const std::uint32_t position = position_of(entity);
    if (position != 0) remove_at(position - 1);
  }

  // Drops every entry whose entity the predicate names.
  template <typename Predicate>
  void erase_if(Predicate&& predicate) {
    for (std::size_t i = entities_.size(); i-- > 0;) {
      if (predicate(entities_[i])) remove_at(i);
    }
  }

 private:
  std::uint32_t position_of(core::Entity entity) const {
    if (entity.index >= positions_.size()) return 0;
    const std::uint32_t position = positions_[entity.index];
    return position != 0 && entities_[position - 1] == entity ? position : 0;
  }

  // Moves the last entry into the freed place.
  void remove_at(std::size_t position) {
    positions_[entities_[position].index] = 0;
    const std::size_t last = entities_.size() - 1;
    if (position != last) {
      entities_[position] = entities_[last];
      instances_[position] = instances_[last];
      positions_[entities_[position].index] = static_cast<std::uint32_t>(position + 1);
    }
    entities_.pop_back();
    instances_.pop_back();
  }

  std::vector<std::uint32_t> positions_;  // entity index -> position + 1; 0 for none
  std::vector<core::Entity> entities_;
  std::vector<StickerSheetInstance> instances_;
};

}  // namespace quillmere::plugins::sticker
