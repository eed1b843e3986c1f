#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_ordering.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/ecs/change_tracker.hpp"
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

// ---- What a recompute placed, kept between frames ----

// Named rather than file-local: ZOrderLayers::Impl, which has linkage, holds the placed layers.
namespace detail {

// One placed element of a layer.
struct Placed {
  Entity entity;
  std::int32_t value = 0;
  std::uint64_t bits = 0;
  Rect rect;
  std::uint32_t level = 0;
  bool alive = true;
};

}  // namespace detail

namespace {

using detail::Placed;

bool placed_below(const Placed& a, std::int32_t value, std::uint64_t bits) {
  return a.value != value ? a.value < value : a.bits < bits;
}

bool finite_box(const Rect& r) {
  return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}

}  // namespace

namespace detail {

// The positions of a layer's elements bucketed by the cells of a uniform grid over their rectangles as they
// were when it was built; elements moved or added since are listed apart and looked at by every query.
class PlacedCells {
 public:
  void build(const std::vector<Placed>& placed) {
    starts_.clear();
    ids_.clear();
    wide_.clear();
    moved_.clear();
    moved_flag_.assign(placed.size(), false);
    seen_.assign(placed.size(), 0);
    stamp_ = 0;
    columns_ = rows_ = 0;
    Rect extent{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    std::size_t finite = 0;
    for (const Placed& p : placed) {
      if (!finite_box(p.rect)) continue;
      ++finite;
      extent.min_x = std::min(extent.min_x, p.rect.min_x);
      extent.min_y = std::min(extent.min_y, p.rect.min_y);
      extent.max_x = std::max(extent.max_x, p.rect.max_x);
      extent.max_y = std::max(extent.max_y, p.rect.max_y);
    }
    for (std::uint32_t i = 0; i < placed.size(); ++i) {
      if (!finite_box(placed[i].rect)) wide_.push_back(i);
    }
    if (finite == 0) return;
    const double width = std::max(1.0, static_cast<double>(extent.max_x) - extent.min_x);
    const double height = std::max(1.0, static_cast<double>(extent.max_y) - extent.min_y);
    cell_ = std::max(16.0, std::sqrt(width * height / (2.0 * static_cast<double>(finite))));
    origin_x_ = extent.min_x;
    origin_y_ = extent.min_y;
    columns_ = static_cast<std::int64_t>(width / cell_) + 1;
    rows_ = static_cast<std::int64_t>(height / cell_) + 1;
    const std::size_t cells = static_cast<std::size_t>(columns_ * rows_);
    starts_.assign(cells + 1, 0);
    const auto each_cell = [&](const Rect& r, auto&& visit) {
      const std::int64_t x0 = column(r.min_x), x1 = column(r.max_x), y0 = row(r.min_y), y1 = row(r.max_y);
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) visit(static_cast<std::size_t>(y * columns_ + x));
      }
    };
    const auto bucketed = [&](const Placed& p) {
      if (!finite_box(p.rect) || p.rect.min_x > p.rect.max_x || p.rect.min_y > p.rect.max_y) return false;
      return (column(p.rect.max_x) - column(p.rect.min_x) + 1) * (row(p.rect.max_y) - row(p.rect.min_y) + 1) <= 256;
    };
    for (std::uint32_t i = 0; i < placed.size(); ++i) {
      if (!finite_box(placed[i].rect)) continue;
      if (!bucketed(placed[i])) {
        wide_.push_back(i);
        continue;
      }
      each_cell(placed[i].rect, [&](std::size_t c) { ++starts_[c + 1]; });
    }
    for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
    ids_.resize(starts_[cells]);
    std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
    for (std::uint32_t i = 0; i < placed.size(); ++i) {
      if (!finite_box(placed[i].rect) || !bucketed(placed[i])) continue;
      each_cell(placed[i].rect, [&](std::size_t c) { ids_[fill[c]++] = i; });
    }
  }

  // The element at `id` has a new rectangle, or is new.
  void moved(std::uint32_t id) {
    if (id >= moved_flag_.size()) {
      moved_flag_.resize(id + 1, false);
      seen_.resize(id + 1, 0);
    }
    if (moved_flag_[id]) return;
    moved_flag_[id] = true;
    moved_.push_back(id);
  }
  std::size_t moved_count() const { return moved_.size(); }

  // Every element whose rectangle, as bucketed or since moved, may meet `area` (each once).
  template <typename Visit>
  void candidates(const Rect& area, Visit&& visit) {
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    const auto offer = [&](std::uint32_t id) {
      if (seen_[id] == stamp_) return;
      seen_[id] = stamp_;
      visit(id);
    };
    for (const std::uint32_t id : wide_) offer(id);
    for (const std::uint32_t id : moved_) offer(id);
    if (columns_ == 0 || !finite_box(area)) {
      // Not finite, the area may reach anything bucketed; NaN reaches nothing, which the overlap test says.
      if (columns_ != 0 && !std::isnan(area.min_x) && !std::isnan(area.min_y) && !std::isnan(area.max_x) &&
          !std::isnan(area.max_y)) {
        for (const std::uint32_t id : ids_) offer(id);
      }
      return;
    }
    const std::int64_t x0 = column(area.min_x), x1 = column(area.max_x), y0 = row(area.min_y), y1 = row(area.max_y);
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        const std::size_t c = static_cast<std::size_t>(y * columns_ + x);
        for (std::uint32_t k = starts_[c]; k < starts_[c + 1]; ++k) offer(ids_[k]);
      }
    }
  }

 private:
  std::int64_t column(float x) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((static_cast<double>(x) - origin_x_) / cell_)),
                                    0, columns_ - 1);
  }
  std::int64_t row(float y) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((static_cast<double>(y) - origin_y_) / cell_)),
                                    0, rows_ - 1);
  }

  double origin_x_ = 0;
  double origin_y_ = 0;
  double cell_ = 1;
  std::int64_t columns_ = 0;
  std::int64_t rows_ = 0;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> wide_;
  std::vector<std::uint32_t> moved_;
  std::vector<bool> moved_flag_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

struct PlacedLayer {
  std::vector<Placed> placed;  // stacking order; an element that left stays, not alive
  PlacedCells cells;
};

// Where an element is kept: its layer and its place in it.
struct PlacedAt {
  std::uint8_t layer = 0;
  std::uint32_t position = 0;
};

}  // namespace detail

namespace {

using detail::PlacedAt;
using detail::PlacedCells;
using detail::PlacedLayer;

// What an element is now, read from the world as the full recompute reads it.
struct ElementNow {
  bool entry = false;  // a top-level element of a layer the recompute places
  bool set_aside = false;  // an element that inherits its level
  std::uint8_t layer = ZIndex::normal_layer;
  std::int32_t value = 0;
  Rect rect;
};

ElementNow element_now(const WorldContext& world, Entity entity, ElementWorldRect world_rect) {
  ElementNow now;
  const auto bounds = world.get<BoundingBox>(entity);
  if (!bounds) return now;
  if (world.world.has<Parent>(entity) || is_attached_table_cell(world, entity)) {
    now.set_aside = true;
    return now;
  }
  now.rect = Rect{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
  if (auto transform = world.get<Transform>(entity)) now.rect = world_rect(*bounds, *transform);
  if (auto z = world.get<ZIndex>(entity)) {
    now.layer = z->layer;
    now.value = z->value;
  }
  now.entry = now.layer <= ZIndex::overlay_layer;
  return now;
}

// Entities noted when the change sets were cleared before an update could see them.
constexpr std::size_t most_noted = 1u << 16;

}  // namespace

struct ZOrderLayers::Impl {
  PlacedLayer layers[3];
  std::unordered_map<Entity, PlacedAt> at;
  // The elements that inherit their level, sorted (entity order).
  std::vector<Entity> set_aside;
  // The groups of the attached table cells: a cell whose group goes becomes an element of its own.
  std::unordered_set<Entity> cell_groups;
  // Changes cleared since the last update.
  std::unordered_set<Entity> noted;
  std::unordered_set<Entity> noted_despawned;
  bool noted_everything = false;
};

ZOrderLayers::ZOrderLayers() = default;
ZOrderLayers::~ZOrderLayers() = default;
ZOrderLayers::ZOrderLayers(ZOrderLayers&&) noexcept = default;
ZOrderLayers& ZOrderLayers::operator=(ZOrderLayers&&) noexcept = default;
void ZOrderLayers::reset() { impl_.reset(); }
bool ZOrderLayers::empty() const { return impl_ == nullptr; }

namespace {

// Step 4 of the recompute: every element that hangs under another takes the level of the element at the
// top of its chain.
void inherit_levels(WorldContext& world, const std::vector<Entity>& set_aside) {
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

bool sorted_erase(std::vector<Entity>& sorted, Entity entity) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), entity);
  if (at == sorted.end() || *at != entity) return false;
  sorted.erase(at);
  return true;
}

void note_cell_group(const WorldContext& world, Entity entity, ZOrderLayers::Impl& kept) {
  if (!is_attached_table_cell(world, entity)) return;
  if (auto member = world.get<GroupMember>(entity)) kept.cell_groups.insert(member->group);
}

void full_recompute(ZOrderHierarchy& hierarchy, WorldContext& world, ElementWorldRect world_rect,
                    ZOrderLayers::Impl* kept) {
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
  for (std::uint8_t layer = 0; layer < 3; ++layer) {
    std::vector<ZOrderEntry>& entries = layers[layer];
    if (kept != nullptr) kept->layers[layer].placed.clear();
    if (entries.empty()) continue;
    sort_into_stacking_order(world, entries);
    hierarchy.clear();
    for (const auto& entry : entries) {
      const std::uint32_t level = hierarchy.place(entry.rect);
      write_z_order(world, entry.entity, level);
      if (kept == nullptr) continue;
      const auto z_index = world.get<ZIndex>(entry.entity);
      kept->layers[layer].placed.push_back(
          Placed{entry.entity, z_index ? z_index->value : 0, entry.entity.to_bits(), entry.rect, level, true});
    }
  }

  // 4. Inherit the level of the element at the top of the chain.
  std::sort(set_aside.begin(), set_aside.end());
  inherit_levels(world, set_aside);

  if (kept == nullptr) return;
  kept->at.clear();
  for (std::uint8_t layer = 0; layer < 3; ++layer) {
    PlacedLayer& placed = kept->layers[layer];
    for (std::uint32_t i = 0; i < placed.placed.size(); ++i) kept->at[placed.placed[i].entity] = PlacedAt{layer, i};
    placed.cells.build(placed.placed);
  }
  kept->cell_groups.clear();
  for (const Entity entity : set_aside) note_cell_group(world, entity, *kept);
  kept->set_aside = std::move(set_aside);
  kept->noted.clear();
  kept->noted_despawned.clear();
  kept->noted_everything = false;
}

// Re-places, in stacking order, the elements at the queued positions of one layer, and after each whose
// level or rectangle moved the later elements that overlap it.
class LayerReplacer {
 public:
  LayerReplacer(PlacedLayer& layer, WorldContext& world) : layer_(layer), world_(world) {}

  void queue(std::uint32_t position) {
    if (queued_.insert(position).second) heap_.push(position);
  }
  // The element's overlaps changed where it was and where it is: every later element meeting either is
  // placed again.
  void queue_later_overlapping(std::uint32_t position, const Rect& rect) {
    layer_.cells.candidates(rect, [&](std::uint32_t other) {
      const Placed& p = layer_.placed[other];
      if (other > position && p.alive && rects_overlap(p.rect, rect)) queue(other);
    });
  }
  void changed(std::uint32_t position) { changed_.insert(position); }

  void run() {
    while (!heap_.empty()) {
      const std::uint32_t position = heap_.top();
      heap_.pop();
      Placed& placed = layer_.placed[position];
      if (!placed.alive) continue;
      std::uint32_t highest = 0;
      layer_.cells.candidates(placed.rect, [&](std::uint32_t other) {
        const Placed& p = layer_.placed[other];
        if (other < position && p.alive && p.level > highest && rects_overlap(p.rect, placed.rect)) highest = p.level;
      });
      const std::uint32_t level = highest + 1;
      const bool moved = changed_.contains(position);
      if (level != placed.level) {
        placed.level = level;
        queue_later_overlapping(position, placed.rect);
      } else if (moved) {
        queue_later_overlapping(position, placed.rect);
      }
      write_z_order(world_, placed.entity, placed.level);
    }
  }

 private:
  PlacedLayer& layer_;
  WorldContext& world_;
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> heap_;
  std::unordered_set<std::uint32_t> queued_;
  std::unordered_set<std::uint32_t> changed_;
};

}  // namespace

void recompute_z_orders(ZOrderHierarchy& hierarchy, WorldContext& world, ElementWorldRect world_rect) {
  full_recompute(hierarchy, world, world_rect, nullptr);
}

void note_cleared_changes(ZOrderLayers& kept, const ChangeTracker& changes) {
  ZOrderLayers::Impl* impl = kept.impl_.get();
  if (impl == nullptr || impl->noted_everything) return;
  if (changes.structure_changed ||
      impl->noted.size() + impl->noted_despawned.size() + changes.changed.size() + changes.despawned.size() > most_noted) {
    impl->noted_everything = true;
    impl->noted.clear();
    impl->noted_despawned.clear();
    return;
  }
  for (const Entity entity : changes.changed) impl->noted.insert(entity);
  for (const Entity entity : changes.despawned) impl->noted_despawned.insert(entity);
}

namespace {

// The elements deleted since the last update, those noted while changes were cleared first.
std::vector<Entity> despawned_since_update(const ZOrderLayers::Impl& impl, const ChangeTracker& changes) {
  std::vector<Entity> despawned(impl.noted_despawned.begin(), impl.noted_despawned.end());
  despawned.insert(despawned.end(), changes.despawned.begin(), changes.despawned.end());
  return despawned;
}

// The elements changed since the last update, sorted and distinct.
std::vector<Entity> changed_since_update(const ZOrderLayers::Impl& impl, const ChangeTracker& changes) {
  std::vector<Entity> dirty(impl.noted.begin(), impl.noted.end());
  dirty.insert(dirty.end(), changes.changed.begin(), changes.changed.end());
  std::sort(dirty.begin(), dirty.end());
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  return dirty;
}

// Layers follow their markers: only a changed element's can have moved.
void sync_changed_layers(WorldContext& world, const std::vector<Entity>& dirty) {
  for (const Entity entity : dirty) {
    if (!world.world.contains(entity)) continue;
    if (world.world.has<ZIndex>(entity) || world.world.has<BackLayer>(entity) || world.world.has<OverlayLayer>(entity)) {
      sync_z_layer(world, entity);
    }
  }
}

struct JoiningElement {
  Entity entity;
  ElementNow now;
};

// What the changed elements are now against what was placed: those that join a layer, the places left, and
// the places whose element moved (with where it was). A moved element's rectangle is updated in place.
struct PlacedChanges {
  std::vector<JoiningElement> joining;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> left;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> moved;
  std::vector<Rect> moved_from;
  bool set_aside_changed = false;
};

PlacedChanges compare_with_placed(ZOrderLayers::Impl& impl, const WorldContext& world, ElementWorldRect world_rect,
                                  const std::vector<Entity>& despawned, const std::vector<Entity>& dirty) {
  PlacedChanges changes;
  for (const Entity entity : despawned) {
    if (world.world.contains(entity)) continue;  // its index came back to life: only what it is now counts
    if (sorted_erase(impl.set_aside, entity)) changes.set_aside_changed = true;
    const auto found = impl.at.find(entity);
    if (found == impl.at.end()) continue;
    changes.left.emplace_back(found->second.layer, found->second.position);
    impl.at.erase(found);
  }
  for (const Entity entity : dirty) {
    const ElementNow now = world.world.contains(entity) ? element_now(world, entity, world_rect) : ElementNow{};
    if (now.set_aside != std::binary_search(impl.set_aside.begin(), impl.set_aside.end(), entity)) {
      changes.set_aside_changed = true;
    }
    const auto found = impl.at.find(entity);
    if (found == impl.at.end()) {
      if (now.entry) changes.joining.push_back({entity, now});
      continue;
    }
    const PlacedAt at = found->second;
    Placed& placed = impl.layers[at.layer].placed[at.position];
    if (now.entry && now.layer == at.layer && now.value == placed.value) {
      if (!(now.rect == placed.rect)) {
        changes.moved.emplace_back(at.layer, at.position);
        changes.moved_from.push_back(placed.rect);
        placed.rect = now.rect;
        impl.layers[at.layer].cells.moved(at.position);
      }
      continue;
    }
    changes.left.emplace_back(at.layer, at.position);
    if (now.entry) changes.joining.push_back({entity, now});
  }
  // Joined above everything of its layer, in stacking order among themselves.
  std::sort(changes.joining.begin(), changes.joining.end(), [](const JoiningElement& a, const JoiningElement& b) {
    if (a.now.layer != b.now.layer) return a.now.layer < b.now.layer;
    return a.now.value != b.now.value ? a.now.value < b.now.value : a.entity.to_bits() < b.entity.to_bits();
  });
  return changes;
}

// An element that joins a layer anywhere but above all of it shifts the stacking order, which only the full
// recompute follows.
bool all_join_on_top(const ZOrderLayers::Impl& impl, const PlacedChanges& changes) {
  for (const JoiningElement& join : changes.joining) {
    const PlacedLayer& layer = impl.layers[join.now.layer];
    for (auto it = layer.placed.rbegin(); it != layer.placed.rend(); ++it) {
      const bool leaving = std::find(changes.left.begin(), changes.left.end(),
                                     std::pair<std::uint8_t, std::uint32_t>{
                                         join.now.layer, static_cast<std::uint32_t>(layer.placed.rend() - it - 1)}) !=
                           changes.left.end();
      if (!it->alive || leaving) continue;
      if (!placed_below(*it, join.now.value, join.entity.to_bits())) return false;
      break;
    }
  }
  return true;
}

// The places left go, the moved and joining elements are placed again with every later element they meet.
void replace_changed(ZOrderLayers::Impl& impl, WorldContext& world, const PlacedChanges& changes) {
  std::optional<LayerReplacer> replacers[3];
  const auto replacer = [&](std::uint8_t layer) -> LayerReplacer& {
    if (!replacers[layer]) replacers[layer].emplace(impl.layers[layer], world);
    return *replacers[layer];
  };
  for (const auto& [layer, position] : changes.left) {
    Placed& placed = impl.layers[layer].placed[position];
    if (!placed.alive) continue;
    placed.alive = false;
    if (const auto found = impl.at.find(placed.entity);
        found != impl.at.end() && found->second.layer == layer && found->second.position == position) {
      impl.at.erase(found);
    }
    replacer(layer).queue_later_overlapping(position, placed.rect);
  }
  for (std::size_t i = 0; i < changes.moved.size(); ++i) {
    const auto [layer, position] = changes.moved[i];
    LayerReplacer& r = replacer(layer);
    r.queue(position);
    r.changed(position);
    r.queue_later_overlapping(position, changes.moved_from[i]);
  }
  for (const JoiningElement& join : changes.joining) {
    PlacedLayer& layer = impl.layers[join.now.layer];
    const auto position = static_cast<std::uint32_t>(layer.placed.size());
    layer.placed.push_back(Placed{join.entity, join.now.value, join.entity.to_bits(), join.now.rect, 0, true});
    layer.cells.moved(position);
    impl.at[join.entity] = PlacedAt{join.now.layer, position};
    LayerReplacer& r = replacer(join.now.layer);
    r.queue(position);
    r.changed(position);
  }
  for (auto& r : replacers) {
    if (r) r->run();
  }
}

// The grids are built again once the elements listed apart grow many.
void rebuild_crowded_grids(ZOrderLayers::Impl& impl) {
  for (PlacedLayer& layer : impl.layers) {
    if (layer.cells.moved_count() <= 1024 + layer.placed.size() / 8) continue;
    std::vector<Placed> live;
    live.reserve(layer.placed.size());
    for (const Placed& p : layer.placed) {
      if (p.alive) live.push_back(p);
    }
    layer.placed = std::move(live);
    for (std::uint32_t i = 0; i < layer.placed.size(); ++i) {
      impl.at[layer.placed[i].entity].position = i;
    }
    layer.cells.build(layer.placed);
  }
}

// The changed elements join or leave those that inherit a level.
void follow_set_aside(ZOrderLayers::Impl& impl, const WorldContext& world, ElementWorldRect world_rect,
                      const std::vector<Entity>& dirty) {
  for (const Entity entity : dirty) {
    const bool now = world.world.contains(entity) && element_now(world, entity, world_rect).set_aside;
    if (now) {
      const auto at = std::lower_bound(impl.set_aside.begin(), impl.set_aside.end(), entity);
      if (at == impl.set_aside.end() || *at != entity) impl.set_aside.insert(at, entity);
      note_cell_group(world, entity, impl);
    } else {
      sorted_erase(impl.set_aside, entity);
    }
  }
}

}  // namespace

void update_z_orders(ZOrderHierarchy& hierarchy, ZOrderLayers& kept, WorldContext& world, ElementWorldRect world_rect) {
  const ChangeTracker& changes = world.changes;
  ZOrderLayers::Impl* impl = kept.impl_.get();
  const auto full = [&] {
    if (!kept.impl_) kept.impl_ = std::make_unique<ZOrderLayers::Impl>();
    full_recompute(hierarchy, world, world_rect, kept.impl_.get());
    ++kept.full_;
  };
  if (impl == nullptr || impl->noted_everything || changes.structure_changed) {
    full();
    return;
  }
  // Deleted elements leave their layers; a deleted table lets its cells stand on their own, which only the
  // full recompute sorts in.
  const std::vector<Entity> despawned = despawned_since_update(*impl, changes);
  if (std::ranges::any_of(despawned, [&](Entity entity) { return impl->cell_groups.contains(entity); })) {
    full();
    return;
  }
  const std::vector<Entity> dirty = changed_since_update(*impl, changes);
  sync_changed_layers(world, dirty);
  const PlacedChanges placed_changes = compare_with_placed(*impl, world, world_rect, despawned, dirty);
  if (!all_join_on_top(*impl, placed_changes)) {
    full();
    return;
  }
  ++kept.partial_;
  replace_changed(*impl, world, placed_changes);
  rebuild_crowded_grids(*impl);
  if (placed_changes.set_aside_changed) follow_set_aside(*impl, world, world_rect, dirty);
  inherit_levels(world, impl->set_aside);
  impl->noted.clear();
  impl->noted_despawned.clear();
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
