#pragma once

// What one frame's preparation steps hand on to the next ones, and the item cache operations that the frame
// and the renderers' turns share. Private to the runtime: `render_frame` is the only way in.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer::frame_steps {

struct FrameFlags {
  bool camera_changed = false;
  bool view_changed = false;
  bool needs_redraw = false;
  bool rebuild_all = false;
};

// What a frame knows before it looks at the world: kept small, since a frame in which nothing changed ends
// with it.
struct FrameInputs {
  FrameInputs(const Camera& frame_camera, const GpuState& frame_gpu, core::InteractionState* frame_interaction)
      : camera(frame_camera), gpu(frame_gpu), interaction(frame_interaction) {}

  const Camera& camera;
  const GpuState& gpu;
  core::InteractionState* interaction;
  double start_ms = 0.0;
  FrameStats stats;
  FrameFlags flags;
  core::Rect view{};
};

// Lives on `render_frame`'s stack for the whole frame: the context's visible set points into it.
struct FrameState : FrameInputs {
  explicit FrameState(FrameInputs&& inputs) : FrameInputs(std::move(inputs)) {}
  FrameState(const FrameState&) = delete;
  FrameState& operator=(const FrameState&) = delete;

  // Entities whose Parent was written in this frame's changes.
  core::EntitySet parent_changed;
  // Entities whose rectangle in the spatial index may have been stored, replaced or forgotten; filled only
  // while the index is kept (not filled again from the whole world).
  std::vector<core::Entity> index_touched;
  bool index_kept = false;
  bool visible_from_index = false;
  core::EntitySet visible;
  std::uint32_t element_count = 0;
  // The selection, then the entities shown with an override.
  std::vector<core::Entity> moving;
  const std::unordered_set<core::Entity>* raised = nullptr;
  // What an interaction redraw prepares.
  core::EntitySet moved_tree;
  FrameContext context;
  // Despawned entities by the renderer that owned them, so that it gets them once more to let go of them.
  NameMap<std::vector<core::Entity>> despawned_owned;
  std::vector<core::Entity> requests;
  // Every entity of the world, listed only for a rebuild.
  std::vector<core::Entity> all_entities;
  // Entities whose new items meet the view.
  core::EntitySet newly_drawn;
  // What joined the visible set beyond the index's answer.
  std::vector<core::Entity> extras;
};

inline bool entity_order_less(core::Entity a, core::Entity b) { return entity_order_key(a) < entity_order_key(b); }

inline void sort_entities(std::vector<core::Entity>& entities) {
  // Lists made from lists already in order (a rebuild's every entity, a renderer's changes) skip the sort.
  if (!std::is_sorted(entities.begin(), entities.end(), entity_order_less)) sort_by_entity_order(entities);
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
}

inline bool bounds_meet(const std::array<float, 4>& b, const core::Rect& r) {
  return b[0] <= r.max_x && r.min_x <= b[2] && b[1] <= r.max_y && r.min_y <= b[3];
}

inline void apply_draw_key(DrawItem& item, const DrawKey& key) {
  item.layer = key.layer;
  item.z_value = key.z_value;
  item.z_order = key.z_order;
}

// An entity drawn outside the index whose entries, owners or place in the index changed is sorted again
// before the frame looks for what meets the view.
inline void note_outside_index_change(RenderRuntime& rt, core::Entity entity) {
  if (!rt.outside_index.all_dirty && rt.drawn_outside_index.contains(entity)) rt.outside_index.dirty.insert(entity);
}

// One renderer's sets of entries, looked up by name once for its whole turn rather than once per entity.
struct RendererEntries {
  core::EntitySet& cached;
  core::EntitySet& filled;
};

RendererEntries renderer_entries(RenderRuntime& rt, std::string_view renderer);

// `settled` keeps an empty entry among the filled ones: the renderer says it waits for nothing.
void set_cache(RenderRuntime& rt, const RendererEntries& sets, core::Entity entity, std::string_view renderer,
               std::vector<DrawItem> items, bool settled = false);

// Sizes a renderer's sets once for a turn that fills them from empty with `entities` entries holding at most
// `items` items, instead of letting them rehash through a whole board.
void reserve_renderer_entries(const RendererEntries& sets, std::size_t entities, std::size_t items);

// The items from `next` on that belong to the entity (a run, the items being sorted by entity), copied in
// one allocation of their exact size; `next` moves past them.
inline std::vector<DrawItem> take_entity_run(const std::vector<DrawItem>& items, std::size_t& next,
                                             core::Entity entity) {
  const std::size_t first = next;
  while (next < items.size() && items[next].entity == entity) ++next;
  const auto from = items.begin() + static_cast<std::ptrdiff_t>(first);
  return std::vector<DrawItem>(from, from + static_cast<std::ptrdiff_t>(next - first));
}

void remove_cache(RenderRuntime& rt, core::Entity entity, std::string_view renderer);

// Drops every entry of the renderer. The entities count as changed so that the draw list loses their items
// (without that, an in-place update would keep drawing what was dropped).
void remove_renderer_cache(RenderRuntime& rt, std::string_view renderer);

// Edits an ordered list of owned entities for one entity that joined or left the set; false when the list
// has taken too many edits since it was last handed out and must be dropped.
bool follow_owned_change(OwnedOrder& order, core::Entity entity, bool joined);

// The renderer's set of filled entries, if it has any.
const core::EntitySet* filled_entries(const RenderRuntime& rt, std::string_view renderer);

// One renderer's turn of the frame: the entities it is asked to prepare, its prepare call and the item
// cache brought up to date with what it made.
void run_renderer_turn(FrameState& frame, RenderRuntime& rt, core::WorldContext& world, ElementRenderer& renderer);

}  // namespace quillmere::renderer::frame_steps
