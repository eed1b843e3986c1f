#pragma once

// Per-element transforms of the text pipelines. Glyph geometry is built once in the element's resting
// place; while the element is dragged, resized or rotated only its record here changes, and the vertex
// shaders apply it, looked up by the slot number every vertex carries (`element_id`).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/text_element/render/entity_map.hpp"

namespace quillmere::plugins::text_element {

// 32 bytes, laid out as both shaders read it. A point p becomes R · ((p − pivot) ⊙ scale) + pivot + offset,
// R turning clockwise on the y-down board.
struct ElementTransform {
  float offset[2] = {0.0f, 0.0f};
  float scale[2] = {1.0f, 1.0f};
  float rotation = 0.0f;
  float _pad1 = 0.0f;
  float pivot[2] = {0.0f, 0.0f};

  friend bool operator==(const ElementTransform&, const ElementTransform&) = default;
};
static_assert(sizeof(ElementTransform) == 32);

// Where a transform puts a local point, computed as the shaders do.
std::array<float, 2> apply_element_transform(const ElementTransform& transform, float x, float y);

// Records a storage buffer starts with, and the least it grows to.
inline constexpr std::uint32_t initial_transform_capacity = 256;
// Records per row of the data texture: two RGBA32F texels each, 2048 texels a row.
inline constexpr std::uint32_t transforms_per_row = 1024;

struct TransformLabels {
  std::string_view buffer;
  std::string_view texture;
  std::string_view bind_group;
};
inline constexpr TransformLabels sdf_transform_labels{"sdf-transform-buffer", "sdf-transform-tex",
                                                      "sdf-transform-bind-group"};
inline constexpr TransformLabels vector_transform_labels{
    "vector-text-transform-buffer", "vector-text-transform-tex", "vector-text-transform-bind-group"};

// The GPU side of one table: a storage buffer, or a data texture with its view, and the group 2 bind group.
struct TransformResources {
  std::shared_ptr<gpu::Buffer> buffer;
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
  std::shared_ptr<gpu::BindGroup> bind_group;
};

// One table per text pipeline. Slot 0 always holds the identity record, for vertices that need none.
struct TransformBuffers {
  TransformLabels labels = sdf_transform_labels;
  std::vector<ElementTransform> transforms;
  EntityMap<std::uint32_t> transform_slots;  // entity -> slot, from 1
  // The other way round: the entity of each slot, a null entity (generation 0) in slot 0. Written together
  // with transform_slots, so a caller walking texts in slot order finds each slot without hashing.
  std::vector<core::Entity> slot_entities;
  std::uint32_t transform_capacity = 0;
  bool use_data_texture = false;
  bool transforms_dirty = false;
  std::uint32_t texture_records = 0;  // records the data texture holds; zeros follow them
  std::shared_ptr<gpu::BindGroupLayout> bind_group_layout;
  TransformResources resources;
};

// Rows of the data texture for n records (0 counts as 1): ceil(n / 1024), at least 1.
constexpr std::uint32_t transform_texture_rows(std::size_t count) {
  const std::size_t n = count == 0 ? 1 : count;
  return static_cast<std::uint32_t>((n + transforms_per_row - 1) / transforms_per_row);
}

// Records a storage buffer holds after growing to fit n: 256 below 2, else the larger of 256 and the
// smallest power of two at least n.
std::uint32_t grown_transform_capacity(std::uint32_t count);

// A buffer exactly as large as the records (storage mode), or a 2048-texel-wide RGBA32F texture of
// transform_texture_rows(n) rows holding the record bytes followed by zeros (data-texture mode), and the
// bind group over it.
gpu::Result<TransformResources> create_transform_resources(gpu::Device& device, gpu::Queue& queue,
                                                           bool use_data_texture,
                                                           const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                                           const TransformLabels& labels,
                                                           std::span<const ElementTransform> records);

// The set-up state: 256 identity records, capacity 256, the storage made from them, not dirty.
gpu::Result<TransformBuffers> create_transform_buffers(gpu::Device& device, gpu::Queue& queue, bool use_data_texture,
                                                       std::shared_ptr<gpu::BindGroupLayout> layout,
                                                       const TransformLabels& labels);

// Brings the GPU copy up to date with `transforms` (the caller clears `transforms_dirty`). Storage mode
// grows the buffer by powers of two, never shrinking it, and writes the records at offset 0. Data-texture
// mode writes the records' texels into the current texture while its rows suffice (zeroing texels freed
// since the last upload) and makes a larger one (and bind group) only when they do not; the texels the
// shader reads are those a new texture would hold.
gpu::Result<void> update_transform_buffer(TransformBuffers& buffers, gpu::Device& device, gpu::Queue& queue);

// Numbers the tracked texts from slot 1 in their order (an entity listed twice keeps its first slot),
// rebuilds the array as identities and carries over every record an entity had in its old slot, so an
// element being dragged keeps its transform. Marks the table dirty. The only writer of transform_slots
// and slot_entities.
void assign_transform_slots(TransformBuffers& buffers, std::span<const core::Entity> tracked);

// Gives each listed entity without a slot the next free one after every slot in use, with the identity
// record, in list order; slots already given stay as they are. The first new slot (the table's old size
// when there is none). Marks nothing dirty.
std::uint32_t append_transform_slots(TransformBuffers& buffers, std::span<const core::Entity> entities);

// As update_transform_buffer, where only the records from slot `first` on changed since the last upload:
// those are written alone while the buffer (or the texture's rows) holds them all; otherwise, or when the
// GPU copy may hold records past the table, the whole table is brought up to date.
gpu::Result<void> update_transform_rows(TransformBuffers& buffers, gpu::Device& device, gpu::Queue& queue,
                                        std::uint32_t first);

// Writes the record of an element's slot; false (nothing written) without a slot or past the array.
bool write_element_transform(TransformBuffers& buffers, core::Entity entity, const ElementTransform& transform);

}  // namespace quillmere::plugins::text_element
