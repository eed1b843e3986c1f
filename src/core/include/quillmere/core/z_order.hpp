#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/rect.hpp"

namespace quillmere::core {

// A node of the draw-level hierarchy: a leaf holds one placed element, an internal node up to twelve children
// whose bounds it unites. Within every internal node the child with the highest max level stands last.
struct ZOrderNode {
  static constexpr std::size_t max_children = 12;

  bool leaf = true;
  std::uint32_t level = 0;  // a leaf's level
  std::array<std::uint32_t, max_children> children{};
  std::uint8_t child_count = 0;
  Rect bounds;
  std::uint32_t max_level = 0;  // the highest leaf level in the subtree
};

// Scratch state for giving elements compact draw levels: elements are placed one by one in stacking order,
// and each gets one more than the highest level among the already placed elements it overlaps (touching does
// not count). The board engine host keeps one and reuses it; clear() empties its buffers without freeing them.
class ZOrderHierarchy {
 public:
  void clear();
  // Places the next element in stacking order and answers its level (1 or more).
  std::uint32_t place(const Rect& rect);

  const std::vector<ZOrderNode>& nodes() const { return nodes_; }

 private:
  std::uint32_t highest_overlapping(const Rect& rect);
  void insert_leaf(std::uint32_t leaf, const Rect& rect, std::uint32_t level);
  std::uint32_t new_pair(std::uint32_t first, std::uint32_t second);

  std::vector<ZOrderNode> nodes_;
  std::optional<std::uint32_t> root_;
  std::optional<std::uint32_t> top_leaf_;
  std::vector<std::uint32_t> path_;
  std::vector<std::uint32_t> search_stack_;
};

}  // namespace quillmere::core
