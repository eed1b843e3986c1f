#pragma once

// The renderer of animation elements. Its set-up makes the camera objects, the instance buffer and the
// signed-distance pipeline every baked animation draws with; documents are baked against the pipeline
// state current at the time (bake_animation in animation_pipeline.hpp).

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/animation_pipeline.hpp"

namespace quillmere::plugins::animation {

class AnimationElementRenderer : public renderer::ElementRenderer {
 public:
  std::string_view name() const override { return "animation"; }
  std::span<const core::TypeId> watched_components() const override { return {}; }

  // Replaces the camera objects and the pipeline state. A step that fails is logged once; the pipeline state
  // then stays absent and nothing is drawn.
  void init(const renderer::GpuState& gpu) override;

  const std::optional<AnimationPipelineState>& pipeline_state() const { return pipeline_state_; }
  const std::shared_ptr<gpu::BindGroupLayout>& camera_layout() const { return camera_layout_; }
  const std::shared_ptr<gpu::Buffer>& camera_buffer() const { return camera_buffer_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }
  gpu::TextureFormat color_format() const { return color_format_; }
  std::uint32_t sample_count() const { return sample_count_; }

 private:
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  std::optional<AnimationPipelineState> pipeline_state_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  gpu::TextureFormat color_format_ = gpu::TextureFormat::rgba8unorm;
  std::uint32_t sample_count_ = 1;
  bool set_up_failure_logged_ = false;
};

}  // namespace quillmere::plugins::animation
