/*
 * Keeps a table with one transform record per tracked entity and mirrors it on the GPU, in a
 * storage buffer or, with use_data_texture, in an RGBA32F texture. Slot 0 belongs to no entity;
 * transform_slots leads from entity to slot, slot_entities leads back, and transforms is indexed
 * by slot. Laying out, appending and writing a record change only the CPU side, and an update
 * function must run afterwards to upload it. Growing replaces the buffer or texture together with
 * its bind group, so the bind group has to be taken from resources again after an upload.
 */
#include "quillmere/plugins/text_element/render/element_transform.hpp"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::text_element {

namespace {

// One record fills two such texels, which is why a slot becomes a texel index as 2 * slot in the
// texture writes below.
constexpr std::uint32_t texel_bytes = 16;  // RGBA32F
constexpr std::uint32_t row_bytes = renderer::DATA_TEX_WIDTH * texel_bytes;

std::span<const std::byte> record_bytes(std::span<const ElementTransform> records) {
  return std::as_bytes(records);
}

// The first `rows` rows of the data texture: the records, then zeros to the end of the last row.
gpu::Result<void> write_transform_rows(gpu::Queue& queue, const std::shared_ptr<gpu::Texture>& texture,
                                       std::span<const ElementTransform> records, std::uint32_t rows,
                                       std::vector<std::byte>& scratch) {
  // The caller must pass enough rows for all records, because the copy below does not check the
  // size. Assigning also clears whatever an earlier use left in the scratch buffer.
  scratch.assign(std::size_t{rows} * row_bytes, std::byte{0});
  const auto bytes = record_bytes(records);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(scratch.data(), bytes.data(), bytes.size());
  return queue.write_texture({texture, 0, {0, 0, 0}, gpu::TextureAspect::all}, scratch,
                             gpu::TextureDataLayout{0, row_bytes, rows}, {renderer::DATA_TEX_WIDTH, rows, 1});
}

// The layout must have its single resource at binding 0, whether that is the buffer or the texture
// view.
gpu::Result<std::shared_ptr<gpu::BindGroup>> bind_over(gpu::Device& device,
                                                       const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                                       std::string_view label, gpu::BindingResource resource) {
  return device.create_bind_group({std::string(label), layout, {{0, std::move(resource)}}});
}

// Writes 16-byte texels from texel `first` on (column first mod 2048, row first div 2048): whole rows in
// one write, the parts of rows before and after them in one write each.
gpu::Result<void> write_texels(gpu::Queue& queue, const std::shared_ptr<gpu::Texture>& texture, std::uint32_t first,
                               std::span<const std::byte> bytes) {
  // Only whole texels are counted, so the bytes should be a multiple of 16, as records always are.
  const std::size_t total = bytes.size() / texel_bytes;
  std::size_t done = 0;
  std::uint32_t texel = first;
  while (done < total) {
    const std::uint32_t row = texel / renderer::DATA_TEX_WIDTH, column = texel % renderer::DATA_TEX_WIDTH;
    // A write is a rectangle and cannot wrap into the next row, so it ends at the row's edge or at
    // the last texel.
    std::uint32_t width = static_cast<std::uint32_t>(std::min<std::size_t>(renderer::DATA_TEX_WIDTH - column, total - done));
    std::uint32_t rows = 1;
    // At the start of a row all remaining full rows go out together. For first 2046 and 4100
    // texels the loop writes 2 texels at the end of row 0, then rows 1 and 2 as one block of 4096,
    // then 2 texels in row 3.
    if (column == 0 && total - done >= renderer::DATA_TEX_WIDTH) {
      width = renderer::DATA_TEX_WIDTH;
      rows = static_cast<std::uint32_t>((total - done) / renderer::DATA_TEX_WIDTH);
    }
    const std::size_t texels = std::size_t{width} * rows;
    if (auto written = queue.write_texture({texture, 0, {column, row, 0}, gpu::TextureAspect::all},
                                           bytes.subspan(done * texel_bytes, texels * texel_bytes),
                                           gpu::TextureDataLayout{0, width * texel_bytes, rows}, {width, rows, 1});
        !written) {
      return written;
    }
    done += texels;
    texel += static_cast<std::uint32_t>(texels);
  }
  return {};
}

}  // namespace

// Scales about the pivot, rotates, moves back and then adds the offset, which is itself neither
// scaled nor rotated. With pivot (10, 10), scale 2, a quarter turn and no offset, the point (11,
// 10) becomes (2, 0) from the pivot, then (0, -2), and ends at (10, 8).
std::array<float, 2> apply_element_transform(const ElementTransform& e, float x, float y) {
  const float qx = (x - e.pivot[0]) * e.scale[0];
  const float qy = (y - e.pivot[1]) * e.scale[1];
  const float c = std::cos(e.rotation), s = std::sin(e.rotation);
  return {qx * c + qy * s + e.pivot[0] + e.offset[0], -qx * s + qy * c + e.pivot[1] + e.offset[1]};
}

// Rounds up to a power of two so that a slowly growing table does not need a new buffer for each
// added record. The count must not exceed 2^31, beyond which std::bit_ceil has no result in 32
// bits.
std::uint32_t grown_transform_capacity(std::uint32_t count) {
  if (count < 2) return initial_transform_capacity;
  return std::max(initial_transform_capacity, std::bit_ceil(count));
}

// Returns a complete set or an error and changes nothing the caller already holds, so a failed
// rebuild leaves the old resources usable.
gpu::Result<TransformResources> create_transform_resources(gpu::Device& device, gpu::Queue& queue,
                                                           bool use_data_texture,
                                                           const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                                           const TransformLabels& labels,
                                                           std::span<const ElementTransform> records) {
  TransformResources made;
  if (!use_data_texture) {
    // The buffer is exactly as large as the records given, so the caller must note that count as
    // its capacity. It needs copy_dst for the later write_buffer calls.
    auto buffer = device.create_buffer_init(std::string(labels.buffer),
                                            gpu::BufferUsage::storage | gpu::BufferUsage::copy_dst,
                                            record_bytes(records));
    if (!buffer) return std::unexpected(buffer.error());
    made.buffer = std::move(*buffer);
    auto group = bind_over(device, layout, labels.bind_group, gpu::BufferBinding{made.buffer, 0, std::nullopt});
    if (!group) return std::unexpected(group.error());
    made.bind_group = std::move(*group);
    return made;
  }
  const std::uint32_t rows = transform_texture_rows(records.size());
  // Checked before the texture is created, so that the error can name the table, its record count
  // and the limit.
  if (rows > device.max_texture_dimension_2d()) {
    return gpu::gpu_error(fmt::format("{} of {} records needs {} rows, above the limit of {}", labels.texture,
                                      records.size(), rows, device.max_texture_dimension_2d()));
  }
  auto texture = device.create_texture({std::string(labels.texture),
                                        {renderer::DATA_TEX_WIDTH, rows, 1},
                                        1,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba32float,
                                        gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
  if (!texture) return std::unexpected(texture.error());
  std::vector<std::byte> scratch;
  if (auto written = write_transform_rows(queue, *texture, records, rows, scratch); !written) {
    return std::unexpected(written.error());
  }
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  made.texture = std::move(*texture);
  made.view = std::move(*view);
  auto group = bind_over(device, layout, labels.bind_group, made.view);
  if (!group) return std::unexpected(group.error());
  made.bind_group = std::move(*group);
  return made;
}

gpu::Result<TransformBuffers> create_transform_buffers(gpu::Device& device, gpu::Queue& queue, bool use_data_texture,
                                                       std::shared_ptr<gpu::BindGroupLayout> layout,
                                                       const TransformLabels& labels) {
  TransformBuffers buffers;
  buffers.labels = labels;
  // Default records fill the table from the start, so there is something to bind before any entity
  // has a slot.
  buffers.transforms.assign(initial_transform_capacity, ElementTransform{});
  buffers.transform_capacity = initial_transform_capacity;
  buffers.use_data_texture = use_data_texture;
  buffers.bind_group_layout = std::move(layout);
  auto made = create_transform_resources(device, queue, use_data_texture, buffers.bind_group_layout, labels,
                                         buffers.transforms);
  if (!made) return std::unexpected(made.error());
  buffers.resources = std::move(*made);
  // Counts the records whose texels may be other than zero. A smaller table uploaded later uses it
  // to know how many to clear.
  buffers.texture_records = use_data_texture ? initial_transform_capacity : 0;
  return buffers;
}

gpu::Result<void> update_transform_buffer(TransformBuffers& buffers, gpu::Device& device, gpu::Queue& queue) {
  const auto count = static_cast<std::uint32_t>(buffers.transforms.size());
  auto& current = buffers.resources;
  if (buffers.use_data_texture) {
    const std::uint32_t rows = transform_texture_rows(count);
    // The texture is kept as long as it has enough rows; it never shrinks here.
    if (current.texture && rows <= current.texture->height()) {
      // Only the records' texels are written, straight from the array; texels freed since the last upload
      // go back to zero, so the texture holds what a new one would in the rows the records need.
      if (auto written = write_texels(queue, current.texture, 0, record_bytes(buffers.transforms)); !written) {
        return written;
      }
      if (buffers.texture_records > count) {
        // With 5 records uploaded before and 3 now, 64 zero bytes go to texels 6 through 9.
        const std::vector<std::byte> zeros(std::size_t{buffers.texture_records - count} * sizeof(ElementTransform));
        if (auto cleared = write_texels(queue, current.texture, 2 * count, zeros); !cleared) return cleared;
      }
    } else {
      // A new texture is written in full with zeros after the records, so no separate clearing is
      // needed on this path.
      auto made = create_transform_resources(device, queue, true, buffers.bind_group_layout, buffers.labels,
                                             buffers.transforms);
      if (!made) return std::unexpected(made.error());
      current = std::move(*made);
    }
    // Set only after every write succeeded. If clearing fails, the old count stays and the next
    // upload clears the same texels again.
    buffers.texture_records = count;
    buffers.transform_capacity = count;
    return {};
  }
  if (count > buffers.transform_capacity || !current.buffer) {
    const std::uint32_t capacity = std::max(grown_transform_capacity(count), count);
    auto buffer = device.create_buffer({std::string(buffers.labels.buffer),
                                        std::uint64_t{capacity} * sizeof(ElementTransform),
                                        gpu::BufferUsage::storage | gpu::BufferUsage::copy_dst});
    if (!buffer) return std::unexpected(buffer.error());
    // Both new objects are made before either old one is replaced. The bind group refers to its
    // buffer, so a failure here must leave the old pair together.
    auto group = bind_over(device, buffers.bind_group_layout, buffers.labels.bind_group,
                           gpu::BufferBinding{*buffer, 0, std::nullopt});
    if (!group) return std::unexpected(group.error());
    current.buffer = std::move(*buffer);
    current.bind_group = std::move(*group);
    buffers.transform_capacity = capacity;
  }
  // An empty table needs no write, though the buffer and bind group above exist all the same.
  if (count == 0) return {};
  return queue.write_buffer(*current.buffer, 0, record_bytes(buffers.transforms));
}

// Lays the table out anew in the order of tracked, giving a repeated entity only its first slot:
// A, B, A, C become slots 1, 2 and 3, and the table holds 4 records. Entities that stay keep their
// transform even when their slot changes, new ones get the default record, and those no longer
// tracked are dropped.
void assign_transform_slots(TransformBuffers& buffers, std::span<const core::Entity> tracked) {
  auto old_slots = std::move(buffers.transform_slots);
  auto old_records = std::move(buffers.transforms);
  // A moved-from map has no promised content, so it is set to empty before it is filled again.
  buffers.transform_slots = {};
  buffers.slot_entities.assign(1, core::Entity{0, 0});
  std::uint32_t next = 1;
  for (const auto entity : tracked) {
    // The lookup inserts 0 for a new entity. Real slots start at 1, so any other value means the
    // entity came up earlier in the list.
    std::uint32_t& slot = buffers.transform_slots[entity];
    if (slot != 0) continue;
    slot = next++;
    buffers.slot_entities.push_back(entity);
  }
  buffers.transforms.assign(next, ElementTransform{});
  for (const auto& [entity, slot] : buffers.transform_slots) {
    const auto old = old_slots.find(entity);
    if (old != old_slots.end() && old->second < old_records.size()) buffers.transforms[slot] = old_records[old->second];
  }
  // Slots may have moved, so everything needs a new upload. The upload functions here do not clear
  // this flag.
  buffers.transforms_dirty = true;
}

// Adds slots at the end and leaves existing ones where they are. The result is the first new slot,
// meant for update_transform_rows; when nothing was added it equals the record count and that
// upload returns at once. The dirty flag is not set here.
std::uint32_t append_transform_slots(TransformBuffers& buffers, std::span<const core::Entity> entities) {
  // A table never laid out has not even slot 0's entry.
  if (buffers.slot_entities.empty()) buffers.slot_entities.assign(1, core::Entity{0, 0});
  if (buffers.transforms.size() < buffers.slot_entities.size()) buffers.transforms.resize(buffers.slot_entities.size());
  const auto first = static_cast<std::uint32_t>(buffers.slot_entities.size());
  for (const core::Entity entity : entities) {
    if (buffers.transform_slots.contains(entity)) continue;
    buffers.transform_slots[entity] = static_cast<std::uint32_t>(buffers.slot_entities.size());
    buffers.slot_entities.push_back(entity);
  }
  // Brings the records to one per slot. This can also shorten the array, when the default records
  // made at creation outnumber the slots in use.
  buffers.transforms.resize(buffers.slot_entities.size());
  return first;
}

// Uploads only the records from first on, so those before it must be unchanged since the last
// upload.
gpu::Result<void> update_transform_rows(TransformBuffers& buffers, gpu::Device& device, gpu::Queue& queue,
                                        std::uint32_t first) {
  const auto count = static_cast<std::uint32_t>(buffers.transforms.size());
  if (first >= count) return {};
  const auto rows = record_bytes(std::span(buffers.transforms).subspan(first));
  auto& current = buffers.resources;
  if (buffers.use_data_texture) {
    // The texels past the last upload's records are zeros, so writing the new ones leaves the texture as a
    // new one would hold it.
    const bool fits = current.texture && transform_texture_rows(count) <= current.texture->height() &&
                      buffers.texture_records <= count && first <= buffers.texture_records;
    // Everything is uploaded when the texture is missing or has too few rows, when the table has
    // shrunk and old texels need clearing, or when first lies beyond the last upload and would
    // leave a gap of unwritten records.
    if (!fits) return update_transform_buffer(buffers, device, queue);
    if (auto written = write_texels(queue, current.texture, 2 * first, rows); !written) return written;
    buffers.texture_records = count;
    buffers.transform_capacity = count;
    return {};
  }
  // A larger buffer starts without the old records, so the full upload has to fill it.
  if (!current.buffer || count > buffers.transform_capacity) return update_transform_buffer(buffers, device, queue);
  return queue.write_buffer(*current.buffer, std::uint64_t{first} * sizeof(ElementTransform), rows);
}

// Returns false and changes nothing when the entity has no slot or its slot has no record yet.
bool write_element_transform(TransformBuffers& buffers, core::Entity entity, const ElementTransform& transform) {
  const auto found = buffers.transform_slots.find(entity);
  if (found == buffers.transform_slots.end() || found->second >= buffers.transforms.size()) return false;
  auto& record = buffers.transforms[found->second];
  record = transform;
  // Keeps the uploaded bytes independent of whatever the caller left in the padding.
  record._pad1 = 0.0f;
  buffers.transforms_dirty = true;
  return true;
}

}  // namespace quillmere::plugins::text_element
