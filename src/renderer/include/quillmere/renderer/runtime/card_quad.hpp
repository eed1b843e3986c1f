#pragma once

// What the renderers that draw each element as one textured or shaded quad share: the unit quad, its
// pipeline in the merged board pass, the camera binding and the sampler of pictures.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

// A pipeline "<label>" drawing the unit quad (position and uv at the same corner, two float pairs per
// vertex) with "vs_main" and "fs_main" of `module`, alpha-blended into the board's colour target.
gpu::RenderPipelineDescriptor card_quad_pipeline_descriptor(std::string label, std::shared_ptr<gpu::PipelineLayout> layout,
                                                            std::shared_ptr<gpu::ShaderModule> module,
                                                            gpu::TextureFormat format, std::uint32_t sample_count);

struct CardQuadResources {
  std::shared_ptr<gpu::Buffer> camera_buffer;  // "<prefix>_camera_buffer", a copy destination
  std::shared_ptr<gpu::BindGroup> camera_bind_group;
  std::shared_ptr<gpu::Buffer> vertex_buffer;  // the unit quad's four corners
  std::shared_ptr<gpu::Buffer> index_buffer;   // its two triangles
};

// The camera uniform holding `camera`, bound at 0 of `camera_layout`, and the unit quad's buffers, each
// labelled after `prefix`.
gpu::Result<CardQuadResources> make_card_quad_resources(gpu::Device& device, std::string_view prefix,
                                                        const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                        const Camera& camera);

// Trilinear filtering with up to 16× anisotropy (the layer applies it only where the device has it).
gpu::SamplerDescriptor trilinear_sampler_descriptor(std::string label);

}  // namespace quillmere::renderer
