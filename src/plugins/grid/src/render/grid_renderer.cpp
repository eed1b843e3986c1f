/*
 * Draws the board's background, fill and grid together, as one triangle over the whole target.
 * init builds the pipeline, two uniform buffers and their bind group; configure merely stores the
 * chosen style and colour. On each frame prepare must run before draw: it brings the two buffers
 * up to date, then emits an item for each entity that carries the Grid marker, and draw turns a
 * non-empty group into a single draw call. The values last written are remembered, so a frame in
 * which nothing changed writes nothing.
 */
#include "quillmere/plugins/grid/render/grid_renderer.hpp"

#include <cstring>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/grid/components.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/utils/color.hpp"
#include "quillmere/utils/log.hpp"
#include "render/grid_shader.hpp"

namespace quillmere::plugins::grid {

// The bind group refers to the two buffers, so writing new bytes into them in place is enough for
// the next draw; it never has to be rebuilt when the camera or the settings change.
struct GridRenderer::Gpu {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::Buffer> camera_buffer;
  std::shared_ptr<gpu::Buffer> settings_buffer;
  std::shared_ptr<gpu::BindGroup> bind_group;
};

namespace {

// One module serves both stages, its entry points told apart by name. The vertex stage is given no
// buffers because the shader derives its corners from the vertex index.
gpu::RenderPipelineDescriptor grid_pipeline_descriptor(const renderer::GpuState& state,
                                                       std::shared_ptr<gpu::PipelineLayout> layout,
                                                       std::shared_ptr<gpu::ShaderModule> module) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = "grid_pipeline";
  descriptor.layout = std::move(layout);
  descriptor.vertex = {module, "vs_main", {}};
  // With alpha blending, a background colour whose alpha is below 1 lets what the target already
  // holds show through.
  descriptor.fragment =
      gpu::FragmentState{module, "fs_main", {{state.config.format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::all}}};
  descriptor.primitive.topology = gpu::PrimitiveTopology::triangle_list;
  // Colour format, depth-stencil state and sample count have to agree with the pass the pipeline
  // is used in, so they are taken from the shared state and the board pass instead of being chosen
  // here.
  descriptor.depth_stencil = renderer::board_pass_depth_stencil();
  descriptor.multisample.count = state.sample_count;
  return descriptor;
}

// Walks the length of a, so b must be at least as long.
bool same_floats(std::span<const float> a, std::span<const float> b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Compared field by field as floats, so -0 equals 0 and a NaN always counts as a change.
bool same_camera(const renderer::CameraUniform& a, const renderer::CameraUniform& b) {
  return same_floats(a.view_proj, b.view_proj) && same_floats(a.inv_view_proj, b.inv_view_proj) &&
         same_floats(a.position, b.position) && a.zoom == b.zoom && a._padding1 == b._padding1 &&
         same_floats(a.viewport_size, b.viewport_size) && same_floats(a._padding2, b._padding2);
}

// Ordered min x, min y, max x, max y; all zeros when the entity has no bounding box.
std::array<float, 4> bounds_of(const core::WorldContext& world, core::Entity entity) {
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!bounds) return {};
  return {bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
}

spdlog::logger& log() { return utils::logger("quillmere_plugin_grid::renderer"); }

}  // namespace

// Constructor and destructor are defined here because Gpu is an incomplete type outside this
// source, and destroying its owner needs the full definition.
GridRenderer::GridRenderer() = default;
GridRenderer::~GridRenderer() = default;

bool GridRenderer::initialised() const { return gpu_ && gpu_->camera_buffer && gpu_->settings_buffer; }

// A failure is logged and not passed on. If nothing was built before, gpu_ stays empty, and
// prepare and draw then return without doing anything.
void GridRenderer::init(const renderer::GpuState& state) {
  if (auto built = build_gpu_objects(state); !built) log().error("grid init failed: {}", built.error().message);
}

// Everything is built into locals and handed to gpu_ in the last step, so an early return leaves
// gpu_ as it was and never half filled.
gpu::Result<void> GridRenderer::build_gpu_objects(const renderer::GpuState& state) {
  if (!state.device) return std::unexpected(gpu::GpuError{"no device"});
  auto& device = *state.device;
  // The binding numbers must match the uniform blocks named in grid_shader_descriptor: 0 for the
  // camera, which the vertex stage reads, and 1 for the settings, which the fragment stage reads.
  auto bind_group_layout = device.create_bind_group_layout(
      {"grid_bind_group_layout",
       {{.binding = 0, .visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment,
         .type = gpu::BindingType::uniform_buffer},
        {.binding = 1, .visibility = gpu::ShaderStage::fragment, .type = gpu::BindingType::uniform_buffer}}});
  if (!bind_group_layout) return std::unexpected(bind_group_layout.error());
  auto module = device.create_shader_module(grid_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto pipeline_layout = device.create_pipeline_layout({"grid_pipeline_layout", {*bind_group_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto pipeline = device.create_render_pipeline(grid_pipeline_descriptor(state, *pipeline_layout, *module));
  if (!pipeline) return std::unexpected(pipeline.error());

  const auto initial_camera = renderer::CameraUniform::from_camera(renderer::Camera{}).to_bytes();
  auto camera_buffer = device.create_buffer_init("grid_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                                 initial_camera);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  const auto initial_settings =
      GridSettingsUniform::make(grid_type_, background_color_, grid_params(1.0f)).to_bytes();
  auto settings_buffer = device.create_buffer_init(
      "grid_settings_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, initial_settings);
  if (!settings_buffer) return std::unexpected(settings_buffer.error());
  auto bind_group = device.create_bind_group({"grid_bind_group",
                                              *bind_group_layout,
                                              {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}},
                                               {1, gpu::BufferBinding{*settings_buffer, 0, std::nullopt}}}});
  if (!bind_group) return std::unexpected(bind_group.error());

  auto objects = std::make_unique<Gpu>();
  objects->pipeline = std::move(*pipeline);
  objects->camera_buffer = std::move(*camera_buffer);
  objects->settings_buffer = std::move(*settings_buffer);
  objects->bind_group = std::move(*bind_group);
  gpu_ = std::move(objects);
  return {};
}

// Touches no GPU object, so it may run before init; upload_settings notices the difference in the
// next prepare. A missing or unusable value keeps the current one.
void GridRenderer::configure(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  if (const auto type = settings.find("gridType"); type != settings.end() && type->is_string()) {
    const auto& text = type->get_ref<const std::string&>();
    // Any other string, not just "lines", selects lines.
    grid_type_ = text == "none" ? GridType::none : text == "dots" ? GridType::dots : GridType::lines;
  }
  if (const auto color = settings.find("backgroundColor"); color != settings.end()) {
    if (const auto parsed = utils::parse_color(*color)) {
      background_color_ = {parsed->r, parsed->g, parsed->b, parsed->a};
    }
  }
}

gpu::Result<void> GridRenderer::upload_camera(gpu::Queue& queue, const renderer::Camera& camera) {
  const auto uniform = renderer::CameraUniform::from_camera(camera);
  if (last_camera_ && same_camera(*last_camera_, uniform)) return {};
  const auto bytes = uniform.to_bytes();
  if (auto written = queue.write_buffer(*gpu_->camera_buffer, 0, bytes); !written) return written;
  // Remembered after the write has succeeded, so a failed write is tried again on the next frame.
  last_camera_ = uniform;
  return {};
}

// The parameters depend on the zoom alone, so panning rewrites the camera buffer but leaves this
// one untouched.
gpu::Result<void> GridRenderer::upload_settings(gpu::Queue& queue, const GridParams& params) {
  const bool unchanged = last_grid_type_ == static_cast<std::uint8_t>(grid_type_) && last_background_ &&
                         *last_background_ == background_color_ && last_params_ && *last_params_ == params;
  if (unchanged) return {};
  const auto bytes = GridSettingsUniform::make(grid_type_, background_color_, params).to_bytes();
  if (auto written = queue.write_buffer(*gpu_->settings_buffer, 0, bytes); !written) return written;
  last_grid_type_ = static_cast<std::uint8_t>(grid_type_);
  last_background_ = background_color_;
  last_params_ = params;
  return {};
}

// Each buffer is brought up to date on its own, so a failed camera write still lets new settings through;
// the first failure is returned.
gpu::Result<void> GridRenderer::upload(gpu::Queue& queue, const renderer::Camera& camera) {
  auto camera_written = upload_camera(queue, camera);
  auto settings_written = upload_settings(queue, grid_params(camera.zoom));
  return camera_written ? settings_written : camera_written;
}

renderer::DrawItem GridRenderer::draw_item_for(const core::WorldContext& world, core::Entity entity) {
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = bounds_of(world, entity);
  return item;
}

void GridRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                           renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Without a queue or the buffers no items are emitted, so draw gets nothing from this frame.
  if (!frame.gpu || !frame.gpu->queue || !initialised()) return;
  if (auto uploaded = upload(*frame.gpu->queue, frame.camera); !uploaded) {
    // Warns once per run of failures: the flag silences the following frames until an upload
    // succeeds.
    if (!upload_failing_) log().warn("grid upload failed: {}", uploaded.error().message);
    upload_failing_ = true;
  } else {
    upload_failing_ = false;
  }
  // Items are emitted even after a failed upload; the grid is then drawn with what the buffers
  // last received.
  for (const auto entity : entities) {
    if (owns(world, entity)) out.push_back(draw_item_for(world, entity));
  }
}

void GridRenderer::draw(renderer::RenderContext&, const renderer::DrawGroup& group,
                        renderer::DrawContext& draw_context) {
  if (group.items.empty() || !draw_context.pass || !gpu_ || !gpu_->pipeline) return;
  auto& pass = *draw_context.pass;
  pass.set_pipeline(gpu_->pipeline);
  pass.set_bind_group(0, gpu_->bind_group);
  // Three vertices, one instance, however many items the group holds: the triangle already fills
  // the target, and a second one would blend the background over itself.
  pass.draw(3, 1, 0, 0);
  if (draw_context.draw_counter) ++*draw_context.draw_counter;
}

std::span<const core::TypeId> GridRenderer::watched_components() const {
  // Static, because the returned span points into the array and must outlive the call.
  static const core::TypeId watched[] = {core::TypeId::of<Grid>()};
  return watched;
}

bool GridRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return static_cast<bool>(world.get<Grid>(entity));
}

std::span<const core::TypeId> GridRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<Grid>()};
  return types;
}

}  // namespace quillmere::plugins::grid
