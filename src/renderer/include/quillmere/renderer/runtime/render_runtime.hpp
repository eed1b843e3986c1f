#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/z_order.hpp"
#include "quillmere/renderer/frame/drag_cache.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/children_index.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/entity_map.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::core {
class WorldSystem;
}

namespace quillmere::gpu {
class Buffer;
}

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {

struct RendererFrameStats {
  std::string_view renderer;
  double prepare_ms = 0.0;
  std::uint32_t entity_count = 0;
  std::uint32_t item_count = 0;
};

// Durations in milliseconds.
struct FrameStats {
  std::vector<RendererFrameStats> renderers;
  double total_ms = 0.0;
  double composition_ms = 0.0;  // left at 0 here; the frame loop stores its composition time
  double spatial_index_ms = 0.0;
  double visibility_ms = 0.0;
  double prepare_ms = 0.0;
  double renderer_loop_ms = 0.0;
  double bookkeeping_ms = 0.0;
  double cache_update_ms = 0.0;
  double children_index_ms = 0.0;
  double draw_list_ms = 0.0;
  double grouping_ms = 0.0;
  std::uint32_t draw_list_length = 0;
};

// A prepared frame. Groups and the visible set are shared, immutable snapshots: a frame in which nothing
// changed hands out the previous ones without copying tens of thousands of items.
struct FrameRenderOutput {
  std::shared_ptr<const std::vector<DrawGroup>> groups;
  FrameStats stats;
  std::shared_ptr<const core::EntitySet> visible;
  std::uint32_t element_count = 0;
  std::uint32_t group_count = 0;
  std::uint32_t draw_count = 0;  // set by the frame loop

  const std::vector<DrawGroup>& group_list() const;
  const core::EntitySet& visible_set() const;
};

FrameRenderOutput empty_frame_output();

// Wall-clock milliseconds since the Unix epoch; 0 before it.
double now_unix_ms();

struct CameraGpu {
  std::shared_ptr<gpu::Buffer> buffer;
  std::shared_ptr<gpu::BindGroupLayout> layout;
  std::shared_ptr<gpu::BindGroup> bind_group;
};

// The items one renderer last produced for an entity (possibly none).
struct CachedItems {
  std::string_view renderer;
  std::vector<DrawItem> items;
};

// The entries of one entity, in the order they were made. Most entities are drawn by one renderer, so a
// single entry is held in place and only a second one moves them all to the heap: filling the cache with a
// whole board costs no allocation per entity beyond the items themselves. Iterators are pointers into one
// contiguous run; any push_back or erase invalidates them.
class CachedEntries {
 public:
  CachedItems* begin() { return spilled_.empty() ? &single_ : spilled_.data(); }
  CachedItems* end() { return begin() + size(); }
  const CachedItems* begin() const { return spilled_.empty() ? &single_ : spilled_.data(); }
  const CachedItems* end() const { return begin() + size(); }
  std::size_t size() const { return spilled_.empty() ? (has_single_ ? 1 : 0) : spilled_.size(); }
  bool empty() const { return size() == 0; }

  void push_back(CachedItems entry) {
    if (spilled_.empty() && !has_single_) {
      single_ = std::move(entry);
      has_single_ = true;
      return;
    }
    if (spilled_.empty()) {
      spilled_.reserve(2);
      spilled_.push_back(std::move(single_));
      single_ = {};
      has_single_ = false;
    }
    spilled_.push_back(std::move(entry));
  }
  // Removes the entry; where the entry after it now is.
  CachedItems* erase(CachedItems* entry) {
    if (spilled_.empty()) {
      single_ = {};
      has_single_ = false;
      return begin();
    }
    const auto next = spilled_.erase(spilled_.begin() + (entry - spilled_.data())) - spilled_.begin();
    return begin() + next;
  }

 private:
  CachedItems single_;
  bool has_single_ = false;
  std::vector<CachedItems> spilled_;  // every entry once there are two or more (then single_ is unused)
};

struct GroupCache {
  std::shared_ptr<const std::vector<DrawGroup>> groups;
  std::uint64_t sum = 0;
  std::uint64_t xor_value = 0;
  std::size_t count = 0;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;
template <typename V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

struct OwnedOrder {
  std::vector<core::Entity> entities;  // ascending by entity_order_key
  std::size_t edits = 0;                // since the list was last handed out
};

// The renderers of one board engine and everything the frame keeps from one frame to the next. The engine
// host holds one and drives it once per frame on the engine's thread.
struct RenderRuntime {
  RenderRuntime();
  ~RenderRuntime();
  RenderRuntime(const RenderRuntime&) = delete;
  RenderRuntime& operator=(const RenderRuntime&) = delete;

  std::vector<std::unique_ptr<ElementRenderer>> renderers;  // registration order
  NameMap<std::size_t> renderer_index;
  std::vector<std::unique_ptr<core::WorldSystem>> late_systems;
  std::unique_ptr<RenderContext> render_context;
  NameSet changed_renderers;
  std::uint32_t full_update_frames = 0;
  bool world_initialised = false;
  std::optional<std::array<float, 5>> last_view;
  // The hovered entity (its 64-bit form, 0 for none) and the pointer's world position the world systems last
  // saw: a pointer that moves runs them again, so buttons that follow the pointer come and go with it.
  std::optional<std::array<double, 3>> last_hover;
  std::optional<std::array<float, 3>> settle_camera;
  std::uint8_t settle_countdown = 0;
  DragCache drag_cache;
  std::optional<core::EntitySet> refresh_set;
  // The frame loop times its phases with this clock; the system clock when null.
  const utils::Clock* clock = nullptr;

  // Frame preparation state.
  std::optional<CameraGpu> camera_gpu;
  std::uint64_t camera_hash = 0;
  std::optional<Camera> last_camera;
  std::uint64_t frame_counter = 0;
  ChildrenIndex children_by_parent;
  core::BoundsTree spatial_index;
  NameMap<core::EntitySet> owned_by_renderer;
  // Per renderer, its owned entities in entity order (what every frame with a change hands the renderer's
  // world update), edited along with the owned set; a frame that changes many of them drops the list, and
  // the next one to ask sorts it again.
  NameMap<OwnedOrder> owned_in_order;
  // Per entity, one entry per renderer that holds items for it, in the order the entries were made (the
  // item cache and the renderers of each entity in one map). Flat, so that a first frame filling it with a
  // whole board costs no hash node per entity.
  EntityMap<CachedEntries> item_cache;
  // Per renderer, the entities holding one of its entries, so that one renderer's entries can be dropped
  // without walking the whole cache.
  NameMap<core::EntitySet> cached_by_renderer;
  // Per renderer, the entities whose entry holds at least one item or is empty for good (the renderer says it
  // waits for nothing): a pan prepares the visible entities it does not hold, and a probe of this set costs
  // far less than a walk of the item cache's nodes.
  NameMap<core::EntitySet> filled_by_renderer;
  core::EntitySet cache_changed;
  // The moving entities (selection and transform overrides) of the last prepared frame: one that stops
  // moving is shown at its own transform again, so an interaction redraw prepares it once more.
  core::EntitySet last_moving;
  // The hovered entity of the last prepared frame, which a hover change shows differently too.
  std::optional<core::Entity> last_hovered;
  bool cache_reset = false;
  std::vector<core::Entity> reprepare_requests;
  std::vector<DrawItem> draw_list;
  bool draw_list_valid = false;
  std::optional<GroupCache> group_cache;
  // Entities whose items are drawn whatever the spatial index says: items a renderer made for an entity it
  // does not own (the editor chrome rides on the selection and is always drawn), and items of entities that
  // the index does not hold (drawn while their items meet the view).
  core::EntitySet drawn_outside_index;
  // The same entities sorted for the frame's view, so that a pan looks only at what meets it: the carried
  // ones (always drawn), the others by the union of their items' bounds (those with bounds that are not
  // finite are tested item by item). An entity whose entries, owners or place in the index changed waits in
  // `dirty` until the end of the frame's renderer turns, when it is sorted again.
  struct OutsideIndex {
    core::EntitySet carried;
    core::BoundsTree by_bounds;
    // The entities of the tree, and a rectangle holding all their bounds: a view that holds it (the whole
    // board in view) walks them instead of asking the tree for every one.
    core::EntitySet bounded;
    core::Rect reach{};
    bool reach_empty = true;
    core::EntitySet unbounded;
    core::EntitySet dirty;
    bool all_dirty = true;
  } outside_index;
  // The visible set of the last prepared frame; the next frame re-prepares what has come into view since.
  std::shared_ptr<const core::EntitySet> last_visible;
  // The entities of that set that were not in the spatial index's answer (items drawn outside the index,
  // entities newly drawn by a renderer).
  std::vector<core::Entity> visible_extras;
  // Off, every frame compares the whole visible sets and hashes the whole draw list instead of looking only
  // at the entities that can have changed: the same result, more work (what checks of the shortcut compare).
  bool follow_changes_only = true;
  std::uint32_t last_element_count = 0;
  // What the change tracker held when frames cleared it, gathered for a reader that runs after the frame
  // (the host's published board state) until it takes them: the entities named, or `everything` when a
  // frame asked every consumer to recompute, or named more than are kept. Starts as everything.
  struct ClearedChanges {
    static constexpr std::size_t kept_entities = 4096;
    core::EntitySet entities;
    bool everything = true;
  } cleared_changes;
  // The host's draw order as last placed, with the changes cleared since, so that an edit re-places only what
  // it changed.
  core::ZOrderLayers z_order_layers;

  // Registers a renderer: initialises it when the context already has GPU state that it supports, appends
  // it and maps its name (a later equal name takes the mapping; both stay in the list).
  void register_renderer(std::unique_ptr<ElementRenderer> renderer);
  // Gives the context its GPU state, initialises every supporting renderer, logs the back end and resizes.
  void attach_gpu(GpuState state);
  ElementRenderer* find_renderer(std::string_view name) const;
  void configure_renderer(std::string_view name, const nlohmann::json& settings);
  // The same settings to every renderer in registration order; each takes the keys it knows.
  void configure_every_renderer(const nlohmann::json& settings);
  void resize_renderers(std::uint32_t width, std::uint32_t height);
  // The union of the world bounds of every entity owned by a content renderer, as of the last frame.
  std::optional<core::Rect> content_bounds(const core::WorldContext& world) const;
  // The same union taken from the world itself, asking each content renderer whether it owns each entity:
  // what a board that has not drawn a frame yet holds.
  std::optional<core::Rect> world_content_bounds(const core::WorldContext& world) const;

  // The cached items of (entity, renderer), if any.
  const std::vector<DrawItem>* cached_items(core::Entity entity, std::string_view renderer) const;
  // The renderers holding items for the entity, in the order their entries were made.
  std::vector<std::string_view> renderers_of_entity(core::Entity entity) const;
};

// The entities of the world that may be the renderer's, by ascending index: those carrying one of its
// owned_with() types, or every live entity when it names none (then `every`, the world's entities, is
// given back). owns() is still the verdict; this only spares asking it of entities it cannot hold.
std::vector<core::Entity> ownership_candidates(const ElementRenderer& renderer, const core::WorldContext& world,
                                               const std::vector<core::Entity>& every);

// Prepares one frame (see render_frame.cpp): fills the output and keeps the caches up to date.
void render_frame(FrameRenderOutput& output, RenderRuntime& runtime, core::WorldContext& world, const Camera& camera,
                  const GpuState* gpu, core::InteractionState* interaction, float scale_factor);

// The world rectangle of an entity's BoundingBox under its world transform (the local box without one);
// none without a BoundingBox.
std::optional<core::Rect> entity_world_bounds(const core::WorldContext& world, core::Entity entity);

struct DrawKey {
  std::uint8_t layer = 1;
  std::int32_t z_value = 0;
  std::uint32_t z_order = 0;
  friend constexpr bool operator==(const DrawKey&, const DrawKey&) = default;
};

// Where the entity's normal items sort: its own ZIndex and ZOrder, a child's taken from its parent unless it
// carries its own layer marker, and raised entities (or their descendants) lifted above everything.
DrawKey entity_draw_key(const core::WorldContext& world, core::Entity entity,
                        const std::unordered_set<core::Entity>* raised);

// The signed key when raising: z_value + 1,000,000, saturating at the largest i32.
std::int32_t raised_z_value(std::int32_t value);

}  // namespace quillmere::renderer
