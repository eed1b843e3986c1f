#pragma once

// Checks every back end applies before creating an object, so a descriptor that fails on one fails on all.

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu::detail {

Result<void> check_buffer(const BufferDescriptor& descriptor, bool storage_buffers);
Result<void> check_texture(const TextureDescriptor& descriptor, std::uint32_t max_dimension);
Result<void> check_shader_module(const ShaderModuleDescriptor& descriptor);
Result<void> check_render_pipeline(const RenderPipelineDescriptor& descriptor);
Result<void> check_write_buffer(const Buffer& buffer, std::uint64_t offset, std::size_t size);
Result<void> check_write_texture(const ImageCopyTexture& destination, std::size_t data_size,
                                 const TextureDataLayout& layout, const Extent3d& size);

// The layout entry a shader binding refers to, when the pipeline layout has it.
const BindGroupLayoutEntry* layout_entry(const PipelineLayout& layout, std::uint32_t group, std::uint32_t binding);

}  // namespace quillmere::gpu::detail
