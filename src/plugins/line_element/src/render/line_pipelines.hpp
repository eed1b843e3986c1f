#pragma once

#include <cstdint>
#include <memory>

#include "quillmere/gpu/device.hpp"

// The three connector pipelines. All draw triangle lists of quads made from the vertex index, without
// culling, into one colour target, and declare the board pass's depth24plus-stencil8 attachment with a
// depth test that always passes and writes nothing, so drawing order alone decides what lies on top.
namespace quillmere::plugins::line_element {

// "lines_camera_bind_group_layout": binding 0, a uniform buffer seen by both stages.
gpu::Result<std::shared_ptr<gpu::BindGroupLayout>> create_camera_bind_group_layout(gpu::Device& device);

// The line and arrow pipelines, which share "line-pipeline-layout" and straight-alpha blending.
struct LinePipelines {
  std::shared_ptr<gpu::RenderPipeline> line;
  std::shared_ptr<gpu::RenderPipeline> arrow;
};

// The modules "line-vertex-shader" and "line-fragment-shader", the layout "line-pipeline-layout" and
// "line-pipeline"; then "arrow-vertex-shader", "arrow-fragment-shader" and "arrow-pipeline".
gpu::Result<LinePipelines> create_line_pipelines(gpu::Device& device, gpu::TextureFormat format,
                                                 const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                 std::uint32_t sample_count);

// "lines_handle_shader", "lines_handle_pipeline_layout" and "lines_handle_pipeline", whose output is
// premultiplied.
gpu::Result<std::shared_ptr<gpu::RenderPipeline>> create_handle_pipeline(
    gpu::Device& device, gpu::TextureFormat format, const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
    std::uint32_t sample_count);

}  // namespace quillmere::plugins::line_element
