#pragma once

// Every integer frame of a document composed once into the lists the animation shader reads: the curve
// points and path records of all frames end to end, one header per frame, and per frame a 32 × 32 cell grid
// of the paths that can touch each cell. The lists are bounded: a document can name a billion frames, and a
// data texture or a storage binding holds only so much.

#include <cstdint>
#include <span>
#include <vector>

#include "document/model/layers.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "render/animation_gpu_records.hpp"
#include "render/compose/path_gpu.hpp"

namespace quillmere::plugins::animation {

using core::Vec2;

inline constexpr std::uint32_t max_baked_frames = 3'600;
inline constexpr std::uint64_t max_baked_bytes = std::uint64_t{256} << 20;

// How many elements each list may hold where it goes; `max_total_bytes` is for the four lists together.
struct BakeLimits {
  std::uint64_t max_points = UINT64_MAX;
  std::uint64_t max_paths = UINT64_MAX;
  std::uint64_t max_frames = UINT64_MAX;
  std::uint64_t max_grid_words = UINT64_MAX;
  std::uint64_t max_total_bytes = max_baked_bytes;
};

// Data textures are 2048 texels wide and `max_texture_dimension_2d` rows high, three texels per path; a
// storage binding holds `max_binding_bytes`.
BakeLimits data_texture_bake_limits(std::uint32_t max_texture_dimension_2d);
BakeLimits storage_bake_limits(std::uint64_t max_binding_bytes);

struct BakedFrames {
  std::vector<Vec2> points;
  std::vector<PathGpu> paths;
  std::vector<FrameGpu> frames;
  std::vector<std::uint32_t> grid;
  std::uint32_t frame_count = 0;
  std::int64_t frames_in_range = 0;  // what the document asked for
  bool hit_limit = false;            // fewer frames baked than the range holds
  bool over_frame_budget = false;    // some frame skipped content past its budget
  std::uint32_t corrupt_records = 0;  // records that failed their check and were emptied
};

// The integer in and out points: truncated toward zero, saturating, NaN as 0.
std::int32_t integer_frame(float frame);

// Frames i0 … i1 − 1 of the document, each composed and rebased, then the fallbacks of empty lists.
BakedFrames bake_frames(const lottie::ParsedAnimation& document, const BakeLimits& limits);

// What gridding one frame needs, kept between the frames of a bake.
struct GridScratch {
  // Columns and rows x0 … x1, y0 … y1 (inclusive) a path enters; empty when x0 > x1.
  struct CellRange {
    std::int32_t x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  };

  GridScratch();
  std::vector<CellRange> ranges;      // per path of the frame
  std::vector<std::int32_t> corners;  // (GRID_SIZE + 1)² marks of the ranges' corners
  std::vector<std::int32_t> sums;     // per cell: the marks summed up to it
  std::vector<std::uint32_t> touches;  // per cell: paths entering it
  std::vector<std::uint32_t> arrived;  // per cell: paths written so far
  std::vector<std::uint32_t> slots;    // per cell: where its entries start in the grid's data
};

// Appends the encoded grid of one frame: `paths` are its records (curve indices into `points`).
void encode_frame_grid(std::span<const Vec2> points, std::span<const PathGpu> paths, std::vector<std::uint32_t>& grid);
void encode_frame_grid(std::span<const Vec2> points, std::span<const PathGpu> paths, std::vector<std::uint32_t>& grid,
                       GridScratch& scratch);

// The shader reads every index unchecked: a record whose curves lie outside the points gets no curves, one
// whose matte range leaves its frame no matte, and a cell list is cut before an entry beyond its frame's
// paths. Returns the number of records changed.
std::uint32_t check_baked_records(BakedFrames& baked);

}  // namespace quillmere::plugins::animation
