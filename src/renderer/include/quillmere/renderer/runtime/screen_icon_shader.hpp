#pragma once

#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::renderer {

// The program that paints a picture into screen rectangles: per instance a rect_min and rect_max in screen
// pixels (locations 2 and 3, after the unit quad's position and uv at 0 and 1), at depth 0, the texture
// sampled at the quad's uv and written premultiplied. Group 0 holds the renderer's camera block at binding 0
// (`camera_block` is its GLSL text, named `camera_block_name`, declaring at least `vec2 viewport_size`), the
// texture at 1 and its sampler at 2. The overlay's icons and the links' favicons use it.
gpu::ShaderModuleDescriptor screen_icon_shader_descriptor(std::string label, std::string camera_block_name,
                                                          std::string_view camera_block);

}  // namespace quillmere::renderer
