/*
 * Sets up and re-targets the GPU objects that animations are drawn with, and answers the board's
 * questions about redraws, ownership and failed loads. init runs set_up, which makes a camera of
 * its own and then the pipeline; the pipeline state is stored last, and its presence means the
 * rest exists. Later adopt_camera_layout swaps pipeline and camera group for the board's shared
 * layout. The redraw answers come from the load lists and from the delay that the last prepare
 * left behind.
 */
#include "render/animation_renderer.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::animation {
namespace {

constexpr std::string_view renderer_log_target = "quillmere_plugin_animation::plugin";

// The camera the renderer's own buffer holds; the board's shared camera bind group is used when there is one.
constexpr renderer::Camera default_camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};

// Both places that make a camera bind group fill binding 0 with the uniform buffer, so this entry
// and those groups must change together.
gpu::BindGroupLayoutDescriptor camera_layout_descriptor() {
  gpu::BindGroupLayoutEntry entry;
  entry.binding = 0;
  entry.visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  entry.type = gpu::BindingType::uniform_buffer;
  return {"animation_camera_layout", {entry}};
}

}  // namespace

AnimationElementRenderer::AnimationElementRenderer()
    : AnimationElementRenderer(std::make_unique<AnimationLoads>(), utils::system_clock()) {}

// Only the clock's address is kept, so the clock must outlive the renderer.
AnimationElementRenderer::AnimationElementRenderer(std::unique_ptr<AnimationLoads> loads, const utils::Clock& clock)
    : loads_(std::move(loads)), clock_(&clock) {}

AnimationElementRenderer::~AnimationElementRenderer() = default;

std::span<const core::TypeId> AnimationElementRenderer::watched_components() const {
  // Static, because the returned span only points at the array.
  static const core::TypeId watched[] = {core::TypeId::of<Animation>(), core::TypeId::of<core::Transform>(),
                                         core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>()};
  return watched;
}

void AnimationElementRenderer::begin_frame() { loads_->poll(); }

// The flags take effect at the next prepare: while either is false no clip gains time, yet visible
// elements are still listed at their current frame.
void AnimationElementRenderer::configure(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  if (const auto found = settings.find("tabVisible"); found != settings.end() && found->is_boolean()) {
    tab_visible_ = found->get<bool>();
  }
  if (const auto found = settings.find("windowFocused"); found != settings.end() && found->is_boolean()) {
    window_focused_ = found->get<bool>();
  }
}

bool AnimationElementRenderer::has_pending_loads() const {
  // The second test covers texts that have arrived but wait for the next prepare to take them in.
  return !pending_loads_.empty() || !loads_->fetched().borrow()->empty();
}

std::optional<double> AnimationElementRenderer::redraw_delay_ms() const {
  // Zero asks for a redraw at once, which keeps the loads being polled even if no clip plays.
  if (has_pending_loads()) return 0.0;
  return next_frame_delay_ms_;
}

bool AnimationElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<Animation>(entity);
}

std::span<const core::TypeId> AnimationElementRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<Animation>()};
  return types;
}

bool AnimationElementRenderer::load_failed(std::string_view file_path) const {
  // A failed path counts until start_loads asks for it again or a document is read; a refused one
  // stays. These containers have no transparent hash, hence the temporary strings.
  return failed_loads_.contains(std::string(file_path)) || refused_paths_.contains(std::string(file_path));
}

void AnimationElementRenderer::init(const renderer::GpuState& gpu) {
  auto made = set_up(gpu);
  if (made || set_up_failure_logged_) return;
  set_up_failure_logged_ = true;
  utils::logger(renderer_log_target).error("[animation] renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> AnimationElementRenderer::set_up(const renderer::GpuState& gpu) {
  // What an earlier set-up made goes first, so that a failure leaves nothing half made to draw with.
  pipeline_state_.reset();
  camera_layout_.reset();
  camera_buffer_.reset();
  camera_bind_group_.reset();
  if (!gpu.device) return gpu::gpu_error("no device");
  gpu::Device& device = *gpu.device;

  // The new objects stay in locals until all three exist, so a failure among them leaves the
  // camera members empty.
  auto layout = device.create_bind_group_layout(camera_layout_descriptor());
  if (!layout) return std::unexpected(layout.error());
  const auto camera_bytes = renderer::CameraUniform::from_camera(default_camera).to_bytes();
  auto buffer = device.create_buffer_init("animation_camera_buffer",
                                          gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, camera_bytes);
  if (!buffer) return std::unexpected(buffer.error());
  auto group = device.create_bind_group(
      {"animation_camera_bind_group", *layout, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  if (!group) return std::unexpected(group.error());
  camera_layout_ = std::move(*layout);
  camera_buffer_ = std::move(*buffer);
  camera_bind_group_ = std::move(*group);
  color_format_ = gpu.config.format;
  sample_count_ = gpu.sample_count;

  // WebGL2 has no storage buffers, so the geometry is read from data textures there.
  const bool data_texture_mode = gpu.backend == gpu::BackendCode::webgl2;
  auto state = create_animation_pipeline(device, camera_layout_, color_format_, sample_count_, data_texture_mode);
  if (!state) return std::unexpected(state.error());
  pipeline_state_ = std::move(*state);
  return {};
}

void AnimationElementRenderer::adopt_camera_layout(const renderer::GpuState& gpu,
                                                   const std::shared_ptr<gpu::BindGroupLayout>& layout) {
  // Called in every prepare; once the layout has been taken, the comparison ends the call here.
  if (!layout || layout == camera_layout_ || !pipeline_state_ || !camera_buffer_ || !gpu.device) return;
  gpu::Device& device = *gpu.device;
  auto group = device.create_bind_group(
      {"animation_camera_bind_group", layout, {{0, gpu::BufferBinding{camera_buffer_, 0, std::nullopt}}}});
  // The geometry layout is reused, so the bind groups of documents already baked still fit the new
  // pipeline. No pipeline is tried when the group failed, and the group's error is passed on
  // instead.
  auto pipeline = group ? create_animation_sdf_pipeline(device, layout, pipeline_state_->geometry_layout, color_format_,
                                                        sample_count_, pipeline_state_->data_texture_mode)
                        : std::unexpected(group.error());
  if (!pipeline) {
    if (!adopt_failure_logged_) {
      adopt_failure_logged_ = true;
      utils::logger(renderer_log_target).warn("[animation] the shared camera layout was not taken: {}",
                                              pipeline.error().message);
    }
    return;
  }
  // Members change only after both objects were made, so layout, group and pipeline always match.
  // After a failure the old layout stays recorded, and the next prepare tries again without
  // another log line.
  camera_layout_ = layout;
  camera_bind_group_ = std::move(*group);
  pipeline_state_->pipeline = std::move(*pipeline);
}

}  // namespace quillmere::plugins::animation
