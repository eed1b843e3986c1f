#pragma once

// Per-element arrays on the GPU for back ends without storage buffers: a texture 2048 texels wide whose
// element i sits at column i mod 2048, row i div 2048, read in shaders with integer texel loads.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"

namespace quillmere::renderer {

inline constexpr std::uint32_t DATA_TEX_WIDTH = 2048;

// What shaders declare to find an element (GLSL 3.30; paste it after the #version line).
inline constexpr std::string_view data_texture_glsl_prelude =
    "const uint DATA_TEX_WIDTH = 2048u;\n"
    "ivec2 data_coord(uint i) { return ivec2(int(i % DATA_TEX_WIDTH), int(i / DATA_TEX_WIDTH)); }\n";

// Rows of a data texture for n elements: at least one.
constexpr std::uint32_t data_texture_rows(std::uint32_t count) {
  if (count < 2) return 1;
  return count / DATA_TEX_WIDTH + (count % DATA_TEX_WIDTH != 0 ? 1 : 0);
}

struct DataTexture {
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
  std::uint32_t count = 0;
};

// r32uint, one texel per element; the rest of the last row is zero.
gpu::Result<DataTexture> upload_data_texture_u32(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                 std::span<const std::uint32_t> elements);
// rg32float, one texel per (x, y) pair; the rest of the last row is zero.
gpu::Result<DataTexture> upload_data_texture_f32x2(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                   std::span<const std::array<float, 2>> elements);
// rgba32sint, one texel per record of four signed integers; the rest of the last row is zero.
gpu::Result<DataTexture> upload_data_texture_i32x4(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                   std::span<const std::array<std::int32_t, 4>> elements);
// One 16-byte texel per element in the caller's format (rgba32uint, rgba32sint or rgba32float), each
// element's four words as its bits; the rest of the last row is zero. Any other format fails.
gpu::Result<DataTexture> upload_data_texture_vec4(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                  gpu::TextureFormat format,
                                                  std::span<const std::array<std::uint32_t, 4>> elements);
// upload_data_texture_vec4 in rgba32uint.
gpu::Result<DataTexture> upload_data_texture_u32x4(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                   std::span<const std::array<std::uint32_t, 4>> elements);

}  // namespace quillmere::renderer
