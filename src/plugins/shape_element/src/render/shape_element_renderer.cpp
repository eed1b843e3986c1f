/*
 * Keeps one instance record per drawable shape and draws runs of shapes as instanced quads. init
 * creates the pipelines, the camera binding and the instance buffer. prepare then turns the
 * entities it is given into records in ShapeRecordStore and emits draw items with world bounds;
 * draw looks up those records, copies them to the instance buffer and records the draw calls. Runs
 * share the buffer, each placed after the previous one through instance_offset. Clipping shapes
 * are drawn first into the stencil and then again in colour with the rest.
 */
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/renderer/runtime/visible_count.hpp"
#include "render/shape_shader.hpp"

namespace quillmere::plugins::shape_element {
namespace {

// Every shape pipeline writes this over its area, so text inside a clipping shape can test for it.
constexpr std::uint32_t stencil_reference = 1;

spdlog::logger& shape_log() { return utils::logger(std::string(shape_renderer_log_target)); }

std::span<const std::byte> record_bytes(std::span<const ShapeElementInstance> records) {
  return std::as_bytes(records);
}

std::uint32_t next_power_of_two(std::uint32_t value) { return std::bit_ceil(value); }

}  // namespace

// Returns a copy, so the result stays usable after later inserts and erases move records around.
// An entity without a record is an exception here, whereas erase ignores it.
CachedShape ShapeRecordStore::at(core::Entity entity) const {
  const std::uint32_t slot = slot_of(entity);
  if (slot == no_slot) throw std::out_of_range("no shape record for the entity");
  return CachedShape{records_[slot], clips_[slot] != 0};
}

// records_, owners_ and clips_ are parallel arrays indexed by slot, and slots_ maps an entity's
// index to its slot. An entity that already has a slot keeps it, so updating a record does not
// change the order of the store.
void ShapeRecordStore::insert_or_assign(core::Entity entity, const ShapeElementInstance& record, bool clips) {
  if (const std::uint32_t slot = slot_of(entity); slot != no_slot) {
    records_[slot] = record;
    clips_[slot] = clips ? 1 : 0;
    return;
  }
  if (entity.index >= slots_.size()) slots_.resize(std::size_t{entity.index} + 1, no_slot);
  // Must be taken before the push_back below: the current size is the slot the new record is about
  // to get.
  slots_[entity.index] = static_cast<std::uint32_t>(records_.size());
  records_.push_back(record);
  owners_.push_back(entity);
  clips_.push_back(clips ? 1 : 0);
}

// Fills the gap with the last record so that the records stay contiguous. Erasing A from A, B, C
// leaves C, B. Slot numbers held across an erase may therefore point to another entity or past the
// end.
void ShapeRecordStore::erase(core::Entity entity) {
  const std::uint32_t slot = slot_of(entity);
  if (slot == no_slot) return;
  const std::size_t last = records_.size() - 1;
  if (slot != last) {
    records_[slot] = records_[last];
    owners_[slot] = owners_[last];
    clips_[slot] = clips_[last];
    // owners_[slot] is already the moved entity at this point, so this redirects that entity to
    // its new slot. Without it, later lookups would go to the removed last position.
    slots_[owners_[slot].index] = slot;
  }
  records_.pop_back();
  owners_.pop_back();
  clips_.pop_back();
  slots_[entity.index] = no_slot;
}

// The first call passes. A refused call leaves last_ alone, so a steady stream of warnings still
// gets one through per interval instead of being put off for good.
bool WarningLimiter::allow(Clock::time_point now) {
  if (last_ && now - *last_ < interval_) return false;
  last_ = now;
  return true;
}

gpu::VertexBufferLayout shape_instance_layout() {
  using F = gpu::VertexFormat;
  gpu::VertexBufferLayout layout;
  layout.array_stride = shape_instance_stride;
  // The buffer advances once per instance, so all six vertices of a quad see the same record. The
  // last number in each entry is the shader location and must agree with the vertex stage; the
  // offsets follow the struct by themselves.
  layout.step_mode = gpu::VertexStepMode::instance;
  layout.attributes = {
      {F::float32x2, offsetof(ShapeElementInstance, position), 0},
      {F::float32x2, offsetof(ShapeElementInstance, scale), 1},
      {F::float32x2, offsetof(ShapeElementInstance, size), 2},
      {F::float32, offsetof(ShapeElementInstance, rotation), 3},
      {F::float32, offsetof(ShapeElementInstance, shape_type), 4},
      {F::float32, offsetof(ShapeElementInstance, corner_radius), 5},
      {F::float32, offsetof(ShapeElementInstance, stroke_width), 6},
      {F::float32x4, offsetof(ShapeElementInstance, fill_color), 7},
      {F::float32x4, offsetof(ShapeElementInstance, stroke_color), 8},
      {F::float32x2, offsetof(ShapeElementInstance, shadow_offset), 9},
      {F::float32, offsetof(ShapeElementInstance, shadow_blur_radius), 10},
      {F::float32x4, offsetof(ShapeElementInstance, shadow_color), 11},
      {F::float32, offsetof(ShapeElementInstance, shadow_top_width), 12},
      {F::float32, offsetof(ShapeElementInstance, shadow_bottom_width), 13},
      {F::float32x4, offsetof(ShapeElementInstance, border_radius), 14},
      {F::float32x4, offsetof(ShapeElementInstance, packed_params), 15},
  };
  return layout;
}

// The two pipelines differ in label, fragment entry point and colour write mask. Sharing
// everything else lets draw use the same camera group and instance range for both; the stencil
// variant leaves colour untouched.
gpu::RenderPipelineDescriptor shape_pipeline_descriptor(bool stencil, std::shared_ptr<gpu::PipelineLayout> layout,
                                                        std::shared_ptr<gpu::ShaderModule> module,
                                                        gpu::TextureFormat format, std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = stencil ? "shape_stencil_pipeline" : "shape_pipeline";
  descriptor.layout = std::move(layout);
  descriptor.vertex.module = module;
  descriptor.vertex.entry_point = "vs_main";
  descriptor.vertex.buffers = {shape_instance_layout()};
  descriptor.fragment =
      gpu::FragmentState{module,
                         stencil ? "fs_stencil_mask" : "fs_main",
                         {{format, gpu::BlendState::premultiplied_alpha(),
                           stencil ? gpu::ColorWrite::none : gpu::ColorWrite::all}}};
  descriptor.primitive = {};  // triangle list, counter-clockwise front, no culling
  gpu::DepthStencilState depth;
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  // Depth is neither tested nor written, so shapes cover one another purely in the order they are
  // drawn.
  depth.depth_write_enabled = false;
  depth.depth_compare = gpu::CompareFunction::always;
  // Both tests pass unconditionally, so the last operation applies: the reference value set on the
  // pass replaces the stencil value wherever a fragment lands.
  const gpu::StencilFaceState face{gpu::CompareFunction::always, gpu::StencilOperation::keep,
                                   gpu::StencilOperation::keep, gpu::StencilOperation::replace};
  // Back faces are not culled, so both sides need the same stencil behaviour.
  depth.stencil_front = face;
  depth.stencil_back = face;
  depth.stencil_read_mask = 0xffu;
  depth.stencil_write_mask = 0xffu;
  descriptor.depth_stencil = depth;
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  return descriptor;
}

// A failure is logged and not passed on. After a failed first set-up main_pipeline_ is still
// empty, and draw returns before recording anything.
void ShapeElementRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) shape_log().error("shape renderer set-up failed: {}", made.error().message);
}

// Everything is built in local variables and moved into the members once all of it exists, so a
// failure on the way leaves the earlier members as they were. The instance buffer is the exception
// and comes last.
gpu::Result<void> ShapeElementRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  auto module = device.create_shader_module(shape_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  constexpr auto both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  auto camera_layout = device.create_bind_group_layout(
      {"shape_camera_bind_group_layout",
       {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  // The camera group is the single bind group and sits at index 0, the index draw uses when it
  // binds it.
  auto pipeline_layout = device.create_pipeline_layout({"shape_pipeline_layout", {*camera_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto main = device.create_render_pipeline(
      shape_pipeline_descriptor(false, *pipeline_layout, *module, state.config.format, state.sample_count));
  if (!main) return std::unexpected(main.error());
  auto stencil = device.create_render_pipeline(
      shape_pipeline_descriptor(true, *pipeline_layout, *module, state.config.format, state.sample_count));
  if (!stencil) return std::unexpected(stencil.error());
  const auto camera_bytes = renderer::CameraUniform::from_camera(renderer::Camera{}).to_bytes();
  auto camera_buffer = device.create_buffer_init("shape_camera_buffer",
                                                 gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, camera_bytes);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  auto camera_group = device.create_bind_group(
      {"shape_camera_bind_group", *camera_layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  // Keeps the address, not a copy, so the state must outlive the renderer's use of it.
  gpu_ = &state;
  main_pipeline_ = std::move(*main);
  stencil_pipeline_ = std::move(*stencil);
  camera_layout_ = std::move(*camera_layout);
  camera_buffer_ = std::move(*camera_buffer);
  camera_bind_group_ = std::move(*camera_group);
  // Matches the default camera the buffer was just created with; on_camera_changed compares
  // against this to decide whether a write is needed.
  written_camera_ = renderer::Camera{};
  // Dropping the buffer makes ensure_instance_capacity create a new one on this device even when
  // the remembered capacity would be enough.
  instance_buffer_.reset();
  return ensure_instance_capacity(device, instance_capacity);
}

// Growing replaces the buffer without copying its contents, so callers write their records after
// this returns. Needing 1500 records with room for 1024 gives a capacity of 2048. If creation
// fails, the old buffer and capacity stay in place.
gpu::Result<void> ShapeElementRenderer::ensure_instance_capacity(gpu::Device& device, std::uint32_t records) {
  if (records <= instance_capacity && instance_buffer_) return {};
  const std::uint32_t capacity = records > instance_capacity ? next_power_of_two(records) : instance_capacity;
  auto buffer = device.create_buffer({"shape_instance_buffer", std::uint64_t{capacity} * shape_instance_stride,
                                      gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  instance_buffer_ = std::move(*buffer);
  instance_capacity = capacity;
  return {};
}

bool ShapeElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.get<core::Transform>(entity) && world.get<core::Geometry>(entity);
}

std::span<const core::TypeId> ShapeElementRenderer::owned_with() const {
  // Static because the returned span refers to the array after the function has ended.
  static const core::TypeId types[] = {core::TypeId::of<core::Geometry>()};
  return types;
}

std::span<const core::TypeId> ShapeElementRenderer::watched_components() const {
  // Parent is included because the stored records hold the resolved world placement, which changes
  // when an entity moves to another parent even if its own Transform does not.
  static const core::TypeId watched[] = {
      core::TypeId::of<core::Transform>(),     core::TypeId::of<core::Geometry>(),
      core::TypeId::of<core::Fill>(),          core::TypeId::of<core::Stroke>(),
      core::TypeId::of<core::Shadow>(),        core::TypeId::of<core::DbStrokeStyle>(),
      core::TypeId::of<core::BoundingBox>(),   core::TypeId::of<core::ClipChildren>(),
      core::TypeId::of<core::ZIndex>(),        core::TypeId::of<core::ZOrder>(),
      core::TypeId::of<core::Parent>()};
  return watched;
}

void ShapeElementRenderer::drop_clips_without_record() {
  // The entities are collected first because erasing from the set while looping over it could
  // invalidate the loop.
  std::vector<core::Entity> dropped;
  for (const core::Entity entity : clip_entities) {
    if (!instance_cache.contains(entity)) dropped.push_back(entity);
  }
  for (const core::Entity entity : dropped) clip_entities.erase(entity);
}

// Brings the records of the given entities up to date and appends a draw item for each one that
// can be drawn. Records of living entities that are not in the list stay as they were. Whenever a
// record is dropped, the entity also leaves clip_entities, so the two stay in step.
void ShapeElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                   renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Entities that are gone lose their records.
  instance_cache.erase_if([&](core::Entity entity) { return !world.world.contains(entity); });
  // Has to follow the erase above, since it finds the clip entries to drop by looking for missing
  // records.
  drop_clips_without_record();
  // A first frame hands over every shape of the board at once.
  if (instance_cache.size() == 0) instance_cache.reserve(entities.size());

  for (const core::Entity entity : entities) {
    const auto transform = world.get<core::Transform>(entity);
    if (!transform) {
      instance_cache.erase(entity);
      clip_entities.erase(entity);
      continue;
    }
    const auto geometry = world.get<core::Geometry>(entity);
    if (!geometry) {
      instance_cache.erase(entity);
      clip_entities.erase(entity);
      continue;
    }
    const auto fill = world.get<core::Fill>(entity);
    const auto stroke = world.get<core::Stroke>(entity);
    const auto shadow = world.get<core::Shadow>(entity);
    const auto db_style = world.get<core::DbStrokeStyle>(entity);
    const bool clips = static_cast<bool>(world.get<core::ClipChildren>(entity));
    // With none of these three there is nothing to draw, and a shadow alone does not count. A
    // clipping shape without fill or stroke is kept because its area is still needed in the
    // stencil.
    if (!fill && !stroke && !clips) {
      instance_cache.erase(entity);
      clip_entities.erase(entity);
      continue;
    }
    if (clips) {
      clip_entities.insert(entity);
    } else {
      clip_entities.erase(entity);
    }

    // The interaction state is asked first, when the frame has one, then the placement resolved
    // from the world. The entity's own Transform is the last resort when neither gives a result.
    std::optional<core::Transform> placed;
    if (frame.interaction) placed = core::world_transform(*frame.interaction, world, entity);
    if (!placed) placed = core::resolve_world_transform(world, entity);
    const core::Transform world_place = placed ? *placed : *transform;

    // Missing style components go in as null pointers, so build_shape_instance decides what their
    // absence means.
    instance_cache.insert_or_assign(entity,
                                    build_shape_instance(world_place, *geometry, fill ? &*fill : nullptr,
                                                         stroke ? &*stroke : nullptr, shadow ? &*shadow : nullptr,
                                                         db_style ? &*db_style : nullptr),
                                    clips);

    core::BoundingBox local;
    if (const auto box = world.get<core::BoundingBox>(entity)) {
      local = *box;
    } else {
      // Without a stored box, one is centred on the origin from the geometry's extent: 40 by 20
      // gives (-20, -10) to (20, 10).
      const core::Vec2 extent = core::geometry_extent(*geometry);
      local = core::BoundingBox{{-extent.x / 2.0f, -extent.y / 2.0f}, {extent.x / 2.0f, extent.y / 2.0f}};
    }
    // Uses the same placement as the record above, so the item's bounds agree with where the shape
    // is drawn.
    const core::Rect bounds = core::transformed_aabb(local, world_place);

    renderer::DrawItem item;
    item.entity = entity;
    item.renderer = renderer_name;
    item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
    if (const auto local_z = world.get<core::LocalZ>(entity)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
    out.push_back(item);
  }

  // Counts all stored records, including those from earlier calls whose entities were not in this
  // list.
  cached_count = static_cast<std::uint32_t>(instance_cache.size());
  visible_count = renderer::count_visible(frame.visible, instance_cache.owners(),
                                          [&](core::Entity entity) { return instance_cache.contains(entity); });

  // The own camera stands in when the pass's shared group was made for another layout; it follows the
  // frame's camera so that such a run still lands where the board is.
  if (frame.gpu) on_camera_changed(frame.camera, *frame.gpu);
}

void ShapeElementRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (!gpu.queue || !camera_buffer_ || written_camera_ == camera) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  // The camera is remembered only if the write succeeded, so a failed write is tried again on the
  // next call instead of being taken as done.
  if (gpu.queue->write_buffer(*camera_buffer_, 0, bytes)) written_camera_ = camera;
}

// Resolves the run's items to slots, makes room in the instance buffer, uploads the records and
// records the draws. The steps that can fail come before the first command on the pass, so a
// failed run leaves the pass and instance_offset unchanged.
void ShapeElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                                renderer::DrawContext& draw_context) {
  const renderer::GpuState* state = context.gpu();
  if (group.items.empty() || !state || !state->device || !state->queue) return;

  // These lists are members so that their memory is reused from one run to the next; they must be
  // emptied first because they still hold the previous run.
  clip_indices.clear();
  missing_.clear();
  run_slots_.clear();
  run_slots_.reserve(group.items.size());
  bool consecutive = true;
  for (const renderer::DrawItem& item : group.items) {
    const std::uint32_t slot = instance_cache.slot_of(item.entity);
    if (slot == ShapeRecordStore::no_slot) {
      missing_.push_back(item.entity.to_bits());
      continue;
    }
    // Slots 4, 5, 6 can be uploaded straight from the store, while 4, 6, 5 cannot, because the
    // items' order is the paint order. Missing items are left out and do not break a sequence by
    // themselves.
    if (!run_slots_.empty() && slot != run_slots_.back() + 1) consecutive = false;
    // Stores the position within the run, not the slot: the vertex buffer is bound at the start of
    // the run, so this is the instance number the stencil draw needs.
    if (instance_cache.clips(slot)) clip_indices.push_back(static_cast<std::uint32_t>(run_slots_.size()));
    run_slots_.push_back(slot);
  }
  // The list is tested first because a successful allow() starts a new interval; calling it with
  // nothing to report would silence a real warning later.
  if (!missing_.empty() && missing_warning_.allow()) {
    shape_log().warn("shape batch missing instances: items={} missing=[{}]", group.items.size(),
                     fmt::join(missing_, ", "));
  }
  if (run_slots_.empty()) {
    if (empty_warning_.allow()) {
      std::vector<std::uint64_t> all;
      all.reserve(group.items.size());
      for (const renderer::DrawItem& item : group.items) all.push_back(item.entity.to_bits());
      shape_log().warn("shape batch has items but no instances: items={} entities=[{}]", group.items.size(),
                       fmt::join(all, ", "));
    }
    return;
  }

  const auto n = static_cast<std::uint32_t>(run_slots_.size());
  // Each run gets its own range, so its upload does not overwrite records that draws recorded
  // earlier still refer to. With a base of 3 and 4 records, the run takes positions 3 to 6 and the
  // next one starts at 7.
  const std::uint32_t base = instance_offset;
  if (auto grown = ensure_instance_capacity(*state->device, base + n); !grown) {
    shape_log().error("shape instance buffer could not grow: {}", grown.error().message);
    return;
  }
  // A bind group fits the pipelines only if it was made with the layout they were built from, so
  // the pass's shared group is used just in that case.
  const bool shared_fits = draw_context.camera_bind_group && camera_layout_ &&
                           draw_context.camera_bind_group->layout() == camera_layout_;
  const std::shared_ptr<gpu::BindGroup>& camera = shared_fits ? draw_context.camera_bind_group : camera_bind_group_;
  if (!main_pipeline_ || !camera || !draw_context.pass) return;

  // Widened to 64 bits before multiplying so that a large record count cannot overflow the byte
  // offset.
  const std::uint64_t first_byte = std::uint64_t{base} * shape_instance_stride;
  const std::uint64_t byte_count = std::uint64_t{n} * shape_instance_stride;
  // The run's records are written with one write: straight from the store when their slots follow one
  // another, else gathered first.
  std::span<const ShapeElementInstance> run_records;
  if (consecutive) {
    run_records = instance_cache.records().subspan(run_slots_.front(), n);
  } else {
    staging_instances.clear();
    staging_instances.reserve(n);
    const auto records = instance_cache.records();
    // Gathers in item order, which keeps the paint order and the positions stored in clip_indices
    // valid.
    for (const std::uint32_t slot : run_slots_) staging_instances.push_back(records[slot]);
    run_records = staging_instances;
  }
  // On failure nothing has been recorded and instance_offset has not moved, so the next run takes
  // over the same range.
  if (auto written = state->queue->write_buffer(*instance_buffer_, first_byte, record_bytes(run_records));
      !written) {
    shape_log().error("shape instances could not be written: {}", written.error().message);
    return;
  }
  gpu::RenderPass& pass = *draw_context.pass;
  if (!clip_indices.empty() && stencil_pipeline_) {
    pass.set_pipeline(stencil_pipeline_);
    pass.set_stencil_reference(stencil_reference);
    pass.set_bind_group(0, camera);
    // The binding starts at this run's first byte, so instance 0 in the draws below is the first
    // record of the run, not of the buffer.
    pass.set_vertex_buffer(0, instance_buffer_, first_byte, byte_count);
    // Neighbouring clipping records share one ranged draw: the stencil they leave is the same.
    std::size_t i = 0;
    while (i < clip_indices.size()) {
      // Clip positions 0, 1, 2, 5 give two draws: three instances starting at 0 and one starting
      // at 5.
      std::size_t j = i + 1;
      while (j < clip_indices.size() && clip_indices[j] == clip_indices[j - 1] + 1) ++j;
      // Six vertices are the two triangles of one quad. The last argument is the first instance,
      // which picks the record within the bound range.
      pass.draw(6, static_cast<std::uint32_t>(j - i), 0, clip_indices[i]);
      i = j;
    }
  }
  // The whole run is drawn again in colour, clipping shapes included, because the stencil pipeline
  // wrote no colour. Pipeline and bindings are set afresh, since the stencil branch may not have
  // run.
  pass.set_pipeline(main_pipeline_);
  pass.set_stencil_reference(stencil_reference);
  pass.set_bind_group(0, camera);
  pass.set_vertex_buffer(0, instance_buffer_, first_byte, byte_count);
  pass.draw(6, n, 0, 0);
  // Advanced only once the draw is recorded, which is what reserves the range against later runs.
  instance_offset += n;
  // Counts one per run; the stencil draws are not included.
  if (draw_context.draw_counter) ++*draw_context.draw_counter;
}

}  // namespace quillmere::plugins::shape_element
