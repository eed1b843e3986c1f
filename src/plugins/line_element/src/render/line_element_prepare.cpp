// The connector renderer's frame preparation: which connectors to look at, which of them to rebuild, the
// draw items, the removal of stale segments, the uploads and the phase logs.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include <spdlog/spdlog.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "quillmere/plugins/line_element/render/connector_rebuild.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::line_element {
namespace {

constexpr std::string_view prepare_log_target = "quillmere_plugin_line_element::plugin";

// Phases at least this long are logged.
constexpr double logged_phase_ms = 1.0;

constexpr std::uint32_t smallest_handle_buffer = 16;

spdlog::logger& prepare_log() { return utils::logger(prepare_log_target); }

// Logs "perf line_element.prepare <phase> took <ms>ms <values>" when the phase lasted long enough and the
// log takes information lines; the values are only formatted then.
template <typename Values>
void log_phase(std::string_view phase, double ms, Values&& values) {
  if (!(ms >= logged_phase_ms)) return;
  spdlog::logger& log = prepare_log();
  if (!log.should_log(spdlog::level::info)) return;
  log.info("perf line_element.prepare {} took {:.2f}ms {}", phase, ms, values());
}

bool has_connector_geometry(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity);
}

// The start end's target passes, or failing that the end end's.
template <typename Test>
bool bound_target_passes(const LineBinding& binding, Test&& test) {
  if (binding.start && test(binding.start->target)) return true;
  return binding.end && test(binding.end->target);
}

// Every connector with a Parent, those with a LineGeometry first, until `visit` answers true.
template <typename Visit>
bool any_parented_connector(const core::WorldContext& world, Visit&& visit) {
  for (auto [entity, parent, line] : world.query<const core::Parent, const core::LineGeometry>()) {
    (void)line;
    if (visit(entity, parent.entity)) return true;
  }
  for (auto [entity, parent, polyline] : world.query<const core::Parent, const core::PolylineGeometry>()) {
    (void)polyline;
    if (visit(entity, parent.entity)) return true;
  }
  return false;
}

template <typename Visit>
bool any_binding(const core::WorldContext& world, Visit&& visit) {
  for (auto [entity, binding] : world.query<const LineBinding>()) {
    if (visit(entity, binding)) return true;
  }
  return false;
}

// The local order of a connector's item: its LocalZ read as u32, plus 1 without wrapping.
std::uint32_t connector_sub_order(const core::WorldContext& world, core::Entity entity) {
  const auto local_z = world.get<core::LocalZ>(entity);
  if (!local_z) return 1;
  const auto value = static_cast<std::uint32_t>(local_z->value);
  return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

// Bounds that overlap the view, borders included; a NaN compares false and culls.
bool overlaps_view(const core::Rect& bounds, const core::Rect& view) {
  return bounds.max_x >= view.min_x && view.max_x >= bounds.min_x && bounds.max_y >= view.min_y &&
         view.max_y >= bounds.min_y;
}

core::Rect box_rect(const core::BoundingBox& box) { return {box.min.x, box.min.y, box.max.x, box.max.y}; }

// The rectangle grown over the control points of the segments, each widened by its stroke.
core::Rect grown_by_segments(core::Rect bounds, const ConnectorGpuStore& store, std::span<const std::uint64_t> ids) {
  for (const std::uint64_t id : ids) {
    const auto index = store.segment_index(id);
    if (!index || *index >= store.segments.size()) continue;
    const StrokeSegment& segment = store.segments[*index];
    if (segment.kind == SegmentKind::MiterCorner) continue;
    const float margin = segment.thickness * 0.5f;
    for (const core::Vec2 p : {segment.p0, segment.c1, segment.c2, segment.p3}) {
      bounds.min_x = std::min(bounds.min_x, p.x - margin);
      bounds.min_y = std::min(bounds.min_y, p.y - margin);
      bounds.max_x = std::max(bounds.max_x, p.x + margin);
      bounds.max_y = std::max(bounds.max_y, p.y + margin);
    }
  }
  return bounds;
}

}  // namespace

// One preparation's inputs and its work list, guarded so that nothing is listed twice.
struct LineElementRenderer::PreparePass {
  core::WorldContext& world;
  core::InteractionState* interaction;
  const renderer::HandleEditPreview* edit;
  const utils::Clock& clock;
  const bool full_rebuild;
  const core::Rect view;
  const core::EntitySet& changed;
  std::vector<core::Entity>& work;
  core::EntitySet listed;

  bool list(core::Entity entity) {
    if (!listed.insert(entity).second) return false;
    work.push_back(entity);
    return true;
  }
  bool edits(core::Entity entity) const { return edit && edit->entity == entity; }
};

void LineElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                  renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Without a device and queue, or before the set-up made the board store, nothing happens at all.
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue || !board_store) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;
  const utils::Clock& clock = *clock_;
  prepare_timers() = PrepareTimers{};
  const double started = steady_ms(clock);
  core::InteractionState* interaction = frame.interaction;
  PreparePass pass{world,
                   interaction,
                   interaction ? renderer::handle_edit_preview(*interaction) : nullptr,
                   clock,
                   frame.rebuild_all,
                   frame.camera.visible_world_rect(),
                   world.changes.changed,
                   work_list_,
                   {}};
  if (pass.full_rebuild) {
    board_store->clear();
    segment_ids_by_entity.clear();
  }
  // The fast path: with nothing handed over, only a preview on connectors makes work.
  if (entities.empty() && !pass.full_rebuild && !preview_touches_connectors(pass)) {
    record_prepare_timing(started, clock);
    return;
  }
  list_handed_over(pass, entities, frame);
  free_dead_segments(world);
  considered_count = 0;
  emitted_count = 0;
  if (!pass.full_rebuild && !pass.changed.empty()) list_moved_dependents(pass);
  if (interaction) list_previewed(pass);
  list_drawn_from_preview(pass);
  for (const core::Entity entity : pass.work) emit_connector(pass, entity, out);
  // One compaction for every stale segment of the frame; it rebuilds the id map once.
  if (!freed_ids_.empty()) board_store->remove_segments(freed_ids_);
  board_store->zoom = frame.camera.zoom;
  if (auto uploaded = board_store->upload(device, queue); !uploaded) {
    prepare_log().error("connector segments could not be uploaded: {}", uploaded.error().message);
  }
  prepare_overlay(pass, frame, device, queue, out);
  record_prepare_timing(started, clock);
}

// Whether the interaction state previews anything on connectors, or a connector drawn from a preview has
// to go back to its stored drawing.
bool LineElementRenderer::preview_touches_connectors(const PreparePass& pass) const {
  const core::WorldContext& world = pass.world;
  const utils::Clock& clock = pass.clock;
  const double check_started = steady_ms(clock);
  bool affects = false;
  if (core::InteractionState* interaction = pass.interaction) {
    const auto& overrides = interaction->transform_overrides;
    const std::size_t override_count = overrides.size();
    bool parent_hit = false;
    bool binding_hit = false;
    if (override_count > 0) {
      const double scan_started = steady_ms(clock);
      parent_hit = any_parented_connector(
          world, [&](core::Entity, core::Entity parent) { return overrides.contains(parent); });
      log_phase("fast_parent_preview_scan", steady_ms(clock) - scan_started,
                [&] { return "preview_overrides=" + std::to_string(override_count); });
      binding_hit = any_binding(world, [&](core::Entity, const LineBinding& binding) {
        return bound_target_passes(binding, [&](core::Entity target) {
          return target_or_ancestor_overridden(world, *interaction, target);
        });
      });
    }
    const bool edit_hit = pass.edit && has_connector_geometry(world, pass.edit->entity);
    const bool selection_hit =
        interaction->selection.size() == 1 && has_connector_geometry(world, interaction->selection.front());
    const bool override_hit = std::ranges::any_of(
        overrides, [&](const auto& entry) { return has_connector_geometry(world, entry.first); });
    affects = edit_hit || selection_hit || override_hit || parent_hit || binding_hit;
  }
  affects = affects || !drawn_from_preview_.empty();
  log_phase("fast_path_check", steady_ms(clock) - check_started, [&] {
    return std::string("full_rebuild=false entities=0 preview_affects_lines=") + (affects ? "true" : "false");
  });
  return affects;
}

// A rebuild lists every visible connector; otherwise the work list starts from the entities handed over.
void LineElementRenderer::list_handed_over(PreparePass& pass, std::span<const core::Entity> entities,
                                           const renderer::FrameContext& frame) {
  pass.work.clear();
  if (pass.full_rebuild) {
    if (!frame.visible) return;
    for (const core::Entity entity : *frame.visible) {
      if (has_connector_geometry(pass.world, entity)) pass.list(entity);
    }
  } else {
    pass.work.assign(entities.begin(), entities.end());
    pass.listed.insert(entities.begin(), entities.end());
  }
}

// Connectors that died give back their segments.
void LineElementRenderer::free_dead_segments(const core::WorldContext& world) {
  freed_ids_.clear();
  const std::uint64_t ended = world.world.ended_count();
  if (swept_at_ended_count_ == ended) return;
  // When every entity that died since the last look is in the frame's despawned set (none replaced, none
  // died in a frame this renderer did not prepare), those alone are looked up instead of every connector.
  const auto& despawned = world.changes.despawned;
  const bool all_named = swept_at_ended_count_ && !world.changes.structure_changed &&
                         ended - *swept_at_ended_count_ == despawned.size();
  swept_at_ended_count_ = ended;
  const double purge_started = steady_ms(*clock_);
  if (all_named) {
    for (const core::Entity entity : despawned) {
      const auto entry = segment_ids_by_entity.find(entity);
      if (entry == segment_ids_by_entity.end() || world.world.contains(entity)) continue;
      freed_ids_.insert(entry->second.begin(), entry->second.end());
      segment_ids_by_entity.erase(entry);
    }
  }
  for (auto entry = segment_ids_by_entity.begin(); !all_named && entry != segment_ids_by_entity.end();) {
    if (world.world.contains(entry->first)) {
      ++entry;
      continue;
    }
    freed_ids_.insert(entry->second.begin(), entry->second.end());
    entry = segment_ids_by_entity.erase(entry);
  }
  prepare_timers().scan_ms += steady_ms(*clock_) - purge_started;
}

// Connectors whose parent or bound target changed.
void LineElementRenderer::list_moved_dependents(PreparePass& pass) {
  const core::WorldContext& world = pass.world;
  const core::EntitySet& changed = pass.changed;
  const double scan_started = steady_ms(pass.clock);
  std::size_t added = 0;
  any_parented_connector(world, [&](core::Entity entity, core::Entity parent) {
    if (changed.contains(parent) && pass.list(entity)) ++added;
    return false;
  });
  any_binding(world, [&](core::Entity entity, const LineBinding& binding) {
    const bool moved = bound_target_passes(
        binding, [&](core::Entity target) { return target_or_ancestor_in_set(world, changed, target); });
    if (moved && pass.list(entity)) ++added;
    return false;
  });
  const double took = steady_ms(pass.clock) - scan_started;
  prepare_timers().scan_ms += took;
  log_phase("changed_parent_children_scan", took, [&] {
    return "changed_entities=" + std::to_string(changed.size()) + " added=" + std::to_string(added);
  });
}

// What the interaction state previews: the edited connector, those shown with an override, and those whose
// parent or bound target is.
void LineElementRenderer::list_previewed(PreparePass& pass) {
  const core::WorldContext& world = pass.world;
  const core::InteractionState& interaction = *pass.interaction;
  if (pass.edit && has_connector_geometry(world, pass.edit->entity)) pass.list(pass.edit->entity);
  const auto& overrides = interaction.transform_overrides;
  if (overrides.empty()) return;
  for (const auto& [entity, shown] : overrides) {
    (void)shown;
    if (pass.listed.insert(entity).second && has_connector_geometry(world, entity)) pass.work.push_back(entity);
  }
  const double scan_started = steady_ms(pass.clock);
  std::size_t added = 0;
  any_parented_connector(world, [&](core::Entity entity, core::Entity parent) {
    if (overrides.contains(parent) && pass.list(entity)) ++added;
    return false;
  });
  any_binding(world, [&](core::Entity entity, const LineBinding& binding) {
    const bool moved = bound_target_passes(
        binding, [&](core::Entity target) { return target_or_ancestor_overridden(world, interaction, target); });
    if (moved && pass.list(entity)) ++added;
    return false;
  });
  const double took = steady_ms(pass.clock) - scan_started;
  prepare_timers().scan_ms += took;
  log_phase("preview_parent_children_scan", took, [&] {
    return "preview_overrides=" + std::to_string(overrides.size()) + " added=" + std::to_string(added);
  });
}

// Connectors drawn from a preview in an earlier frame are looked at again, so that they go back to their
// stored drawing once the preview is gone.
void LineElementRenderer::list_drawn_from_preview(PreparePass& pass) {
  const core::WorldContext& world = pass.world;
  for (const core::Entity entity : drawn_from_preview_) {
    if (world.world.contains(entity)) pass.list(entity);
  }
  std::erase_if(drawn_from_preview_, [&](core::Entity entity) { return !world.world.contains(entity); });
}

// Whether the connector is drawn from a preview: edited, bound to a target shown with an override, or shown
// with one itself or through its parent.
bool LineElementRenderer::connector_previewed(const PreparePass& pass, core::Entity entity,
                                              const std::optional<core::Entity>& parent,
                                              const LineBinding* binding) const {
  bool previewed = pass.edits(entity);
  core::InteractionState* interaction = pass.interaction;
  if (interaction && binding && !previewed) {
    previewed = bound_target_passes(*binding, [&](core::Entity target) {
      return target_or_ancestor_overridden(pass.world, *interaction, target);
    });
  }
  if (interaction && !previewed) {
    previewed =
        has_transform_override(*interaction, entity) || (parent && has_transform_override(*interaction, *parent));
  }
  return previewed;
}

// One listed connector: culled, reused from the store, or rebuilt; pushes its draw item unless culled.
void LineElementRenderer::emit_connector(PreparePass& pass, core::Entity entity,
                                         std::vector<renderer::DrawItem>& out) {
  core::WorldContext& world = pass.world;
  const core::EntitySet& changed = pass.changed;
  const auto line = world.get<core::LineGeometry>(entity);
  const auto polyline = world.get<core::PolylineGeometry>(entity);
  if (!line && !polyline) return;
  std::optional<core::BoundingBox> box;
  if (const auto found = world.get<core::BoundingBox>(entity)) box = *found;
  std::optional<core::Entity> parent;
  if (const auto found = world.get<core::Parent>(entity)) parent = found->entity;
  const std::optional<core::Transform> placed = connector_world_transform(world, pass.interaction, entity, pass.clock);
  ++considered_count;

  const core::Vec2 pivot = parent ? core::Vec2{} : box ? core::rect_center(box_rect(*box)) : core::Vec2{};
  core::Rect bounds;
  if (box) {
    bounds = placed ? core::transformed_aabb(*box, *placed) : box_rect(*box);
    if (!overlaps_view(bounds, pass.view)) {
      // Out of view its preview drawing is dropped, so that it is drawn anew when it comes back.
      if (drawn_from_preview_.erase(entity) > 0) {
        if (const auto found = segment_ids_by_entity.find(entity); found != segment_ids_by_entity.end()) {
          freed_ids_.insert(found->second.begin(), found->second.end());
          segment_ids_by_entity.erase(found);
        }
      }
      return;
    }
  }

  bool dirty = pass.full_rebuild || pass.edits(entity) || changed.contains(entity) ||
               (parent && changed.contains(*parent)) || !segment_ids_by_entity.contains(entity);
  const auto binding = world.get<LineBinding>(entity);
  if (!dirty && binding) {
    dirty = bound_target_passes(
        *binding, [&](core::Entity target) { return target_or_ancestor_in_set(world, changed, target); });
  }
  const bool previewed = connector_previewed(pass, entity, parent, binding ? &*binding : nullptr);
  dirty = dirty || previewed || drawn_from_preview_.contains(entity);
  if (previewed) {
    drawn_from_preview_.insert(entity);
  } else {
    drawn_from_preview_.erase(entity);
  }

  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.sub_order = connector_sub_order(world, entity);
  item.layer = 1;
  if (dirty) {
    // The entry is refilled in place, so a rebuilt connector costs no new map node or list.
    std::vector<std::uint64_t>& ids = segment_ids_by_entity[entity];
    freed_ids_.insert(ids.begin(), ids.end());
    ids.clear();
    append_connector_segments(world, pass.interaction,
                              ConnectorRebuildInput{entity, line ? &*line : nullptr, polyline ? &*polyline : nullptr,
                                                    placed, pivot},
                              *board_store, ids);
    const core::BoundingBox local = box ? *box : core::BoundingBox{};
    bounds = placed ? core::transformed_aabb(local, *placed) : box_rect(local);
    // Bound ends and dragged handles can reach past the stored box: the item covers what is drawn.
    if (binding || pass.edits(entity)) bounds = grown_by_segments(bounds, *board_store, ids);
  }
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  ++emitted_count;
  out.push_back(item);
}

// The overlay describes only this frame: the lone selected connector's outline and handles, uploaded.
void LineElementRenderer::prepare_overlay(const PreparePass& pass, const renderer::FrameContext& frame,
                                          gpu::Device& device, gpu::Queue& queue,
                                          std::vector<renderer::DrawItem>& out) {
  if (overlay_store) overlay_store->clear();
  handle_instances.clear();
  overlay_flag = false;
  core::InteractionState* interaction = pass.interaction;
  const core::WorldContext& world = pass.world;
  const bool single_selection = interaction && interaction->selection.size() == 1 &&
                                !world.world.has<core::NonSelectable>(interaction->selection.front()) &&
                                !world.world.has<core::LineElementNoSelection>(interaction->selection.front());
  if (!single_selection) return;
  prepare_selection_handles(world, *interaction, interaction->selection.front(), out);
  if (overlay_store) {
    overlay_store->zoom = frame.camera.zoom;
    if (auto uploaded = overlay_store->upload(device, queue); !uploaded) {
      prepare_log().error("connector overlay could not be uploaded: {}", uploaded.error().message);
    }
  }
  upload_handle_instances(device, queue);
}

void LineElementRenderer::upload_handle_instances(gpu::Device& device, gpu::Queue& queue) {
  if (handle_instances.empty()) return;
  const auto count = static_cast<std::uint32_t>(handle_instances.size());
  if (!handle_instance_buffer || handle_instance_capacity < count) {
    const std::uint32_t capacity = std::max(smallest_handle_buffer, count);
    auto made = device.create_buffer({"lines_handle_instance_buffer", std::uint64_t{capacity} * handle_instance_stride,
                                      gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
    if (!made) {
      prepare_log().error("connector handle buffer could not be made: {}", made.error().message);
      return;
    }
    handle_instance_buffer = std::move(*made);
    handle_instance_capacity = capacity;
  }
  (void)queue.write_buffer(*handle_instance_buffer, 0, std::as_bytes(std::span(handle_instances)));
}

}  // namespace quillmere::plugins::line_element
