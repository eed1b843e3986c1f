// One frame of preparation: the camera uniform, the children index, the spatial index, the visible set, the
// renderers' prepare calls with their per-entity item cache, the draw list and its grouping.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/utils/siphash.hpp"

#include "frame_steps.hpp"

namespace quillmere::renderer::frame_steps {

namespace {

using core::Entity;
using core::EntitySet;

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

void note_filled(RenderRuntime& rt, Entity entity, std::string_view renderer, bool filled) {
  if (filled) {
    rt.filled_by_renderer[std::string(renderer)].insert(entity);
  } else if (auto found = rt.filled_by_renderer.find(renderer); found != rt.filled_by_renderer.end()) {
    found->second.erase(entity);
  }
}

}  // namespace

RendererEntries renderer_entries(RenderRuntime& rt, std::string_view renderer) {
  return {rt.cached_by_renderer[std::string(renderer)], rt.filled_by_renderer[std::string(renderer)]};
}

void set_cache(RenderRuntime& rt, const RendererEntries& sets, Entity entity, std::string_view renderer,
               std::vector<DrawItem> items, bool settled) {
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

void reserve_renderer_entries(const RendererEntries& sets, std::size_t entities, std::size_t items) {
  sets.cached.reserve(entities);
  sets.filled.reserve(std::min(entities, items));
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

namespace {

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

}  // namespace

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

namespace {

void follow_renderer_owned_change(RenderRuntime& rt, std::string_view renderer, Entity entity, bool joined) {
  const auto found = rt.owned_in_order.find(renderer);
  if (found != rt.owned_in_order.end() && !follow_owned_change(found->second, entity, joined)) {
    rt.owned_in_order.erase(found);
  }
}

}  // namespace

const EntitySet* filled_entries(const RenderRuntime& rt, std::string_view renderer) {
  const auto found = rt.filled_by_renderer.find(renderer);
  return found == rt.filled_by_renderer.end() ? nullptr : &found->second;
}

namespace {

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
bool refresh_spatial_index(RenderRuntime& rt, const core::WorldContext& world, std::vector<Entity>& touched) {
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

// ---- The frame's steps ----

// The camera's uniform and what changed of it, the interaction state's redraw request (consumed here), the
// renderers told of a new camera, and the view rectangle.
void prepare_frame_inputs(FrameInputs& frame, RenderRuntime& rt) {
  const Camera& camera = frame.camera;
  ensure_camera_gpu(rt, frame.gpu);
  upload_camera(rt, frame.gpu, camera);
  FrameFlags& flags = frame.flags;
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
  if (frame.interaction) {
    flags.needs_redraw = frame.interaction->needs_redraw;
    frame.interaction->needs_redraw = false;
  }
  if (flags.camera_changed) {
    for (auto& renderer : rt.renderers) renderer->on_camera_changed(camera, frame.gpu);
  }
  frame.view = {camera.x - camera.width * 0.5f / camera.zoom, camera.y - camera.height * 0.5f / camera.zoom,
                camera.x + camera.width * 0.5f / camera.zoom, camera.y + camera.height * 0.5f / camera.zoom};
}

// A frame in which nothing changed: every renderer would be skipped and the draw list, the visible set and
// the grouping would come out as they were, so they are handed out again without the walk.
void hand_out_last_frame(FrameRenderOutput& output, RenderRuntime& rt, FrameInputs& frame) {
  for (auto& renderer : rt.renderers) renderer->begin_frame();
  output.groups = rt.group_cache->groups;
  output.visible = rt.last_visible;
  output.element_count = rt.last_element_count;
  output.group_count = static_cast<std::uint32_t>(output.groups->size());
  output.draw_count = 0;
  frame.stats.draw_list_length = static_cast<std::uint32_t>(rt.draw_list.size());
  frame.stats.total_ms = now_unix_ms() - frame.start_ms;
  output.stats = std::move(frame.stats);
  ++rt.frame_counter;
}

void update_children_index(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  const double start = now_unix_ms();
  const auto& changes = world.changes;
  frame.parent_changed = changes.changed_entities_of<core::Parent>();
  if (rt.frame_counter == 0 || changes.structure_changed) {
    rebuild_children_index(rt, world);
  } else if (!changes.despawned.empty() || !frame.parent_changed.empty() || !changes.spawned.empty()) {
    if (rt.follow_changes_only) {
      follow_children_index(rt, world, frame.parent_changed);
    } else {
      rebuild_children_index(rt, world);
    }
  }
  frame.stats.children_index_ms = now_unix_ms() - start;
}

void update_spatial_index(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  const double start = now_unix_ms();
  frame.index_kept = refresh_spatial_index(rt, world, frame.index_touched);
  if (!frame.index_kept) {
    rt.outside_index.all_dirty = true;
  } else {
    for (const Entity entity : frame.index_touched) note_outside_index_change(rt, entity);
  }
  frame.stats.spatial_index_ms = now_unix_ms() - start;
}

// The index's answer for the view with the children of what it holds; the last frame's set followed through
// the touched entities when nothing else can have moved it; every bounded entity without an index.
void compute_visible_set(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  const double start = now_unix_ms();
  const auto& changes = world.changes;
  const core::Rect& view = frame.view;
  EntitySet& visible = frame.visible;
  frame.visible_from_index = !rt.spatial_index.empty();
  if (rt.follow_changes_only && frame.visible_from_index && frame.index_kept && !frame.flags.camera_changed &&
      rt.last_visible && rt.frame_counter > 0 && frame.parent_changed.empty() && !changes.structure_changed) {
    visible = follow_visible(rt, world, view, frame.index_touched);
    frame.element_count = static_cast<std::uint32_t>(rt.spatial_index.size());
  } else if (frame.visible_from_index) {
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
    frame.element_count = static_cast<std::uint32_t>(rt.spatial_index.size());
  } else {
    for (auto [entity, bounds] : world.query<const core::BoundingBox>()) {
      visible.insert(entity);
      ++frame.element_count;
    }
  }
  frame.stats.visibility_ms = now_unix_ms() - start;
}

// The moving entities (the selection, then the entities shown with an override), and what an interaction
// redraw prepares: the entities whose look can differ from the last frame's by the interaction alone, that
// is the moving ones, those that stopped moving since, the hovered one and the one hovered before, and every
// descendant of these (a world transform composes the parent chain).
void collect_moving(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  std::vector<Entity>& moving = frame.moving;
  if (frame.interaction) {
    moving = frame.interaction->selection;
    for (const auto& [entity, override_transform] : frame.interaction->transform_overrides) moving.push_back(entity);
    frame.raised = &frame.interaction->raised_entities;
  }
  const EntitySet moving_set(moving.begin(), moving.end());
  std::optional<Entity> hovered;
  if (const auto* hover = world.resource<HoverState>()) hovered = hover->hovered_entity();
  if (frame.flags.needs_redraw) {
    std::vector<Entity> work(moving.begin(), moving.end());
    for (const Entity entity : rt.last_moving) {
      if (!moving_set.contains(entity)) work.push_back(entity);
    }
    if (hovered) work.push_back(*hovered);
    if (rt.last_hovered && rt.last_hovered != hovered) work.push_back(*rt.last_hovered);
    while (!work.empty()) {
      const Entity entity = work.back();
      work.pop_back();
      if (!frame.moved_tree.insert(entity).second) continue;
      if (const auto* children = rt.children_by_parent.find(entity)) {
        work.insert(work.end(), children->begin(), children->end());
      }
    }
  }
  rt.last_moving = moving_set;
  rt.last_hovered = hovered;
}

// A first frame, a changed structure or an empty cache prepares everything from an empty item cache.
void decide_rebuild(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  frame.flags.rebuild_all = rt.frame_counter == 0 || world.changes.structure_changed || rt.item_cache.empty();
  if (!frame.flags.rebuild_all) return;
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

void make_frame_context(FrameState& frame, const RenderRuntime& rt, float scale_factor) {
  FrameContext& context = frame.context;
  context.frame_counter = rt.frame_counter;
  context.gpu = &frame.gpu;
  context.interaction = frame.interaction;
  if (rt.camera_gpu) {
    context.camera_bind_group = rt.camera_gpu->bind_group;
    context.camera_bind_group_layout = rt.camera_gpu->layout;
  }
  context.visible = &frame.visible;
  context.camera = frame.camera;
  context.scale_factor = scale_factor;
  context.rebuild_all = frame.flags.rebuild_all;
  context.camera_changed = frame.flags.camera_changed;
}

// Despawned entities leave the cache and the owned sets; each renderer that owned one is noted, so that its
// turn hands it over once more.
void drop_despawned(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  const auto& changes = world.changes;
  std::vector<Entity> despawned(changes.despawned.begin(), changes.despawned.end());
  if (!frame.flags.rebuild_all) {
    for (const auto& [name, owned] : rt.owned_by_renderer) {
      for (const Entity entity : despawned) {
        if (owned.contains(entity)) frame.despawned_owned[name].push_back(entity);
      }
    }
  }
  for (const Entity entity : despawned) {
    remove_entity_cache(rt, entity);
    rt.cache_changed.insert(entity);
    for (auto& [name, owned] : rt.owned_by_renderer) {
      if (owned.erase(entity) == 0) continue;
      follow_renderer_owned_change(rt, name, entity, false);
      note_outside_index_change(rt, entity);
    }
  }
}

// The entities renderers asked last frame to have prepared again, and for a rebuild the whole world's.
void take_frame_requests(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world) {
  frame.requests = std::move(rt.reprepare_requests);
  rt.reprepare_requests.clear();
  sort_entities(frame.requests);
  if (frame.flags.rebuild_all) frame.all_entities = world.world.entities();
}

void run_renderer_turns(FrameState& frame, RenderRuntime& rt, core::WorldContext& world) {
  const double loop_start = now_unix_ms();
  for (auto& renderer : rt.renderers) run_renderer_turn(frame, rt, world, *renderer);
  frame.stats.renderer_loop_ms = now_unix_ms() - loop_start;
}

// What joins the set here, beyond the index's answer, is kept for the next frame's comparison.
void remember_drawn_outside_index(FrameState& frame, RenderRuntime& rt) {
  for (const Entity entity : frame.newly_drawn) {
    if (frame.visible.insert(entity).second) frame.extras.push_back(entity);
  }
  add_drawn_outside_index(rt, frame.view, frame.visible, frame.extras);
}

// How the draw list was brought up to date, for the steps that key and group it.
struct DrawListUpdate {
  // The entities whose cache changed since the last prepared frame.
  EntitySet cache_changed;
  // The fingerprint of the draw list, kept up to date item by item while the list is edited in place.
  Fingerprint print;
  bool print_known = false;
  // A drag frame over a background that is still valid draws only the refresh set and the overlay: their
  // items are grouped on their own, and the whole list is rebuilt by the next frame that needs it.
  bool refresh_pass = false;
};

// Under the same view and the same parents, an entity's place in the set can only have changed when its
// stored rectangle or its parent's did, or when it joined beyond the index's answer in this frame or the
// last: comparing those few stands for comparing the two whole sets. Drops from the list what left the view
// or changed, and gives in `refresh` what is appended again.
void drop_changed_items_by_candidates(FrameState& frame, RenderRuntime& rt, const EntitySet& previous_visible,
                                      DrawListUpdate& update, EntitySet& refresh) {
  const EntitySet& visible = frame.visible;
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
  for (const Entity entity : frame.index_touched) {
    consider(entity);
    if (const auto* children = rt.children_by_parent.find(entity)) {
      for (const Entity child : *children) consider(child);
    }
  }
  for (const Entity entity : rt.visible_extras) consider(entity);
  for (const Entity entity : frame.extras) consider(entity);
  for (const Entity entity : update.cache_changed) {
    if (visible.contains(entity)) {
      refresh.insert(entity);
      dropped.insert(entity);
    }
  }
  if (rt.group_cache) {
    update.print = {rt.group_cache->sum, rt.group_cache->xor_value, rt.group_cache->count};
    update.print_known = true;
  }
  if (!dropped.empty()) {
    std::erase_if(rt.draw_list, [&](const DrawItem& item) {
      if (!dropped.contains(item.entity)) return false;
      if (update.print_known) update.print.remove(item_hash(item));
      return true;
    });
  }
}

// The draw list edited in place: the items of entities that left the view or changed are dropped, and those
// of entities that joined or changed appended again.
void edit_draw_list(FrameState& frame, RenderRuntime& rt, DrawListUpdate& update) {
  const EntitySet& visible = frame.visible;
  // The visible set of the last prepared frame: a steady frame hands it out unchanged.
  static const EntitySet none;
  const EntitySet& previous_visible = rt.last_visible ? *rt.last_visible : none;
  // Entities whose items are dropped from the list and appended again.
  EntitySet refresh;
  if (rt.follow_changes_only && rt.last_visible && frame.visible_from_index && frame.index_kept &&
      !frame.flags.camera_changed && frame.parent_changed.empty()) {
    drop_changed_items_by_candidates(frame, rt, previous_visible, update, refresh);
  } else {
    for (const Entity entity : visible) {
      if (!previous_visible.contains(entity) || update.cache_changed.contains(entity)) refresh.insert(entity);
    }
    std::erase_if(rt.draw_list, [&](const DrawItem& item) {
      return !visible.contains(item.entity) || refresh.contains(item.entity);
    });
  }
  const std::size_t kept = rt.draw_list.size();
  for (const Entity entity : refresh) append_cached_items(rt, entity, rt.draw_list);
  if (update.print_known) {
    for (std::size_t i = kept; i < rt.draw_list.size(); ++i) update.print.add(item_hash(rt.draw_list[i]));
  }
}

DrawListUpdate update_draw_list(FrameState& frame, RenderRuntime& rt) {
  const double start = now_unix_ms();
  DrawListUpdate update;
  const bool was_reset = rt.cache_reset;
  rt.cache_reset = false;
  update.cache_changed = std::move(rt.cache_changed);
  rt.cache_changed = EntitySet{};
  update.refresh_pass = rt.refresh_set && !frame.flags.rebuild_all && !was_reset;
  if (update.refresh_pass) {
    rt.draw_list_valid = false;
  } else if (!rt.draw_list_valid || frame.flags.rebuild_all || was_reset || rt.refresh_set) {
    rt.draw_list.clear();
    for (const Entity entity : frame.visible) append_cached_items(rt, entity, rt.draw_list);
  } else {
    edit_draw_list(frame, rt, update);
  }
  if (!update.refresh_pass) rt.draw_list_valid = true;
  rt.visible_extras = std::move(frame.extras);
  frame.stats.draw_list_ms = now_unix_ms() - start;
  frame.stats.draw_list_length = static_cast<std::uint32_t>(rt.draw_list.size());
  return update;
}

// Only items whose renderer lets the runtime assign z keys are touched, so the editor chrome keeps the keys it
// chose; the cache follows too, so an item coming back into view later keeps the new key.
void refresh_z_keys(FrameState& frame, RenderRuntime& rt, const core::WorldContext& world, DrawListUpdate& update) {
  const bool rebuild_all = frame.flags.rebuild_all;
  // A rebuild keys every item anyway: the set of what changed (after a load, every element) is not needed.
  const EntitySet z_changed = rebuild_all ? EntitySet{} : world.changes.changed_entities_of<core::ZIndex, core::ZOrder>();
  if (z_changed.empty() && !rebuild_all) return;
  NameMap<bool> assigns;
  for (const auto& renderer : rt.renderers) assigns[std::string(renderer->name())] = renderer->assigns_z_keys();
  const auto keyed = [&](const DrawItem& item) {
    if (item.layer == 2) return false;
    const auto found = assigns.find(item.renderer);
    return found == assigns.end() || found->second;
  };
  for (DrawItem& item : rt.draw_list) {
    if ((rebuild_all || z_changed.contains(item.entity)) && keyed(item)) {
      if (update.print_known) update.print.remove(item_hash(item));
      apply_draw_key(item, entity_draw_key(world, item.entity, frame.raised));
      if (update.print_known) update.print.add(item_hash(item));
    }
  }
  if (rebuild_all) return;
  for (const Entity entity : z_changed) {
    const auto found = rt.item_cache.find(entity);
    if (found == rt.item_cache.end()) continue;
    for (CachedItems& entry : found->second) {
      for (DrawItem& item : entry.items) {
        if (keyed(item)) apply_draw_key(item, entity_draw_key(world, entity, frame.raised));
      }
    }
  }
}

// The groups of a refresh pass, or null when the frame draws the whole list: that list is sorted and grouped
// again only when its fingerprint differs from the grouped one's.
std::shared_ptr<const std::vector<DrawGroup>> group_draw_list(FrameState& frame, RenderRuntime& rt,
                                                              DrawListUpdate& update) {
  const double start = now_unix_ms();
  std::shared_ptr<const std::vector<DrawGroup>> pass_groups;
  Fingerprint& print = update.print;
  if (update.refresh_pass) {
    pass_groups = std::make_shared<const std::vector<DrawGroup>>(
        group_draw_items(refresh_pass_items(rt, frame.visible, update.cache_changed)));
  } else if (!update.print_known) {
    for (const DrawItem& item : rt.draw_list) print.add(item_hash(item));
  }
  if (!update.refresh_pass &&
      !(rt.group_cache && rt.group_cache->sum == print.sum && rt.group_cache->xor_value == print.xor_value &&
        rt.group_cache->count == rt.draw_list.size())) {
    sort_draw_items(rt.draw_list);
    auto groups = std::make_shared<const std::vector<DrawGroup>>(group_draw_items(rt.draw_list));
    rt.group_cache = GroupCache{std::move(groups), print.sum, print.xor_value, rt.draw_list.size()};
  }
  frame.stats.grouping_ms = now_unix_ms() - start;
  return pass_groups;
}

void finish_frame(FrameRenderOutput& output, FrameState& frame, RenderRuntime& rt,
                  std::shared_ptr<const std::vector<DrawGroup>> pass_groups) {
  auto visible_snapshot = std::make_shared<const EntitySet>(std::move(frame.visible));
  rt.last_visible = visible_snapshot;
  rt.last_element_count = frame.element_count;
  frame.stats.total_ms = now_unix_ms() - frame.start_ms;
  output.groups = pass_groups ? std::move(pass_groups) : rt.group_cache->groups;
  output.visible = std::move(visible_snapshot);
  output.element_count = frame.element_count;
  output.group_count = static_cast<std::uint32_t>(output.groups->size());
  output.draw_count = 0;
  output.stats = std::move(frame.stats);
  ++rt.frame_counter;
  rt.reprepare_requests.insert(rt.reprepare_requests.end(), frame.context.reprepare_requests.begin(),
                               frame.context.reprepare_requests.end());
}

}  // namespace

}  // namespace quillmere::renderer::frame_steps

namespace quillmere::renderer {

void render_frame(FrameRenderOutput& output, RenderRuntime& rt, core::WorldContext& world, const Camera& camera,
                  const GpuState* gpu, core::InteractionState* interaction, float scale_factor) {
  using namespace frame_steps;
  // Without GPU state nothing is prepared and nothing of the runtime changes.
  if (!gpu) {
    output = empty_frame_output();
    return;
  }
  FrameInputs inputs(camera, *gpu, interaction);
  inputs.start_ms = now_unix_ms();
  prepare_frame_inputs(inputs, rt);
  if (frame_is_steady(rt, world, inputs.flags)) {
    hand_out_last_frame(output, rt, inputs);
    return;
  }
  FrameState frame(std::move(inputs));
  update_children_index(frame, rt, world);
  update_spatial_index(frame, rt, world);
  compute_visible_set(frame, rt, world);
  collect_moving(frame, rt, world);
  decide_rebuild(frame, rt, world);
  make_frame_context(frame, rt, scale_factor);
  drop_despawned(frame, rt, world);
  take_frame_requests(frame, rt, world);
  run_renderer_turns(frame, rt, world);
  remember_drawn_outside_index(frame, rt);
  DrawListUpdate update = update_draw_list(frame, rt);
  refresh_z_keys(frame, rt, world, update);
  finish_frame(output, frame, rt, group_draw_list(frame, rt, update));
}

}  // namespace quillmere::renderer
