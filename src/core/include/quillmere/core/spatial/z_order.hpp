#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"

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
  // An internal node's place in the hierarchy's copies of child bounds (see ZOrderHierarchy).
  std::uint32_t child_bounds_slot = 0;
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
  void swap_children(ZOrderNode& node, std::uint8_t a, std::uint8_t b);

  using ChildBounds = std::array<Rect, ZOrderNode::max_children>;

  std::vector<ZOrderNode> nodes_;
  // Every internal node's children's bounds side by side, kept equal to the children's own: the descent
  // compares all children of a node, and reading them from one block spares a scattered load per child.
  std::vector<ChildBounds> child_bounds_;
  std::optional<std::uint32_t> root_;
  std::optional<std::uint32_t> top_leaf_;
  std::vector<std::uint32_t> path_;
  std::vector<std::uint8_t> path_positions_;  // the child taken at each node of the path
  std::vector<std::uint32_t> search_stack_;
};

struct WorldContext;
struct BoundingBox;
struct Transform;
struct ChangeTracker;

// One element of a layer to give a draw level: the entity and its world-space axis-aligned bounds.
struct ZOrderEntry {
  Entity entity;
  Rect rect;
};

// Brings the entity's ZIndex layer in step with its markers: overlay (2) with OverlayLayer, else back (0) with
// BackLayer, else normal (1). Inserts ZIndex {0, layer} when it has none; records a change only when the layer
// actually moves.
void sync_z_layer(WorldContext& world, Entity entity);

// Sorts the entries into stacking order (ZIndex value, 0 when missing, then entity) and writes each entity's
// ZOrder; a level is written, and a change recorded, only where it differs. Levels of one call do not depend
// on any other call.
void assign_z_orders(ZOrderHierarchy& hierarchy, WorldContext& world, std::vector<ZOrderEntry>& entries);

// A cell (its kind a cell kind of the world's KindTraits) that belongs to a group entity that is alive.
bool is_attached_table_cell(const WorldContext& world, Entity entity);

// The world rectangle of an element from its local bounds and its own (local) transform.
using ElementWorldRect = Rect (*)(const BoundingBox& bounds, const Transform& transform);

// The host's full recompute of draw order: syncs every layer, gives the top-level elements of each layer
// (back, normal, overlay) their levels, and hands each element that hangs under another (or is an attached
// table cell) the level of the element at the top of its chain (16 steps at most).
void recompute_z_orders(ZOrderHierarchy& hierarchy, WorldContext& world, ElementWorldRect world_rect);

// What a full recompute placed (each layer's elements in stacking order with their rectangles and levels,
// and the elements that inherit a level), kept between frames so that an edit re-places only what it
// changed. Empty until the first full recompute through update_z_orders.
class ZOrderLayers {
 public:
  ZOrderLayers();
  ~ZOrderLayers();
  ZOrderLayers(ZOrderLayers&&) noexcept;
  ZOrderLayers& operator=(ZOrderLayers&&) noexcept;

  // Forgets what was placed: the next update recomputes everything.
  void reset();
  bool empty() const;
  // How many updates were full recomputes and how many re-placed only what changed.
  std::size_t full_recomputes() const { return full_; }
  std::size_t partial_updates() const { return partial_; }

  struct Impl;

 private:
  friend void update_z_orders(ZOrderHierarchy&, ZOrderLayers&, WorldContext&, ElementWorldRect);
  friend void note_cleared_changes(ZOrderLayers&, const ChangeTracker&);
  std::unique_ptr<Impl> impl_;
  std::size_t full_ = 0;
  std::size_t partial_ = 0;
};

// The levels recompute_z_orders would give, reached from what `kept` holds by re-placing only the elements
// changed since the change sets were last cleared and the later elements of their layer whose overlaps
// changed: the changed ones are placed again, and every element after one whose level or rectangle moved,
// and that overlaps it, is placed again in turn. A structural change, a despawn, or an element that joins a
// layer anywhere but at its top, recomputes everything. `kept` must have seen every change since it was
// filled (the host calls this on every frame that changed something).
void update_z_orders(ZOrderHierarchy& hierarchy, ZOrderLayers& kept, WorldContext& world, ElementWorldRect world_rect);

// Keeps what the change sets hold as they are cleared, for the next update: the frame's systems change
// elements after the host's update of draw order has run.
void note_cleared_changes(ZOrderLayers& kept, const ChangeTracker& changes);

// The host's step in frames without a recompute: syncs the layer of every entity whose layer markers changed.
void sync_changed_z_layers(WorldContext& world);

}  // namespace quillmere::core
