/*
 * Builds the GPU pipelines for lines, arrow heads and handles, and the camera layout they share.
 * The camera layout is made first and passed to both pipeline functions. Those compile their
 * shader modules, wrap the camera layout in a pipeline layout and fill one common descriptor, so
 * the pipelines differ just in programs, instance layout, blending and label. The first step that
 * fails returns its error, and what was made before it is released with its shared pointers.
 */
#include "render/line_pipelines.hpp"

#include <string>
#include <utility>

#include "quillmere/plugins/line_element/render/line_instances.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "render/line_shaders.hpp"

namespace quillmere::plugins::line_element {
namespace {

gpu::RenderPipelineDescriptor pipeline_descriptor(std::string label, std::shared_ptr<gpu::PipelineLayout> layout,
                                                  std::shared_ptr<gpu::ShaderModule> vertex,
                                                  std::shared_ptr<gpu::ShaderModule> fragment,
                                                  gpu::VertexBufferLayout instances, gpu::TextureFormat format,
                                                  gpu::BlendState blend, std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  // The entry names here and in the fragment state must equal those the shader descriptors
  // register. The single buffer layout takes slot 0, where draw_overlay binds the handle
  // instances.
  descriptor.vertex = {std::move(vertex), "vs_main", {std::move(instances)}};
  descriptor.primitive = {};  // triangle list, counter-clockwise front faces, no culling
  descriptor.depth_stencil = renderer::board_pass_depth_stencil();
  // The mask keeps all samples and alpha does not drive coverage. The sample count, like the
  // colour format, has to equal that of the pass the pipeline is used in.
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  descriptor.fragment = gpu::FragmentState{std::move(fragment), "fs_main", {{format, blend, gpu::ColorWrite::all}}};
  return descriptor;
}

}  // namespace

// The fragment stage needs the camera too, because it turns pixel widths into world units with
// camera.zoom. No dynamic offset is declared, so the group is bound without one.
gpu::Result<std::shared_ptr<gpu::BindGroupLayout>> create_camera_bind_group_layout(gpu::Device& device) {
  return device.create_bind_group_layout(
      {"lines_camera_bind_group_layout",
       {{.binding = 0,
         .visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment,
         .type = gpu::BindingType::uniform_buffer,
         .has_dynamic_offset = false,
         .min_binding_size = 0}}});
}

gpu::Result<LinePipelines> create_line_pipelines(gpu::Device& device, gpu::TextureFormat format,
                                                 const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                 std::uint32_t sample_count) {
  auto line_vertex = device.create_shader_module(line_vertex_shader_descriptor());
  if (!line_vertex) return std::unexpected(line_vertex.error());
  auto line_fragment = device.create_shader_module(line_fragment_shader_descriptor());
  if (!line_fragment) return std::unexpected(line_fragment.error());
  // Sharing this layout means a camera group bound for the line pipeline stays valid when the
  // arrow pipeline is set.
  auto layout = device.create_pipeline_layout({"line-pipeline-layout", {camera_layout}});
  if (!layout) return std::unexpected(layout.error());
  // Straight alpha blending fits the fragment programs of lines and arrows, which scale alpha by
  // coverage and leave the colour as it is.
  auto line = device.create_render_pipeline(pipeline_descriptor("line-pipeline", *layout, *line_vertex, *line_fragment,
                                                                line_instance_layout(), format,
                                                                gpu::BlendState::alpha_blending(), sample_count));
  if (!line) return std::unexpected(line.error());
  auto arrow_vertex = device.create_shader_module(arrow_vertex_shader_descriptor());
  if (!arrow_vertex) return std::unexpected(arrow_vertex.error());
  auto arrow_fragment = device.create_shader_module(arrow_fragment_shader_descriptor());
  if (!arrow_fragment) return std::unexpected(arrow_fragment.error());
  auto arrow = device.create_render_pipeline(pipeline_descriptor("arrow-pipeline", *layout, *arrow_vertex,
                                                                 *arrow_fragment, arrow_instance_layout(), format,
                                                                 gpu::BlendState::alpha_blending(), sample_count));
  if (!arrow) return std::unexpected(arrow.error());
  return LinePipelines{std::move(*line), std::move(*arrow)};
}

gpu::Result<std::shared_ptr<gpu::RenderPipeline>> create_handle_pipeline(
    gpu::Device& device, gpu::TextureFormat format, const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
    std::uint32_t sample_count) {
  // One module holds both entry points, so it is passed twice below, as vertex and as fragment
  // module.
  auto module = device.create_shader_module(handle_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto layout = device.create_pipeline_layout({"lines_handle_pipeline_layout", {camera_layout}});
  if (!layout) return std::unexpected(layout.error());
  return device.create_render_pipeline(pipeline_descriptor("lines_handle_pipeline", *layout, *module, *module,
                                                           handle_instance_layout(), format,
                                                           gpu::BlendState::premultiplied_alpha(), sample_count));
}

}  // namespace quillmere::plugins::line_element
