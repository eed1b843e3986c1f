// One frame of preparation: the camera uniform, the children index, the spatial index, the visible set, the
// renderers' prepare calls with their per-entity item cache, the draw list and its grouping.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/utils/siphash.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::EntitySet;

bool entity_order_less(Entity a, Entity b) { return entity_order_key(a) < entity_order_key(b); }

void sort_entities(std::vector<Entity>& entities) {
  // Lists made from lists already in order (a rebuild's every entity, a renderer's changes) skip the sort.
  if (!std::is_sorted(entities.begin(), entities.end(), entity_order_less)) sort_by_entity_order(entities);
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
}

bool bounds_meet(const std::array<float, 4>& b, const core::Rect& r) {
  return b[0] <= r.max_x && r.min_x <= b[2] && b[1] <= r.max_y && r.min_y <= b[3];
}

bool differs(float a, float b) { return !(a == b); }  // a NaN always differs

// ---- Camera ----

void ensure_camera_gpu(RenderRuntime& rt, const GpuState& gpu) {
  if (rt.camera_gpu) return;
  gpu::BindGroupLayoutDescriptor layout_descriptor;
  layout_descriptor.label = "shared_camera_bind_group_layout";
  gpu::BindGroupLayoutEntry entry;
  entry.binding = 0;
  entry.visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  entry.type = gpu::BindingType::uniform_buffer;
  layout_descriptor.entries.push_back(entry);
  auto layout = gpu.device->create_bind_group_layout(layout_descriptor);
  const auto bytes = CameraUniform::from_camera(Camera{}).to_bytes();
  auto buffer = gpu.device->create_buffer_init("shared_camera_buffer",
                                               gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, bytes);
  if (!layout || !buffer) return;
  gpu::BindGroupDescriptor group_descriptor;
  group_descriptor.label = "shared_camera_bind_group";
  group_descriptor.layout = *layout;
  group_descriptor.entries.push_back({0, gpu::BufferBinding{*buffer, 0, std::nullopt}});
  auto group = gpu.device->create_bind_group(group_descriptor);
  if (!group) return;
  rt.camera_gpu = CameraGpu{*buffer, *layout, *group};
  rt.camera_hash = 0;
}

std::uint64_t camera_hash_of(const Camera& camera) {
  std::string bytes;
  for (const float value : {camera.width, camera.height, camera.x, camera.y, camera.zoom}) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    bytes.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  }
  return utils::siphash13(bytes, 0, 0);
}

void upload_camera(RenderRuntime& rt, const GpuState& gpu, const Camera& camera) {
  if (!rt.camera_gpu) return;
  const std::uint64_t hash = camera_hash_of(camera);
  if (hash == rt.camera_hash) return;
  rt.camera_hash = hash;
  const auto bytes = CameraUniform::from_camera(camera).to_bytes();
  (void)gpu.queue->write_buffer(*rt.camera_gpu->buffer, 0, bytes);
}

// ---- Item cache ----

// An entity drawn outside the index whose entries, owners or place in the index changed is sorted again
// before the frame looks for what meets the view.
void note_outside_index_change(RenderRuntime& rt, Entity entity) {
  if (!rt.outside_index.all_dirty && rt.drawn_outside_index.contains(entity)) rt.outside_index.dirty.insert(entity);
}

void note_filled(RenderRuntime& rt, Entity entity, std::string_view renderer, bool filled) {
  if (filled) {
    rt.filled_by_renderer[std::string(renderer)].insert(entity);
  } else if (auto found = rt.filled_by_renderer.find(renderer); found != rt.filled_by_renderer.end()) {
    found->second.erase(entity);
  }
}

// One renderer's sets of entries, looked up by name once for its whole turn rather than once per entity.
struct RendererEntries {
  EntitySet& cached;
  EntitySet& filled;
};

RendererEntries renderer_entries(RenderRuntime& rt, std::string_view renderer) {
  return {rt.cached_by_renderer[std::string(renderer)], rt.filled_by_renderer[std::string(renderer)]};
}

// `settled` keeps an empty entry among the filled ones: the renderer says it waits for nothing.
void set_cache(RenderRuntime& rt, const RendererEntries& sets, Entity entity, std::string_view renderer,
               std::vector<DrawItem> items, bool settled = false) {
  sets.cached.insert(entity);
  if (items.empty() && !settled) {
    sets.filled.erase(entity);
  } else {
    sets.filled.insert(entity);
  }
  auto& entries = rt.item_cache[entity];
  for (CachedItems& entry : entries) {
    if (entry.renderer == renderer) {
      // An entry empty before and after changes nothing of what is drawn outside the index: a renderer
      // that prepares many entities without items each frame costs no look-up here.
      if (!entry.items.empty() || !items.empty()) note_outside_index_change(rt, entity);
      entry.items = std::move(items);
      return;
    }
  }
  if (!items.empty()) note_outside_index_change(rt, entity);
  entries.push_back({renderer, std::move(items)});
}

// Sizes a renderer's sets once for a turn that fills them from empty with `entities` entries holding at most
// `items` items, instead of letting them rehash through a whole board.
void reserve_renderer_entries(const RendererEntries& sets, std::size_t entities, std::size_t items) {
  sets.cached.reserve(entities);
  sets.filled.reserve(std::min(entities, items));
}

// The items from `next` on that belong to the entity (a run, the items being sorted by entity), copied in
// one allocation of their exact size; `next` moves past them.
std::vector<DrawItem> take_entity_run(const std::vector<DrawItem>& items, std::size_t& next, Entity entity) {
  const std::size_t first = next;
  while (next < items.size() && items[next].entity == entity) ++next;
  const auto from = items.begin() + static_cast<std::ptrdiff_t>(first);
  return std::vector<DrawItem>(from, from + static_cast<std::ptrdiff_t>(next - first));
}

void remove_cache(RenderRuntime& rt, Entity entity, std::string_view renderer) {
  if (auto cached = rt.cached_by_renderer.find(renderer); cached != rt.cached_by_renderer.end()) {
    cached->second.erase(entity);
  }
  note_filled(rt, entity, renderer, false);
  note_outside_index_change(rt, entity);
  const auto found = rt.item_cache.find(entity);
  if (found == rt.item_cache.end()) return;
  auto& entries = found->second;
  const auto entry =
      std::find_if(entries.begin(), entries.end(), [&](const CachedItems& e) { return e.renderer == renderer; });
  if (entry == entries.end()) return;
  entries.erase(entry);
  if (entries.empty()) rt.item_cache.erase(found);
}

// Drops every entry of the renderer. The entities count as changed so that the draw list loses their items
// (without that, an in-place update would keep drawing what was dropped).
void remove_renderer_cache(RenderRuntime& rt, std::string_view renderer) {
  const auto cached = rt.cached_by_renderer.find(renderer);
  if (cached == rt.cached_by_renderer.end()) return;
  const EntitySet entities = std::move(cached->second);
  cached->second.clear();
  for (const Entity entity : entities) {
    remove_cache(rt, entity, renderer);
    rt.cache_changed.insert(entity);
  }
}

void remove_entity_cache(RenderRuntime& rt, Entity entity) {
  note_outside_index_change(rt, entity);
  const auto found = rt.item_cache.find(entity);
  if (found == rt.item_cache.end()) return;
  for (const CachedItems& entry : found->second) {
    if (auto cached = rt.cached_by_renderer.find(entry.renderer); cached != rt.cached_by_renderer.end()) {
      cached->second.erase(entity);
    }
    note_filled(rt, entity, entry.renderer, false);
  }
  rt.item_cache.erase(found);
}

// Past this many changes of an owned set between two world updates, sorting its list again once costs less
// than moving the list's tail for each of them.
constexpr std::size_t owned_order_edits = 64;

// Edits an ordered list of owned entities for one entity that joined or left the set; false when the list
// has taken too many edits since it was last handed out and must be dropped.
bool follow_owned_change(OwnedOrder& order, Entity entity, bool joined) {
  if (++order.edits > owned_order_edits) return false;
  auto& list = order.entities;
  const std::uint64_t key = entity_order_key(entity);
  const auto at = std::lower_bound(list.begin(), list.end(), key,
                                   [](Entity e, std::uint64_t k) { return entity_order_key(e) < k; });
  const bool present = at != list.end() && *at == entity;
  if (joined && !present) list.insert(at, entity);
  if (!joined && present) list.erase(at);
  return true;
}

void follow_owned_change(RenderRuntime& rt, std::string_view renderer, Entity entity, bool joined) {
  const auto found = rt.owned_in_order.find(renderer);
  if (found != rt.owned_in_order.end() && !follow_owned_change(found->second, entity, joined)) {
    rt.owned_in_order.erase(found);
  }
}

// The renderer's set of filled entries, if it has any.
const EntitySet* filled_entries(const RenderRuntime& rt, std::string_view renderer) {
  const auto found = rt.filled_by_renderer.find(renderer);
  return found == rt.filled_by_renderer.end() ? nullptr : &found->second;
}

// ---- Indexes ----

void rebuild_children_index(RenderRuntime& rt, const core::WorldContext& world) {
  rt.children_by_parent.clear();
  // At most one parent per child: sized once instead of rehashing through a whole board on the first frame.
  if (const auto* parents = world.world.storage<core::Parent>()) rt.children_by_parent.reserve(parents->size());
  for (auto [entity, parent] : world.query<const core::Parent>()) rt.children_by_parent.add(parent.entity, entity);
}

// The children index after a frame's changes, without the whole board: a despawned child leaves its list,
// and a child whose Parent was written, removed or spawned anew is filed under what it names now.
void follow_children_index(RenderRuntime& rt, const core::WorldContext& world, const EntitySet& parent_changed) {
  const auto& changes = world.changes;
  const auto refile = [&](Entity entity) {
    rt.children_by_parent.remove(entity);
    if (!world.world.contains(entity)) return;
    if (const auto parent = world.get<core::Parent>(entity)) rt.children_by_parent.add(parent->entity, entity);
  };
  for (const Entity entity : changes.despawned) rt.children_by_parent.remove(entity);
  for (const Entity entity : parent_changed) refile(entity);
  for (const Entity entity : changes.spawned) refile(entity);
}

void index_entity(RenderRuntime& rt, const core::WorldContext& world, Entity entity) {
  if (const auto rect = entity_world_bounds(world, entity)) {
    rt.spatial_index.insert(entity, *rect);
  } else {
    rt.spatial_index.remove(entity);
  }
}

// Brings the index up to date with the world's changes. False when it was filled again from the whole world;
// otherwise `touched` gets every entity whose rectangle may have been stored, replaced or forgotten.
bool update_spatial_index(RenderRuntime& rt, const core::WorldContext& world, std::vector<Entity>& touched) {
  const auto& changes = world.changes;
  if (rt.spatial_index.empty() || changes.structure_changed) {
    std::vector<Entity> with_bounds;
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) with_bounds.push_back(entity);
    std::vector<std::pair<Entity, core::Rect>> rects;
    rects.reserve(with_bounds.size());
    for (const Entity entity : with_bounds) {
      if (const auto rect = entity_world_bounds(world, entity)) rects.emplace_back(entity, *rect);
    }
    rt.spatial_index.assign(rects);
    return false;
  }
  for (const Entity entity : changes.despawned) {
    rt.spatial_index.remove(entity);
    touched.push_back(entity);
  }
  EntitySet moved = changes.changed_entities_of<core::BoundingBox, core::Transform>();
  std::vector<Entity> work(moved.begin(), moved.end());
  while (!work.empty()) {
    const Entity entity = work.back();
    work.pop_back();
    const auto* children = rt.children_by_parent.find(entity);
    if (!children) continue;
    for (const Entity child : *children) {
      if (moved.insert(child).second) work.push_back(child);
    }
  }
  for (const Entity entity : moved) {
    if (world.world.contains(entity)) {
      index_entity(rt, world, entity);
    } else {
      rt.spatial_index.remove(entity);
    }
    touched.push_back(entity);
  }
  return true;
}

// ---- Draw list ----

std::uint64_t fx_add(std::uint64_t hash, std::uint64_t value) {
  return (std::rotl(hash, 5) ^ value) * 0x517cc1b727220a95ull;
}

std::uint64_t item_hash(const DrawItem& item) {
  std::uint64_t h = 0;
  h = fx_add(h, entity_order_key(item.entity));
  h = fx_add(h, reinterpret_cast<std::uintptr_t>(item.renderer.data()));
  h = fx_add(h, item.renderer.size());
  h = fx_add(h, item.layer);
  h = fx_add(h, item.z_order);
  h = fx_add(h, static_cast<std::uint32_t>(item.z_value));
  h = fx_add(h, item.sub_order);
  h = fx_add(h, item.group_key_a);
  h = fx_add(h, item.group_key_b);
  for (const float f : item.bounds) h = fx_add(h, std::bit_cast<std::uint32_t>(f));
  return h;
}

// Sum and xor of the item hashes with the item count: a hash removed takes back exactly what adding it gave.
struct Fingerprint {
  std::uint64_t sum = 0;
  std::uint64_t xor_value = 0;
  std::size_t count = 0;
  void add(std::uint64_t h) {
    sum += h;
    xor_value ^= h;
    ++count;
  }
  void remove(std::uint64_t h) {
    sum -= h;
    xor_value ^= h;
    --count;
  }
};

void append_cached_items(const RenderRuntime& rt, Entity entity, std::vector<DrawItem>& out) {
  const auto found = rt.item_cache.find(entity);
  if (found == rt.item_cache.end()) return;
  for (const CachedItems& entry : found->second) out.insert(out.end(), entry.items.begin(), entry.items.end());
}

void apply_draw_key(DrawItem& item, const DrawKey& key) {
  item.layer = key.layer;
  item.z_value = key.z_value;
  item.z_order = key.z_order;
}

// An entry carried by an entity: items of a renderer that does not own it (the editor chrome on the
// selection), drawn whatever the index answers.
bool carries_entry(const RenderRuntime& rt, Entity entity, const CachedItems& entry) {
  if (entry.items.empty()) return false;
  const auto owned = rt.owned_by_renderer.find(entry.renderer);
  return owned == rt.owned_by_renderer.end() || !owned->second.contains(entity);
}

bool entries_meet_view(const CachedEntries& entries, const core::Rect& view) {
  for (const CachedItems& entry : entries) {
    for (const DrawItem& item : entry.items) {
      if (bounds_meet(item.bounds, view)) return true;
    }
  }
  return false;
}

// Entities drawn whatever the index answers: carried entries (a renderer's items on an entity it does not
// own, such as the editor chrome on the selection) always; entries of entities the index does not hold while
// their items meet the view. Entities the index holds again, or without entries, leave the set.
// `added` gets the entities that were not in the set yet. This walk of every such entity is what a runtime
// comparing whole sets does; the following one asks the sorted entities instead.
void add_drawn_outside_index_by_walk(RenderRuntime& rt, const core::Rect& view, EntitySet& visible,
                                     std::vector<Entity>& added) {
  std::vector<Entity> leaving;
  for (const Entity entity : rt.drawn_outside_index) {
    const auto found = rt.item_cache.find(entity);
    if (found == rt.item_cache.end()) {
      leaving.push_back(entity);
      continue;
    }
    const bool carried = std::ranges::any_of(found->second, [&](const CachedItems& entry) {
      return carries_entry(rt, entity, entry);
    });
    const bool indexed = rt.spatial_index.rect_of(entity).has_value();
    if (carried || (!indexed && entries_meet_view(found->second, view))) {
      if (visible.insert(entity).second) added.push_back(entity);
    } else if (indexed) {
      leaving.push_back(entity);
    }
  }
  for (const Entity entity : leaving) rt.drawn_outside_index.erase(entity);
  // The sorted form no longer follows the set.
  rt.outside_index.all_dirty = true;
}

// Sorts one entity of the set as the walk above would judge it: carried, by the union of its items' bounds
// (or among the unbounded), held by nothing while it has no items, or out of the set. With `packed`, the
// bounds go to that list for a tree built in one pass instead.
void place_outside_index(RenderRuntime& rt, Entity entity, std::vector<std::pair<Entity, core::Rect>>* packed) {
  auto& outside = rt.outside_index;
  outside.carried.erase(entity);
  outside.unbounded.erase(entity);
  if (!packed) {
    outside.by_bounds.remove(entity);
    outside.bounded.erase(entity);
  }
  const auto found = rt.item_cache.find(entity);
  if (found == rt.item_cache.end()) {
    rt.drawn_outside_index.erase(entity);
    return;
  }
  bool carried = false;
  bool any = false;
  bool finite = true;
  core::Rect bounds{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (const CachedItems& entry : found->second) {
    carried = carried || carries_entry(rt, entity, entry);
    for (const DrawItem& item : entry.items) {
      any = true;
      const auto& b = item.bounds;
      if (!std::isfinite(b[0]) || !std::isfinite(b[1]) || !std::isfinite(b[2]) || !std::isfinite(b[3])) {
        finite = false;
        continue;
      }
      // Taken in either order: an item whose corners are swapped meets the view where the walk says it does.
      bounds.min_x = std::min({bounds.min_x, b[0], b[2]});
      bounds.min_y = std::min({bounds.min_y, b[1], b[3]});
      bounds.max_x = std::max({bounds.max_x, b[0], b[2]});
      bounds.max_y = std::max({bounds.max_y, b[1], b[3]});
    }
  }
  if (carried) {
    outside.carried.insert(entity);
    return;
  }
  if (rt.spatial_index.rect_of(entity)) {
    rt.drawn_outside_index.erase(entity);
    return;
  }
  if (!any) return;
  if (!finite) {
    outside.unbounded.insert(entity);
    return;
  }
  if (packed) {
    packed->emplace_back(entity, bounds);
  } else {
    outside.by_bounds.insert(entity, bounds);
  }
  outside.bounded.insert(entity);
  // Grown only until the next whole sort: a rectangle that holds more than the bounds is still safe to test.
  if (outside.reach_empty) {
    outside.reach = bounds;
    outside.reach_empty = false;
  } else {
    outside.reach = {std::min(outside.reach.min_x, bounds.min_x), std::min(outside.reach.min_y, bounds.min_y),
                     std::max(outside.reach.max_x, bounds.max_x), std::max(outside.reach.max_y, bounds.max_y)};
  }
}

// What the walk adds, found by asking the sorted entities: the carried ones, and those whose items' bounds
// meet the view, each item tested as the walk tests it. Sorting again costs what changed; when most of the
// set changed (a first frame, a refilled index) it is sorted whole and its tree packed in one pass.
void add_drawn_outside_index(RenderRuntime& rt, const core::Rect& view, EntitySet& visible, std::vector<Entity>& added) {
  if (!rt.follow_changes_only) {
    add_drawn_outside_index_by_walk(rt, view, visible, added);
    return;
  }
  auto& outside = rt.outside_index;
  if (outside.all_dirty || outside.dirty.size() * 4 > rt.drawn_outside_index.size()) {
    outside.carried.clear();
    outside.unbounded.clear();
    outside.dirty.clear();
    outside.bounded.clear();
    outside.reach_empty = true;
    const std::vector<Entity> entities(rt.drawn_outside_index.begin(), rt.drawn_outside_index.end());
    std::vector<std::pair<Entity, core::Rect>> packed;
    packed.reserve(entities.size());
    for (const Entity entity : entities) place_outside_index(rt, entity, &packed);
    outside.by_bounds.assign(packed);
    outside.all_dirty = false;
  } else if (!outside.dirty.empty()) {
    for (const Entity entity : outside.dirty) place_outside_index(rt, entity, nullptr);
    outside.dirty.clear();
  }
  const auto add = [&](Entity entity) {
    if (visible.insert(entity).second) added.push_back(entity);
  };
  const auto meets_view = [&](Entity entity) {
    const auto found = rt.item_cache.find(entity);
    return found != rt.item_cache.end() && entries_meet_view(found->second, view);
  };
  for (const Entity entity : outside.carried) add(entity);
  for (const Entity entity : outside.unbounded) {
    if (meets_view(entity)) add(entity);
  }
  const core::Rect& reach = outside.reach;
  if (outside.reach_empty) return;
  if (view.min_x <= reach.min_x && view.min_y <= reach.min_y && reach.max_x <= view.max_x && reach.max_y <= view.max_y) {
    for (const Entity entity : outside.bounded) {
      if (meets_view(entity)) add(entity);
    }
    return;
  }
  std::vector<Entity> hits;
  outside.by_bounds.query_rect_into(core::Vec2{view.min_x, view.min_y}, core::Vec2{view.max_x, view.max_y}, hits);
  for (const Entity entity : hits) {
    if (meets_view(entity)) add(entity);
  }
}

// The items a drag frame draws over its cached background: those of the visible entities in the refresh set
// and every overlay item, in draw order. The entities looked at are the refresh set's, those whose items
// changed in this frame (an overlay item made during the drag) and those that had overlay items in the last
// whole list, so the board's other entries are never visited.
std::vector<DrawItem> refresh_pass_items(const RenderRuntime& rt, const EntitySet& visible,
                                         const EntitySet& cache_changed) {
  const EntitySet& refresh = *rt.refresh_set;
  std::vector<Entity> candidates;
  const auto consider = [&](Entity entity) {
    if (visible.contains(entity)) candidates.push_back(entity);
  };
  for (const Entity entity : refresh) consider(entity);
  for (const Entity entity : cache_changed) consider(entity);
  for (const DrawItem& item : rt.draw_list) {
    if (item.layer == 2) consider(item.entity);
  }
  sort_entities(candidates);
  std::vector<DrawItem> items;
  for (const Entity entity : candidates) {
    const auto found = rt.item_cache.find(entity);
    if (found == rt.item_cache.end()) continue;
    const bool refreshed = refresh.contains(entity);
    for (const CachedItems& entry : found->second) {
      for (const DrawItem& item : entry.items) {
        if (refreshed || item.layer == 2) items.push_back(item);
      }
    }
  }
  sort_draw_items(items);
  return items;
}

// The visible set of the last prepared frame under the same view, brought up to date with the entities whose
// stored rectangles changed: an entity is in the index's answer when its rectangle meets the view (edges
// touching count, as in the index's query) or its parent's does. The last frame's additions beyond the
// index's answer are taken out again; this frame adds its own later.
EntitySet follow_visible(const RenderRuntime& rt, const core::WorldContext& world, const core::Rect& view,
                         const std::vector<Entity>& index_touched) {
  EntitySet visible = *rt.last_visible;
  for (const Entity entity : rt.visible_extras) visible.erase(entity);
  const auto hit = [&](Entity entity) {
    const auto rect = rt.spatial_index.rect_of(entity);
    if (!rect) return false;
    return std::min(rect->min_x, rect->max_x) <= view.max_x && view.min_x <= std::max(rect->min_x, rect->max_x) &&
           std::min(rect->min_y, rect->max_y) <= view.max_y && view.min_y <= std::max(rect->min_y, rect->max_y);
  };
  const auto place = [&](Entity entity) {
    bool in = hit(entity);
    if (!in && world.world.contains(entity)) {
      if (const auto parent = world.get<core::Parent>(entity)) in = hit(parent->entity);
    }
    if (in) {
      visible.insert(entity);
    } else {
      visible.erase(entity);
    }
  };
  for (const Entity entity : index_touched) {
    place(entity);
    if (const auto* children = rt.children_by_parent.find(entity)) {
      for (const Entity child : *children) place(child);
    }
  }
  return visible;
}

struct FrameFlags {
  bool camera_changed = false;
  bool view_changed = false;
  bool needs_redraw = false;
  bool rebuild_all = false;
};

// Whether nothing at all can differ from the previous frame, so its output stands as it is.
bool frame_is_steady(const RenderRuntime& rt, const core::WorldContext& world, const FrameFlags& flags) {
  if (rt.frame_counter == 0 || flags.camera_changed || flags.needs_redraw) return false;
  if (!world.changes.is_clean() || !world.changes.created.empty()) return false;
  if (!rt.changed_renderers.empty() || !rt.reprepare_requests.empty() || rt.refresh_set) return false;
  if (rt.cache_reset || !rt.cache_changed.empty() || !rt.draw_list_valid || !rt.group_cache || !rt.last_visible) {
    return false;
  }
  for (const auto& renderer : rt.renderers) {
    if (renderer->keep_animating()) return false;
  }
  return true;
}

}  // namespace

void render_frame(FrameRenderOutput& output, RenderRuntime& rt, core::WorldContext& world, const Camera& camera,
                  const GpuState* gpu, core::InteractionState* interaction, float scale_factor) {
  // 1. Without GPU state nothing is prepared and nothing of the runtime changes.
  if (!gpu) {
    output = empty_frame_output();
    return;
  }
  const double t0 = now_unix_ms();
  FrameStats stats;

  // 2-4. Camera resources, upload and change.
  ensure_camera_gpu(rt, *gpu);
  upload_camera(rt, *gpu, camera);
  FrameFlags flags;
  if (!rt.last_camera) {
    flags.camera_changed = true;
    flags.view_changed = true;
  } else {
    const Camera& last = *rt.last_camera;
    flags.view_changed = differs(last.width, camera.width) || differs(last.height, camera.height) ||
                         differs(last.zoom, camera.zoom);
    flags.camera_changed = flags.view_changed || differs(last.x, camera.x) || differs(last.y, camera.y);
  }
  rt.last_camera = camera;

  // 5. The interaction state's redraw request is consumed here.
  if (interaction) {
    flags.needs_redraw = interaction->needs_redraw;
    interaction->needs_redraw = false;
  }

  // 6.
  if (flags.camera_changed) {
    for (auto& renderer : rt.renderers) renderer->on_camera_changed(camera, *gpu);
  }

  const core::Rect view{camera.x - camera.width * 0.5f / camera.zoom, camera.y - camera.height * 0.5f / camera.zoom,
                        camera.x + camera.width * 0.5f / camera.zoom, camera.y + camera.height * 0.5f / camera.zoom};

  // A frame in which nothing changed: every renderer would be skipped and the draw list, the visible set
  // and the grouping would come out as they were, so they are handed out again without the walk.
  if (frame_is_steady(rt, world, flags)) {
    for (auto& renderer : rt.renderers) renderer->begin_frame();
    output.groups = rt.group_cache->groups;
    output.visible = rt.last_visible;
    output.element_count = rt.last_element_count;
    output.group_count = static_cast<std::uint32_t>(output.groups->size());
    output.draw_count = 0;
    stats.draw_list_length = static_cast<std::uint32_t>(rt.draw_list.size());
    stats.total_ms = now_unix_ms() - t0;
    output.stats = std::move(stats);
    ++rt.frame_counter;
    return;
  }

  const auto& changes = world.changes;

  // 7. Children index.
  double t = now_unix_ms();
  const EntitySet parent_changed = changes.changed_entities_of<core::Parent>();
  if (rt.frame_counter == 0 || changes.structure_changed) {
    rebuild_children_index(rt, world);
  } else if (!changes.despawned.empty() || !parent_changed.empty() || !changes.spawned.empty()) {
    if (rt.follow_changes_only) {
      follow_children_index(rt, world, parent_changed);
    } else {
      rebuild_children_index(rt, world);
    }
  }
  stats.children_index_ms = now_unix_ms() - t;

  // 8. Spatial index.
  t = now_unix_ms();
  std::vector<Entity> index_touched;
  const bool index_kept = update_spatial_index(rt, world, index_touched);
  if (!index_kept) {
    rt.outside_index.all_dirty = true;
  } else {
    for (const Entity entity : index_touched) note_outside_index_change(rt, entity);
  }
  stats.spatial_index_ms = now_unix_ms() - t;

  // 9. Visible set.
  t = now_unix_ms();
  EntitySet visible;
  std::uint32_t element_count = 0;
  const bool visible_from_index = !rt.spatial_index.empty();
  if (rt.follow_changes_only && visible_from_index && index_kept && !flags.camera_changed && rt.last_visible &&
      rt.frame_counter > 0 && parent_changed.empty() && !changes.structure_changed) {
    visible = follow_visible(rt, world, view, index_touched);
    element_count = static_cast<std::uint32_t>(rt.spatial_index.size());
  } else if (visible_from_index) {
    std::vector<Entity> hits;
    rt.spatial_index.query_rect_into(core::Vec2{view.min_x, view.min_y}, core::Vec2{view.max_x, view.max_y}, hits);
    visible.reserve(hits.size() * 2);
    // A board without groups skips a map lookup per visible entity.
    const bool any_children = !rt.children_by_parent.empty();
    for (const Entity entity : hits) {
      visible.insert(entity);
      if (!any_children) continue;
      if (const auto* children = rt.children_by_parent.find(entity)) {
        for (const Entity child : *children) visible.insert(child);
      }
    }
    element_count = static_cast<std::uint32_t>(rt.spatial_index.size());
  } else {
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
      visible.insert(entity);
      ++element_count;
    }
  }
  stats.visibility_ms = now_unix_ms() - t;

  // 10.
  flags.rebuild_all = rt.frame_counter == 0 || changes.structure_changed || rt.item_cache.empty();

  // 11. Moving entities: the selection, then the entities shown with an override.
  std::vector<Entity> moving;
  const std::unordered_set<Entity>* raised = nullptr;
  if (interaction) {
    moving = interaction->selection;
    for (const auto& [entity, override_transform] : interaction->transform_overrides) moving.push_back(entity);
    raised = &interaction->raised_entities;
  }
  const EntitySet moving_set(moving.begin(), moving.end());
  // What an interaction redraw prepares: the entities whose look can differ from the last frame's by the
  // interaction alone, that is the moving ones, those that stopped moving since, the hovered one and the one
  // hovered before, and every descendant of these (a world transform composes the parent chain).
  EntitySet moved_tree;
  std::optional<Entity> hovered;
  if (const auto* hover = world.resource<HoverState>()) hovered = hover->hovered_entity();
  if (flags.needs_redraw) {
    std::vector<Entity> work(moving.begin(), moving.end());
    for (const Entity entity : rt.last_moving) {
      if (!moving_set.contains(entity)) work.push_back(entity);
    }
    if (hovered) work.push_back(*hovered);
    if (rt.last_hovered && rt.last_hovered != hovered) work.push_back(*rt.last_hovered);
    while (!work.empty()) {
      const Entity entity = work.back();
      work.pop_back();
      if (!moved_tree.insert(entity).second) continue;
      if (const auto* children = rt.children_by_parent.find(entity)) {
        work.insert(work.end(), children->begin(), children->end());
      }
    }
  }
  rt.last_moving = moving_set;
  rt.last_hovered = hovered;

  // 12.
  FrameContext context;
  context.frame_counter = rt.frame_counter;
  context.gpu = gpu;
  context.interaction = interaction;
  if (rt.camera_gpu) {
    context.camera_bind_group = rt.camera_gpu->bind_group;
    context.camera_bind_group_layout = rt.camera_gpu->layout;
  }
  context.visible = &visible;
  context.camera = camera;
  context.scale_factor = scale_factor;
  context.rebuild_all = flags.rebuild_all;
  context.camera_changed = flags.camera_changed;

  // 13.
  if (flags.rebuild_all) {
    rt.item_cache.clear();
    rt.item_cache.reserve(world.world.size());
    rt.cached_by_renderer.clear();
    rt.filled_by_renderer.clear();
    rt.owned_by_renderer.clear();
    rt.owned_in_order.clear();
    rt.drawn_outside_index.clear();
    rt.outside_index.all_dirty = true;
    rt.cache_reset = true;
  }

  // 14. Despawned entities.
  std::vector<Entity> despawned(changes.despawned.begin(), changes.despawned.end());
  NameMap<std::vector<Entity>> despawned_owned;
  if (!flags.rebuild_all) {
    for (const auto& [name, owned] : rt.owned_by_renderer) {
      for (const Entity entity : despawned) {
        if (owned.contains(entity)) despawned_owned[name].push_back(entity);
      }
    }
  }
  for (const Entity entity : despawned) {
    remove_entity_cache(rt, entity);
    rt.cache_changed.insert(entity);
    for (auto& [name, owned] : rt.owned_by_renderer) {
      if (owned.erase(entity) == 0) continue;
      follow_owned_change(rt, name, entity, false);
      note_outside_index_change(rt, entity);
    }
  }

  // 15.
  std::vector<Entity> requests = std::move(rt.reprepare_requests);
  rt.reprepare_requests.clear();
  sort_entities(requests);

  std::vector<Entity> all_entities;
  if (flags.rebuild_all) all_entities = world.world.entities();

  // 16. The renderers' turns.
  const double loop_start = now_unix_ms();
  EntitySet newly_drawn;
  for (auto& renderer_ptr : rt.renderers) {
    ElementRenderer& renderer = *renderer_ptr;
    const double turn_start = now_unix_ms();
    const std::string_view name = renderer.name();
    renderer.begin_frame();
    const auto watched = renderer.watched_components();
    EntitySet& owned = rt.owned_by_renderer[std::string(name)];
    // Every change of the owned set goes to its list in entity order too, while that list is kept.
    const auto order = rt.owned_in_order.find(name);
    bool order_kept = order != rt.owned_in_order.end();
    const auto owned_changed = [&](Entity entity, bool joined) {
      if (!order_kept || follow_owned_change(order->second, entity, joined)) return;
      rt.owned_in_order.erase(order);
      order_kept = false;
    };
    const auto own = [&](Entity entity) {
      if (!owned.insert(entity).second) return;
      owned_changed(entity, true);
      note_outside_index_change(rt, entity);
    };
    const auto disown = [&](Entity entity) {
      if (owned.erase(entity) == 0) return;
      owned_changed(entity, false);
      note_outside_index_change(rt, entity);
    };

    // 2. Changed list.
    std::vector<Entity> changed;
    if (flags.rebuild_all) {
      if (renderer.owned_with().empty()) {
        for (const Entity entity : all_entities) {
          if (renderer.owns(world, entity)) changed.push_back(entity);
        }
      } else {
        // Only the entities carrying one of its owner types are asked about, and of those only the ones
        // listed before the first turn, as every entity is for a renderer that names none.
        for (const Entity entity : ownership_candidates(renderer, world, all_entities)) {
          const auto listed = std::ranges::lower_bound(all_entities, entity.index, {}, &Entity::index);
          if (listed == all_entities.end() || *listed != entity) continue;
          if (renderer.owns(world, entity)) changed.push_back(entity);
        }
      }
      // The owned set is empty here: sized once for the whole board instead of growing through it.
      owned.reserve(changed.size());
      for (const Entity entity : changed) own(entity);
    } else {
      const EntitySet touched = changes.changed_entities(watched);
      // Asked once: most touched entities are another renderer's, and this one holds nothing for them.
      const auto cached = rt.cached_by_renderer.find(name);
      for (const Entity entity : touched) {
        if (renderer.owns(world, entity)) {
          own(entity);
          changed.push_back(entity);
        } else {
          disown(entity);
          if (cached == rt.cached_by_renderer.end() || !cached->second.contains(entity)) continue;
          remove_cache(rt, entity, name);
          rt.cache_changed.insert(entity);
        }
      }
      // A child is placed through its parent's transform, whoever draws the parent: a mind-map node moved
      // by its map's layout moves the title runs that hang under it.
      if (!rt.children_by_parent.empty()) {
        for (const Entity entity : touched) {
          const auto* children = rt.children_by_parent.find(entity);
          if (!children) continue;
          for (const Entity child : *children) {
            if (renderer.owns(world, child)) {
              own(child);
              changed.push_back(child);
            }
          }
        }
      }
    }
    // 3.
    if (!changed.empty()) renderer.entities_changed(world, changed);
    // 4.
    if (!flags.rebuild_all) {
      if (const auto noted = despawned_owned.find(name); noted != despawned_owned.end()) {
        changed.insert(changed.end(), noted->second.begin(), noted->second.end());
      }
      for (const Entity entity : requests) {
        if (renderer.owns(world, entity)) {
          own(entity);
          changed.push_back(entity);
        }
      }
      if (flags.view_changed) {
        for (const Entity entity : visible) {
          if (world.get<core::FixedScreenSize>(entity) && renderer.owns(world, entity)) {
            own(entity);
            changed.push_back(entity);
          }
        }
      }
      sort_entities(changed);
    }
    // 5. Flags.
    const bool filter = !rt.refresh_set || watched.empty();
    const bool settings_changed = filter && rt.changed_renderers.contains(name);
    const bool animating = filter && renderer.keep_animating();
    const bool redraws_on_camera = renderer.redraws_on_camera_change();
    const bool camera_redraw = filter && flags.camera_changed && redraws_on_camera;
    const bool interaction_redraw = filter && flags.needs_redraw && renderer.redraws_on_interaction();
    // An interaction redraw does not rule this out: a pan by a drag redraws the interaction in the same
    // frames that bring entities into view.
    const bool camera_only = flags.camera_changed && !animating && !settings_changed && !redraws_on_camera;
    // 6.
    if (flags.view_changed && !flags.rebuild_all && filter) {
      for (const Entity entity : renderer.entities_for_view_change(world, visible, camera)) {
        if (renderer.owns(world, entity)) {
          own(entity);
          changed.push_back(entity);
        }
      }
    }
    // 7. Newly visible entities without items yet.
    if (camera_only && renderer.prepares_newly_visible()) {
      // The smaller set is walked: a renderer owning little of the board (or nothing) does not visit the
      // whole view. The list is sorted below, so the walk's order does not matter.
      const EntitySet* filled = filled_entries(rt, name);
      const bool walk_owned = owned.size() < visible.size();
      const EntitySet& walked = walk_owned ? owned : visible;
      const EntitySet& other = walk_owned ? visible : owned;
      for (const Entity entity : walked) {
        if (other.contains(entity) && !(filled && filled->contains(entity))) changed.push_back(entity);
      }
    }
    // 8.
    if (flags.needs_redraw && !interaction_redraw) {
      for (const Entity entity : moving) {
        if (owned.contains(entity)) changed.push_back(entity);
      }
      // The children of the moving entities, found through the children index (current since step 7) rather
      // than by reading the parent of every owned entity; the list is sorted and made distinct below.
      for (const Entity entity : moving) {
        const auto* children = rt.children_by_parent.find(entity);
        if (!children) continue;
        for (const Entity child : *children) {
          if (owned.contains(child)) changed.push_back(child);
        }
      }
    }
    // 9.
    if (rt.refresh_set) {
      for (const Entity entity : *rt.refresh_set) {
        if (owned.contains(entity)) changed.push_back(entity);
      }
    }
    const auto owned_visible = [&] {
      std::vector<Entity> list;
      const EntitySet& smaller = owned.size() < visible.size() ? owned : visible;
      const EntitySet& larger = owned.size() < visible.size() ? visible : owned;
      for (const Entity entity : smaller) {
        if (larger.contains(entity)) list.push_back(entity);
      }
      return list;
    };
    // 10. An interaction redraw re-prepares only what it moved; a renderer that owns nothing (the editor
    // chrome) draws from the interaction state itself and still gets its turn below.
    if (interaction_redraw) {
      const EntitySet& smaller = owned.size() < moved_tree.size() ? owned : moved_tree;
      const EntitySet& larger = owned.size() < moved_tree.size() ? moved_tree : owned;
      for (const Entity entity : smaller) {
        if (larger.contains(entity)) changed.push_back(entity);
      }
    }
    const bool owner_interaction_redraw = interaction_redraw && owned.empty();
    // 11.
    bool full_prepare = flags.rebuild_all;
    if (changed.empty()) {
      if (!camera_redraw && !animating && !settings_changed && !owner_interaction_redraw) {
        stats.bookkeeping_ms += now_unix_ms() - turn_start;
        continue;
      }
      changed = owned_visible();
      full_prepare = true;
      if (changed.empty() && !flags.camera_changed) remove_renderer_cache(rt, name);
    }
    // 12.
    sort_entities(changed);
    stats.bookkeeping_ms += now_unix_ms() - turn_start;

    // 13. Prepare.
    std::vector<DrawItem> items;
    const double prepare_start = now_unix_ms();
    renderer.prepare(world, changed, context, items);
    const double prepare_ms = now_unix_ms() - prepare_start;
    stats.prepare_ms += prepare_ms;
    stats.renderers.push_back({name, prepare_ms, static_cast<std::uint32_t>(changed.size()),
                               static_cast<std::uint32_t>(items.size())});
    if (settings_changed) rt.changed_renderers.erase(rt.changed_renderers.find(name));

    const double cache_start = now_unix_ms();
    // 14.
    if (changed.empty() && items.empty() && renderer.clears_when_empty()) {
      remove_renderer_cache(rt, name);
      stats.cache_update_ms += now_unix_ms() - cache_start;
      continue;
    }
    // 15.
    if (renderer.assigns_z_keys()) {
      for (DrawItem& item : items) {
        if (item.layer == 1) apply_draw_key(item, entity_draw_key(world, item.entity, raised));
      }
    }
    // 16. Cache update, by entity.
    const auto item_order_less = [](const DrawItem& a, const DrawItem& b) {
      return entity_order_key(a.entity) < entity_order_key(b.entity);
    };
    // Renderers mostly answer in the order they were asked, which is entity order already.
    if (!std::is_sorted(items.begin(), items.end(), item_order_less)) {
      std::stable_sort(items.begin(), items.end(), item_order_less);
    }
    std::vector<Entity> affected = changed;
    for (const DrawItem& item : items) affected.push_back(item.entity);
    sort_entities(affected);
    std::size_t next_item = 0;
    EntitySet produced;
    const RendererEntries entries = renderer_entries(rt, name);
    if (flags.rebuild_all) reserve_renderer_entries(entries, affected.size(), items.size());
    // With no entries to begin with, every entry the renderer holds after this loop is made in it, so the
    // stale ones of a full prepare are known as they are made, without a set of what was produced.
    const bool fresh = entries.cached.empty();
    std::vector<Entity> fresh_stale;
    for (const Entity entity : affected) {
      while (next_item < items.size() && entity_order_key(items[next_item].entity) < entity_order_key(entity)) ++next_item;
      std::vector<DrawItem> own_items = take_entity_run(items, next_item, entity);
      if (!world.world.contains(entity)) {
        // A despawned entity reaches the renderer so that it can let go of what it holds for it; whatever it
        // makes for it is not kept (a kept entry would be drawn, and held, for good).
        remove_cache(rt, entity, name);
        rt.cache_changed.insert(entity);
        continue;
      }
      bool drawn = false;
      for (const DrawItem& item : own_items) drawn = drawn || bounds_meet(item.bounds, view);
      if (drawn) newly_drawn.insert(entity);
      if (!own_items.empty()) {
        if (!fresh) produced.insert(entity);
        if (!owned.contains(entity) || !rt.spatial_index.rect_of(entity)) rt.drawn_outside_index.insert(entity);
      } else if (fresh && !owned.contains(entity)) {
        fresh_stale.push_back(entity);
      }
      // An owned entity prepared without items is prepared again when it comes into view, unless the
      // renderer says nothing it waits for can give it items.
      const bool settled =
          own_items.empty() && !renderer.empty_entry_waits(world, entity) && owned.contains(entity);
      set_cache(rt, entries, entity, name, std::move(own_items), settled);
      // A rebuilt cache rebuilds the whole draw list, which reads no changed set.
      if (!flags.rebuild_all) rt.cache_changed.insert(entity);
    }
    // A full prepare restates everything the renderer draws, so items it made earlier for entities it does
    // not own and did not make again are stale (the chrome of a selection that has moved on).
    if (full_prepare) {
      std::vector<Entity> stale = std::move(fresh_stale);
      if (!fresh) {
        for (const Entity entity : entries.cached) {
          if (!owned.contains(entity) && !produced.contains(entity)) stale.push_back(entity);
        }
      }
      for (const Entity entity : stale) {
        remove_cache(rt, entity, name);
        rt.cache_changed.insert(entity);
      }
    }
    stats.cache_update_ms += now_unix_ms() - cache_start;
  }
  stats.renderer_loop_ms = now_unix_ms() - loop_start;

  // 17. What joins the set here, beyond the index's answer, is kept for the next frame's comparison.
  std::vector<Entity> extras;
  for (const Entity entity : newly_drawn) {
    if (visible.insert(entity).second) extras.push_back(entity);
  }
  add_drawn_outside_index(rt, view, visible, extras);

  // 18. Draw list.
  t = now_unix_ms();
  const bool was_reset = rt.cache_reset;
  rt.cache_reset = false;
  EntitySet cache_changed = std::move(rt.cache_changed);
  rt.cache_changed = EntitySet{};
  // The fingerprint of the draw list, kept up to date item by item while the list is edited in place.
  Fingerprint print;
  bool print_known = false;
  // A drag frame over a background that is still valid draws only the refresh set and the overlay: their
  // items are grouped on their own below, and the whole list is rebuilt by the next frame that needs it.
  const bool refresh_pass = rt.refresh_set && !flags.rebuild_all && !was_reset;
  if (refresh_pass) {
    rt.draw_list_valid = false;
  } else if (!rt.draw_list_valid || flags.rebuild_all || was_reset || rt.refresh_set) {
    rt.draw_list.clear();
    for (const Entity entity : visible) append_cached_items(rt, entity, rt.draw_list);
  } else {
    // The visible set of the last prepared frame: a steady frame hands it out unchanged.
    static const EntitySet none;
    const EntitySet& previous_visible = rt.last_visible ? *rt.last_visible : none;
    // Entities whose items are dropped from the list and appended again.
    EntitySet refresh;
    if (rt.follow_changes_only && rt.last_visible && visible_from_index && index_kept && !flags.camera_changed && parent_changed.empty()) {
      // Under the same view and the same parents, an entity's place in the set can only have changed when
      // its stored rectangle or its parent's did, or when it joined beyond the index's answer in this frame
      // or the last: comparing those few stands for comparing the two whole sets.
      EntitySet candidates;
      // What left the view, and what is appended again: one set, so each item of the list is asked once.
      EntitySet dropped;
      const auto consider = [&](Entity entity) {
        if (!candidates.insert(entity).second) return;
        const bool now = visible.contains(entity);
        if (now == previous_visible.contains(entity)) return;
        dropped.insert(entity);
        if (now) refresh.insert(entity);
      };
      for (const Entity entity : index_touched) {
        consider(entity);
        if (const auto* children = rt.children_by_parent.find(entity)) {
          for (const Entity child : *children) consider(child);
        }
      }
      for (const Entity entity : rt.visible_extras) consider(entity);
      for (const Entity entity : extras) consider(entity);
      for (const Entity entity : cache_changed) {
        if (visible.contains(entity)) {
          refresh.insert(entity);
          dropped.insert(entity);
        }
      }
      if (rt.group_cache) {
        print = {rt.group_cache->sum, rt.group_cache->xor_value, rt.group_cache->count};
        print_known = true;
      }
      if (!dropped.empty()) {
        std::erase_if(rt.draw_list, [&](const DrawItem& item) {
          if (!dropped.contains(item.entity)) return false;
          if (print_known) print.remove(item_hash(item));
          return true;
        });
      }
    } else {
      for (const Entity entity : visible) {
        if (!previous_visible.contains(entity) || cache_changed.contains(entity)) refresh.insert(entity);
      }
      std::erase_if(rt.draw_list, [&](const DrawItem& item) {
        return !visible.contains(item.entity) || refresh.contains(item.entity);
      });
    }
    const std::size_t kept = rt.draw_list.size();
    for (const Entity entity : refresh) append_cached_items(rt, entity, rt.draw_list);
    if (print_known) {
      for (std::size_t i = kept; i < rt.draw_list.size(); ++i) print.add(item_hash(rt.draw_list[i]));
    }
  }
  if (!refresh_pass) rt.draw_list_valid = true;
  rt.visible_extras = std::move(extras);
  stats.draw_list_ms = now_unix_ms() - t;
  stats.draw_list_length = static_cast<std::uint32_t>(rt.draw_list.size());

  // 19. Z refresh. Only items whose renderer lets the runtime assign z keys are touched, so the editor
  // chrome keeps the keys it chose; the cache follows too, so an item coming back into view later keeps the
  // new key.
  // A rebuild keys every item anyway: the set of what changed (after a load, every element) is not needed.
  const EntitySet z_changed =
      flags.rebuild_all ? EntitySet{} : changes.changed_entities_of<core::ZIndex, core::ZOrder>();
  if (!z_changed.empty() || flags.rebuild_all) {
    NameMap<bool> assigns;
    for (const auto& renderer : rt.renderers) assigns[std::string(renderer->name())] = renderer->assigns_z_keys();
    const auto keyed = [&](const DrawItem& item) {
      if (item.layer == 2) return false;
      const auto found = assigns.find(item.renderer);
      return found == assigns.end() || found->second;
    };
    for (DrawItem& item : rt.draw_list) {
      if ((flags.rebuild_all || z_changed.contains(item.entity)) && keyed(item)) {
        if (print_known) print.remove(item_hash(item));
        apply_draw_key(item, entity_draw_key(world, item.entity, raised));
        if (print_known) print.add(item_hash(item));
      }
    }
    if (!flags.rebuild_all) {
      for (const Entity entity : z_changed) {
        const auto found = rt.item_cache.find(entity);
        if (found == rt.item_cache.end()) continue;
        for (CachedItems& entry : found->second) {
          for (DrawItem& item : entry.items) {
            if (keyed(item)) apply_draw_key(item, entity_draw_key(world, entity, raised));
          }
        }
      }
    }
  }

  // 20. Fingerprint and grouping.
  t = now_unix_ms();
  std::shared_ptr<const std::vector<DrawGroup>> pass_groups;
  if (refresh_pass) {
    pass_groups = std::make_shared<const std::vector<DrawGroup>>(
        group_draw_items(refresh_pass_items(rt, visible, cache_changed)));
  } else if (!print_known) {
    for (const DrawItem& item : rt.draw_list) print.add(item_hash(item));
  }
  if (!refresh_pass && !(rt.group_cache && rt.group_cache->sum == print.sum && rt.group_cache->xor_value == print.xor_value &&
        rt.group_cache->count == rt.draw_list.size())) {
    sort_draw_items(rt.draw_list);
    auto groups = std::make_shared<const std::vector<DrawGroup>>(group_draw_items(rt.draw_list));
    rt.group_cache = GroupCache{std::move(groups), print.sum, print.xor_value, rt.draw_list.size()};
  }
  stats.grouping_ms = now_unix_ms() - t;

  // 21. Finish.
  auto visible_snapshot = std::make_shared<const EntitySet>(std::move(visible));
  rt.last_visible = visible_snapshot;
  rt.last_element_count = element_count;
  stats.total_ms = now_unix_ms() - t0;
  output.groups = pass_groups ? std::move(pass_groups) : rt.group_cache->groups;
  output.visible = std::move(visible_snapshot);
  output.element_count = element_count;
  output.group_count = static_cast<std::uint32_t>(output.groups->size());
  output.draw_count = 0;
  output.stats = std::move(stats);
  ++rt.frame_counter;
  rt.reprepare_requests.insert(rt.reprepare_requests.end(), context.reprepare_requests.begin(),
                               context.reprepare_requests.end());
}

}  // namespace quillmere::renderer
