/*
 * Checks descriptors and queue writes before they reach a back end. Each check returns the first
 * broken rule as a gpu_error naming the object, or an empty result on success, and changes
 * nothing. Device limits come in as parameters, so the functions hold no state. The render
 * pipeline check is the widest: it joins shader modules, pipeline layout and fixed-function state,
 * using the format queries and the layout lookup.
 */
#include "validation.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillmere::gpu::detail {

// Rules on usage flags alone; the size is not looked at. storage_buffers says whether the back end
// offers storage buffers.
Result<void> check_buffer(const BufferDescriptor& descriptor, bool storage_buffers) {
  if (descriptor.usage == BufferUsage::none) return gpu_error(fmt::format("buffer '{}' has no usage", descriptor.label));
  // Masks out the two permitted flags and refuses whatever is left: map_read with copy_dst leaves
  // 0, while map_read with uniform leaves the uniform bit. The temporary buffer in read_texture
  // uses exactly the permitted pair.
  if (has(descriptor.usage, BufferUsage::map_read) &&
      (static_cast<std::uint32_t>(descriptor.usage) &
       ~static_cast<std::uint32_t>(BufferUsage::map_read | BufferUsage::copy_dst)) != 0) {
    return gpu_error(fmt::format("buffer '{}': map_read goes only with copy_dst", descriptor.label));
  }
  // Indirect usage is refused on every back end, storage only where storage_buffers is false.
  if ((has(descriptor.usage, BufferUsage::storage) && !storage_buffers) || has(descriptor.usage, BufferUsage::indirect)) {
    // Without storage buffers renderers take the data-texture path instead.
    return gpu_error(fmt::format("buffer '{}': storage and indirect buffers are not offered", descriptor.label));
  }
  return {};
}

// Runs from the size through the usage to the combinations of both. Zero extents are refused
// first, so the level count below works on a real extent.
Result<void> check_texture(const TextureDescriptor& descriptor, std::uint32_t max_dimension) {
  const auto& size = descriptor.size;
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) {
    return gpu_error(fmt::format("texture '{}' has a zero size {}x{}x{}", descriptor.label, size.width, size.height,
                                 size.depth_or_array_layers));
  }
  if (size.width > max_dimension || size.height > max_dimension) {
    return gpu_error(fmt::format("texture '{}' of {}x{} is above the limit of {}", descriptor.label, size.width,
                                 size.height, max_dimension));
  }
  if (descriptor.usage == TextureUsage::none) return gpu_error(fmt::format("texture '{}' has no usage", descriptor.label));
  if (has(descriptor.usage, TextureUsage::storage_binding)) {
    return gpu_error(fmt::format("texture '{}': storage textures are not offered", descriptor.label));
  }
  // Counts the full mip chain by halving the larger side down to 1. For 256x100 the loop runs 8
  // times and gives 9 levels; for 5x3 it goes 5, 2, 1 and gives 3.
  std::uint32_t levels = 1;
  for (auto extent = std::max(size.width, size.height); extent > 1; extent >>= 1) ++levels;
  if (descriptor.mip_level_count == 0 || descriptor.mip_level_count > levels) {
    return gpu_error(fmt::format("texture '{}': {} mip levels for {}x{}", descriptor.label, descriptor.mip_level_count,
                                 size.width, size.height));
  }
  if (descriptor.sample_count != 1 && descriptor.sample_count != 4) {
    return gpu_error(fmt::format("texture '{}': sample count {} (1 or 4)", descriptor.label, descriptor.sample_count));
  }
  // Multisampled textures must be render attachments and may not have either copy usage. Usage
  // texture_binding remains possible, which is how one can reach a bind group entry marked
  // multisampled.
  if (descriptor.sample_count > 1 &&
      (descriptor.mip_level_count != 1 || size.depth_or_array_layers != 1 ||
       !has(descriptor.usage, TextureUsage::render_attachment) || has(descriptor.usage, TextureUsage::copy_dst) ||
       has(descriptor.usage, TextureUsage::copy_src))) {
    return gpu_error(fmt::format("texture '{}': a multisampled texture is one level and layer, a render attachment, "
                                 "never copied",
                                 descriptor.label));
  }
  // Matches the format table, where depth formats have no texel size and so no row length for a
  // copy.
  if (is_depth_stencil(descriptor.format) &&
      (has(descriptor.usage, TextureUsage::copy_dst) || has(descriptor.usage, TextureUsage::copy_src))) {
    return gpu_error(fmt::format("texture '{}': depth textures are not copied", descriptor.label));
  }
  return {};
}

// Requires at least one entry point, each with a single stage and a name of its own.
Result<void> check_shader_module(const ShaderModuleDescriptor& descriptor) {
  if (descriptor.entry_points.empty()) {
    return gpu_error(fmt::format("shader module '{}' has no entry point", descriptor.label));
  }
  for (std::size_t i = 0; i < descriptor.entry_points.size(); ++i) {
    const auto& entry = descriptor.entry_points[i];
    if (entry.stage != ShaderStage::vertex && entry.stage != ShaderStage::fragment) {
      return gpu_error(fmt::format("shader module '{}': entry point '{}' is neither vertex nor fragment",
                                   descriptor.label, entry.name));
    }
    // Names must differ even across stages, because ShaderModule::entry_point searches by name
    // alone. With a vertex and a fragment "main" in one module, the lookup would return the first,
    // and check_entry_point would then reject the other stage.
    for (std::size_t j = 0; j < i; ++j) {
      if (descriptor.entry_points[j].name == entry.name) {
        return gpu_error(fmt::format("shader module '{}' has entry point '{}' twice", descriptor.label, entry.name));
      }
    }
  }
  return {};
}

// Finds the layout entry for a shader's group and binding. Null means either that the group index
// is past the end or that the group lacks the binding; callers treat both as missing. The groups
// themselves must be non-null, which create_pipeline_layout ensures.
const BindGroupLayoutEntry* layout_entry(const PipelineLayout& layout, std::uint32_t group, std::uint32_t binding) {
  const auto& groups = layout.bind_group_layouts();
  if (group >= groups.size()) return nullptr;
  return groups[group]->entry(binding);
}

namespace {

// Confirms that the module exists and has an entry point of this name in the wanted stage. A name
// found in the wrong stage gives the same error as a missing one. It must pass before
// check_module_bindings, which takes the module by reference.
Result<void> check_entry_point(const std::string& pipeline, const std::shared_ptr<ShaderModule>& module,
                               const std::string& name, ShaderStage stage) {
  if (!module) return gpu_error(fmt::format("render pipeline '{}' lacks a shader module", pipeline));
  const auto* entry = module->entry_point(name);
  if (entry == nullptr || entry->stage != stage) {
    return gpu_error(fmt::format("render pipeline '{}': shader module '{}' has no {} entry point '{}'", pipeline,
                                 module->label(), stage == ShaderStage::vertex ? "vertex" : "fragment", name));
  }
  return {};
}

// Checks that each uniform block and texture the module declares has a layout entry of the right
// type. Extra layout entries are no error, so one layout can serve modules that use only part of
// it.
Result<void> check_module_bindings(const std::string& pipeline, const ShaderModule& module,
                                   const PipelineLayout& layout) {
  for (const auto& block : module.descriptor().uniform_blocks) {
    const auto* entry = layout_entry(layout, block.group, block.binding);
    if (entry == nullptr || entry->type != BindingType::uniform_buffer) {
      return gpu_error(fmt::format("render pipeline '{}': uniform block '{}' (group {}, binding {}) has no uniform "
                                   "buffer entry in the layout",
                                   pipeline, block.block_name, block.group, block.binding));
    }
  }
  for (const auto& texture : module.descriptor().textures) {
    const auto* entry = layout_entry(layout, texture.group, texture.texture_binding);
    if (entry == nullptr || entry->type != BindingType::texture) {
      return gpu_error(fmt::format("render pipeline '{}': texture '{}' (group {}, binding {}) has no texture entry "
                                   "in the layout",
                                   pipeline, texture.uniform_name, texture.group, texture.texture_binding));
    }
    // The sampler is optional and is looked up in the texture's own group, so a texture and its
    // sampler cannot sit in different groups.
    if (texture.sampler_binding) {
      const auto* sampler = layout_entry(layout, texture.group, *texture.sampler_binding);
      if (sampler == nullptr || sampler->type != BindingType::sampler) {
        return gpu_error(fmt::format("render pipeline '{}': texture '{}' names sampler binding {} of group {}, "
                                     "which is no sampler entry in the layout",
                                     pipeline, texture.uniform_name, *texture.sampler_binding, texture.group));
      }
    }
  }
  return {};
}

}  // namespace

// Goes through the layout, vertex stage, fragment stage, targets, fixed-function state and vertex
// buffers in that order. The order matters at the start: the layout and each module are
// dereferenced only after the tests that they are present.
Result<void> check_render_pipeline(const RenderPipelineDescriptor& descriptor) {
  const auto& label = descriptor.label;
  if (!descriptor.layout) return gpu_error(fmt::format("render pipeline '{}' has no pipeline layout", label));
  if (auto checked = check_entry_point(label, descriptor.vertex.module, descriptor.vertex.entry_point,
                                       ShaderStage::vertex);
      !checked) {
    return checked;
  }
  if (auto checked = check_module_bindings(label, *descriptor.vertex.module, *descriptor.layout); !checked) {
    return checked;
  }
  // A fragment stage is mandatory, so depth-only pipelines without one are refused.
  if (!descriptor.fragment) return gpu_error(fmt::format("render pipeline '{}' has no fragment state", label));
  if (auto checked = check_entry_point(label, descriptor.fragment->module, descriptor.fragment->entry_point,
                                       ShaderStage::fragment);
      !checked) {
    return checked;
  }
  if (auto checked = check_module_bindings(label, *descriptor.fragment->module, *descriptor.layout); !checked) {
    return checked;
  }
  if (descriptor.fragment->targets.empty() || descriptor.fragment->targets.size() > 8) {
    return gpu_error(fmt::format("render pipeline '{}' needs 1 to 8 colour targets", label));
  }
  for (const auto& target : descriptor.fragment->targets) {
    if (is_depth_stencil(target.format)) {
      return gpu_error(fmt::format("render pipeline '{}': colour target of depth format", label));
    }
    // The mere presence of a blend state counts, whatever its factors: blending is not defined for
    // integer targets.
    if (target.blend && is_integer(target.format)) {
      return gpu_error(fmt::format("render pipeline '{}': blending into the integer format {}", label,
                                   to_string(target.format)));
    }
  }
  if (descriptor.depth_stencil && !is_depth_stencil(descriptor.depth_stencil->format)) {
    return gpu_error(fmt::format("render pipeline '{}': depth-stencil state of a colour format", label));
  }
  if (descriptor.multisample.count != 1 && descriptor.multisample.count != 4) {
    return gpu_error(fmt::format("render pipeline '{}': sample count {} (1 or 4)", label, descriptor.multisample.count));
  }
  const bool strip = descriptor.primitive.topology == PrimitiveTopology::line_strip ||
                     descriptor.primitive.topology == PrimitiveTopology::triangle_strip;
  // A strip index format has a meaning only for line and triangle strips, so setting it on another
  // topology is refused.
  if (descriptor.primitive.strip_index_format && !strip) {
    return gpu_error(fmt::format("render pipeline '{}': strip index format on a list topology", label));
  }
  // Gathered across all vertex buffers, because shader locations are shared by the whole pipeline:
  // location 0 in two different buffers is a duplicate.
  std::vector<std::uint32_t> locations;
  for (const auto& buffer : descriptor.vertex.buffers) {
    for (const auto& attribute : buffer.attributes) {
      // Valid locations are 0 to 15, so the list above holds at most 16 values and the linear
      // search stays cheap.
      if (attribute.shader_location >= 16) {
        return gpu_error(fmt::format("render pipeline '{}': vertex location {} is above 15", label,
                                     attribute.shader_location));
      }
      if (std::find(locations.begin(), locations.end(), attribute.shader_location) != locations.end()) {
        return gpu_error(fmt::format("render pipeline '{}': vertex location {} is used twice", label,
                                     attribute.shader_location));
      }
      locations.push_back(attribute.shader_location);
      // The attribute must end within one element: a float32x3 at offset 12 ends at 24, so a
      // stride of 24 passes and 20 fails. With stride 0 every vertex reads the same data, so there
      // is no element size to compare with.
      if (buffer.array_stride != 0 &&
          attribute.offset + vertex_format_size(attribute.format) > buffer.array_stride) {
        return gpu_error(fmt::format("render pipeline '{}': vertex attribute at location {} reaches past its stride",
                                     label, attribute.shader_location));
      }
    }
  }
  return {};
}

// Checks usage, alignment and range of a queue write. Both offset and size must be multiples of 4,
// which is why create_buffer_init pads its contents.
Result<void> check_write_buffer(const Buffer& buffer, std::uint64_t offset, std::size_t size) {
  if (!has(buffer.usage(), BufferUsage::copy_dst)) {
    return gpu_error(fmt::format("write_buffer: buffer '{}' lacks copy_dst usage", buffer.label()));
  }
  if (offset % 4 != 0 || size % 4 != 0) {
    return gpu_error(fmt::format("write_buffer: offset {} and size {} into '{}' must be multiples of 4", offset, size,
                                 buffer.label()));
  }
  // Compares against the space left instead of adding offset and size, so a huge value cannot
  // wrap. Writing 8 bytes at 12 into a buffer of 16 fails, since 4 are left; a write of 0 bytes at
  // 16 passes.
  if (offset > buffer.size() || size > buffer.size() - offset) {
    return gpu_error(fmt::format("write_buffer: {} bytes at {} reach past the {} bytes of '{}'", size, offset,
                                 buffer.size(), buffer.label()));
  }
  return {};
}

// Checks the destination first, then the region, then whether the caller's data covers it. Each
// later step relies on the earlier ones for a non-null texture, a known texel size and an existing
// level.
Result<void> check_write_texture(const ImageCopyTexture& destination, std::size_t data_size,
                                 const TextureDataLayout& layout, const Extent3d& size) {
  if (!destination.texture) return gpu_error("write_texture without a texture");
  const Texture& texture = *destination.texture;
  if (!has(texture.usage(), TextureUsage::copy_dst)) {
    return gpu_error(fmt::format("write_texture: texture '{}' lacks copy_dst usage", texture.label()));
  }
  const auto block = texel_block_size(texture.format());
  if (!block) return gpu_error(fmt::format("write_texture: texture '{}' has no fixed texel size", texture.label()));
  if (destination.mip_level >= texture.mip_level_count()) {
    return gpu_error(fmt::format("write_texture: texture '{}' has no mip level {}", texture.label(),
                                 destination.mip_level));
  }
  // Size of the chosen level, halved per level and never below 1: a width of 100 at level 3 gives
  // 12.
  const std::uint32_t level_width = std::max(1u, texture.width() >> destination.mip_level);
  const std::uint32_t level_height = std::max(1u, texture.height() >> destination.mip_level);
  const auto& origin = destination.origin;
  // The sums are made in 64 bits, so an origin near the 32-bit limit cannot wrap around and appear
  // to lie inside the level.
  if (origin.x + std::uint64_t{size.width} > level_width || origin.y + std::uint64_t{size.height} > level_height ||
      origin.z + std::uint64_t{size.depth_or_array_layers} > texture.depth_or_array_layers()) {
    return gpu_error(fmt::format("write_texture: region {}x{}x{} at ({}, {}, {}) lies outside '{}'", size.width,
                                 size.height, size.depth_or_array_layers, origin.x, origin.y, origin.z,
                                 texture.label()));
  }
  // An empty region is valid once its position is. Returning here also protects the subtractions
  // of 1 below, which would wrap for a zero height or layer count.
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
  const std::uint64_t row_bytes = std::uint64_t{*block} * size.width;
  if ((size.height > 1 || size.depth_or_array_layers > 1) && !layout.bytes_per_row) {
    return gpu_error("write_texture: bytes per row is needed for more than one row");
  }
  // Reached without a given pitch only for a single row, where the tight row length serves. A
  // given pitch must hold a full row and be a multiple of the texel size; the 256-byte spacing of
  // buffer copies is not asked for here.
  const std::uint64_t pitch = layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row_bytes));
  if (pitch < row_bytes || pitch % *block != 0) {
    return gpu_error(fmt::format("write_texture: bytes per row {} does not hold whole rows of {} bytes texels",
                                 pitch, *block));
  }
  // Rows from the start of one layer to the next in the data. It may exceed the written height
  // when layers are stored with spare rows.
  const std::uint64_t rows = layout.rows_per_image.value_or(size.height);
  if (rows < size.height) return gpu_error("write_texture: rows per image is fewer than the rows written");
  // Counts full layers up to the last one, full rows up to its last row, then only the texels of
  // that row, so trailing padding need not be supplied. For 10x4 texels of 4 bytes in 2 layers,
  // pitch 64 and offset 0: 64 x 4 + 64 x 3 + 40 = 488 bytes, not 512.
  const std::uint64_t needed =
      layout.offset + pitch * rows * (size.depth_or_array_layers - 1) + pitch * (size.height - 1) + row_bytes;
  if (needed > data_size) {
    return gpu_error(fmt::format("write_texture: {} bytes given, {} needed for '{}'", data_size, needed,
                                 texture.label()));
  }
  return {};
}

}  // namespace quillmere::gpu::detail
