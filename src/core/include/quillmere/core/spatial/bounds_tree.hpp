#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// The spatial index of entity world rectangles: one rectangle per entity in an R*-tree, with a map beside it
// so that an entity can be moved or forgotten knowing only the entity. Rectangles that are not finite are
// never stored: inserting one only forgets the entity's previous rectangle.
class BoundsTree {
 public:
  BoundsTree();
  ~BoundsTree();
  BoundsTree(BoundsTree&&) noexcept;
  BoundsTree& operator=(BoundsTree&&) noexcept;
  BoundsTree(const BoundsTree&) = delete;
  BoundsTree& operator=(const BoundsTree&) = delete;

  // Stores or replaces the entity's rectangle.
  void insert(Entity entity, const Rect& rect);
  // Replaces everything stored with these rectangles, as clear() and then insert() of each in list order
  // would, but builds the tree in one packing pass: filling an empty index with a whole board this way is
  // several times faster than inserting the rectangles one by one.
  void assign(std::span<const std::pair<Entity, Rect>> rects);
  // Forgets the entity; does nothing when it is absent.
  void remove(Entity entity);
  // Every entity whose stored rectangle intersects the rectangle spanned by the two corners (in any order);
  // touching edges and corners count. Each entity is listed once, in no meaningful order.
  std::vector<Entity> query_rect(Vec2 a, Vec2 b) const;
  // The same, appending to a caller's list so that a per-frame query can reuse its buffer.
  void query_rect_into(Vec2 a, Vec2 b, std::vector<Entity>& out) const;

  std::optional<Rect> rect_of(Entity entity) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::core
