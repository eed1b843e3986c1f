/*
 * Uploads the overlay's geometry and draws it in two groups, one below and one above. init builds
 * the pipelines and buffers, prepare fills lists_ and beams_, uploads them and emits draw items,
 * and draw later reads the same lists to know how many instances to issue. A draw therefore has to
 * follow the prepare of its own frame. The group key stored in a draw item comes back in draw and
 * selects the group. Setup may stop halfway, so prepare and draw check which resources exist
 * before using them.
 */
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"

#include <bit>
#include <span>
#include <string_view>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/laser_trails.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"
#include "render/overlay_shaders.hpp"
#include "render/rotate_icon.hpp"

namespace quillmere::plugins::overlay {

namespace {

// The GPU steps through the buffers by these sizes, so the attribute offsets in the pipeline
// layouts must be kept in step with the two structs.
constexpr std::uint64_t instance_stride = sizeof(OverlayInstance);
constexpr std::uint64_t laser_stride = sizeof(LaserVertex);
constexpr std::uint32_t min_laser_capacity = 256;
constexpr std::string_view log_target = "quillmere_plugins::overlay";

// Two triangles covering 0..1, each vertex position then uv.
constexpr std::array<float, 24> unit_quad = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1};

// Rounds up to a power of two, such as 5 to 8, and gives 1 for 0. The argument must not exceed
// 2^31, the largest power of two that fits.
std::uint32_t next_power_of_two(std::uint32_t n) { return n <= 1 ? 1u : std::bit_ceil(n); }

// The span borrows the vector's storage, so it must be used before the vector changes.
template <typename T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span(values));
}

// Four floats per vertex make 16 bytes: position at offset 0 and uv at offset 8. They take shader
// locations 0 and 1, which is why the instance attributes start at 2.
gpu::VertexBufferLayout unit_quad_layout() {
  return {16, gpu::VertexStepMode::vertex,
          {{gpu::VertexFormat::float32x2, 0, 0}, {gpu::VertexFormat::float32x2, 8, 1}}};
}

// Chrome is drawn over everything in the pass: no depth test, no depth writes, the stencil left alone.
gpu::DepthStencilState overlay_depth_stencil() {
  // The format is still required although nothing is tested or written, because a pipeline has to
  // match the depth attachment of the pass it is used in.
  gpu::DepthStencilState state;
  state.format = gpu::TextureFormat::depth24plus_stencil8;
  state.depth_write_enabled = false;
  state.depth_compare = gpu::CompareFunction::always;
  state.stencil_read_mask = 0;
  state.stencil_write_mask = 0;
  return state;
}

// Shared by all three pipelines, so each shader module must provide vs_main and fs_main. The
// colour format and sample count come from the state because they must match the render pass. The
// blend state expects fragment colours already multiplied by alpha.
gpu::RenderPipelineDescriptor pipeline_descriptor(std::string label, const renderer::GpuState& state,
                                                  std::shared_ptr<gpu::PipelineLayout> layout,
                                                  const std::shared_ptr<gpu::ShaderModule>& module,
                                                  std::vector<gpu::VertexBufferLayout> buffers) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  descriptor.vertex = {module, "vs_main", std::move(buffers)};
  descriptor.primitive.topology = gpu::PrimitiveTopology::triangle_list;
  descriptor.depth_stencil = overlay_depth_stencil();
  descriptor.multisample.count = state.sample_count;
  descriptor.fragment = gpu::FragmentState{
      module, "fs_main", {{state.config.format, gpu::BlendState::premultiplied_alpha(), gpu::ColorWrite::all}}};
  return descriptor;
}

}  // namespace

// Any member may be null after an init that stopped early. Members are filled as the init steps
// succeed, and users test the ones they need.
struct OverlayRenderer::Gpu {
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  std::shared_ptr<gpu::RenderPipeline> overlay_pipeline;
  std::shared_ptr<gpu::RenderPipeline> laser_pipeline;
  std::shared_ptr<gpu::RenderPipeline> icon_pipeline;
  std::shared_ptr<gpu::Buffer> camera_buffer;
  std::shared_ptr<gpu::BindGroup> camera_bind_group;
  std::shared_ptr<gpu::BindGroup> icon_bind_group;
  std::shared_ptr<gpu::Texture> icon_texture;
  std::shared_ptr<gpu::TextureView> icon_view;
  std::shared_ptr<gpu::Sampler> icon_sampler;
  std::shared_ptr<gpu::Buffer> quad_buffer;
  std::shared_ptr<gpu::Buffer> instance_buffer;
  std::shared_ptr<gpu::Buffer> icon_instance_buffer;
  // Not created during init; ensure_laser_capacity makes it when the first beam vertices have to
  // be uploaded.
  std::shared_ptr<gpu::Buffer> laser_buffer;
};

OverlayRenderer::OverlayRenderer() : OverlayRenderer(utils::system_clock()) {}
// The clock is kept as a pointer, so it must outlive the renderer.
OverlayRenderer::OverlayRenderer(const utils::Clock& clock) : clock_(&clock) {}
// Defined here because destroying gpu_ needs the complete Gpu type, which is known only in this
// source file.
OverlayRenderer::~OverlayRenderer() = default;

// A failure is logged and not passed on. The renderer stays usable as an object, and prepare does
// nothing as long as there is no camera buffer.
void OverlayRenderer::init(const renderer::GpuState& state) {
  if (auto built = init_gpu(state); !built) {
    utils::logger(log_target).warn("overlay init: {}", built.error().message);
  }
}

// Adapts the engine's frame context to an OverlayFrame and turns the resulting overlay items into
// the engine's draw items. The frame points at locals of this function, so it must not be kept
// after the call.
void OverlayRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> /*entities*/,
                              renderer::FrameContext& context, std::vector<renderer::DrawItem>& out) {
  OverlayInteraction interaction;
  if (context.interaction) {
    interaction.previews = context.interaction->preview_items;
    interaction.selection = context.interaction->selection;
  }
  // Only the first visible entity can carry the items, so the set is not copied.
  core::Entity first_visible;
  std::span<const core::Entity> visible;
  if (context.visible && !context.visible->empty()) {
    first_visible = *context.visible->begin();
    visible = std::span(&first_visible, 1);
  }
  OverlayFrame frame;
  frame.gpu = context.gpu;
  // A null interaction tells the inner prepare to drop last frame's geometry, which differs from
  // an interaction without previews, where laser beams are still built.
  frame.interaction = context.interaction ? &interaction : nullptr;
  frame.camera = context.camera;
  frame.visible_entities = visible;
  frame.world = &world;
  frame.now_ms = static_cast<double>(clock_->now_unix_ms());

  // Reusing the member keeps its capacity from frame to frame.
  std::vector<OverlayDrawItem>& items = draw_items_;
  items.clear();
  const auto prepared = prepare(frame, items);
  // One line per failure that starts, not one per frame while it lasts.
  if (!prepared && !upload_failing_) utils::logger(log_target).warn("overlay upload: {}", prepared.error().message);
  // Set after the check above, so the next frame can compare: a run of fail, fail, success, fail
  // logs two lines.
  upload_failing_ = !prepared;
  for (const OverlayDrawItem& item : items) {
    renderer::DrawItem drawn;
    drawn.entity = item.entity;
    drawn.renderer = renderer_name;
    // The key travels with the item and is what draw receives to tell the two groups apart.
    drawn.group_key_b = item.group_key_b;
    drawn.z_order = item.z_order;
    drawn.layer = item.layer;
    out.push_back(drawn);
  }
}

void OverlayRenderer::draw(renderer::RenderContext& /*context*/, const renderer::DrawGroup& group,
                           renderer::DrawContext& draw_context) {
  if (!draw_context.pass) return;
  const std::uint32_t draws = draw(*draw_context.pass, group.group_key_b);
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

// The steps depend on each other: the first one makes the camera layout that the laser pipeline
// needs and the camera buffer that the icon's bind group needs, and the icon texture must exist
// before that bind group. A missing device or queue returns before anything already installed is
// replaced.
gpu::Result<void> OverlayRenderer::init_gpu(const renderer::GpuState& state) {
  if (!state.device || !state.queue) return gpu::gpu_error("overlay init without a device");
  auto built = std::make_unique<Gpu>();
  Gpu& g = *built;
  g.device = state.device;
  g.queue = state.queue;
  // Whatever was built stays usable even when a later step fails.
  struct Install {
    std::unique_ptr<Gpu>& target;
    std::unique_ptr<Gpu>& built;
    // Runs on each return below. install is declared after built and so is destroyed first, while
    // built still owns the object. Moving the pointer does not move the Gpu itself, so g stays
    // valid.
    ~Install() { target = std::move(built); }
  } install{gpu_, built};
  std::shared_ptr<gpu::BindGroupLayout> camera_layout;
  if (auto made = init_overlay_pipeline(g, state, camera_layout); !made) return made;
  if (auto made = init_laser_pipeline(g, state, camera_layout); !made) return made;
  if (auto made = init_instance_buffers(g); !made) return made;
  if (auto made = init_icon_texture(g); !made) return made;
  if (auto made = init_icon_pipeline(g, state); !made) return made;
  // The new camera buffer holds default values. Forgetting the last camera makes the next prepare
  // write it even if the view has not changed.
  last_camera_.reset();
  return {};
}

// The chrome's pipeline with the camera's layout, buffer and bind group.
gpu::Result<void> OverlayRenderer::init_overlay_pipeline(Gpu& g, const renderer::GpuState& state,
                                                         std::shared_ptr<gpu::BindGroupLayout>& camera_layout) {
  gpu::Device& device = *g.device;
  auto overlay_module = device.create_shader_module(overlay_shader_descriptor());
  if (!overlay_module) return std::unexpected(overlay_module.error());
  // The camera is visible to the vertex stage only; a fragment shader that needs it would require
  // a change here.
  auto made_layout = device.create_bind_group_layout(
      {"overlay_camera_bind_group_layout",
       {{0, gpu::ShaderStage::vertex, gpu::BindingType::uniform_buffer}}});
  if (!made_layout) return std::unexpected(made_layout.error());
  camera_layout = *made_layout;
  auto overlay_layout = device.create_pipeline_layout({"overlay_pipeline_layout", {camera_layout}});
  if (!overlay_layout) return std::unexpected(overlay_layout.error());
  // The instance table must follow the memory layout of OverlayInstance: two float pairs at 0 and
  // 8, two groups of four at 16 and 32, and single floats at 48, 52 and 56. The numbers after the
  // offsets are shader locations and must match the shader inputs.
  auto overlay_pipeline = device.create_render_pipeline(pipeline_descriptor(
      "overlay_pipeline", state, *overlay_layout, *overlay_module,
      {unit_quad_layout(),
       {instance_stride,
        gpu::VertexStepMode::instance,
        {{gpu::VertexFormat::float32x2, 0, 2},
         {gpu::VertexFormat::float32x2, 8, 3},
         {gpu::VertexFormat::float32x4, 16, 4},
         {gpu::VertexFormat::float32x4, 32, 5},
         {gpu::VertexFormat::float32, 48, 6},
         {gpu::VertexFormat::float32, 52, 7},
         {gpu::VertexFormat::float32, 56, 8}}}}));
  if (!overlay_pipeline) return std::unexpected(overlay_pipeline.error());
  g.overlay_pipeline = *overlay_pipeline;

  auto camera_buffer = device.create_buffer(
      {"overlay_camera_buffer", sizeof(OverlayCamera), gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  if (auto written = g.queue->write_buffer(**camera_buffer, 0, gpu::as_bytes_of(OverlayCamera{})); !written) {
    return written;
  }
  // Stored only after the first write succeeded. prepare takes this buffer as the sign that the
  // overlay can work at all.
  g.camera_buffer = *camera_buffer;
  auto camera_group = device.create_bind_group(
      {"overlay_camera_bind_group", camera_layout, {{0, gpu::BufferBinding{g.camera_buffer, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  g.camera_bind_group = *camera_group;
  return {};
}

// Built on the same camera layout as the chrome, so draw can bind one camera group for both. Beams
// are plain triangles read vertex by vertex, with no quad and no instances.
gpu::Result<void> OverlayRenderer::init_laser_pipeline(Gpu& g, const renderer::GpuState& state,
                                                       const std::shared_ptr<gpu::BindGroupLayout>& camera_layout) {
  gpu::Device& device = *g.device;
  auto laser_module = device.create_shader_module(laser_shader_descriptor());
  if (!laser_module) return std::unexpected(laser_module.error());
  auto laser_layout = device.create_pipeline_layout({"laser_pipeline_layout", {camera_layout}});
  if (!laser_layout) return std::unexpected(laser_layout.error());
  auto laser_pipeline = device.create_render_pipeline(pipeline_descriptor(
      "laser_pipeline", state, *laser_layout, *laser_module,
      {{laser_stride,
        gpu::VertexStepMode::vertex,
        {{gpu::VertexFormat::float32x2, 0, 0}, {gpu::VertexFormat::float32x4, 8, 1}}}}));
  if (!laser_pipeline) return std::unexpected(laser_pipeline.error());
  g.laser_pipeline = *laser_pipeline;
  return {};
}

// The unit quad and the chrome's instance buffer.
gpu::Result<void> OverlayRenderer::init_instance_buffers(Gpu& g) const {
  gpu::Device& device = *g.device;
  // The quad is filled at creation and lacks copy_dst, so it cannot be rewritten later.
  auto quad = device.create_buffer_init("overlay_vertex_buffer", gpu::BufferUsage::vertex,
                                        std::as_bytes(std::span(unit_quad)));
  if (!quad) return std::unexpected(quad.error());
  g.quad_buffer = *quad;
  // Uses the current capacity, so a repeated init after the buffer has grown keeps the recorded
  // capacity and the real size equal.
  auto instances = device.create_buffer({"overlay_instance_buffer", instance_capacity_ * instance_stride,
                                         gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!instances) return std::unexpected(instances.error());
  g.instance_buffer = *instances;
  return {};
}

// The rotate icon's texture, written once, with its view and sampler.
gpu::Result<void> OverlayRenderer::init_icon_texture(Gpu& g) {
  gpu::Device& device = *g.device;
  const auto& pixels = rotate_icon_rgba();
  auto texture = device.create_texture({"rotate_icon_texture",
                                        {rotate_icon_size, rotate_icon_size, 1},
                                        1,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
  if (!texture) return std::unexpected(texture.error());
  gpu::ImageCopyTexture destination;
  destination.texture = *texture;
  // A row is four bytes per pixel, matching rgba8unorm, with no padding between rows.
  if (auto written = g.queue->write_texture(destination, std::as_bytes(std::span(pixels)),
                                            {0, rotate_icon_size * 4, std::nullopt},
                                            {rotate_icon_size, rotate_icon_size, 1});
      !written) {
    return written;
  }
  g.icon_texture = *texture;
  auto view = g.icon_texture->create_view();
  if (!view) return std::unexpected(view.error());
  g.icon_view = *view;
  gpu::SamplerDescriptor sampler_descriptor;
  sampler_descriptor.label = "icon_sampler";
  // Linear filtering smooths the icon when its drawn size differs from the texture size. It
  // requires the filterable texture and filtering sampler types declared in init_icon_pipeline.
  sampler_descriptor.mag_filter = gpu::FilterMode::linear;
  sampler_descriptor.min_filter = gpu::FilterMode::linear;
  sampler_descriptor.mipmap_filter = gpu::FilterMode::nearest;
  auto sampler = device.create_sampler(sampler_descriptor);
  if (!sampler) return std::unexpected(sampler.error());
  g.icon_sampler = *sampler;
  return {};
}

// The icon's bind group (camera, texture, sampler), its pipeline and its instance buffer.
gpu::Result<void> OverlayRenderer::init_icon_pipeline(Gpu& g, const renderer::GpuState& state) const {
  gpu::Device& device = *g.device;
  gpu::BindGroupLayoutEntry texture_entry{1, gpu::ShaderStage::fragment, gpu::BindingType::texture};
  texture_entry.sample_type = gpu::TextureSampleType::float_filterable;
  gpu::BindGroupLayoutEntry sampler_entry{2, gpu::ShaderStage::fragment, gpu::BindingType::sampler};
  sampler_entry.sampler_type = gpu::SamplerBindingType::filtering;
  auto icon_layout = device.create_bind_group_layout(
      {"icon_bind_group_layout",
       {{0, gpu::ShaderStage::vertex, gpu::BindingType::uniform_buffer}, texture_entry, sampler_entry}});
  if (!icon_layout) return std::unexpected(icon_layout.error());
  // The icon has its own group because it needs a texture and sampler too, but it refers to the
  // same camera buffer, so one camera upload serves all pipelines.
  auto icon_group = device.create_bind_group({"icon_bind_group",
                                              *icon_layout,
                                              {{0, gpu::BufferBinding{g.camera_buffer, 0, std::nullopt}},
                                               {1, g.icon_view},
                                               {2, g.icon_sampler}}});
  if (!icon_group) return std::unexpected(icon_group.error());
  g.icon_bind_group = *icon_group;

  auto icon_module = device.create_shader_module(icon_shader_descriptor());
  if (!icon_module) return std::unexpected(icon_module.error());
  auto icon_pipeline_layout = device.create_pipeline_layout({"icon_pipeline_layout", {*icon_layout}});
  if (!icon_pipeline_layout) return std::unexpected(icon_pipeline_layout.error());
  // The shader reads just the two float pairs at the start of an instance, yet the stride is still
  // the full OverlayInstance, since the icons list stores whole records.
  auto icon_pipeline = device.create_render_pipeline(pipeline_descriptor(
      "icon_pipeline", state, *icon_pipeline_layout, *icon_module,
      {unit_quad_layout(),
       {instance_stride,
        gpu::VertexStepMode::instance,
        {{gpu::VertexFormat::float32x2, 0, 2}, {gpu::VertexFormat::float32x2, 8, 3}}}}));
  if (!icon_pipeline) return std::unexpected(icon_pipeline.error());
  g.icon_pipeline = *icon_pipeline;

  auto icon_instances = device.create_buffer({"icon_instance_buffer", icon_capacity_ * instance_stride,
                                              gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!icon_instances) return std::unexpected(icon_instances.error());
  g.icon_instance_buffer = *icon_instances;
  return {};
}

// Rebuilds the frame's geometry, uploads it and lists what to draw. An upload error does not stop
// the remaining steps; the first one is kept and returned at the end.
gpu::Result<void> OverlayRenderer::prepare(const OverlayFrame& frame, std::vector<OverlayDrawItem>& items) {
  if (frame.gpu == nullptr) return {};
  // The lists are emptied so that a later draw finds no counts left over from the previous frame.
  if (frame.interaction == nullptr) {
    lists_.clear();
    beams_.vertices.clear();
    beams_.head_dots.clear();
    return {};
  }
  if (!gpu_ || !gpu_->camera_buffer) return {};

  const OverlayCamera camera = OverlayCamera::from_camera(frame.camera);
  gpu::Result<void> result = upload_camera(camera);

  // Needed before building, because build_preview_instances appends.
  lists_.clear();
  // Without a world the lookup is an empty function, and the builder then skips entity outlines.
  const EntityBoxLookup boxes = frame.world ? world_entity_boxes(*frame.world) : EntityBoxLookup{};
  build_preview_instances(frame.interaction->previews, frame.camera, boxes, lists_);

  const core::LaserTrails* trails = frame.world ? frame.world->resource<core::LaserTrails>() : nullptr;
  build_laser_beams_into(beams_, trails, frame.now_ms, frame.camera.zoom);
  // Must come after the beams are built and before upload_lists, as the dots share the instance
  // buffer with the chrome. Being last in upper, they are drawn over the previews in it.
  append_head_dots(beams_.head_dots, lists_.upper);
  animating_ = beams_.live;

  // A camera error from above takes precedence over an upload error here.
  if (auto uploaded = upload_lists(); !uploaded && result) result = uploaded;
  append_draw_items(frame, items);
  return result;
}

// Skips the write when the camera equals the last one uploaded. The copy is updated only on
// success, so a failed write is tried again next frame.
gpu::Result<void> OverlayRenderer::upload_camera(const OverlayCamera& camera) {
  if (last_camera_ && *last_camera_ == camera) return {};
  auto written = gpu_->queue->write_buffer(*gpu_->camera_buffer, 0, gpu::as_bytes_of(camera));
  if (written) last_camera_ = camera;
  return written;
}

// Lower and upper share one instance buffer, with upper placed directly behind lower. Empty lists
// are skipped, and the first failure ends the upload.
gpu::Result<void> OverlayRenderer::upload_lists() {
  Gpu& g = *gpu_;
  if (!beams_.vertices.empty()) {
    if (auto grown = ensure_laser_capacity(static_cast<std::uint32_t>(beams_.vertices.size())); !grown) return grown;
    if (auto written = g.queue->write_buffer(*g.laser_buffer, 0, bytes_of(beams_.vertices)); !written) return written;
  }
  const std::size_t count = lists_.lower.size() + lists_.upper.size();
  if (count > 0) {
    // Room is made for both lists before either is written, because growing replaces the buffer
    // and does not copy its contents.
    if (auto grown = ensure_instance_capacity(static_cast<std::uint32_t>(count)); !grown) return grown;
    if (!lists_.lower.empty()) {
      if (auto written = g.queue->write_buffer(*g.instance_buffer, 0, bytes_of(lists_.lower)); !written) {
        return written;
      }
    }
    // With 3 lower and 5 upper instances, upper starts at 3 strides; draw derives the same offset
    // from the size of lower, so the two must agree.
    if (!lists_.upper.empty()) {
      if (auto written =
              g.queue->write_buffer(*g.instance_buffer, lists_.lower.size() * instance_stride, bytes_of(lists_.upper));
          !written) {
        return written;
      }
    }
  }
  if (!lists_.icons.empty()) {
    if (auto grown = ensure_icon_capacity(static_cast<std::uint32_t>(lists_.icons.size())); !grown) return grown;
    if (auto written = g.queue->write_buffer(*g.icon_instance_buffer, 0, bytes_of(lists_.icons)); !written) {
      return written;
    }
  }
  return {};
}

// Keeps the buffer while it is large enough and otherwise replaces it with the next power of two:
// 65 instances lead to room for 128. Capacity does not shrink. If the buffer is missing although
// the capacity suffices, it is created at the recorded capacity.
gpu::Result<void> OverlayRenderer::ensure_instance_capacity(std::uint32_t count) {
  if (count <= instance_capacity_ && gpu_->instance_buffer) return {};
  const std::uint32_t capacity = count > instance_capacity_ ? next_power_of_two(count) : instance_capacity_;
  auto buffer = gpu_->device->create_buffer({"overlay_instance_buffer", capacity * instance_stride,
                                             gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  // Buffer and capacity change together and only after creation succeeded, so a failure leaves the
  // old pair in place.
  gpu_->instance_buffer = *buffer;
  instance_capacity_ = capacity;
  return {};
}

// The icon buffer grows like the instance buffer, so any number of rotate icons fits in one frame.
gpu::Result<void> OverlayRenderer::ensure_icon_capacity(std::uint32_t count) {
  if (count <= icon_capacity_ && gpu_->icon_instance_buffer) return {};
  const std::uint32_t capacity = count > icon_capacity_ ? next_power_of_two(count) : icon_capacity_;
  auto buffer = gpu_->device->create_buffer({"icon_instance_buffer", capacity * instance_stride,
                                             gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  gpu_->icon_instance_buffer = *buffer;
  icon_capacity_ = capacity;
  return {};
}

// Also creates the buffer on first use. The minimum avoids repeated growth for short trails: 10
// vertices give 256, 300 give 512.
gpu::Result<void> OverlayRenderer::ensure_laser_capacity(std::uint32_t count) {
  if (count <= laser_capacity_ && gpu_->laser_buffer) return {};
  const std::uint32_t capacity = std::max(min_laser_capacity, next_power_of_two(count));
  auto buffer = gpu_->device->create_buffer({"laser_vertex_buffer", capacity * laser_stride,
                                             gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  gpu_->laser_buffer = *buffer;
  laser_capacity_ = capacity;
  return {};
}

// A draw item must name an entity, so one is chosen as carrier: the first selected entity, else
// the entity of the first outline preview, else the first visible one. It does not affect where
// the overlay appears, but without a carrier no item is emitted.
void OverlayRenderer::append_draw_items(const OverlayFrame& frame, std::vector<OverlayDrawItem>& items) const {
  if (lists_.empty()) return;
  std::optional<core::Entity> carrier;
  if (!frame.interaction->selection.empty()) {
    carrier = frame.interaction->selection.front();
  } else {
    for (const core::PreviewItem& item : frame.interaction->previews) {
      if (const auto* outline = std::get_if<core::preview::EntityOutline>(&item)) {
        carrier = outline->entity;
        break;
      }
    }
  }
  if (!carrier && !frame.visible_entities.empty()) carrier = frame.visible_entities.front();
  if (!carrier) return;
  if (!lists_.lower.empty()) items.push_back({*carrier, lower_group_key, lower_z_order, 1});
  // Icons are drawn with the upper group, so they alone are enough to request it. Beam vertices
  // are not tested here; a frame with beams gets this item through upper or icons, for example
  // through the head dots.
  if (!lists_.upper.empty() || !lists_.icons.empty()) items.push_back({*carrier, upper_group_key, upper_z_order, 2});
}

// Issues the draw calls for one group and returns how many were made. The counts come from the
// lists of the latest prepare.
std::uint32_t OverlayRenderer::draw(gpu::RenderPass& pass, std::uint64_t group_key_b) const {
  if (!gpu_) return 0;
  const Gpu& g = *gpu_;
  const bool chrome_ready = g.overlay_pipeline && g.quad_buffer && g.instance_buffer && g.camera_bind_group;
  const auto lower = static_cast<std::uint32_t>(lists_.lower.size());
  const auto upper = static_cast<std::uint32_t>(lists_.upper.size());
  std::uint32_t draws = 0;

  // Binds the range of the shared buffer that starts at instance first, so the draw itself counts
  // from 0. The 6 vertices are the two triangles of the unit quad, and all state is set anew
  // because the pass may hold another pipeline's.
  auto draw_instances = [&](std::uint64_t first, std::uint32_t count) {
    pass.set_pipeline(g.overlay_pipeline);
    pass.set_bind_group(0, g.camera_bind_group);
    pass.set_vertex_buffer(0, g.quad_buffer);
    pass.set_vertex_buffer(1, g.instance_buffer, first * instance_stride, count * instance_stride);
    pass.draw(6, count);
    ++draws;
  };

  // Any key other than the lower one falls through to the upper group.
  if (group_key_b == lower_group_key) {
    if (lower > 0 && chrome_ready) draw_instances(0, lower);
    return draws;
  }
  // The order below is the stacking order, since there is no depth test: beams first, then the
  // upper chrome with the head dots, then the icons on top.
  const auto laser_count = static_cast<std::uint32_t>(beams_.vertices.size());
  if (laser_count > 0 && g.laser_pipeline && g.laser_buffer && g.camera_bind_group) {
    pass.set_pipeline(g.laser_pipeline);
    pass.set_bind_group(0, g.camera_bind_group);
    pass.set_vertex_buffer(0, g.laser_buffer, 0, laser_count * laser_stride);
    pass.draw(laser_count, 1);
    ++draws;
  }
  // The size of lower is the index of the first upper instance, matching the offset used in
  // upload_lists.
  if (upper > 0 && chrome_ready) draw_instances(lower, upper);
  const auto icons = static_cast<std::uint32_t>(lists_.icons.size());
  if (icons > 0 && g.icon_pipeline && g.icon_bind_group && g.icon_instance_buffer && g.quad_buffer) {
    pass.set_pipeline(g.icon_pipeline);
    // This replaces the camera group in slot 0; the icon's group carries the camera as its own
    // binding 0.
    pass.set_bind_group(0, g.icon_bind_group);
    pass.set_vertex_buffer(0, g.quad_buffer);
    pass.set_vertex_buffer(1, g.icon_instance_buffer, 0, icons * instance_stride);
    pass.draw(6, icons);
    ++draws;
  }
  return draws;
}

}  // namespace quillmere::plugins::overlay
