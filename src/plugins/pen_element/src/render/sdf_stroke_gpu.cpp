// The GPU side of one piece: its info buffer, its segment and grid arrays (storage buffers, or data textures
// on back ends without them) and its group-1 bind group.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {
namespace {

// Segments are laid out in texels of four floats even when they go to a storage buffer, so one
// packing routine serves both back ends. A pen segment of 2 texels takes 8 floats or 32 bytes, a
// highlighter segment of 3 texels takes 12 floats or 48 bytes.
constexpr std::uint32_t texel_floats = 4;
constexpr std::uint64_t texel_bytes = texel_floats * sizeof(float);

// Leaves room beyond the present need, so that a stroke that keeps growing does not get a new
// buffer at each upload: a need of 100 gives 256, a need of 300 gives 600.
std::uint32_t pen_capacity(std::uint32_t need) { return std::max(256u, 2 * need); }
// Rounds up to a power of two and keeps an exact one: 64 stays 64, 65 becomes 128, and 0 becomes 1
// so that the buffer has a size.
std::uint32_t power_of_two_capacity(std::uint32_t need) { return need <= 1 ? 1u : std::bit_ceil(need); }

}  // namespace

// The static lives until the program ends, so a store can keep a pointer to it instead of a copy.
// The flags let the pen reuse its bind group between uploads, and keep it even when the stroke has
// no segments.
const SdfStrokeKind& pen_sdf_kind() {
  static const SdfStrokeKind kind{
      .stroke_info_buffer = "pen-sdf-stroke-info-buffer",
      .segments_buffer = "pen-sdf-segments-buffer",
      .cell_offsets_buffer = "pen-sdf-cell-offsets-buffer",
      .cell_segments_buffer = "pen-sdf-cell-segments-buffer",
      .segments_texture = "pen-sdf-segments-tex",
      .cell_offsets_texture = "pen-sdf-cell-offsets-tex",
      .cell_segments_texture = "pen-sdf-cell-segments-tex",
      .bind_group = "pen-sdf-bind-group",
      .texels_per_segment = 2,
      .initial_segment_capacity = 256,
      .initial_index_capacity = 256,
      .grows_to_power_of_two = false,
      .rebinds_every_upload = false,
      .empty_drops_bind_group = false,
      .initial_color = {0.0f, 0.0f, 0.0f, 1.0f},
      .initial_thickness = 2.0f,
  };
  return kind;
}

// With three texels per segment, packed_segments takes the first 12 floats of a segment here,
// against 8 for the pen. Both bind group flags are set: the group is built anew at each upload and
// dropped once the stroke is empty.
const SdfStrokeKind& highlighter_sdf_kind() {
  static const SdfStrokeKind kind{
      .stroke_info_buffer = "highlighter-stroke-info-buffer",
      .segments_buffer = "highlighter-segments-buffer",
      .cell_offsets_buffer = "highlighter-cell-offsets-buffer",
      .cell_segments_buffer = "highlighter-cell-segments-buffer",
      .segments_texture = "highlighter-segments-tex",
      .cell_offsets_texture = "highlighter-cell-offsets-tex",
      .cell_segments_texture = "highlighter-cell-segments-tex",
      .bind_group = "highlighter-sdf-bind-group",
      .texels_per_segment = 3,
      .initial_segment_capacity = 64,
      .initial_index_capacity = 64,
      .grows_to_power_of_two = true,
      .rebinds_every_upload = true,
      .empty_drops_bind_group = true,
      .initial_color = {1.0f, 1.0f, 0.0f, 0.4f},
      .initial_thickness = 20.0f,
  };
  return kind;
}

// Makes the info buffer and, on back ends with storage buffers, the three arrays at their initial
// capacity. Nothing is written and no bind group is made yet; upload_segments does both and relies
// on the info buffer from here. With data textures, the arrays first appear in upload_textures.
gpu::Result<SdfStrokeGpu> SdfStrokeGpu::create(gpu::Device& device, const SdfStrokeKind& kind,
                                               std::shared_ptr<const SdfPipeline> pipeline) {
  if (!pipeline) return gpu::gpu_error("stroke state without a pipeline");
  SdfStrokeGpu state(kind, std::move(pipeline));
  state.info = stroke_info(core::Rect{}, kind.initial_color, kind.initial_thickness, 0);
  auto info_buffer = device.create_buffer({std::string(kind.stroke_info_buffer), sizeof(StrokeInfoUniform),
                                           gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
  if (!info_buffer) return std::unexpected(info_buffer.error());
  state.stroke_info_buffer_ = std::move(*info_buffer);
  if (!state.pipeline_->data_textures) {
    const std::uint64_t segment_bytes = std::uint64_t{kind.texels_per_segment} * texel_bytes;
    // With no buffer yet, ensure_storage takes this count as it is and skips the growth rule of
    // the kind: the pen starts at exactly 256 segments, or 256 * 32 = 8192 bytes.
    if (auto made = state.ensure_storage(device, state.segments_storage_, kind.segments_buffer,
                                         kind.initial_segment_capacity, segment_bytes);
        !made) {
      return std::unexpected(made.error());
    }
    for (auto [storage, label] : {std::pair{&state.cell_offsets_storage_, kind.cell_offsets_buffer},
                                  std::pair{&state.cell_segments_storage_, kind.cell_segments_buffer}}) {
      if (auto made = state.ensure_storage(device, *storage, label, kind.initial_index_capacity, 4); !made) {
        return std::unexpected(made.error());
      }
    }
  }
  return state;
}

// Capacity and need count elements; element_bytes turns them into bytes. A larger buffer does not
// receive the old contents, so the caller must write the whole array afterwards, as upload_storage
// does. If creation fails, the old buffer and its capacity stay as they were.
gpu::Result<void> SdfStrokeGpu::ensure_storage(gpu::Device& device, SdfStorageBuffer& storage, std::string_view label,
                                               std::uint32_t need, std::uint64_t element_bytes) {
  if (storage.buffer && storage.capacity >= need) return {};
  const std::uint32_t capacity = !storage.buffer ? need
                                 : kind_->grows_to_power_of_two ? power_of_two_capacity(need)
                                                                : pen_capacity(need);
  auto buffer = device.create_buffer(
      {std::string(label), std::uint64_t{capacity} * element_bytes, gpu::BufferUsage::storage | gpu::BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  // The pen keeps its bind group until a buffer it names is replaced.
  if (storage.buffer && !kind_->rebinds_every_upload) bind_group_.reset();
  storage.buffer = std::move(*buffer);
  storage.capacity = capacity;
  return {};
}

// The returned bytes lie in staging_ and hold good until the next call. texel_count must cover
// texels_per_segment for each segment; whatever it adds beyond that stays zero, which
// upload_textures uses to fill its last row.
std::span<const std::byte> SdfStrokeGpu::packed_segments(std::size_t texel_count) {
  const std::size_t floats_per_segment = std::size_t{kind_->texels_per_segment} * texel_floats;
  staging_.assign(texel_count * texel_floats, 0.0f);
  float* out = staging_.data();
  for (const SdfSegment& segment : segments) {
    // Copies the leading floats of the segment as they lie in memory, so the field order of
    // SdfSegment is the layout of the texels. Moving or inserting a field changes what the GPU
    // receives.
    std::memcpy(out, &segment, floats_per_segment * sizeof(float));
    out += floats_per_segment;
  }
  return std::as_bytes(std::span<const float>(staging_));
}

// The dirty flag is cleared after a complete upload, so a step that fails leaves it set and the
// next call starts over.
gpu::Result<void> SdfStrokeGpu::upload_segments(gpu::Device& device, gpu::Queue& queue) {
  if (!dirty) return {};
  // An empty pen stroke returns with its bind group and dirty flag untouched, while an empty
  // highlighter stroke loses both. Neither builds a grid or writes a buffer.
  if (segments.empty()) {
    if (kind_->empty_drops_bind_group) {
      bind_group_.reset();
      dirty = false;
    }
    return {};
  }
  // The grid comes first because both upload paths read grid_, and it must belong to the same
  // segments that they pack.
  build_stroke_grid(segments, info, grid_);
  if (auto written = queue.write_buffer(*stroke_info_buffer_, 0, gpu::as_bytes_of(info)); !written) {
    return std::unexpected(written.error());
  }
  auto uploaded = pipeline_->data_textures ? upload_textures(device, queue) : upload_storage(device, queue);
  if (!uploaded) return uploaded;
  dirty = false;
  return {};
}

// Makes new textures at each upload instead of writing into the old ones. The members are replaced
// after the last step that can fail, so an error on the way leaves the previous textures and their
// bind group in place together.
gpu::Result<void> SdfStrokeGpu::upload_textures(gpu::Device& device, gpu::Queue& queue) {
  const std::size_t texels = std::size_t{kind_->texels_per_segment} * std::max<std::size_t>(segments.size(), 1);
  // Rounds up to whole rows: exactly DATA_TEX_WIDTH texels need 1 row, one texel more needs 2.
  const auto rows = static_cast<std::uint32_t>((texels + renderer::DATA_TEX_WIDTH - 1) / renderer::DATA_TEX_WIDTH);
  if (rows > device.max_texture_dimension_2d()) {
    return gpu::gpu_error(fmt::format("stroke of {} segments needs {} texture rows", segments.size(), rows));
  }
  gpu::TextureDescriptor descriptor;
  descriptor.label = std::string(kind_->segments_texture);
  descriptor.size = {renderer::DATA_TEX_WIDTH, rows, 1};
  descriptor.format = gpu::TextureFormat::rgba32float;
  descriptor.usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst;
  auto texture = device.create_texture(descriptor);
  if (!texture) return std::unexpected(texture.error());
  const auto row_bytes = static_cast<std::uint32_t>(renderer::DATA_TEX_WIDTH * texel_bytes);
  // The write covers full rows of row_bytes, so the data must reach the end of the last row even
  // when the segments stop earlier.
  const auto bytes = packed_segments(std::size_t{rows} * renderer::DATA_TEX_WIDTH);
  if (auto written = queue.write_texture({*texture, 0, {0, 0, 0}, gpu::TextureAspect::all}, bytes,
                                         {0, row_bytes, rows}, descriptor.size);
      !written) {
    return std::unexpected(written.error());
  }
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  auto offsets = renderer::upload_data_texture_u32(device, queue, std::string(kind_->cell_offsets_texture),
                                                   grid_.cell_offsets);
  if (!offsets) return std::unexpected(offsets.error());
  auto cells = renderer::upload_data_texture_u32(device, queue, std::string(kind_->cell_segments_texture),
                                                 grid_.cell_segments);
  if (!cells) return std::unexpected(cells.error());

  // Bindings 0 to 3 are info, segments, cell offsets and cell segments. upload_storage uses the
  // same order, and both must agree with sdf_layout.
  auto group = device.create_bind_group({std::string(kind_->bind_group),
                                         pipeline_->sdf_layout,
                                         {{0, gpu::BufferBinding{stroke_info_buffer_, 0, std::nullopt}},
                                          {1, *view},
                                          {2, offsets->view},
                                          {3, cells->view}}});
  if (!group) return std::unexpected(group.error());
  segments_texture_ = {std::move(*texture), std::move(*view), static_cast<std::uint32_t>(segments.size())};
  cell_offsets_texture_ = std::move(*offsets);
  cell_segments_texture_ = std::move(*cells);
  bind_group_ = std::move(*group);
  return {};
}

// Finds room for the three arrays before writing them, then writes each from its start. Elements
// past the current count keep older data, so the counts and offsets decide what belongs to the
// stroke.
gpu::Result<void> SdfStrokeGpu::upload_storage(gpu::Device& device, gpu::Queue& queue) {
  const std::uint64_t segment_bytes = std::uint64_t{kind_->texels_per_segment} * texel_bytes;
  const auto segment_count = static_cast<std::uint32_t>(segments.size());
  const auto offset_count = static_cast<std::uint32_t>(grid_.cell_offsets.size());
  const auto cell_count = static_cast<std::uint32_t>(grid_.cell_segments.size());
  if (auto made = ensure_storage(device, segments_storage_, kind_->segments_buffer, segment_count, segment_bytes);
      !made) {
    return made;
  }
  if (auto made = ensure_storage(device, cell_offsets_storage_, kind_->cell_offsets_buffer, offset_count, 4); !made) {
    return made;
  }
  if (auto made = ensure_storage(device, cell_segments_storage_, kind_->cell_segments_buffer, cell_count, 4); !made) {
    return made;
  }
  const auto bytes = packed_segments(std::size_t{segment_count} * kind_->texels_per_segment);
  if (auto written = queue.write_buffer(*segments_storage_.buffer, 0, bytes); !written) return written;
  if (auto written = queue.write_buffer(*cell_offsets_storage_.buffer, 0, std::as_bytes(std::span(grid_.cell_offsets)));
      !written) {
    return written;
  }
  if (auto written =
          queue.write_buffer(*cell_segments_storage_.buffer, 0, std::as_bytes(std::span(grid_.cell_segments)));
      !written) {
    return written;
  }
  // ensure_storage has already reset the pen's group if it replaced a buffer, so a group that is
  // still set names the buffers just written. A pen stroke growing from 100 to 200 segments fits
  // in 256 and stops here if its grid arrays fit too.
  if (bind_group_ && !kind_->rebinds_every_upload) return {};
  auto group = device.create_bind_group({std::string(kind_->bind_group),
                                         pipeline_->sdf_layout,
                                         {{0, gpu::BufferBinding{stroke_info_buffer_, 0, std::nullopt}},
                                          {1, gpu::BufferBinding{segments_storage_.buffer, 0, std::nullopt}},
                                          {2, gpu::BufferBinding{cell_offsets_storage_.buffer, 0, std::nullopt}},
                                          {3, gpu::BufferBinding{cell_segments_storage_.buffer, 0, std::nullopt}}}});
  if (!group) return std::unexpected(group.error());
  bind_group_ = std::move(*group);
  return {};
}

}  // namespace quillmere::plugins::pen_element
