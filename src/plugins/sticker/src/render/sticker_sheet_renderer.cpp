/*
 * Draws the top sheets of sticker stacks as instanced cards. The world update runs the stack
 * system; prepare then turns each given stack into an instance, kept in a map under its sheet
 * entity, and a draw item that names the same sheet. Draw looks those instances up again, packs
 * them into one shared buffer and issues a single call per batch. Batches of one frame lie one
 * behind another in that buffer, so begin_frame must reset the running count before the first
 * draw. GPU objects appear only after a successful init, and without them draw does nothing.
 */
#include "render/sticker_sheet_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>

#include "model/sticker_colors.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "render/sticker_sheet_shader.hpp"
#include "system/stack_parts.hpp"

namespace quillmere::plugins::sticker {

// Kept apart from the header so that it needs no GPU types. The instance buffer is the only member
// replaced later, when it has to grow; the others are set together by build_objects.
struct StickerSheetRenderer::Gpu {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout;
  std::shared_ptr<gpu::Buffer> camera_buffer;
  std::shared_ptr<gpu::BindGroup> camera_bind_group;
  std::shared_ptr<gpu::Buffer> instance_buffer;
};

namespace {

using core::Entity;

// The top sheet's curl runs from 0.82 at rest to 1.0 fully hovered; its gradient ends 12 % of the way to white,
// and starts another 5 % of the rest of the way.
constexpr float resting_curl = 0.82f;
// Progress 0.5 gives a curl of 0.82 + 0.18 * 0.5 = 0.91. Since sheet_hover stays 0 up to a curl of
// 0.90, the corner starts to lift only at a progress of about 0.44.
constexpr float hovered_curl_gain = 0.18f;
constexpr utils::Color white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float end_whitening = 0.12f;
constexpr float start_whitening = 0.05f;

spdlog::logger& log() { return utils::logger("quillmere_plugin_sticker::renderer"); }

std::array<float, 4> channels(const utils::Color& colour) { return {colour.r, colour.g, colour.b, colour.a}; }

// The colour a stack's text names, read as a note's "color" text is read: the note yellow when unreadable.
utils::Color sheet_colour(const std::string& text) {
  const auto value = hex_value_from_text(text);
  return value ? rgba_from_hex_value(*value) : sticker_yellow;
}

gpu::VertexBufferLayout sheet_instance_layout() {
  gpu::VertexBufferLayout layout;
  layout.array_stride = sticker_sheet_instance_stride;
  layout.step_mode = gpu::VertexStepMode::instance;
  // Each entry is format, byte offset, shader location. The offsets must follow
  // StickerSheetInstance; its static_asserts pin the struct but not this table, so a moved field
  // has to be changed here too.
  layout.attributes = {{gpu::VertexFormat::float32x2, 0, 0},  {gpu::VertexFormat::float32x2, 8, 1},
                       {gpu::VertexFormat::float32x2, 16, 2}, {gpu::VertexFormat::float32, 24, 3},
                       {gpu::VertexFormat::float32, 28, 4},   {gpu::VertexFormat::float32x4, 32, 5},
                       {gpu::VertexFormat::float32x4, 48, 6}};
  return layout;
}

gpu::RenderPipelineDescriptor sheet_pipeline_descriptor(const renderer::GpuState& state,
                                                        std::shared_ptr<gpu::PipelineLayout> layout,
                                                        std::shared_ptr<gpu::ShaderModule> module) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = "sticker_sheet_pipeline";
  descriptor.layout = std::move(layout);
  descriptor.vertex = {module, "vs_main", {sheet_instance_layout()}};
  descriptor.fragment = gpu::FragmentState{
      module, "fs_main", {{state.config.format, gpu::BlendState::premultiplied_alpha(), gpu::ColorWrite::all}}};
  descriptor.primitive.topology = gpu::PrimitiveTopology::triangle_list;
  // A negative scale on one axis mirrors the card and reverses the winding of its triangles; with
  // no culling it still shows.
  descriptor.primitive.cull_mode = gpu::CullMode::none;
  // The depth format, the sample count and the colour format must match the pass the pipeline is
  // used in, so they come from the board pass and the GPU state instead of being fixed here.
  descriptor.depth_stencil = renderer::board_pass_depth_stencil();
  descriptor.multisample.count = state.sample_count;
  return descriptor;
}

// The pipeline and the camera objects; the renderer's private record of them is the template argument.
template <typename Gpu>
gpu::Result<std::unique_ptr<Gpu>> build_objects(const renderer::GpuState& state) {
  auto& device = *state.device;
  auto camera_layout =
      device.create_bind_group_layout({"sticker_sheet_camera_layout",
                                       {{.binding = 0,
                                         .visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment,
                                         .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto module = device.create_shader_module(sticker_sheet_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto pipeline_layout = device.create_pipeline_layout({"sticker_sheet_pipeline_layout", {*camera_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto pipeline = device.create_render_pipeline(sheet_pipeline_descriptor(state, *pipeline_layout, *module));
  if (!pipeline) return std::unexpected(pipeline.error());
  // A default camera gives the buffer its size and valid contents until the first draw writes the
  // real one.
  const auto initial_camera = renderer::CameraUniform::from_camera(renderer::Camera{}).to_bytes();
  auto camera_buffer = device.create_buffer_init(
      "sticker_sheet_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, initial_camera);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  auto camera_bind_group = device.create_bind_group(
      {"sticker_sheet_camera_bind_group", *camera_layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!camera_bind_group) return std::unexpected(camera_bind_group.error());

  // Reached only when every object was made: each failure above returns its error at once, so a
  // half-filled record does not get out.
  auto objects = std::make_unique<Gpu>();
  objects->pipeline = std::move(*pipeline);
  objects->camera_layout = std::move(*camera_layout);
  objects->camera_buffer = std::move(*camera_buffer);
  objects->camera_bind_group = std::move(*camera_bind_group);
  return objects;
}

}  // namespace

// The constructors and the destructor are defined here because the unique_ptr to Gpu needs the
// complete type, which the header only declares.
StickerSheetRenderer::StickerSheetRenderer() = default;
StickerSheetRenderer::StickerSheetRenderer(StickerTextLayout layout) : system_(std::move(layout)) {}
StickerSheetRenderer::~StickerSheetRenderer() = default;

// Leaves out the instance buffer, which can be missing after a failed allocation; draw tests for
// it separately.
bool StickerSheetRenderer::initialised() const { return gpu_ && gpu_->pipeline && gpu_->camera_bind_group; }

void StickerSheetRenderer::init(const renderer::GpuState& state) {
  if (!state.device) return;
  // Built into a local first, so a failure leaves gpu_ as it was: null after a first attempt, or
  // the earlier working objects.
  auto built = build_objects<Gpu>(state);
  if (!built) {
    log().error("sticker sheet init failed: {}", built.error().message);
    return;
  }
  gpu_ = std::move(*built);
  // A fresh record has no instance buffer, so this creates one even if the capacity already
  // suffices. At the initial capacity of 64 it takes 64 * 64 = 4096 bytes.
  reserve_instances(*state.device, std::max<std::uint64_t>(instance_map_.size(), 1));
}

void StickerSheetRenderer::reserve_instances(gpu::Device& device, std::uint64_t need) {
  if (!gpu_) return;
  if (instance_capacity_ < need) {
    // Rounds up to a power of two so that a slowly growing board does not reallocate for every new
    // stack: a need of 65 gives 128. The capacity does not shrink again.
    instance_capacity_ = static_cast<std::uint32_t>(std::bit_ceil(need));
    // Dropping the buffer forces the creation below. Its contents are not copied over, so callers
    // write their instances after reserving.
    gpu_->instance_buffer.reset();
  }
  if (gpu_->instance_buffer) return;
  auto buffer = device.create_buffer({"sticker_sheet_instance_buffer",
                                      std::uint64_t{instance_capacity_} * sticker_sheet_instance_stride,
                                      gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!buffer) {
    log().error("sticker sheet instance buffer failed: {}", buffer.error().message);
    // The capacity keeps its new value while the buffer stays null; the next call sees the null
    // buffer and tries again.
    return;
  }
  gpu_->instance_buffer = std::move(*buffer);
}

void StickerSheetRenderer::init_world(core::WorldContext& world) {
  if (!world.has_resource<renderer::HoverState>()) world.insert_resource(renderer::HoverState{});
}

void StickerSheetRenderer::update_world(core::WorldContext& world, std::span<const core::Entity>) {
  // The list of owned entities is not used: the system receives the whole world together with the
  // flags.
  system_.run(flags, world);
}

void StickerSheetRenderer::configure(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  const auto shown = settings.find("showAuthors");
  if (shown == settings.end() || !shown->is_boolean()) return;
  const bool wanted = shown->get<bool>();
  // Sending the same settings again must not cost a full refresh.
  if (wanted == flags.show_authors) return;
  flags.show_authors = wanted;
  flags.full_refresh = true;
}

std::pair<std::uint32_t, std::uint32_t> StickerSheetRenderer::counters() const {
  return {static_cast<std::uint32_t>(instance_map_.size()), 0};
}

bool StickerSheetRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return sticker_plugin_owns(world, entity);
}

std::span<const core::TypeId> StickerSheetRenderer::owned_with() const {
  // Static because the returned span only points at the array, which has to outlive the call.
  static const core::TypeId types[] = {core::TypeId::of<StickerMarker>(), core::TypeId::of<StickerStackMarker>()};
  return types;
}

bool StickerSheetRenderer::empty_entry_waits(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<StickerStackMarker>(entity);
}

std::span<const core::TypeId> StickerSheetRenderer::watched_components() const { return watched_sticker_types(); }

// The pointer moving onto or off a stack changes no component, so the runtime would not run the update that
// eases the curl: a hover the last update did not see keeps the update going for one more frame.
void StickerSheetRenderer::follow_hover(const core::WorldContext& world) {
  std::optional<core::Entity> hovered;
  if (const auto* hover = world.resource<renderer::HoverState>()) hovered = hover->hovered_entity();
  // A hovered note or other element counts as no hover, as only stacks have a curl to ease.
  if (hovered && !world.world.has<StickerStackMarker>(*hovered)) hovered.reset();
  // The flag is only raised here; an unchanged hover leaves it as it is, so an easing already
  // under way is not cut short.
  if (hovered != flags.hovered_stack) flags.keep_animating = true;
}

void StickerSheetRenderer::prepare_stack(const core::WorldContext& world, Entity stack,
                                         std::vector<renderer::DrawItem>& out) {
  std::optional<Entity> sheet;
  if (const auto link = world.get<StickerStackVisualLink>(stack)) sheet = stack_part_slot(*link, 3);
  // A stack with no link yet, or whose sheet is gone, simply gets no draw item this time.
  if (!sheet || !world.world.contains(*sheet)) return;

  StickerSheetInstance instance;
  {
    const auto record = world.get<StickerStack>(stack);
    if (!record) {
      // Without its record the sheet must lose its old instance too, or a draw item that still
      // names it would show the former card.
      instance_map_.erase(*sheet);
      return;
    }
    // fmax returns the other operand when one is NaN, so an unusable width or height falls back to
    // the minimum side; std::max with the record's value first would pass the NaN on.
    instance.size = {std::fmax(record->width, min_stack_card_side), std::fmax(record->height, min_stack_card_side)};
    const utils::Color colour = sheet_colour(record->color);
    // The start is mixed from the end colour, not from the base, so it is the lighter of the two:
    // a channel of 0.5 becomes 0.56 at the end and 0.582 at the start.
    const utils::Color end = mix_colour(colour, white, end_whitening);
    instance.color_end = channels(end);
    instance.color_start = channels(mix_colour(end, white, start_whitening));
  }
  float progress = 0.0f;
  // A stack with no animation component keeps progress 0 and draws at the resting curl.
  if (const auto animation = world.get<StickerStackAnimation>(stack)) progress = animation->progress;
  instance.curl = resting_curl + hovered_curl_gain * progress;

  // The sheet's own transform is required and also serves as the fallback: the resolved world
  // transform replaces it only when resolving succeeds.
  std::optional<core::Transform> placed;
  if (const auto own = world.get<core::Transform>(*sheet)) placed = *own;
  if (!placed) {
    instance_map_.erase(*sheet);
    return;
  }
  if (auto resolved = core::resolve_world_transform(world, *sheet)) placed = *resolved;
  instance.position = {placed->position.x, placed->position.y};
  instance.scale = {placed->scale.x, placed->scale.y};
  instance.rotation = placed->rotation;
  instance_map_.insert_or_assign(*sheet, instance);

  // The box is centred on the origin and unscaled, because the transform brings in position, scale
  // and rotation: a card of 200 by 100 runs from -100 to 100 and from -50 to 50.
  const core::BoundingBox card{{-instance.size[0] / 2.0f, -instance.size[1] / 2.0f},
                               {instance.size[0] / 2.0f, instance.size[1] / 2.0f}};
  const core::Rect bounds = core::transformed_aabb(card, *placed);
  renderer::DrawItem item;
  // The item carries the sheet and not the stack, since the sheet is the key under which draw
  // finds the instance.
  item.entity = *sheet;
  item.renderer = renderer_name;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  if (const auto local_z = world.get<core::LocalZ>(*sheet)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
  out.push_back(item);
}

void StickerSheetRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                   renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Comes before the device check, so a change of hover is noticed even in a frame without a GPU.
  follow_hover(world);
  if (!frame.gpu || !frame.gpu->device) return;
  // Dead sheets must go before new ones are inserted. If a new sheet took over a dead one's entity
  // index first, removing the dead entry later would clear the table slot that now belongs to the
  // new sheet. Living sheets outside the given list keep their last instance.
  instance_map_.erase_if([&](Entity sheet) { return !world.world.contains(sheet); });
  for (const Entity entity : entities) {
    if (world.world.has<StickerStackMarker>(entity)) prepare_stack(world, entity, out);
  }
  // Growing here, for the whole map, usually spares draw a reallocation in the middle of a frame.
  reserve_instances(*frame.gpu->device, std::max<std::uint64_t>(instance_map_.size(), 1));
}

void StickerSheetRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                                renderer::DrawContext& draw_context) {
  if (group.items.empty() || !initialised() || !draw_context.pass) return;
  const renderer::GpuState* state = context.gpu();
  if (!state || !state->device || !state->queue) return;
  // A member reused from draw to draw, so clearing it keeps the allocated memory.
  instances_.clear();
  for (const renderer::DrawItem& item : group.items) {
    // An item without an instance is skipped and leaves no gap; the rest keep the order of the
    // batch.
    if (const StickerSheetInstance* found = instance_map_.find(item.entity)) instances_.push_back(*found);
  }
  if (instances_.empty()) return;

  // Written for each batch because the own camera group, the fallback below, reads this buffer.
  const auto camera = renderer::CameraUniform::from_camera(draw_context.camera).to_bytes();
  (void)state->queue->write_buffer(*gpu_->camera_buffer, 0, camera);

  // Two stacks may name one sheet, so a batch can gather more instances than the map holds: the buffer grows
  // to take this batch behind the frame's earlier ones, and nothing is written past its end.
  const std::uint64_t first = frame_instances_;
  reserve_instances(*state->device, first + instances_.size());
  if (!gpu_->instance_buffer || first + instances_.size() > instance_capacity_) return;
  const auto bytes = std::as_bytes(std::span<const StickerSheetInstance>(instances_));
  if (!state->queue->write_buffer(*gpu_->instance_buffer, first * sticker_sheet_instance_stride, bytes)) return;
  // Advanced only after a successful write, so a batch that failed leaves its range to the next
  // one.
  frame_instances_ = first + instances_.size();

  // The pass's shared camera group serves only when it was made for this pipeline's layout: a group of
  // another layout would fail the draw, and the whole pass with it. The own group holds the same camera.
  const bool shared_fits =
      draw_context.camera_bind_group && draw_context.camera_bind_group->layout() == gpu_->camera_layout;
  gpu::RenderPass& pass = *draw_context.pass;
  pass.set_pipeline(gpu_->pipeline);
  pass.set_bind_group(0, shared_fits ? draw_context.camera_bind_group : gpu_->camera_bind_group);
  pass.set_vertex_buffer(0, gpu_->instance_buffer, first * sticker_sheet_instance_stride);
  // Six vertices make the two triangles of a card. The first instance is 0 because the buffer
  // offset set above already skips the earlier batches; passing it here as well would skip them
  // twice.
  pass.draw(6, static_cast<std::uint32_t>(instances_.size()), 0, 0);
  if (draw_context.draw_counter) ++*draw_context.draw_counter;
}

}  // namespace quillmere::plugins::sticker
