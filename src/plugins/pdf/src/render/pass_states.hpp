#pragma once

// What the three page pipelines share with the merged board pass: its depth-stencil state (nothing
// tested, nothing written) and premultiplied blending into the board's colour target.

#include <cstdint>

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

}  // namespace quillmere::plugins::pdf
