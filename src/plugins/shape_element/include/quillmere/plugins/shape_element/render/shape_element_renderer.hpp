#pragma once

// The renderer of "shape-element": every entity with a Transform and a Geometry becomes one instanced quad
// coloured by the signed-distance shader. Prepare reads the components into one cached 140-byte record per
// shape and emits a draw item; draw copies the records of a run into the instance buffer, writes the area
// of every clipping shape of the run into the stencil, then draws the whole run with one instanced draw.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/shape_element/render/shape_instance.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::shape_element {

inline constexpr std::string_view shape_renderer_log_target = "quillmere_plugin_shape_element::renderer";

// Lets a warning through at most once per interval; the first one always passes.
class WarningLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit WarningLimiter(Clock::duration interval = std::chrono::seconds(1)) : interval_(interval) {}
  bool allow(Clock::time_point now = Clock::now());

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
};

// The descriptor of the two pipelines over `module`: the main one (fs_main, premultiplied blending) or the
// stencil one (fs_stencil_mask, no colour written). Both replace the stencil with the reference on pass.
gpu::RenderPipelineDescriptor shape_pipeline_descriptor(bool stencil, std::shared_ptr<gpu::PipelineLayout> layout,
                                                        std::shared_ptr<gpu::ShaderModule> module,
                                                        gpu::TextureFormat format, std::uint32_t sample_count);
gpu::VertexBufferLayout shape_instance_layout();

// A cached record with whether its entity clips its children, so that a run needs one lookup per item.
struct CachedShape {
  ShapeElementInstance record;
  bool clips = false;
};

class ShapeElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "shape-element";
  static constexpr std::uint32_t initial_capacity = 1024;

  std::string_view name() const override { return renderer_name; }

  // Builds the shader, both pipelines, the fallback camera and the instance buffer. A GPU failure is
  // logged and leaves the renderer without pipelines, so its runs are skipped.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);
  void begin_frame() override { instance_offset = 0; }

  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {visible_count, cached_count}; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> watched_components() const override;

  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // Makes the instance buffer hold `records` records: grows to the next power of two, never shrinks.
  gpu::Result<void> ensure_instance_capacity(gpu::Device& device, std::uint32_t records);

  const std::shared_ptr<gpu::RenderPipeline>& main_pipeline() const { return main_pipeline_; }
  const std::shared_ptr<gpu::RenderPipeline>& stencil_pipeline() const { return stencil_pipeline_; }
  const std::shared_ptr<gpu::Buffer>& instance_buffer() const { return instance_buffer_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }

  std::vector<ShapeElementInstance> staging_instances;
  std::vector<std::uint32_t> clip_indices;
  std::unordered_map<core::Entity, CachedShape> instance_cache;
  std::unordered_set<core::Entity> clip_entities;
  std::uint32_t instance_capacity = initial_capacity;
  std::uint32_t instance_offset = 0;
  std::uint32_t cached_count = 0;
  std::uint32_t visible_count = 0;

 private:
  const renderer::GpuState* gpu_ = nullptr;
  std::shared_ptr<gpu::RenderPipeline> main_pipeline_;
  std::shared_ptr<gpu::RenderPipeline> stencil_pipeline_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::shared_ptr<gpu::Buffer> instance_buffer_;
  std::optional<renderer::Camera> written_camera_;
  std::vector<std::uint64_t> missing_;
  WarningLimiter missing_warning_;
  WarningLimiter empty_warning_;
};

}  // namespace quillmere::plugins::shape_element
