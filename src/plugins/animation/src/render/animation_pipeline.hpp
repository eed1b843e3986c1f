#pragma once

// The GPU side of baked animations: the pipeline every animation draws with, the layout of each
// animation's geometry bindings, and the baked data of one document as it lives on the GPU.

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "document/model/layers.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::animation {

inline constexpr std::uint64_t initial_instance_capacity = 64;

struct AnimationPipelineState {
  std::shared_ptr<gpu::RenderPipeline> pipeline;                // "animation-sdf-pipeline"
  std::shared_ptr<gpu::BindGroupLayout> geometry_layout;        // "animation-sdf-bind-group-layout"
  std::shared_ptr<gpu::Buffer> instance_buffer;                 // "animation-sdf-instance-buffer"
  std::uint64_t instance_capacity = initial_instance_capacity;  // records the buffer holds
  std::uint32_t uploaded_instance_count = 0;
  bool data_texture_mode = false;
};

// Group 1 of the animation shader: the uniform, then curves, paths, frames and grid as read-only storage
// buffers or as data textures.
gpu::BindGroupLayoutDescriptor geometry_layout_descriptor(bool data_texture_mode);

// "animation-sdf-pipeline" with [camera layout, geometry layout] into the board's colour target, its
// modules and layout released once it is made.
gpu::Result<AnimationPipelineState> create_animation_pipeline(gpu::Device& device,
                                                              std::shared_ptr<gpu::BindGroupLayout> camera_layout,
                                                              gpu::TextureFormat color_format,
                                                              std::uint32_t sample_count, bool data_texture_mode);

// "animation-sdf-pipeline" alone, for geometry bindings of `geometry_layout` that already exist: a new
// camera layout needs a new pipeline, while the baked documents' bind groups stay as they are.
gpu::Result<std::shared_ptr<gpu::RenderPipeline>> create_animation_sdf_pipeline(
    gpu::Device& device, std::shared_ptr<gpu::BindGroupLayout> camera_layout,
    std::shared_ptr<gpu::BindGroupLayout> geometry_layout, gpu::TextureFormat color_format, std::uint32_t sample_count,
    bool data_texture_mode);

struct StorageGeometry {
  std::shared_ptr<gpu::Buffer> curves;  // "animation-sdf-curves-buffer"
  std::shared_ptr<gpu::Buffer> paths;   // "animation-sdf-paths-buffer"
  std::shared_ptr<gpu::Buffer> frames;  // "animation-sdf-frames-buffer"
  std::shared_ptr<gpu::Buffer> grid;    // "animation-sdf-grid-buffer"
};

struct TextureGeometry {
  renderer::DataTexture curves;  // "animation-sdf-curves-tex"
  renderer::DataTexture paths;   // "animation-sdf-paths-tex", three texels per path
  renderer::DataTexture frames;  // "animation-sdf-frames-tex"
  renderer::DataTexture grid;    // "animation-sdf-grid-tex"
};

struct LoadedAnimation {
  std::variant<StorageGeometry, TextureGeometry> geometry;
  std::shared_ptr<gpu::Buffer> uniform_buffer;  // "animation-sdf-composition-uniform-buffer"
  std::shared_ptr<gpu::BindGroup> bind_group;   // "animation-sdf-bind-group"
  std::uint32_t frame_count = 0;                // 0 draws nothing
  float composition_width = 0.0f;
  float composition_height = 0.0f;
};

// Every frame of the document composed, gridded and uploaded in the pipeline state's mode. Never fails: a
// GPU refusal is logged with `file_path` and leaves an animation of no frames; a document beyond the
// limits bakes the frames that fit, with one warning naming the file.
LoadedAnimation bake_animation(const lottie::ParsedAnimation& document, const AnimationPipelineState& pipeline_state,
                               gpu::Device& device, gpu::Queue& queue, std::string_view file_path);

}  // namespace quillmere::plugins::animation
