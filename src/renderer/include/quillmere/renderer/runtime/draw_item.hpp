#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"

namespace quillmere::renderer {

// The entity as one 64-bit number, generation in the high half: the order in which the board sorts
// entities that tie on everything else.
constexpr std::uint64_t entity_order_key(core::Entity entity) {
  return (static_cast<std::uint64_t>(entity.generation) << 32) | entity.index;
}

// Sorts the entities ascending by entity_order_key.
void sort_by_entity_order(std::vector<core::Entity>& entities);

// What a renderer produces for one entity in `prepare` and gets back in `draw`.
struct DrawItem {
  core::Entity entity;
  // The renderer that made the item; names are static strings, so the view never dangles.
  std::string_view renderer;
  // Renderer-defined batch keys: items batch only with equal renderer, keys and layer.
  std::uint64_t group_key_a = 0;
  std::uint64_t group_key_b = 0;
  // World rectangle covered: min x, min y, max x, max y.
  std::array<float, 4> bounds{};
  std::uint32_t z_order = 0;
  std::int32_t z_value = 0;
  std::uint32_t sub_order = 0;
  std::uint8_t layer = 1;  // 0 back, 1 normal, 2 overlay

  // z_value in the high half, z_order in the low half, compared signed.
  constexpr std::int64_t z_key() const {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(z_value)) << 32) |
                                     z_order);
  }

  friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

// The board's draw order: layer, z key, sub-order, entity, all ascending.
bool draw_order_less(const DrawItem& a, const DrawItem& b);

// One batch handed to a renderer's `draw` in one call.
struct DrawGroup {
  std::vector<DrawItem> items;
  std::string_view renderer;
  std::int64_t z_key = 0;  // of its first item
  std::uint64_t group_key_a = 0;
  std::uint64_t group_key_b = 0;
  std::uint32_t sub_order = 0;  // of its first item
  // 1 unless a later group of the same layer drawn by another renderer overlaps this one.
  std::uint8_t topmost = 1;
  std::uint8_t layer = 1;

  friend bool operator==(const DrawGroup&, const DrawGroup&) = default;
};

// Sorts the items (stably) into the draw order.
void sort_draw_items(std::vector<DrawItem>& items);

// Batches sorted items into draw groups: an item joins the nearest earlier batch of its renderer, keys and
// layer unless a batch made after that one overlaps it; then groups of equal renderer and keys are merged
// forwards wherever no group between them overlaps, and each group gets its `topmost` flag. The work grows
// with n log n in the number of items (plus the overlaps found), never with n squared.
std::vector<DrawGroup> group_draw_items(const std::vector<DrawItem>& sorted_items);

// Whether an item goes into the live layer (`live` true: overlay items and items of entities in the set) or
// into the background (`live` false: every other item).
bool draw_item_passes(const DrawItem& item, const core::EntitySet& entities, bool live);

// The items that pass, in order.
std::vector<DrawItem> draw_items_filter(const std::vector<DrawItem>& items, const core::EntitySet& entities,
                                        bool live);

// The groups reduced to the items of the moving pass (`moving_pass` true) or of the background pass; groups
// left without items are dropped, the other fields of a kept group are kept.
std::vector<DrawGroup> select_pass_groups(const std::vector<DrawGroup>& groups, const core::EntitySet& moving,
                                          bool moving_pass);

}  // namespace quillmere::renderer
