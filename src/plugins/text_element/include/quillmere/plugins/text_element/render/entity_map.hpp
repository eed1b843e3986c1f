#pragma once

// A hash map from entities to small values, in flat arrays with linear probing. It is emptied and refilled
// for every text at each glyph rebuild, so clear() keeps its slots (and the values' own storage) and takes
// constant time, and a refill allocates nothing; no division is needed to place an entity. Probing reads
// only a dense array of keys (twelve bytes a slot); the entries, with their values, lie in a second array
// that a lookup touches once it has found its slot.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::text_element {

template <typename T>
class EntityMap {
  // A slot is in use when its stamp is the map's epoch; clear() moves the epoch on, and when it wraps
  // round (every 65536 clears) every stamp is zeroed once.
  struct Tag {
    std::uint16_t stamp = 0;
    core::Entity entity{};
  };
  using Entry = std::pair<core::Entity, T>;

 public:
  using value_type = Entry;

  template <bool Const>
  class Iterator {
    using EntryPtr = std::conditional_t<Const, const Entry*, Entry*>;

   public:
    using value_type = Entry;
    using reference = std::conditional_t<Const, const Entry&, Entry&>;
    using pointer = EntryPtr;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(const Tag* tag, const Tag* end, EntryPtr entry, std::uint16_t epoch)
        : tag_(tag), end_(end), entry_(entry), epoch_(epoch) {
      skip_free();
    }
    operator Iterator<true>() const { return Iterator<true>(tag_, end_, entry_, epoch_); }

    reference operator*() const { return *entry_; }
    pointer operator->() const { return entry_; }
    Iterator& operator++() {
      ++tag_;
      ++entry_;
      skip_free();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.tag_ == b.tag_; }

   private:
    void skip_free() {
      while (tag_ != end_ && tag_->stamp != epoch_) {
        ++tag_;
        ++entry_;
      }
    }
    const Tag* tag_ = nullptr;
    const Tag* end_ = nullptr;
    EntryPtr entry_ = nullptr;
    std::uint16_t epoch_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  iterator begin() { return at_slot(0); }
  iterator end() { return at_slot(tags_.size()); }
  const_iterator begin() const { return at_slot(0); }
  const_iterator end() const { return at_slot(tags_.size()); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Keeps the slots and their values: the next fill of as many entities allocates nothing.
  void clear() {
    size_ = 0;
    if (++epoch_ != 0) return;
    // The stamps went round: none may equal the new epoch by chance.
    for (Tag& tag : tags_) tag.stamp = 0;
    epoch_ = 1;
  }

  // The entity's value; a new entry starts from T{}.
  T& operator[](core::Entity entity) {
    const auto [slot, added] = claim(entity);
    if (added) entries_[slot].second = T{};
    return entries_[slot].second;
  }

  // The entity's value for a caller that sets every part of it: a new entry keeps what its slot held
  // before (an earlier entry's value, so its storage is reused) instead of starting from T{}.
  T& overwrite(core::Entity entity) { return entries_[claim(entity).first].second; }

  iterator find(core::Entity entity) {
    const std::size_t i = locate(entity);
    return i == npos ? end() : at_slot(i);
  }
  const_iterator find(core::Entity entity) const {
    const std::size_t i = locate(entity);
    return i == npos ? end() : at_slot(i);
  }
  bool contains(core::Entity entity) const { return locate(entity) != npos; }
  T& at(core::Entity entity) {
    const std::size_t i = locate(entity);
    if (i == npos) throw std::out_of_range("EntityMap::at");
    return entries_[i].second;
  }
  const T& at(core::Entity entity) const {
    const std::size_t i = locate(entity);
    if (i == npos) throw std::out_of_range("EntityMap::at");
    return entries_[i].second;
  }

  // Removes the entity; answers 1 when it was there. Later entries of its probe run move back into the
  // gap, so lookups never meet a hole before their entity.
  std::size_t erase(core::Entity entity) {
    std::size_t gap = locate(entity);
    if (gap == npos) return 0;
    for (std::size_t i = (gap + 1) & mask(); used(i); i = (i + 1) & mask()) {
      const std::size_t wanted = home(tags_[i].entity);
      // The entry may fill the gap when its home is not in the cyclic range (gap, i].
      const bool home_after_gap = gap <= i ? (wanted > gap && wanted <= i) : (wanted > gap || wanted <= i);
      if (home_after_gap) continue;
      std::swap(tags_[gap], tags_[i]);
      std::swap(entries_[gap], entries_[i]);
      gap = i;
    }
    tags_[gap].stamp = 0;
    --size_;
    return 1;
  }

  // Removes every entry `remove` holds true for; answers how many went.
  template <typename Predicate>
  friend std::size_t erase_if(EntityMap& map, Predicate remove) {
    std::vector<core::Entity> gone;
    for (const auto& entry : map) {
      if (remove(entry)) gone.push_back(entry.first);
    }
    for (const core::Entity entity : gone) map.erase(entity);
    return gone.size();
  }

  friend bool operator==(const EntityMap& a, const EntityMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [entity, value] : a) {
      const auto found = b.find(entity);
      if (found == b.end() || !(found->second == value)) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t mask() const { return tags_.size() - 1; }
  std::size_t home(core::Entity entity) const { return std::hash<core::Entity>{}(entity) & mask(); }
  bool used(std::size_t i) const { return tags_[i].stamp == epoch_; }

  iterator at_slot(std::size_t i) {
    return {tags_.data() + i, tags_.data() + tags_.size(), entries_.data() + i, epoch_};
  }
  const_iterator at_slot(std::size_t i) const {
    return {tags_.data() + i, tags_.data() + tags_.size(), entries_.data() + i, epoch_};
  }

  std::size_t locate(core::Entity entity) const {
    if (tags_.empty()) return npos;
    for (std::size_t i = home(entity); used(i); i = (i + 1) & mask()) {
      if (tags_[i].entity == entity) return i;
    }
    return npos;
  }

  // The entity's slot, taken when it had none; whether it was taken now.
  std::pair<std::size_t, bool> claim(core::Entity entity) {
    if (2 * (size_ + 1) > tags_.size()) grow();
    std::size_t i = home(entity);
    while (used(i)) {
      if (tags_[i].entity == entity) return {i, false};
      i = (i + 1) & mask();
    }
    tags_[i] = {epoch_, entity};
    entries_[i].first = entity;
    ++size_;
    return {i, true};
  }

  // Doubles the table (at least 16 slots) and places every entry again; the table stays at most half full.
  void grow() {
    std::vector<Tag> old_tags = std::move(tags_);
    std::vector<value_type> old_entries = std::move(entries_);
    const std::uint16_t old_epoch = epoch_;
    const std::size_t slots = old_tags.empty() ? 16 : 2 * old_tags.size();
    tags_.assign(slots, Tag{});
    entries_.assign(slots, value_type{});
    epoch_ = 1;
    for (std::size_t k = 0; k < old_tags.size(); ++k) {
      if (old_tags[k].stamp != old_epoch) continue;
      std::size_t i = home(old_tags[k].entity);
      while (used(i)) i = (i + 1) & mask();
      tags_[i] = {epoch_, old_tags[k].entity};
      entries_[i] = std::move(old_entries[k]);
    }
  }

  std::vector<Tag> tags_;
  std::vector<value_type> entries_;
  std::size_t size_ = 0;
  std::uint16_t epoch_ = 1;
};

}  // namespace quillmere::plugins::text_element
