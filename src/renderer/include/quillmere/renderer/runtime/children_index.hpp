#pragma once

// The children of each parent entity, as the frame asks for them: once per entity of the view on every
// frame that moves the camera. Parents are found by index in a flat table (two array reads instead of a walk
// of hash nodes). A Parent component may still name an entity that is gone while a live entity holds its
// index under another generation: such a parent keeps its own list aside, so that neither takes over the
// other's children.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::renderer {

class ChildrenIndex {
 public:
  // The parent's children in the order they were added; null when it has none.
  const std::vector<core::Entity>* find(core::Entity parent) const {
    if (parent.index < places_.size()) {
      if (const std::uint32_t at = places_[parent.index]; at != none && entries_[at].parent == parent) {
        return &entries_[at].children;
      }
    }
    if (other_generations_.empty()) return nullptr;
    const auto found = other_generations_.find(parent);
    return found == other_generations_.end() ? nullptr : &found->second;
  }

  void add(core::Entity parent, core::Entity child) {
    if (parent.index >= places_.size()) places_.resize(std::size_t{parent.index} + 1, none);
    std::uint32_t& at = places_[parent.index];
    if (at == none) {
      at = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back(Entry{parent, {}});
    }
    if (entries_[at].parent == parent) {
      entries_[at].children.push_back(child);
    } else {
      other_generations_[parent].push_back(child);
    }
  }

  bool empty() const { return entries_.empty(); }

  // Forgets every parent and keeps the room of the index table.
  void clear() {
    for (const Entry& entry : entries_) places_[entry.parent.index] = none;
    entries_.clear();
    other_generations_.clear();
  }
  void reserve(std::size_t parents) { entries_.reserve(parents); }

 private:
  static constexpr std::uint32_t none = 0xffffffffu;
  struct Entry {
    core::Entity parent;
    std::vector<core::Entity> children;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> places_;  // by parent index
  std::unordered_map<core::Entity, std::vector<core::Entity>> other_generations_;
};

}  // namespace quillmere::renderer
