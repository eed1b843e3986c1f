#pragma once

// A decoded picture as a mipmapped texture: the levels are made on the CPU by the shared halving filter,
// so every renderer that shows pictures samples the same levels.

#include <cstdint>
#include <memory>
#include <string>

#include "quillmere/gpu/device.hpp"
#include "quillmere/utils/rgba_mips.hpp"

namespace quillmere::renderer {

// An rgba8unorm texture "<label>" of up to `max_levels` levels, each halved from the one above. A bitmap
// larger than the device takes is halved until it fits first: the GPU never receives it whole. The bitmap
// must have both sides above 0 and four bytes a pixel.
gpu::Result<std::shared_ptr<gpu::TextureView>> make_picture_texture(gpu::Device& device, gpu::Queue& queue,
                                                                    std::string label,
                                                                    const utils::RgbaImage& bitmap,
                                                                    std::uint32_t max_levels);

}  // namespace quillmere::renderer
