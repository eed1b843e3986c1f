#pragma once

// What the three page pipelines share with the merged board pass: its depth-stencil state (nothing
// tested, nothing written) and premultiplied blending into the board's colour target.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"

namespace quillmere::plugins::pdf {

using renderer::board_pass_depth_stencil;

inline gpu::FragmentState premultiplied_fragment(std::shared_ptr<gpu::ShaderModule> module,
                                                 gpu::TextureFormat color_format) {
  return gpu::FragmentState{
      std::move(module), "fs_main", {{color_format, gpu::BlendState::premultiplied_alpha(), gpu::ColorWrite::all}}};
}

// Triangle lists, counter-clockwise fronts and no culling: glyph and page quads are mirrored in y.
inline gpu::PrimitiveState page_primitive() {
  return {gpu::PrimitiveTopology::triangle_list, std::nullopt, gpu::FrontFace::ccw, gpu::CullMode::none};
}

// A page pipeline "<label>": "vs_main" of `module` over `buffers`, the page primitive, the board pass's
// depth-stencil state, `sample_count` samples and "fs_main" premultiplied into `color_format`.
inline gpu::RenderPipelineDescriptor page_pipeline_descriptor(std::string label,
                                                              std::shared_ptr<gpu::PipelineLayout> layout,
                                                              const std::shared_ptr<gpu::ShaderModule>& module,
                                                              std::vector<gpu::VertexBufferLayout> buffers,
                                                              gpu::TextureFormat color_format,
                                                              std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  descriptor.vertex = {module, "vs_main", std::move(buffers)};
  descriptor.primitive = page_primitive();
  descriptor.depth_stencil = board_pass_depth_stencil();
  descriptor.multisample.count = sample_count;
  descriptor.fragment = premultiplied_fragment(module, color_format);
  return descriptor;
}

}  // namespace quillmere::plugins::pdf
