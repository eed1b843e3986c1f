// The text renderer's frame step: culling, draw items, the choice of half, font requests, and rebuilding
// a half's glyph batches only when its records changed. A text that only moved changes its transform entry.

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text_element/geometry/text_bounds.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/siphash.hpp"
#include "render/glyph_quads.hpp"
#include "text_element_behavior.hpp"

namespace quillmere::plugins::text_element {

using core::text::TextContent;

// What one prepare call gathers on its way: the keys whose atlases are missing, the placements to write.
struct TextElementRenderer::PrepareScratch {
  bool full_rebuild = false;
  std::array<float, 4> view{};  // min x, min y, max x, max y
  // The texts whose content the tracker names this frame; any other text with a stored hash kept its
  // content, so its hash need not be taken again.
  core::EntitySet content_changed;
  text::FontKeySet missing_sdf;
  text::FontKeySet missing_vector;
  // Placements to write into the transform tables, with the half that draws each.
  struct Queued {
    core::Entity entity;
    bool vector = false;
    TextTransformRecord record;
  };
  std::vector<Queued> queued;
};

namespace {

spdlog::logger& log() { return utils::logger(std::string(sdf_renderer_log_target)); }

std::uint32_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

void append_u32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The byte stream of the fields, little-endian, each text ended by 0xFF, hashed in one write: the same value
// as feeding the fields one by one, without the per-call cost in a frame that checks every dragged text.
std::uint64_t content_hash(const TextContent& content) {
  thread_local std::string bytes;
  bytes.clear();
  bytes.append(content.text);
  bytes.push_back(static_cast<char>(0xFF));
  bytes.append(content.font_id);
  bytes.push_back(static_cast<char>(0xFF));
  append_u32(bytes, float_bits(content.font_size));
  bytes.push_back(content.bold ? 1 : 0);
  bytes.push_back(content.italic ? 1 : 0);
  for (const float component : content.color) append_u32(bytes, float_bits(component));
  append_u32(bytes, float_bits(content.extra_line_spacing));
  if (content.z) append_u32(bytes, float_bits(*content.z));
  bytes.push_back(content.centred ? 1 : 0);
  utils::SipHasher13 hasher(0, 0);
  hasher.write(std::string_view(bytes));
  return hasher.finish();
}

bool fixed_size(const core::WorldContext& world, core::Entity entity, const TextContent& content) {
  return content.fixed_screen_size || static_cast<bool>(world.get<core::FixedScreenSize>(entity));
}

// The transform the text is shown with: a drag's override, else the composed world transform, else its own.
std::optional<core::Transform> shown_transform(const core::WorldContext& world, core::Entity entity,
                                               const core::InteractionState* interaction) {
  if (interaction) {
    if (auto overridden = interaction->transform_override(entity)) return overridden;
  }
  if (auto composed = core::resolve_world_transform(world, entity)) return composed;
  if (const auto own = world.get<core::Transform>(entity)) return *own;
  return std::nullopt;
}

// `has_parent` and `box` are what the entity carries.
TextTransformRecord placement_of(bool has_parent, const core::BoundingBox* box, const TextContent& content,
                                 const core::Transform& transform) {
  std::array<float, 2> pivot{0.0f, 0.0f};
  if (has_parent) {
    // Children turn with their parent's transform, composed into their own already.
  } else if (content.pivot) {
    const core::Vec2 local = core::rotated_rect_local_point(transform, {(*content.pivot)[0], (*content.pivot)[1]});
    pivot = {local.x, local.y};
  } else if (box) {
    pivot = {(box->min.x + box->max.x) * 0.5f, (box->min.y + box->max.y) * 0.5f};
  }
  const float sy = transform.scale.y;
  TextTransformRecord record;
  record.offset = {transform.position.x + pivot[0] * (sy - 1.0f), transform.position.y + pivot[1] * (sy - 1.0f)};
  record.scale = {sy, sy};
  record.pivot = pivot;
  record.rotation = -transform.rotation;
  return record;
}

ElementTransform element_transform_of(const TextTransformRecord& record) {
  ElementTransform transform;
  transform.offset[0] = record.offset[0];
  transform.offset[1] = record.offset[1];
  transform.scale[0] = record.scale[0];
  transform.scale[1] = record.scale[1];
  transform.rotation = record.rotation;
  transform.pivot[0] = record.pivot[0];
  transform.pivot[1] = record.pivot[1];
  return transform;
}

// Without a box: 0.8 s above the baseline, 0.3 s below, 0.6 s a byte wide, with s the font size x scale y.
std::array<float, 4> estimated_bounds(const core::Transform& transform, const TextContent& content) {
  const float s = content.font_size * transform.scale.y;
  const float x = transform.position.x;
  const float y = transform.position.y;
  const float width = 0.6f * s * static_cast<float>(content.text.size()) * transform.scale.x;
  // A mirrored text reaches the other way; the rectangle keeps min below max either way.
  return {std::min(x, x + width), std::min(y - 0.8f * s, y + 0.3f * s), std::max(x, x + width),
          std::max(y - 0.8f * s, y + 0.3f * s)};
}

bool meets(const std::array<float, 4>& view, const std::array<float, 4>& bounds) {
  return view[0] <= bounds[2] && view[2] >= bounds[0] && bounds[3] >= view[1] && view[3] >= bounds[1];
}

bool index_then_generation(core::Entity a, core::Entity b) {
  return a.index != b.index ? a.index < b.index : a.generation < b.generation;
}

template <typename Half>
bool forget_in(std::optional<Half>& half, core::Entity entity) {
  if (!half) return false;
  half->ranges.erase(entity);
  if (half->records.erase(entity) == 0) return false;
  half->dirty = true;
  return true;
}

template <typename Half>
void clear_half(std::optional<Half>& half) {
  if (!half) return;
  half->records.clear();
  half->ranges.clear();
  half->dirty = false;
  half->pending.clear();
  half->stale = 0;
}

template <typename Map>
void erase_dead(Map& map, const core::WorldContext& world) {
  using std::erase_if;
  erase_if(map, [&](const auto& entry) { return !world.world.contains(entry.first); });
}

template <typename Half>
void erase_dead_in(std::optional<Half>& half, const core::WorldContext& world) {
  if (!half) return;
  const std::size_t before = half->records.size();
  erase_dead(half->records, world);
  erase_dead(half->ranges, world);
  if (half->records.size() != before) half->dirty = true;
}

std::vector<core::Entity> record_order(const std::map<core::Entity, TextDrawRecord>& records) {
  std::vector<core::Entity> order;
  order.reserve(records.size());
  for (const auto& [entity, record] : records) order.push_back(entity);
  return order;
}

void warn_on_failure(const gpu::Result<void>& done, std::string_view what) {
  if (!done) log().warn("{} failed: {}", what, done.error().message);
}

}  // namespace

TextElementRenderer::TextElementRenderer()
    : own_tasks_(std::make_unique<text::OwnTaskSet>()),
      spawner_(own_tasks_->spawner()),
      fetch_(own_tasks_->fetch_for_tasks(text::cached_async_fetch(own_tasks_->cancel_token()))) {}

void TextElementRenderer::begin_frame() {
  if (!own_tasks_) return;
  own_tasks_->poll();
}

void TextElementRenderer::forget_entity(core::Entity entity) {
  forget_in(sdf_, entity);
  forget_in(vector_, entity);
  content_hashes.erase(entity);
  content_unchecked.erase(entity);
  transform_records.erase(entity);
  prepared.erase(entity);
  render_modes.erase(entity);
}

bool TextElementRenderer::create_new_font_gpus(gpu::Device& device, gpu::Queue& queue) {
  bool created = false;
  std::vector<FontKey> sdf_keys, vector_keys;
  {
    const auto store = font_store_.borrow();
    if (sdf_) sdf_keys = store->loaded_keys(text::AtlasKind::Sdf);
    if (vector_) vector_keys = store->loaded_keys(text::AtlasKind::Vector);
  }
  for (const FontKey& key : sdf_keys) {
    if (sdf_->fonts.contains(key) || refused_fonts_.contains(key)) continue;
    const auto store = font_store_.borrow();
    const text::SdfAtlas* atlas = store->sdf_atlas_for(key.font_id, key.style);
    if (!atlas) continue;
    if (auto made = create_sdf_font_gpu(key, *atlas, device, queue); !made) {
      log().warn("SDF font {} {} has no GPU resources: {}", key.font_id, text::font_style_name(key.style),
                 made.error().message);
    }
    // A font whose resources could not be made is not tried again each frame.
    if (sdf_->fonts.contains(key)) {
      created = true;
    } else {
      refused_fonts_.insert(key);
    }
  }
  for (const FontKey& key : vector_keys) {
    if (vector_->fonts.contains(key) || refused_vector_fonts_.contains(key)) continue;
    const auto store = font_store_.borrow();
    const text::VectorAtlas* atlas = store->vector_atlas_for(key.font_id, key.style);
    if (!atlas) continue;
    if (auto made = create_vector_font_gpu(key, *atlas, device, queue); !made) {
      log().warn("vector font {} {} has no GPU resources: {}", key.font_id, text::font_style_name(key.style),
                 made.error().message);
    }
    if (vector_->fonts.contains(key)) {
      created = true;
    } else {
      refused_vector_fonts_.insert(key);
    }
  }
  return created;
}

void TextElementRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (!camera_buffer_ || !gpu.queue || (written_camera_ && *written_camera_ == camera)) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  warn_on_failure(gpu.queue->write_buffer(*camera_buffer_, 0, bytes), "text camera upload");
  written_camera_ = camera;
}

void TextElementRenderer::sweep_dead(const core::WorldContext& world) {
  erase_dead(content_hashes, world);
  std::erase_if(content_unchecked, [&](core::Entity entity) { return !world.world.contains(entity); });
  erase_dead(transform_records, world);
  std::erase_if(prepared, [&](core::Entity entity) { return !world.world.contains(entity); });
  erase_dead(render_modes, world);
  std::erase_if(clipped, [&](core::Entity entity) { return !world.world.contains(entity); });
  erase_dead_in(sdf_, world);
  erase_dead_in(vector_, world);
}

namespace {

// The lowest slot a transform table had a placement written to: where that lies among the slots appended
// this frame, those rows alone are uploaded.
struct WrittenSlots {
  bool any = false;
  std::uint32_t lowest = UINT32_MAX;
};

void write_placement(TransformBuffers& table, core::Entity entity, const ElementTransform& transform,
                     WrittenSlots& written) {
  if (!write_element_transform(table, entity, transform)) return;
  written.any = true;
  written.lowest = std::min(written.lowest, table.transform_slots.at(entity));
}

void upload_placements(TransformBuffers& table, const HalfLayout& layout, const WrittenSlots& written,
                       gpu::Device& device, gpu::Queue& queue, std::string_view what) {
  if ((!written.any && !layout.appended) || !table.transforms_dirty) return;
  const bool rows_only = layout.appended && !layout.relaid && written.lowest >= layout.new_slots_from;
  warn_on_failure(rows_only ? update_transform_rows(table, device, queue, layout.new_slots_from)
                            : update_transform_buffer(table, device, queue),
                  what);
  table.transforms_dirty = false;
}

// Min x, min y, max x, max y of what the camera shows.
std::array<float, 4> view_of(const renderer::Camera& camera) {
  const float half_width = camera.width * 0.5f / camera.zoom;
  const float half_height = camera.height * 0.5f / camera.zoom;
  return {camera.x - half_width, camera.y - half_height, camera.x + half_width, camera.y + half_height};
}

// The transform a text is shown with: its override, else its world transform, else its own.
core::Transform shown_text_transform(const core::WorldContext& world, core::Entity entity,
                                     const core::InteractionState* interaction, const core::Transform& own) {
  std::optional<core::Transform> shown = interaction ? interaction->transform_override(entity) : std::nullopt;
  if (!shown) shown = core::resolve_world_transform(world, entity);
  if (!shown) shown = own;
  return *shown;
}

std::array<float, 4> text_item_bounds(const core::Transform& transform, const core::BoundingBox* box,
                                      const TextContent& content) {
  if (!box) return estimated_bounds(transform, content);
  const core::Rect rect = TextElementBehavior().world_bounds(transform, *box);
  return {rect.min_x, rect.min_y, rect.max_x, rect.max_y};
}

}  // namespace

void TextElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                  renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Nothing without a device to lay out for.
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;
  // The camera of the renderer's own group, which draw uses where the pass's group does not fit.
  on_camera_changed(frame.camera, *frame.gpu);
  const bool created = take_arrived_fonts(world, frame, device, queue);
  // A pan sets the camera flag too; only a new zoom changes what a fixed-size text looks like.
  const bool zoom_changed = frame.camera.zoom != last_zoom;
  last_zoom = frame.camera.zoom;
  PrepareScratch scratch;
  scratch.full_rebuild = created || frame.rebuild_all;
  if (scratch.full_rebuild) clear_prepared();
  forget_despawned(world, scratch.full_rebuild);
  if (!scratch.full_rebuild) scratch.content_changed = world.changes.changed_entities_of<TextContent>();
  scratch.view = view_of(frame.camera);
  const std::vector<core::Entity> candidates =
      list_candidates(world, entities, frame, scratch.full_rebuild, zoom_changed);
  candidate_count = static_cast<std::uint32_t>(candidates.size());
  visible_count = 0;
  out.reserve(out.size() + candidates.size());
  scratch.queued.reserve(candidates.size());
  for (const core::Entity entity : candidates) prepare_candidate(world, entity, frame, scratch, out);
  // The other styles of fonts in use, once everything in use is ready; then the loads.
  preload_other_styles(scratch);
  start_font_loads(scratch);
  // Batches of the halves whose records changed.
  const HalfLayout vector_layout = rebuild_vector_batches(device, queue);
  const HalfLayout sdf_layout = rebuild_sdf_batches(device, queue);
  // Slots given out again need every placement written again; appended slots were given their placements as
  // they were made.
  if (scratch.full_rebuild || vector_layout.relaid || sdf_layout.relaid) queue_every_placement(world, frame, scratch);
  write_placements(scratch, vector_layout, sdf_layout, device, queue);
}

// New atlases become GPU fonts; requests become loads; texts whose font arrived come back. True when a GPU
// font was made, which lays every text out again.
bool TextElementRenderer::take_arrived_fonts(const core::WorldContext& world, renderer::FrameContext& frame,
                                             gpu::Device& device, gpu::Queue& queue) {
  const bool created = create_new_font_gpus(device, queue);
  // Every stored atlas has its GPU side now (or was refused), so nothing is left for the flag to announce.
  *fonts_changed_.borrow_mut() = false;
  {
    text::FontLoads loads(font_store_, fonts_changed_, spawner_, fetch_);
    loads.sdf_load_queue() = std::move(sdf_load_queue);
    loads.vector_load_queue() = std::move(vector_load_queue);
    loads.drain_font_requests();
    sdf_load_queue = std::move(loads.sdf_load_queue());
    vector_load_queue = std::move(loads.vector_load_queue());
  }
  take_ready_waiting(world, frame.reprepare_requests);
  return created;
}

void TextElementRenderer::clear_prepared() {
  clear_half(sdf_);
  clear_half(vector_);
  if (sdf_) {
    for (auto& [key, font] : sdf_->fonts) font.vertices.clear();
  }
  if (vector_) {
    for (auto& [key, font] : vector_->fonts) font.instances.clear();
  }
  content_hashes.clear();
  content_unchecked.clear();
  transform_records.clear();
  prepared.clear();
  render_modes.clear();
  clipped.clear();
}

// Despawned and vanished entities; only a despawn or a structure change can leave any. When every entity
// that died since the last look is in the frame's despawned set (none replaced, none died in a frame this
// renderer did not prepare), forgetting those is all there is to do; otherwise every record is asked after.
void TextElementRenderer::forget_despawned(const core::WorldContext& world, bool full_rebuild) {
  const std::uint64_t ended = world.world.ended_count();
  if (full_rebuild) swept_at_ended_count_ = ended;
  if (world.changes.despawned.empty() && !world.changes.structure_changed) return;
  for (const core::Entity entity : world.changes.despawned) {
    forget_entity(entity);
    clipped.erase(entity);
  }
  const bool all_named = swept_at_ended_count_ && !world.changes.structure_changed &&
                         ended - *swept_at_ended_count_ == world.changes.despawned.size();
  swept_at_ended_count_ = ended;
  if (!all_named) sweep_dead(world);
}

// The texts to look at: on a rebuild every visible one (or every one handed over, without a visible set);
// otherwise those handed over and, after a new zoom, the visible texts of a fixed size, sorted and distinct.
std::vector<core::Entity> TextElementRenderer::list_candidates(const core::WorldContext& world,
                                                               std::span<const core::Entity> entities,
                                                               const renderer::FrameContext& frame, bool full_rebuild,
                                                               bool zoom_changed) const {
  std::vector<core::Entity> candidates;
  const auto add_texts = [&](const auto& listed) {
    for (const core::Entity entity : listed) {
      if (world.get<TextContent>(entity)) candidates.push_back(entity);
    }
  };
  if (full_rebuild) {
    if (frame.visible) {
      add_texts(*frame.visible);
    } else {
      add_texts(entities);
    }
    return candidates;
  }
  add_texts(entities);
  if (zoom_changed && frame.visible) {
    for (const core::Entity entity : *frame.visible) {
      const auto content = world.get<TextContent>(entity);
      if (content && fixed_size(world, entity, *content)) candidates.push_back(entity);
    }
  }
  // The runtime hands its list over sorted already, mostly.
  if (!std::is_sorted(candidates.begin(), candidates.end(), index_then_generation)) {
    std::sort(candidates.begin(), candidates.end(), index_then_generation);
  }
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

void TextElementRenderer::start_font_loads(const PrepareScratch& scratch) {
  sdf_load_queue.assign(scratch.missing_sdf.begin(), scratch.missing_sdf.end());
  vector_load_queue.assign(scratch.missing_vector.begin(), scratch.missing_vector.end());
  text::FontLoads loads(font_store_, fonts_changed_, spawner_, fetch_);
  loads.sdf_load_queue() = sdf_load_queue;
  loads.vector_load_queue() = vector_load_queue;
  loads.start_font_loads();
}

// Every prepared text's placement, taken again and queued for the half that draws it.
void TextElementRenderer::queue_every_placement(const core::WorldContext& world, const renderer::FrameContext& frame,
                                                PrepareScratch& scratch) {
  scratch.queued.clear();
  for (const core::Entity entity : prepared) {
    const auto content = world.get<TextContent>(entity);
    if (!content || !world.get<core::Transform>(entity)) continue;
    const auto transform = shown_transform(world, entity, frame.interaction);
    if (!transform) continue;
    const auto box = world.get<core::BoundingBox>(entity);
    const TextTransformRecord record =
        placement_of(static_cast<bool>(world.get<core::Parent>(entity)), box ? &*box : nullptr, *content, *transform);
    transform_records.insert_or_assign(entity, record);
    if (const auto mode = render_modes.find(entity); mode != render_modes.end()) {
      scratch.queued.push_back({entity, mode->second, record});
    }
  }
}

// The queued placements into the transform tables, and the tables uploaded.
void TextElementRenderer::write_placements(const PrepareScratch& scratch, const HalfLayout& vector_layout,
                                           const HalfLayout& sdf_layout, gpu::Device& device, gpu::Queue& queue) {
  WrittenSlots sdf_written, vector_written;
  for (const PrepareScratch::Queued& queued : scratch.queued) {
    const ElementTransform transform = element_transform_of(queued.record);
    if (queued.vector) {
      if (vector_) write_placement(vector_->gpu.transforms, queued.entity, transform, vector_written);
    } else if (sdf_) {
      write_placement(sdf_->gpu.transforms, queued.entity, transform, sdf_written);
    }
  }
  if (vector_) {
    upload_placements(vector_->gpu.transforms, vector_layout, vector_written, device, queue, "vector transform upload");
  }
  if (sdf_) upload_placements(sdf_->gpu.transforms, sdf_layout, sdf_written, device, queue, "SDF transform upload");
}

void TextElementRenderer::prepare_candidate(core::WorldContext& world, core::Entity entity,
                                            renderer::FrameContext& frame, PrepareScratch& scratch,
                                            std::vector<renderer::DrawItem>& out) {
  // Without a transform of its own there is no shown one either (an override needs one too).
  const auto content_ref = world.get<TextContent>(entity);
  const auto own = world.get<core::Transform>(entity);
  if (!content_ref || !own) {
    forget_entity(entity);
    return;
  }
  const TextContent& content = *content_ref;
  const core::Transform transform = shown_text_transform(world, entity, frame.interaction, *own);
  const auto box = world.get<core::BoundingBox>(entity);
  const std::array<float, 4> bounds = text_item_bounds(transform, box ? &*box : nullptr, content);
  const bool content_marked = scratch.content_changed.contains(entity);
  if (!meets(scratch.view, bounds)) {
    if (content_marked) content_unchecked.insert(entity);
    return;
  }
  const auto parent = world.get<core::Parent>(entity);
  push_text_item(world, entity, bounds, parent ? &parent->entity : nullptr, out);

  const bool vector_mode = draws_as_vector(content.font_size * std::abs(transform.scale.y) * frame.camera.zoom);
  const auto mode = render_modes.find(entity);
  const bool mode_changed = mode == render_modes.end() || mode->second != vector_mode;
  const auto placement = [&] {
    return placement_of(static_cast<bool>(parent), box ? &*box : nullptr, content, transform);
  };
  const std::optional<std::uint64_t> hash =
      changed_content_hash(entity, content, content_marked, !scratch.full_rebuild && !mode_changed);
  if (!hash) {
    queue_placement(scratch, entity, placement(), vector_mode);
    return;
  }
  if (!font_ready(entity, content, scratch)) return;
  if (mode_changed) {
    forget_in(sdf_, entity);
    forget_in(vector_, entity);
  }
  store_draw_record(entity, content, vector_mode);
  content_hashes.insert_or_assign(entity, *hash);
  content_unchecked.erase(entity);
  prepared.insert(entity);
  if (mode == render_modes.end()) {
    render_modes.emplace(entity, vector_mode);
  } else {
    mode->second = vector_mode;
  }
  queue_placement(scratch, entity, placement(), vector_mode);
}

// The visible text's draw item; a text in a parent that clips its children is drawn clipped.
void TextElementRenderer::push_text_item(const core::WorldContext& world, core::Entity entity,
                                         const std::array<float, 4>& bounds, const core::Entity* parent,
                                         std::vector<renderer::DrawItem>& out) {
  ++visible_count;
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = bounds;
  if (const auto local_z = world.get<core::LocalZ>(entity)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
  item.layer = 1;
  out.push_back(item);
  if (parent && world.get<core::ClipChildren>(*parent)) {
    clipped.insert(entity);
  } else {
    clipped.erase(entity);
  }
}

// The placement is queued when it differs from the stored one (or none is stored).
void TextElementRenderer::queue_placement(PrepareScratch& scratch, core::Entity entity,
                                          const TextTransformRecord& record, bool drawn_by_vector) {
  const auto [stored, inserted] = transform_records.try_emplace(entity, record);
  if (!inserted) {
    if (stored->second == record) return;
    stored->second = record;
  }
  scratch.queued.push_back({entity, drawn_by_vector, record});
}

// The hash of the text's content when it must be laid out again, or none when its prepared layout stands.
// A stored hash means the text is prepared: the two are only ever set and dropped together. With `check`,
// the hash is taken only where the content may have changed, and there it still decides.
std::optional<std::uint64_t> TextElementRenderer::changed_content_hash(core::Entity entity, const TextContent& content,
                                                                       bool content_marked, bool check) {
  if (!check) return content_hash(content);
  const bool content_may_differ = content_marked || (!content_unchecked.empty() && content_unchecked.contains(entity));
  const auto stored = content_hashes.find(entity);
  if (stored == content_hashes.end()) return content_hash(content);
  const std::uint64_t hash = content_may_differ ? content_hash(content) : stored->second;
  if (stored->second != hash) return hash;
  if (content_may_differ) content_unchecked.erase(entity);
  return std::nullopt;
}

// The font, or the one it is drawn with when it is unlisted or failed: its missing atlases are noted, and a
// text whose font is not ready waits for it with nothing prepared.
bool TextElementRenderer::font_ready(core::Entity entity, const TextContent& content, PrepareScratch& scratch) {
  FontKey key{content.font_id, text::font_style(content.bold, content.italic)};
  used_fonts.insert(key);
  bool ready = false;
  {
    const auto store = font_store_.borrow();
    const text::FontKeyView drawn = store->resolve_font_key(key.font_id, key.style);
    if (!store->sdf_atlas_loaded(drawn.font_id, drawn.style)) {
      scratch.missing_sdf.insert(FontKey{std::string(drawn.font_id), drawn.style});
    }
    if (!store->vector_atlas_loaded(drawn.font_id, drawn.style)) {
      scratch.missing_vector.insert(FontKey{std::string(drawn.font_id), drawn.style});
    }
    ready = store->style_ready(key.font_id, key.style);
  }
  if (ready) return true;
  waiting_for_font[key].insert(entity);
  forget_entity(entity);
  return false;
}

// The text's draw record into the half that draws it, queued for its batches when it changed.
void TextElementRenderer::store_draw_record(core::Entity entity, const TextContent& content, bool vector_mode) {
  TextDrawRecord record;
  record.entity = entity;
  record.text = content.text;
  record.font_id = content.font_id;
  record.color = content.color;
  record.font_size = content.font_size;
  record.line_height = content.extra_line_spacing;
  record.bold = content.bold;
  record.italic = content.italic;
  if (content.centred) {
    // The walk starts at the origin, so the line's start moves left by half its width and its baseline
    // down by half the distance between ascent and descent.
    if (const auto metrics = measure_with_atlas(*font_store_.borrow(), content)) {
      record.origin = {-metrics->width / 2.0f, (metrics->ascent - metrics->descent) / 2.0f};
    }
  }
  if (vector_mode) {
    if (vector_) {
      auto [stored, inserted] = vector_->records.try_emplace(entity, record);
      if (inserted || !(stored->second == record)) {
        stored->second = std::move(record);
        vector_->pending.push_back(entity);
      }
    }
  } else if (sdf_) {
    sdf_->records.insert_or_assign(entity, std::move(record));
    sdf_->pending.push_back(entity);
  }
}

void TextElementRenderer::preload_other_styles(PrepareScratch& scratch) const {
  if (used_fonts.empty()) return;
  const auto store = font_store_.borrow();
  for (const FontKey& key : used_fonts) {
    if (!store->style_ready(key.font_id, key.style)) return;
  }
  std::set<std::string> font_ids;
  for (const FontKey& key : used_fonts) {
    // An unlisted or failed font is drawn in the one it resolves to, so that one's styles are wanted.
    font_ids.insert(std::string(store->resolve_font_key(key.font_id, text::FontStyle::Regular).font_id));
  }
  for (const std::string& id : font_ids) {
    const text::FontInfo* font = text::find_font(store->config().fonts, id);
    if (!font) continue;
    for (const text::FontStyle style : text::declared_styles(*font)) {
      FontKey key{id, style};
      if (used_fonts.contains(key)) continue;
      if (!store->sdf_atlas_loaded(id, style) && !store->sdf_failed(id, style)) scratch.missing_sdf.insert(key);
      if (!store->vector_atlas_loaded(id, style) && !store->vector_failed(id, style)) {
        scratch.missing_vector.insert(key);
      }
    }
  }
}

namespace {

void generate_glyphs(SdfTextRenderer& half, const text::FontLoader& fonts) { generate_sdf_vertices(half, fonts); }
void generate_glyphs(VectorTextRenderer& half, const text::FontLoader& fonts) { generate_vector_instances(half, fonts); }
gpu::Result<void> upload_glyphs(SdfTextRenderer& half, gpu::Device& device, gpu::Queue& queue) {
  return upload_sdf_vertices(half, device, queue);
}
gpu::Result<void> upload_glyphs(VectorTextRenderer& half, gpu::Device& device, gpu::Queue& queue) {
  return upload_vector_instances(half, device, queue);
}

// Lays a half's records out again: transform slots in record order, the glyphs, their upload, and the
// transform table when it changed or outgrew its buffer.
template <typename Half>
void lay_out_half(Half& half, const text::FontLoader& fonts, gpu::Device& device, gpu::Queue& queue,
                  std::string_view glyph_upload, std::string_view transform_upload) {
  const std::vector<core::Entity> order = record_order(half.records);
  assign_transform_slots(half.gpu.transforms, order);
  generate_glyphs(half, fonts);
  warn_on_failure(upload_glyphs(half, device, queue), glyph_upload);
  auto& transforms = half.gpu.transforms;
  if (transforms.transforms_dirty || transforms.transforms.size() > transforms.transform_capacity) {
    warn_on_failure(update_transform_buffer(transforms, device, queue), transform_upload);
  }
  transforms.transforms_dirty = false;
  half.dirty = false;
}

std::size_t append_half_glyphs(SdfTextRenderer& half, const text::FontLoader& fonts, std::span<const core::Entity> entities,
                          std::vector<GlyphSpan>& changed) {
  return append_sdf_vertices(half, fonts, entities, changed);
}
std::size_t append_half_glyphs(VectorTextRenderer& half, const text::FontLoader& fonts,
                          std::span<const core::Entity> entities, std::vector<GlyphSpan>& changed) {
  return append_vector_instances(half, fonts, entities, changed);
}
gpu::Result<void> upload_half_spans(SdfTextRenderer& half, std::span<const GlyphSpan> changed, gpu::Device& device,
                                     gpu::Queue& queue) {
  return upload_sdf_spans(half, changed, device, queue);
}
gpu::Result<void> upload_half_spans(VectorTextRenderer& half, std::span<const GlyphSpan> changed,
                                     gpu::Device& device, gpu::Queue& queue) {
  return upload_vector_spans(half, changed, device, queue);
}

template <typename Half>
std::size_t glyphs_held(const Half& half) {
  std::size_t count = 0;
  for (const auto& [key, font] : half.fonts) {
    if constexpr (std::is_same_v<Half, SdfTextRenderer>) {
      count += font.vertices.size();
    } else {
      count += font.instances.size();
    }
  }
  return count;
}

// The texts that came to the half or changed since its last lay-out, after what its arrays hold: new texts
// take the next transform slots, with the placements the frame gave them, and only the glyphs and slots
// written are uploaded. Once zeroed glyphs would outnumber the live ones the half is laid out whole instead.
template <typename Half>
HalfLayout append_to_half(
    Half& half, const text::FontLoader& fonts,
    const std::unordered_map<core::Entity, TextTransformRecord>& placements, gpu::Device& device, gpu::Queue& queue) {
  if (half.pending.empty()) return {};
  const std::vector<core::Entity> pending = std::move(half.pending);
  half.pending.clear();
  if (half.fonts.empty()) return {};
  auto& transforms = half.gpu.transforms;
  const std::uint32_t new_slots_from = append_transform_slots(transforms, pending);
  for (std::uint32_t slot = new_slots_from; slot < transforms.slot_entities.size(); ++slot) {
    const auto placement = placements.find(transforms.slot_entities[slot]);
    if (placement == placements.end()) continue;
    write_element_transform(transforms, transforms.slot_entities[slot], element_transform_of(placement->second));
  }
  if (new_slots_from < transforms.slot_entities.size()) transforms.transforms_dirty = true;
  std::vector<GlyphSpan> changed;
  half.stale += append_half_glyphs(half, fonts, pending, changed);
  if (half.stale * 2 > glyphs_held(half)) {
    half.dirty = true;
    return {};
  }
  warn_on_failure(upload_half_spans(half, changed, device, queue), "text glyph upload");
  return {.appended = true, .new_slots_from = new_slots_from};
}

}  // namespace

HalfLayout TextElementRenderer::rebuild_vector_batches(gpu::Device& device, gpu::Queue& queue) {
  if (!vector_) return {};
  VectorTextRenderer& half = *vector_;
  if (!half.dirty) {
    const HalfLayout appended = append_to_half(half, *font_store_.borrow(), transform_records, device, queue);
    if (!half.dirty) return appended;  // else too many zeroed glyphs: laid out whole below
  }
  half.pending.clear();
  warn_on_failure(queue.write_buffer(*half.gpu.uniform_buffer, 0, gpu::as_bytes_of(TextUniforms{})),
                  "vector uniform upload");
  if (half.fonts.empty()) return {.relaid = true};
  for (auto& [key, font] : half.fonts) font.instances.clear();
  half.ranges.clear();
  half.stale = 0;
  if (half.records.empty()) {
    half.dirty = false;
    return {.relaid = true};
  }
  lay_out_half(half, *font_store_.borrow(), device, queue, "vector instance upload", "vector transform upload");
  return {.relaid = true};
}

HalfLayout TextElementRenderer::rebuild_sdf_batches(gpu::Device& device, gpu::Queue& queue) {
  if (!sdf_) return {};
  SdfTextRenderer& half = *sdf_;
  if (!half.dirty) {
    const HalfLayout appended = append_to_half(half, *font_store_.borrow(), transform_records, device, queue);
    if (!half.dirty) return appended;  // else too many zeroed glyphs: laid out whole below
  }
  half.pending.clear();
  if (half.fonts.empty()) return {.relaid = true};
  const text::SdfAtlas& first = half.fonts.begin()->second.atlas;
  SdfUniforms uniforms;
  uniforms.sdf_tex_size = {static_cast<float>(first.width), static_cast<float>(first.height)};
  uniforms.sdf_border_size = first.iy;
  warn_on_failure(queue.write_buffer(*half.gpu.uniform_buffer, 0, gpu::as_bytes_of(uniforms)), "SDF uniform upload");
  for (auto& [key, font] : half.fonts) font.vertices.clear();
  half.ranges.clear();
  half.stale = 0;
  if (half.records.empty()) {
    // The last SDF text went: its glyphs go with it.
    half.dirty = false;
    return {.relaid = true};
  }
  lay_out_half(half, *font_store_.borrow(), device, queue, "SDF vertex upload", "SDF transform upload");
  return {.relaid = true};
}

}  // namespace quillmere::plugins::text_element
