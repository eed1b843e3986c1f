/*
 * Bakes a document's integer frames into shared lists of points, path records, frame headers and
 * grid words, one frame's data after another. bake_frames composes a frame onto the ends of the
 * lists, grids it while its indices are still frame-local, checks the new sizes against the
 * limits, and then rebases the path indices to the whole lists. That order matters: the grid
 * encoder reads only the frame's own points, and a frame that does not fit is cut off again before
 * anything refers to it. Fallback entries and a final index check follow once the loop ends.
 */
#include "render/frame_bake.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "document/value/saturating_int.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "render/compose/compose_frame.hpp"

namespace quillmere::plugins::animation {
namespace {

constexpr std::uint64_t point_bytes = sizeof(Vec2);
constexpr std::uint64_t path_bytes = sizeof(PathGpu);
constexpr std::uint64_t frame_bytes = sizeof(FrameGpu);
constexpr std::uint64_t word_bytes = sizeof(std::uint32_t);
constexpr std::uint32_t texels_per_path = 3;

}  // namespace

// The corner marks get one extra row and column because a range that reaches the last cell puts
// its closing marks at x1 + 1 and y1 + 1, one past the grid.
GridScratch::GridScratch()
    : corners(std::size_t{GRID_SIZE + 1} * (GRID_SIZE + 1), 0),
      sums(GRID_CELLS, 0),
      touches(GRID_CELLS, 0),
      arrived(GRID_CELLS, 0),
      slots(GRID_CELLS, 0) {}

namespace {

// Starts inverted, so the first real point sets both ends. If no point arrives, min stays above
// max and cell_range turns it into an empty range: the scaled minimum clamps to the last cell and
// the maximum to cell 0.
struct Bounds {
  Vec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};

  // A NaN coordinate fails every comparison and leaves the bound as it was.
  void widen(Vec2 p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
};

// Content outside 0 ... 1 is pulled into the border cells instead of being dropped: with 32 cells,
// 1.5 scales to 48 and lands in 31. get_grid_cell clamps the sampled point the same way, so both
// sides agree on the border.
std::int32_t cell_index(float scaled) {
  return std::clamp(lottie::saturating_i32(scaled), 0, static_cast<std::int32_t>(GRID_SIZE) - 1);
}

// The cells a path may touch: its curves' box (control points included) grown by half its stroke width.
GridScratch::CellRange cell_range(std::span<const Vec2> points, const PathGpu& path) {
  if (path.curve_count <= 0) return {};
  Bounds bounds;
  for (std::int64_t c = 0; c < path.curve_count; ++c) {
    const std::int64_t first = 3 * (std::int64_t{path.curve_start} + c);
    // Curves that reach outside the points are left out of the box here; check_baked_records later
    // empties the whole record.
    if (first < 0 || first + 2 >= static_cast<std::int64_t>(points.size())) continue;
    for (std::int64_t k = 0; k < 3; ++k) bounds.widen(points[static_cast<std::size_t>(first + k)]);
  }
  const float grow = path.stroke_width * 0.5f;
  const float size = static_cast<float>(GRID_SIZE);
  // Floor and ceil round outward and the end is inclusive, so a path may be listed in a cell it
  // misses but not left out of one it enters. A box from x = 0.25 to 0.5 with stroke width 0.0625
  // grows to 0.21875 ... 0.53125 and covers columns 7 to 17.
  return {cell_index(std::floor(size * (bounds.min.x - grow))), cell_index(std::floor(size * (bounds.min.y - grow))),
          cell_index(std::ceil(size * (bounds.max.x + grow))), cell_index(std::ceil(size * (bounds.max.y + grow)))};
}

// Visits cells in row-major order, the numbering the grid's offset table uses; an empty range
// visits none.
template <typename Visit>
void for_each_cell(const GridScratch::CellRange& range, Visit visit) {
  for (std::int32_t y = range.y0; y <= range.y1; ++y) {
    for (std::int32_t x = range.x0; x <= range.x1; ++x) visit(static_cast<std::uint32_t>(y) * GRID_SIZE + x);
  }
}

std::uint64_t baked_bytes(std::uint64_t points, std::uint64_t paths, std::uint64_t frames, std::uint64_t words) {
  return points * point_bytes + paths * path_bytes + frames * frame_bytes + words * word_bytes;
}

// Whether the lists, grown by one frame and with room left for the fallbacks, still fit.
bool fits(const BakeLimits& limits, std::uint64_t points, std::uint64_t paths, std::uint64_t frames,
          std::uint64_t words) {
  // bake_frames pushes one point and one path when either list ends up empty, so an empty list is
  // charged as one element.
  const std::uint64_t with_points = std::max<std::uint64_t>(points, 1);
  const std::uint64_t with_paths = std::max<std::uint64_t>(paths, 1);
  return with_points <= limits.max_points && with_paths <= limits.max_paths && frames <= limits.max_frames &&
         words <= limits.max_grid_words &&
         baked_bytes(with_points, with_paths, frames, words) <= limits.max_total_bytes;
}

// Turns a frame's local indices into indices of the whole lists. Curves are counted in threes of
// points: with 30 points and 4 paths before the frame, curve_start 2 becomes 12 and
// matte_path_start 1 becomes 5. A negative matte start means no matte and must stay negative.
void rebase(std::span<PathGpu> paths, std::size_t points_before, std::size_t paths_before) {
  const auto curve_base = static_cast<std::int32_t>(points_before / 3);
  const auto path_base = static_cast<std::int32_t>(paths_before);
  for (PathGpu& path : paths) {
    path.curve_start += curve_base;
    if (path.matte_path_start >= 0) path.matte_path_start += path_base;
  }
}

// Room for `frames` frames the size of the first, so that the lists do not regrow and copy as they fill;
// never more than the limits allow.
void reserve_like_first_frame(BakedFrames& baked, std::int64_t frames, const BakeLimits& limits) {
  const auto room = [frames](std::size_t first, std::uint64_t limit) {
    // The quarter of a frame on top leaves slack for frames slightly larger than the first: 1200
    // points and 100 frames ask for 120300.
    const std::uint64_t wanted = std::uint64_t(first) * std::uint64_t(frames) + std::uint64_t(first) / 4;
    return static_cast<std::size_t>(std::min({wanted, limit, max_baked_bytes}));
  };
  baked.points.reserve(room(baked.points.size(), std::min(limits.max_points, max_baked_bytes / point_bytes)));
  baked.paths.reserve(room(baked.paths.size(), std::min(limits.max_paths, max_baked_bytes / path_bytes)));
  baked.grid.reserve(room(baked.grid.size(), std::min(limits.max_grid_words, max_baked_bytes / word_bytes)));
}

// A record without curves passes whatever its curve_start, as no point is read for it. The sum is
// taken in 64 bits so that large 32-bit fields cannot wrap: with 30 points, start 8 and count 2
// end at 30 and pass, count 3 ends at 33 and fails.
bool record_is_sound(const PathGpu& path, std::size_t point_count) {
  if (path.curve_count == 0) return true;
  if (path.curve_start < 0 || path.curve_count < 0) return false;
  const std::uint64_t end = 3 * (std::uint64_t(path.curve_start) + std::uint64_t(path.curve_count));
  return end <= point_count;
}

// Compares against the frame's own path range, so both sides must already be rebased.
bool matte_is_sound(const PathGpu& path, const FrameGpu& frame) {
  if (path.matte_path_count == 0) return true;
  if (path.matte_path_count < 0 || path.matte_path_start < frame.path_start) return false;
  return std::int64_t{path.matte_path_start} + path.matte_path_count <=
         std::int64_t{frame.path_start} + frame.path_count;
}

}  // namespace

// A point, a frame header and a grid word are each charged one texel. With 8192 rows that is 2048
// × 8192 = 16777216 texels, or 5592405 paths.
BakeLimits data_texture_bake_limits(std::uint32_t max_texture_dimension_2d) {
  const std::uint64_t texels = std::uint64_t{renderer::DATA_TEX_WIDTH} * max_texture_dimension_2d;
  return {texels, texels / texels_per_path, texels, texels, max_baked_bytes};
}

BakeLimits storage_bake_limits(std::uint64_t max_binding_bytes) {
  return {max_binding_bytes / point_bytes, max_binding_bytes / path_bytes, max_binding_bytes / frame_bytes,
          max_binding_bytes / word_bytes, max_baked_bytes};
}

std::int32_t integer_frame(float frame) { return lottie::saturating_i32(frame); }

void encode_frame_grid(std::span<const Vec2> points, std::span<const PathGpu> paths, std::vector<std::uint32_t>& grid) {
  GridScratch scratch;
  encode_frame_grid(points, paths, grid, scratch);
}

// Appends a table of GRID_CELLS offsets, then one list per cell: a count followed by that many
// frame-local path indices. Offsets count from the end of the table, not from the start of the
// grid, so a frame's block stays valid wherever it sits in the shared list.
void encode_frame_grid(std::span<const Vec2> points, std::span<const PathGpu> paths, std::vector<std::uint32_t>& grid,
                       GridScratch& scratch) {
  // Two passes: count the paths touching each cell, then write each cell's last MAX_PATHS_PER_CELL of them
  // (the older ones make way) straight into its place in the grid.
  // The counts come from corner marks summed over rows and columns (a path costs four marks, not one per
  // cell); an empty range marks nothing.
  constexpr std::uint32_t side = GRID_SIZE + 1;
  // These three carry state from the previous frame and must be reset; sums, touches and slots are
  // fully overwritten below.
  scratch.ranges.clear();
  std::fill(scratch.corners.begin(), scratch.corners.end(), 0);
  std::fill(scratch.arrived.begin(), scratch.arrived.end(), 0u);
  for (const PathGpu& path : paths) {
    const GridScratch::CellRange range = cell_range(points, path);
    scratch.ranges.push_back(range);
    if (range.x0 > range.x1 || range.y0 > range.y1) continue;
    const auto at = [](std::int32_t x, std::int32_t y) { return static_cast<std::size_t>(y) * side + x; };
    // For columns 2 to 4 of row 1, the marks are +1 at (2, 1), −1 at (5, 1), −1 at (2, 2) and +1
    // at (5, 2). Summed, row 1 reads 1 in columns 2 to 4, and in row 2 the negative mark cancels
    // what comes down from above.
    ++scratch.corners[at(range.x0, range.y0)];
    --scratch.corners[at(range.x1 + 1, range.y0)];
    --scratch.corners[at(range.x0, range.y1 + 1)];
    ++scratch.corners[at(range.x1 + 1, range.y1 + 1)];
  }
  // touches(x, y) = the sum of the marks at or above and left of (x, y), built row by row.
  for (std::uint32_t y = 0; y < GRID_SIZE; ++y) {
    std::int32_t row = 0;
    for (std::uint32_t x = 0; x < GRID_SIZE; ++x) {
      row += scratch.corners[y * side + x];
      const std::int32_t sum = row + (y > 0 ? scratch.sums[(y - 1) * GRID_SIZE + x] : 0);
      scratch.sums[y * GRID_SIZE + x] = sum;
      scratch.touches[y * GRID_SIZE + x] = static_cast<std::uint32_t>(sum);
    }
  }
  // One count word per cell, even for a cell without paths, plus the entries kept.
  std::size_t data_words = GRID_CELLS;
  for (const std::uint32_t touches : scratch.touches) data_words += std::min(touches, MAX_PATHS_PER_CELL);
  const std::size_t table = grid.size();
  grid.resize(table + GRID_CELLS + data_words);
  // Taken after the resize, which may move the storage.
  std::uint32_t* offsets = grid.data() + table;
  std::uint32_t* data = offsets + GRID_CELLS;
  std::uint32_t written = 0;
  for (std::uint32_t c = 0; c < GRID_CELLS; ++c) {
    const std::uint32_t kept = std::min(scratch.touches[c], MAX_PATHS_PER_CELL);
    // Cells keeping 2, 0 and 1 paths get offsets 0, 3 and 4, and the next list starts at 6.
    offsets[c] = written;
    data[written] = kept;
    scratch.slots[c] = written + 1;
    written += 1 + kept;
  }
  // Paths are taken in record order, so each list stays in drawing order, which shade_fragment
  // relies on when it blends. The ranges are the ones counted above, so the arrivals match the
  // counts and fill each list exactly.
  for (std::size_t k = 0; k < scratch.ranges.size(); ++k) {
    for_each_cell(scratch.ranges[k], [&](std::uint32_t cell) {
      const std::uint32_t arrival = scratch.arrived[cell]++;
      // If the cap were 4 and 6 paths touched the cell, 2 would be dropped: arrivals 0 and 1 are
      // skipped, and 2 to 5 fill places 0 to 3.
      const std::uint32_t dropped = scratch.touches[cell] - std::min(scratch.touches[cell], MAX_PATHS_PER_CELL);
      if (arrival >= dropped) data[scratch.slots[cell] + (arrival - dropped)] = static_cast<std::uint32_t>(k);
    });
  }
}

// The result holds whole frames only, from the in point onward. hit_limit is set both when the
// range exceeds max_baked_frames and when a list runs out of room.
BakedFrames bake_frames(const lottie::ParsedAnimation& document, const BakeLimits& limits) {
  BakedFrames baked;
  const std::int32_t first = integer_frame(document.in_point);
  const std::int32_t end = integer_frame(document.out_point);
  // Subtracted in 64 bits, since saturated ends can lie further apart than 32 bits hold; an out
  // point before the in point gives no frames.
  baked.frames_in_range = std::max<std::int64_t>(0, std::int64_t{end} - first);
  const std::int64_t wanted = std::min<std::int64_t>(baked.frames_in_range, max_baked_frames);
  baked.hit_limit = wanted < baked.frames_in_range;
  baked.frames.reserve(static_cast<std::size_t>(wanted));

  GridScratch scratch;
  for (std::int64_t f = 0; f < wanted; ++f) {
    // Each frame is composed and gridded onto the ends of the lists, its indices counted from there.
    const std::size_t points_before = baked.points.size();
    const std::size_t paths_before = baked.paths.size();
    const std::size_t grid_before = baked.grid.size();
    const ComposeOutcome outcome =
        compose_frame(document.layers, document, static_cast<float>(first + f), lottie::AffineMatrix::identity(), 1.0f,
                      baked.points, baked.paths, document.width, document.height);
    baked.over_frame_budget = baked.over_frame_budget || outcome.over_budget;
    const std::span<const PathGpu> frame_paths = std::span(baked.paths).subspan(paths_before);
    encode_frame_grid(std::span(baked.points).subspan(points_before), frame_paths, baked.grid, scratch);
    // A frame's size is known only after composing it, so the check comes last and undoes the
    // three appends on failure. The header is not pushed yet, hence the + 1.
    if (!fits(limits, baked.points.size(), baked.paths.size(), baked.frames.size() + 1, baked.grid.size())) {
      baked.points.resize(points_before);
      baked.paths.resize(paths_before);
      baked.grid.resize(grid_before);
      baked.hit_limit = true;
      break;
    }
    rebase(std::span(baked.paths).subspan(paths_before), points_before, paths_before);
    baked.frames.push_back({static_cast<std::int32_t>(paths_before), static_cast<std::int32_t>(frame_paths.size()),
                            static_cast<std::int32_t>(grid_before), 0});
    if (f == 0) reserve_like_first_frame(baked, wanted, limits);
  }
  baked.frame_count = static_cast<std::uint32_t>(baked.frames.size());

  if (baked.points.empty() || baked.paths.empty()) {
    baked.points.push_back({0.0f, 0.0f});
    PathGpu nothing{};
    nothing.flags = 0;
    nothing.matte_path_start = -1;
    baked.paths.push_back(nothing);
  }
  if (baked.grid.empty()) baked.grid.assign(GRID_CELLS, 0);
  // Runs after rebasing and the fallbacks, because it checks indices against the final lists.
  baked.corrupt_records = check_baked_records(baked);
  return baked;
}

// Curve ranges are checked first, against all points, then mattes and cell lists frame by frame. A
// record emptied in the first pass has no matte left, so it is not counted twice. Repairs to cell
// lists are not part of the returned number.
std::uint32_t check_baked_records(BakedFrames& baked) {
  std::uint32_t changed = 0;
  const auto empty_record = [&changed](PathGpu& path) {
    path.curve_count = 0;
    path.matte_path_start = -1;
    path.matte_path_count = 0;
    ++changed;
  };
  for (PathGpu& path : baked.paths) {
    if (!record_is_sound(path, baked.points.size())) empty_record(path);
  }
  for (const FrameGpu& frame : baked.frames) {
    const bool frame_sound = frame.path_start >= 0 && frame.path_count >= 0 &&
                             std::int64_t{frame.path_start} + frame.path_count <= std::int64_t(baked.paths.size());
    if (!frame_sound) continue;
    for (std::int32_t k = 0; k < frame.path_count; ++k) {
      PathGpu& path = baked.paths[static_cast<std::size_t>(frame.path_start + k)];
      if (!matte_is_sound(path, frame)) {
        path.matte_path_start = -1;
        path.matte_path_count = 0;
        ++changed;
      }
    }
    // Cell lists: a count and that many frame-local indices, each below the frame's path count.
    const auto table = static_cast<std::size_t>(frame.grid_offset);
    if (frame.grid_offset < 0 || table + GRID_CELLS > baked.grid.size()) continue;
    for (std::uint32_t c = 0; c < GRID_CELLS; ++c) {
      const std::size_t list = table + GRID_CELLS + baked.grid[table + c];
      if (list >= baked.grid.size()) {
        baked.grid[table + c] = 0;  // cell 0's list, which the encoder always writes first
        continue;
      }
      const std::uint32_t count = baked.grid[list];
      std::uint32_t sound = 0;
      // Cuts at the first bad entry without looking further: with 5 paths, a list of 0, 2, 9, 1
      // shrinks to 0, 2.
      while (sound < count && list + 1 + sound < baked.grid.size() &&
             baked.grid[list + 1 + sound] < static_cast<std::uint32_t>(frame.path_count)) {
        ++sound;
      }
      baked.grid[list] = sound;
    }
  }
  return changed;
}

}  // namespace quillmere::plugins::animation
