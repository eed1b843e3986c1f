#pragma once

// Reading a texture back to the CPU through the layer's own copy, on any back end: pixel tests and
// exports use it.

#include <cstdint>
#include <vector>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu {

struct TextureReadback {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureFormat format = TextureFormat::rgba8unorm;
  std::uint32_t bytes_per_row = 0;  // rows are tightly packed: width × texel size
  std::vector<std::byte> bytes;     // row 0 is the top row
};

// Copies one mip level (layer 0) of a texture with copy_src usage into a buffer and reads it.
Result<TextureReadback> read_texture(Device& device, const std::shared_ptr<Texture>& texture,
                                     std::uint32_t mip_level = 0);

}  // namespace quillmere::gpu
