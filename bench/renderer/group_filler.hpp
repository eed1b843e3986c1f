#pragma once

// Groups for synthetic benchmark boards: the elements handed over join groups of a fixed size, one group
// after another, each group's member list written when it is full or the board is done.

#include <cstddef>
#include <optional>
#include <vector>

#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace kavelo::bench {

class GroupFiller {
 public:
  explicit GroupFiller(std::size_t size) : size_(size) {}

  void add(quillmere::core::WorldContext& world, quillmere::core::Entity element) {
    if (!group_ || members_.size() == size_) {
      finish(world);
      group_ = world.spawn();
      (void)world.insert_component(*group_, quillmere::core::Group{});
    }
    (void)world.insert_component(element, quillmere::core::GroupMember{*group_});
    members_.push_back(element);
  }

  // Writes the last group's members; call once every element has been added.
  void finish(quillmere::core::WorldContext& world) {
    if (group_) (void)world.insert_component(*group_, quillmere::core::GroupMembers{members_});
    members_.clear();
  }

 private:
  std::size_t size_;
  std::optional<quillmere::core::Entity> group_;
  std::vector<quillmere::core::Entity> members_;
};

}  // namespace kavelo::bench
