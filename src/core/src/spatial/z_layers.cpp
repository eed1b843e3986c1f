#include <algorithm>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_ordering.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/core/spatial/z_order.hpp"

namespace quillmere::core {

namespace {

constexpr int max_parent_steps = 16;

std::uint8_t layer_from_markers(const WorldContext& world, Entity entity) {
  if (world.world.has<OverlayLayer>(entity)) return ZIndex::overlay_layer;
  if (world.world.has<BackLayer>(entity)) return ZIndex::back_layer;
  return ZIndex::normal_layer;
}

void write_z_order(WorldContext& world, Entity entity, std::uint32_t level) {
  {
    auto current = world.get_mut<ZOrder>(entity);
    if (current) {
      if (current->level == level) return;
      current->level = level;
      current.reset();
      world.changes.mark_changed<ZOrder>(entity);
      return;
    }
  }
  (void)world.insert_component(entity, ZOrder{level});
}

// The next entity up from an element that hangs under another: its parent, or an attached cell's table.
std::optional<Entity> next_up(const WorldContext& world, Entity entity) {
  if (auto parent = world.get<Parent>(entity)) return parent->entity;
  if (is_attached_table_cell(world, entity)) {
    if (auto member = world.get<GroupMember>(entity)) return member->group;
  }
  return std::nullopt;
}

std::vector<Entity> sorted_unique(std::vector<Entity> entities) {
  std::sort(entities.begin(), entities.end());
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
  return entities;
}

// An entry's place in stacking order, read once: the same order as compare_z_index, whose world look-ups
// would otherwise run twice per comparison.
struct StackingKey {
  std::int32_t value;
  std::uint64_t bits;
  std::uint32_t position;  // in the list as given
};

bool stacks_below(const StackingKey& a, const StackingKey& b) {
  return a.value != b.value ? a.value < b.value : a.bits < b.bits;
}

// No two entries compare equal, so any sort gives the one order. Entries usually come in the order of the
// last recompute with a few new ones after it: only the part after the sorted run is sorted, then merged in.
void sort_into_stacking_order(const WorldContext& world, std::vector<ZOrderEntry>& entries) {
  std::vector<StackingKey> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto z_index = world.get<ZIndex>(entries[i].entity);
    keys.push_back({z_index ? z_index->value : 0, entries[i].entity.to_bits(), static_cast<std::uint32_t>(i)});
  }
  const auto sorted_end = std::is_sorted_until(keys.begin(), keys.end(), stacks_below);
  if (sorted_end == keys.end()) return;
  std::sort(sorted_end, keys.end(), stacks_below);
  std::inplace_merge(keys.begin(), sorted_end, keys.end(), stacks_below);
  std::vector<ZOrderEntry> sorted;
  sorted.reserve(entries.size());
  for (const StackingKey& key : keys) sorted.push_back(entries[key.position]);
  entries.swap(sorted);
}

}  // namespace

void sync_z_layer(WorldContext& world, Entity entity) {
  const std::uint8_t layer = layer_from_markers(world, entity);
  {
    auto z_index = world.get_mut<ZIndex>(entity);
    if (z_index) {
      if (z_index->layer == layer) return;
      z_index->layer = layer;
      z_index.reset();
      world.changes.mark_changed<ZIndex>(entity);
      return;
    }
  }
  (void)world.insert_component(entity, ZIndex{0, layer});
}

void assign_z_orders(ZOrderHierarchy& hierarchy, WorldContext& world, std::vector<ZOrderEntry>& entries) {
  if (entries.empty()) return;
  sort_into_stacking_order(world, entries);
  hierarchy.clear();
  for (const auto& entry : entries) write_z_order(world, entry.entity, hierarchy.place(entry.rect));
}

bool is_attached_table_cell(const WorldContext& world, Entity entity) {
  if (!is_cell_entity(world, entity)) return false;
  const auto member = world.get<GroupMember>(entity);
  return member && world.world.contains(member->group);
}

void recompute_z_orders(ZOrderHierarchy& hierarchy, WorldContext& world, ElementWorldRect world_rect) {
  // 1. Layers follow their markers.
  std::vector<Entity> layered;
  for (auto [entity, z] : world.query<const ZIndex>()) layered.push_back(entity);
  for (auto [entity, marker] : world.query<const BackLayer>()) layered.push_back(entity);
  for (auto [entity, marker] : world.query<const OverlayLayer>()) layered.push_back(entity);
  for (const Entity entity : sorted_unique(std::move(layered))) sync_z_layer(world, entity);

  // 2. Top-level elements by layer; children and attached cells wait for their ancestors' levels.
  std::vector<ZOrderEntry> layers[3];
  std::vector<Entity> set_aside;
  {
    std::vector<std::pair<Entity, BoundingBox>> boxed;
    for (auto [entity, bounds] : world.query<const BoundingBox>()) boxed.emplace_back(entity, bounds);
    for (const auto& [entity, bounds] : boxed) {
      if (world.world.has<Parent>(entity) || is_attached_table_cell(world, entity)) {
        set_aside.push_back(entity);
        continue;
      }
      Rect rect{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y};
      if (auto transform = world.get<Transform>(entity)) rect = world_rect(bounds, *transform);
      std::uint8_t layer = ZIndex::normal_layer;
      if (auto z = world.get<ZIndex>(entity)) layer = z->layer;
      if (layer <= ZIndex::overlay_layer) layers[layer].push_back(ZOrderEntry{entity, rect});
    }
  }

  // 3. Back, normal, overlay.
  for (auto& entries : layers) assign_z_orders(hierarchy, world, entries);

  // 4. Inherit the level of the element at the top of the chain.
  std::sort(set_aside.begin(), set_aside.end());
  for (const Entity entity : set_aside) {
    Entity reached = entity;
    for (int step = 0; step < max_parent_steps; ++step) {
      const auto next = next_up(world, reached);
      if (!next || !world.world.contains(*next)) break;
      reached = *next;
    }
    if (reached == entity) continue;
    std::optional<std::uint32_t> level;
    if (auto order = world.get<ZOrder>(reached)) level = order->level;
    if (level) write_z_order(world, entity, *level);
  }
}

void sync_changed_z_layers(WorldContext& world) {
  std::vector<Entity> changed;
  // `created` comes along with the changed sets; only entities that carry a layer or a marker need a sync.
  for (const Entity entity : world.changes.changed_entities_of<BackLayer, OverlayLayer>()) {
    if (world.world.has<ZIndex>(entity) || world.world.has<BackLayer>(entity) || world.world.has<OverlayLayer>(entity)) {
      changed.push_back(entity);
    }
  }
  for (const Entity entity : sorted_unique(std::move(changed))) sync_z_layer(world, entity);
}

}  // namespace quillmere::core
