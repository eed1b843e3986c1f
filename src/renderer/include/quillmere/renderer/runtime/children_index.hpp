#pragma once

// The children of each parent entity, as the frame asks for them: once per entity of the view on every
// frame that moves the camera. Parents are found by index in a flat table (two array reads instead of a walk
// of hash nodes). A Parent component may still name an entity that is gone while a live entity holds its
// index under another generation: such a parent keeps its own list aside, so that neither takes over the
// other's children. Each child's parent is kept by the child's index too, so that a frame whose changes
// name a few children moves just those.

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
    if (child.index >= parent_by_child_.size()) parent_by_child_.resize(std::size_t{child.index} + 1);
    parent_by_child_[child.index] = Link{child, parent, true};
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

  // Takes the child out of its parent's list (a parent left without children is forgotten); nothing when
  // it is in no list.
  void remove(core::Entity child) {
    if (child.index >= parent_by_child_.size()) return;
    Link& link = parent_by_child_[child.index];
    if (!link.set || link.child != child) return;
    link.set = false;
    const core::Entity parent = link.parent;
    if (parent.index < places_.size()) {
      if (const std::uint32_t at = places_[parent.index]; at != none && entries_[at].parent == parent) {
        auto& children = entries_[at].children;
        std::erase(children, child);
        if (children.empty()) drop_entry(at);
        return;
      }
    }
    if (const auto found = other_generations_.find(parent); found != other_generations_.end()) {
      std::erase(found->second, child);
      if (found->second.empty()) other_generations_.erase(found);
    }
  }

  bool empty() const { return entries_.empty() && other_generations_.empty(); }

  // Every parent with its children, for comparing two indexes.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const Entry& entry : entries_) visit(entry.parent, entry.children);
    for (const auto& [parent, children] : other_generations_) visit(parent, children);
  }

  // Forgets every parent and keeps the room of the index table.
  void clear() {
    for (const Entry& entry : entries_) {
      places_[entry.parent.index] = none;
      for (const core::Entity child : entry.children) parent_by_child_[child.index].set = false;
    }
    for (const auto& [parent, children] : other_generations_) {
      for (const core::Entity child : children) parent_by_child_[child.index].set = false;
    }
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
  struct Link {
    core::Entity child;
    core::Entity parent;
    bool set = false;
  };

  // Moves the last entry into the dropped one's place.
  void drop_entry(std::uint32_t at) {
    places_[entries_[at].parent.index] = none;
    if (at + 1 != entries_.size()) {
      entries_[at] = std::move(entries_.back());
      places_[entries_[at].parent.index] = at;
    }
    entries_.pop_back();
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> places_;  // by parent index
  std::unordered_map<core::Entity, std::vector<core::Entity>> other_generations_;
  std::vector<Link> parent_by_child_;  // by child index
};

}  // namespace quillmere::renderer
