/*
 * Builds the GPU objects that need no back-end allocation of their own (texture views, bind group
 * layouts, pipeline layouts, bind groups, command encoders) and answers lookups on them. Each
 * layout or group factory checks its descriptor, makes the shared object, then passes it to an
 * on_..._created hook, so hooks see only objects that passed the checks. Layouts come first: a
 * bind group is checked entry by entry against its layout. Failures return as gpu_error values
 * naming the object's label.
 */
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu {

// Makes a view over a range of levels and layers. The texture must already be owned by a
// shared_ptr, since shared_from_this throws otherwise. An omitted count means everything from the
// base to the end: with 5 levels and base 2, the view gets 3.
Result<std::shared_ptr<TextureView>> Texture::create_view(const TextureViewDescriptor& descriptor) {
  const std::uint32_t levels = mip_level_count();
  const std::uint32_t layers = depth_or_array_layers();
  // Both base checks must precede the default counts below: a base beyond the total would make the
  // unsigned subtraction wrap to a huge count.
  if (descriptor.base_mip_level >= levels) {
    return gpu_error(fmt::format("view of texture '{}' starts at mip level {} of {}", label(),
                                 descriptor.base_mip_level, levels));
  }
  if (descriptor.base_array_layer >= layers) {
    return gpu_error(fmt::format("view of texture '{}' starts at layer {} of {}", label(),
                                 descriptor.base_array_layer, layers));
  }
  const std::uint32_t level_count = descriptor.mip_level_count.value_or(levels - descriptor.base_mip_level);
  const std::uint32_t layer_count = descriptor.array_layer_count.value_or(layers - descriptor.base_array_layer);
  if (level_count == 0 || descriptor.base_mip_level + level_count > levels || layer_count == 0 ||
      descriptor.base_array_layer + layer_count > layers) {
    return gpu_error(fmt::format("view of texture '{}' reaches past its levels or layers", label()));
  }
  return std::make_shared<TextureView>(shared_from_this(), descriptor.label, descriptor.base_mip_level, level_count,
                                       descriptor.base_array_layer, layer_count);
}

const ShaderEntryPoint* ShaderModule::entry_point(std::string_view name) const {
  for (const auto& entry : descriptor_.entry_points) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Linear search that returns null for an absent binding. The pointer aims into this layout's own
// descriptor, so it must not outlive the layout. Bindings are unique in layouts made by
// create_bind_group_layout, so the first match is the only one there.
const BindGroupLayoutEntry* BindGroupLayout::entry(std::uint32_t binding) const {
  for (const auto& entry : descriptor_.entries) {
    if (entry.binding == binding) return &entry;
  }
  return nullptr;
}

// Sorts by binding number, so the result does not depend on the order of the descriptor's entries:
// dynamic bindings declared as 5 then 2 come back as 2, 5. WebGPU likewise consumes dynamic
// offsets in increasing binding order.
std::vector<std::uint32_t> BindGroupLayout::dynamic_bindings() const {
  std::vector<std::uint32_t> bindings;
  for (const auto& entry : descriptor_.entries) {
    if (entry.has_dynamic_offset) bindings.push_back(entry.binding);
  }
  std::sort(bindings.begin(), bindings.end());
  return bindings;
}

const BindGroupEntry* BindGroup::entry(std::uint32_t binding) const {
  for (const auto& entry : descriptor_.entries) {
    if (entry.binding == binding) return &entry;
  }
  return nullptr;
}

Result<std::shared_ptr<BindGroupLayout>> Device::create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) {
  for (std::size_t i = 0; i < descriptor.entries.size(); ++i) {
    const auto& entry = descriptor.entries[i];
    // Compares with the earlier entries only, so each pair is tested once. Unique bindings are
    // what lets BindGroupLayout::entry stop at its first match.
    for (std::size_t j = 0; j < i; ++j) {
      if (descriptor.entries[j].binding == entry.binding) {
        return gpu_error(fmt::format("bind group layout '{}' has binding {} twice", descriptor.label, entry.binding));
      }
    }
    const bool storage =
        entry.type == BindingType::storage_buffer || entry.type == BindingType::read_only_storage_buffer;
    if (storage && !supports_storage_buffers()) {
      return gpu_error(fmt::format("bind group layout '{}': this back end has no storage buffers (binding {})",
                                   descriptor.label, entry.binding));
    }
    // Reuses the storage flag from above, so the three buffer types may have a dynamic offset,
    // while samplers and textures are refused.
    if (entry.has_dynamic_offset && entry.type != BindingType::uniform_buffer && !storage) {
      return gpu_error(fmt::format("bind group layout '{}': binding {} is not a buffer but has a dynamic offset",
                                   descriptor.label, entry.binding));
    }
  }
  auto layout = std::make_shared<BindGroupLayout>(descriptor);
  on_bind_group_layout_created(*layout);
  return layout;
}

Result<std::shared_ptr<PipelineLayout>> Device::create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) {
  // Null groups are refused here because detail::layout_entry dereferences a pipeline layout's
  // groups without testing them.
  for (const auto& layout : descriptor.bind_group_layouts) {
    if (!layout) return gpu_error(fmt::format("pipeline layout '{}' has an empty group", descriptor.label));
  }
  auto layout = std::make_shared<PipelineLayout>(descriptor);
  on_pipeline_layout_created(*layout);
  return layout;
}

namespace {

// Checks one resource against the layout entry of the same binding. The layout's type decides
// which alternative the variant must hold; std::get_if gives null for another one, so a wrong kind
// of resource and a null pointer of the right kind get the same error.
Result<void> check_bind_group_entry(const BindGroupDescriptor& descriptor, const BindGroupLayoutEntry& layout_entry,
                                    const BindGroupEntry& entry) {
  // A lambda, so the message prefix is formatted only when a check fails.
  const auto where = [&] { return fmt::format("bind group '{}', binding {}", descriptor.label, entry.binding); };
  switch (layout_entry.type) {
    case BindingType::uniform_buffer:
    case BindingType::storage_buffer:
    case BindingType::read_only_storage_buffer: {
      const auto* binding = std::get_if<BufferBinding>(&entry.resource);
      if (binding == nullptr || !binding->buffer) return gpu_error(where() + ": expects a buffer");
      const auto usage =
          layout_entry.type == BindingType::uniform_buffer ? BufferUsage::uniform : BufferUsage::storage;
      if (!has(binding->buffer->usage(), usage)) {
        return gpu_error(fmt::format("{}: buffer '{}' lacks the usage of the binding", where(),
                                     binding->buffer->label()));
      }
      // Without an explicit size the binding runs to the end of the buffer: offset 256 in 1024
      // bytes gives 768. The min keeps the subtraction from wrapping when the offset is too large;
      // the size is then 0 and the next test rejects it.
      const std::uint64_t size = binding->size.value_or(binding->buffer->size() - std::min(binding->offset,
                                                                                           binding->buffer->size()));
      // The offset is tested first, so the subtraction after it cannot wrap. An offset equal to
      // the buffer size leaves no bytes and fails as well.
      if (binding->offset > binding->buffer->size() || size > binding->buffer->size() - binding->offset || size == 0) {
        return gpu_error(where() + ": range lies outside the buffer");
      }
      if (binding->offset % 256 != 0) return gpu_error(where() + ": offset is not a multiple of 256");
      if (size < layout_entry.min_binding_size) return gpu_error(where() + ": range is below the minimum size");
      return {};
    }
    case BindingType::sampler: {
      const auto* sampler = std::get_if<std::shared_ptr<Sampler>>(&entry.resource);
      if (sampler == nullptr || !*sampler) return gpu_error(where() + ": expects a sampler");
      return {};
    }
    case BindingType::texture: {
      const auto* view = std::get_if<std::shared_ptr<TextureView>>(&entry.resource);
      if (view == nullptr || !*view) return gpu_error(where() + ": expects a texture view");
      if (!has((*view)->texture()->usage(), TextureUsage::texture_binding)) {
        return gpu_error(fmt::format("{}: texture '{}' lacks texture_binding usage", where(),
                                     (*view)->texture()->label()));
      }
      // Must agree in both directions: a texture with 4 samples needs a layout entry marked
      // multisampled, and one with a single sample needs an unmarked entry.
      if (((*view)->texture()->sample_count() > 1) != layout_entry.multisampled) {
        return gpu_error(where() + ": multisampling of the texture differs from the layout");
      }
      return {};
    }
  }
  return {};
}

}  // namespace

// Checks the count, then each entry against the layout, stopping at the first error. The hook runs
// only once all entries have passed.
Result<std::shared_ptr<BindGroup>> Device::create_bind_group(const BindGroupDescriptor& descriptor) {
  if (!descriptor.layout) return gpu_error(fmt::format("bind group '{}' has no layout", descriptor.label));
  const auto& layout_entries = descriptor.layout->entries();
  if (descriptor.entries.size() != layout_entries.size()) {
    return gpu_error(fmt::format("bind group '{}' has {} entries, its layout {}", descriptor.label,
                                 descriptor.entries.size(), layout_entries.size()));
  }
  for (const auto& entry : descriptor.entries) {
    const auto* layout_entry = descriptor.layout->entry(entry.binding);
    if (layout_entry == nullptr) {
      return gpu_error(fmt::format("bind group '{}': binding {} is not in its layout", descriptor.label, entry.binding));
    }
    // The error is wrapped anew because the helper returns Result<void>, which does not convert to
    // this method's result type.
    if (auto checked = check_bind_group_entry(descriptor, *layout_entry, entry); !checked) {
      return std::unexpected(checked.error());
    }
  }
  auto group = std::make_shared<BindGroup>(descriptor);
  on_bind_group_created(*group);
  return group;
}

// Creates a buffer and fills it through the queue. copy_dst is added to the caller's usage because
// a queue write needs it.
Result<std::shared_ptr<Buffer>> Device::create_buffer_init(const std::string& label, BufferUsage usage,
                                                           std::span<const std::byte> contents) {
  // Rounds up to a multiple of 4, the granularity of buffer writes, with a floor of 4 so that
  // empty contents still give a usable buffer: 0 bytes become 4, 5 become 8, 8 stay 8.
  const std::uint64_t size = std::max<std::uint64_t>(4, (contents.size() + 3) / 4 * 4);
  auto buffer = create_buffer({label, size, usage | BufferUsage::copy_dst});
  if (!buffer) return buffer;
  if (contents.empty()) return buffer;
  // The write covers the rounded size, so the contents are copied into a zeroed block first;
  // writing straight from the span would read up to 3 bytes past its end.
  std::vector<std::byte> padded(size, std::byte{0});
  std::memcpy(padded.data(), contents.data(), contents.size());
  if (auto written = queue()->write_buffer(**buffer, 0, padded); !written) return std::unexpected(written.error());
  return buffer;
}

std::unique_ptr<CommandEncoder> Device::create_command_encoder(std::string label) {
  // The hook must run before the label is moved into the encoder, or it could see an emptied
  // string.
  on_command_encoder_created(label);
  return std::make_unique<CommandEncoder>(std::move(label));
}

}  // namespace quillmere::gpu
