#pragma once

// What the pen and highlighter renderers share: strokes become lists of cubic segments in world units, each
// drawable piece (a pen stroke, a highlighter chunk) carries a uniform grid of square cells listing the
// segments that can reach into each cell, and the fragment shader measures every pixel's distance to the
// segments of its own cell only. Everything up to `SdfStrokeGpu` is pure and needs no GPU.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::pen_element {

// One cubic segment: p0 the start, p1 and p2 the controls, p3 the end, then the cap flags (1 where that end
// is a true end of the stroke, 0 at an interior join). The highlighter's record is these 48 bytes (three
// vec4 texels); the pen's is the first 32 (two texels), without the caps.
struct SdfSegment {
  std::array<float, 2> p0{};
  std::array<float, 2> p1{};
  std::array<float, 2> p2{};
  std::array<float, 2> p3{};
  float start_cap = 0.0f;
  float end_cap = 0.0f;
  float _pad0 = 0.0f;
  float _pad1 = 0.0f;

  friend bool operator==(const SdfSegment&, const SdfSegment&) = default;
};
static_assert(sizeof(SdfSegment) == 48);
inline constexpr std::size_t pen_segment_bytes = 32;
inline constexpr std::size_t highlighter_segment_bytes = 48;

// The per-piece uniform at group 1, binding 0, byte for byte the shaders' std140 `StrokeInfo` block.
struct StrokeInfoUniform {
  std::array<float, 2> bbox_min{};   // 0
  std::array<float, 2> bbox_max{};   // 8
  std::array<float, 4> color{};      // 16, straight RGBA 0..1
  float thickness = 0.0f;            // 32, full width; the inked radius is half of it
  std::uint32_t segment_count = 0;   // 36
  std::array<float, 2> grid_origin{};  // 40, lower corner of the grid
  float cell_size = 1.0f;            // 48
  std::uint32_t grid_width = 1;      // 52
  std::uint32_t grid_height = 1;     // 56
  // 60: where the piece's cell offsets begin in the array it is read from (0 when the arrays are its own).
  std::uint32_t cell_base = 0;

  friend bool operator==(const StrokeInfoUniform&, const StrokeInfoUniform&) = default;
};
static_assert(sizeof(StrokeInfoUniform) == 64);
static_assert(offsetof(StrokeInfoUniform, bbox_min) == 0);
static_assert(offsetof(StrokeInfoUniform, bbox_max) == 8);
static_assert(offsetof(StrokeInfoUniform, color) == 16);
static_assert(offsetof(StrokeInfoUniform, thickness) == 32);
static_assert(offsetof(StrokeInfoUniform, segment_count) == 36);
static_assert(offsetof(StrokeInfoUniform, grid_origin) == 40);
static_assert(offsetof(StrokeInfoUniform, cell_size) == 48);
static_assert(offsetof(StrokeInfoUniform, grid_width) == 52);
static_assert(offsetof(StrokeInfoUniform, grid_height) == 56);
static_assert(offsetof(StrokeInfoUniform, cell_base) == 60);

// An info with the box, colour, thickness and segment count, and the placeholder grid: origin (0, 0), cell
// 1, one cell.
StrokeInfoUniform stroke_info(const core::Rect& box, const std::array<float, 4>& color, float thickness,
                              std::uint32_t segment_count);

// A float as u32, saturating: not-a-number and negatives give 0, values past the range its maximum.
std::uint32_t saturating_u32(double value);

// ---- Placement ----

// How a stroke's local points reach the world: a point p goes to R(rotation) · ((p − c) ∘ scale) + c +
// position, an offset h to R(rotation) · (h ∘ scale).
struct StrokePlacement {
  core::Transform transform;
  core::Vec2 centre;

  core::Vec2 map_point(core::Vec2 p) const;
  core::Vec2 map_offset(core::Vec2 h) const;
  // thickness · max(|scale x|, |scale y|); a scale that is not a number gives way to the other. A mirrored
  // stroke keeps its width: a negative factor would leave nothing inked.
  float scale_thickness(float thickness) const;
};

// The identity placement: points and offsets stay as they are.
StrokePlacement identity_placement();

// Where a stroke is drawn this frame: its transform override when a drag or resize is shown, else its
// Transform composed with its parents; the centre of its BoundingBox, or of the stroke's own local bounds
// without one. None without a transform.
std::optional<StrokePlacement> stroke_world_placement(const core::WorldContext& world,
                                                      const core::InteractionState* interaction, core::Entity entity,
                                                      const core::StrokeGeometry& stroke);

// ---- Segments ----

// A piece's segments and the box that the segment rules grew (all zero when there are none).
struct StrokeSegments {
  std::vector<SdfSegment> segments;
  core::Rect box;
};

// The pen's rules: segment i joins points i and i+1; controls at 0.33 and 0.66 of the chord without a handle
// list; with one, p0 + the "out" offset of handle i and p3 + the "in" offset of handle i+1, each missing one
// falling back to 0.33 of the chord from its own end. The box starts at the first point and takes in p0 and
// p3, and p1 and p2 too when there is a handle list; it is not padded. Fewer than 2 points: no segments.
void pen_stroke_segments(std::span<const core::Vec2> points, const std::optional<std::vector<core::StrokeHandle>>& handles,
                         const StrokePlacement& placement, StrokeSegments& out);

// The highlighter's rules: as the pen's, but controls at exact thirds without a handle list, a box over all
// four points of every segment, and caps on the first segment's start and the last one's end.
void highlighter_stroke_segments(std::span<const core::Vec2> points,
                                 const std::optional<std::vector<core::StrokeHandle>>& handles,
                                 const StrokePlacement& placement, StrokeSegments& out);

// The highlighter tool's live preview, on raw points: exact thirds without a handle list, and with one a
// control on its own end point wherever a handle or its offset is missing; caps at both ends; the box
// starts at the first point, takes in every control and is then widened by half the thickness.
void highlighter_preview_segments(std::span<const core::Vec2> points,
                                  const std::optional<std::vector<core::StrokeHandle>>& handles, float thickness,
                                  StrokeSegments& out);

// The box around a segment's four points.
core::Rect segment_hull(const SdfSegment& segment);

// The side of a highlighter chunk: clamp(3 · scaled thickness, 48, 72) world units.
float highlighter_chunk_side(float scaled_thickness);

// Cuts every segment whose hull's larger side exceeds L into k = clamp(ceil(side / L), 1, 16) straight
// pieces between the points of the curve at t = j / k; the first piece keeps the start cap, the last the
// end cap, the others have none. Segments that need no cut are kept as they are.
std::vector<SdfSegment> subdivide_highlighter_segments(std::span<const SdfSegment> segments, float side);

// One highlighter piece: at most 8 segments within an L × L box, with its own info.
struct HighlighterChunk {
  std::vector<SdfSegment> segments;
  StrokeInfoUniform info;
};

// Groups segments in order into chunks: a chunk is closed before a segment that would make it hold 9, or
// make its box wider or taller than L or larger than L · L. Each chunk's info has the chunk's box (the union
// of its hulls), the colour, the thickness and the placeholder grid.
std::vector<HighlighterChunk> chunk_highlighter_segments(std::span<const SdfSegment> segments, float side,
                                                         const std::array<float, 4>& color, float thickness);

// ---- Cell grid ----

// Compressed rows: the segments of cell k are cell_segments[cell_offsets[k] .. cell_offsets[k + 1]).
struct StrokeGrid {
  std::vector<std::uint32_t> cell_offsets;
  std::vector<std::uint32_t> cell_segments;  // at least one entry
};

// The largest grid a piece gets; a finer one makes its cells grow until it fits.
inline constexpr std::uint64_t max_grid_cells = 65536;

// Builds the grid of a piece from its segments (at least one) and its info's box and thickness, and writes
// the grid fields into the info. Cells aim at about ten segments each and are never narrower than four
// stroke widths; a segment is listed in every cell within half a stroke width plus one cell of its hull.
void build_stroke_grid(std::span<const SdfSegment> segments, StrokeInfoUniform& info, StrokeGrid& out);

// ---- GPU state ----

// What tells the pen's GPU states from the highlighter's.
struct SdfStrokeKind {
  std::string_view stroke_info_buffer;
  std::string_view segments_buffer;
  std::string_view cell_offsets_buffer;
  std::string_view cell_segments_buffer;
  std::string_view segments_texture;
  std::string_view cell_offsets_texture;
  std::string_view cell_segments_texture;
  std::string_view bind_group;
  std::uint32_t texels_per_segment = 2;
  std::uint32_t initial_segment_capacity = 256;
  std::uint32_t initial_index_capacity = 256;
  // Storage growth: false max(256, 2 · need) (pen), true the next power of two (highlighter).
  bool grows_to_power_of_two = false;
  // Storage path: a new group-1 bind group on every upload (highlighter), or only when there is none.
  bool rebinds_every_upload = false;
  // A state without segments drops its bind group and is clean (highlighter), or stays dirty (pen).
  bool empty_drops_bind_group = false;
  std::array<float, 4> initial_color{};
  float initial_thickness = 2.0f;
};

const SdfStrokeKind& pen_sdf_kind();
const SdfStrokeKind& highlighter_sdf_kind();

// The pipeline set one renderer shares among all its GPU states. `stencil_clear` exists only for the
// highlighter: it writes 0 into the stencil under a piece, so that a stroke never meets marks left by
// another one.
struct SdfPipeline {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::RenderPipeline> stencil_clear;
  std::shared_ptr<gpu::BindGroupLayout> sdf_layout;
  bool data_textures = true;
};

// One storage buffer with its capacity in elements.
struct SdfStorageBuffer {
  std::shared_ptr<gpu::Buffer> buffer;
  std::uint32_t capacity = 0;
};

// The GPU side of one piece. Preparation copies segments and an info in and sets `dirty`; `upload_segments`
// brings the buffers, textures and bind group up to date.
class SdfStrokeGpu {
 public:
  // A state with no segments, the kind's colour and thickness and the placeholder grid. On the storage path
  // its three storage buffers are made at once at the kind's initial capacities.
  static gpu::Result<SdfStrokeGpu> create(gpu::Device& device, const SdfStrokeKind& kind,
                                          std::shared_ptr<const SdfPipeline> pipeline);

  // Nothing when clean. Else builds the grid, writes the info and the three arrays, and makes the bind
  // group as the kind says; `dirty` is cleared once everything was written.
  gpu::Result<void> upload_segments(gpu::Device& device, gpu::Queue& queue);

  bool drawable() const { return !segments.empty() && bind_group_ != nullptr; }
  const std::shared_ptr<gpu::BindGroup>& bind_group() const { return bind_group_; }
  const std::shared_ptr<const SdfPipeline>& pipeline() const { return pipeline_; }
  const std::shared_ptr<gpu::Buffer>& stroke_info_buffer() const { return stroke_info_buffer_; }
  const renderer::DataTexture& segments_texture() const { return segments_texture_; }
  const renderer::DataTexture& cell_offsets_texture() const { return cell_offsets_texture_; }
  const renderer::DataTexture& cell_segments_texture() const { return cell_segments_texture_; }
  const SdfStorageBuffer& segments_storage() const { return segments_storage_; }
  const SdfStorageBuffer& cell_offsets_storage() const { return cell_offsets_storage_; }
  const SdfStorageBuffer& cell_segments_storage() const { return cell_segments_storage_; }
  const StrokeGrid& grid() const { return grid_; }

  std::vector<SdfSegment> segments;
  StrokeInfoUniform info;
  bool dirty = false;

 private:
  SdfStrokeGpu(const SdfStrokeKind& kind, std::shared_ptr<const SdfPipeline> pipeline)
      : kind_(&kind), pipeline_(std::move(pipeline)) {}

  gpu::Result<void> upload_textures(gpu::Device& device, gpu::Queue& queue);
  gpu::Result<void> upload_storage(gpu::Device& device, gpu::Queue& queue);
  gpu::Result<void> ensure_storage(gpu::Device& device, SdfStorageBuffer& storage, std::string_view label,
                                   std::uint32_t need, std::uint64_t element_bytes);
  std::span<const std::byte> packed_segments(std::size_t texel_count);

  const SdfStrokeKind* kind_;
  std::shared_ptr<const SdfPipeline> pipeline_;
  std::shared_ptr<gpu::Buffer> stroke_info_buffer_;
  renderer::DataTexture segments_texture_;
  renderer::DataTexture cell_offsets_texture_;
  renderer::DataTexture cell_segments_texture_;
  SdfStorageBuffer segments_storage_;
  SdfStorageBuffer cell_offsets_storage_;
  SdfStorageBuffer cell_segments_storage_;
  std::shared_ptr<gpu::BindGroup> bind_group_;
  StrokeGrid grid_;
  std::vector<float> staging_;
};

}  // namespace quillmere::plugins::pen_element
