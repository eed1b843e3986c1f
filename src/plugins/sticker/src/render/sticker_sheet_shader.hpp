#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::sticker {

// "sticker_sheet_shader": "vs_main" places six corners of a quad per instance (no vertex buffer beyond the
// instances), "fs_main" cuts the card along its lower edge, shades the underside band and lifts the corner
// flap; the camera block is bound to group 0, binding 0.
gpu::ShaderModuleDescriptor sticker_sheet_shader_descriptor();

}  // namespace quillmere::plugins::sticker
