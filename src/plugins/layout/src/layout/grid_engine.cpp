#include "layout/grid_engine.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::layout {
namespace {

// Where the tracks of one axis start and how far apart they are, after content alignment.
struct TrackPlacement {
  float start = 0.0f;
  float extra_gap = 0.0f;
};

// The size of one fr: the space left for flexible tracks shared equally, where a track whose base exceeds
// its share leaves the sharing and keeps its base (repeated until no such track is left).
std::vector<float> size_flexible_tracks(const std::vector<float>& bases, float space) {
  std::vector<bool> flexible(bases.size(), true);
  float fr = 0.0f;
  for (;;) {
    float fixed = 0.0f;
    std::size_t count = 0;
    for (std::size_t i = 0; i < bases.size(); ++i) {
      if (flexible[i]) {
        ++count;
      } else {
        fixed += bases[i];
      }
    }
    if (count == 0) break;
    fr = std::max((space - fixed) / static_cast<float>(count), 0.0f);
    bool changed = false;
    for (std::size_t i = 0; i < bases.size(); ++i) {
      if (flexible[i] && bases[i] > fr) {
        flexible[i] = false;
        changed = true;
      }
    }
    if (!changed) break;
  }
  std::vector<float> sizes(bases.size());
  for (std::size_t i = 0; i < bases.size(); ++i) sizes[i] = flexible[i] ? fr : bases[i];
  return sizes;
}

// Distributed alignments have no meaning with negative free space: CSS falls back to start (space-between,
// stretch) or center (space-around, space-evenly).
TrackPlacement place_tracks(LayoutAlignContent alignment, float free, std::size_t tracks) {
  if (free < 0.0f) {
    if (alignment == LayoutAlignContent::space_between || alignment == LayoutAlignContent::stretch) {
      alignment = LayoutAlignContent::start;
    } else if (alignment == LayoutAlignContent::space_around) {
      alignment = LayoutAlignContent::center;
    }
  }
  const float n = static_cast<float>(tracks);
  switch (alignment) {
    case LayoutAlignContent::center:
      return {free / 2.0f, 0.0f};
    case LayoutAlignContent::end:
      return {free, 0.0f};
    case LayoutAlignContent::space_between:
      return {0.0f, tracks > 1 ? free / (n - 1.0f) : 0.0f};
    case LayoutAlignContent::space_around:
      return {free / n / 2.0f, free / n};
    case LayoutAlignContent::start:
    case LayoutAlignContent::stretch:
      break;
  }
  return {0.0f, 0.0f};
}

TrackPlacement place_columns(LayoutJustify justify, float free, std::size_t tracks) {
  if (justify == LayoutJustify::space_evenly) {
    if (free < 0.0f) return place_tracks(LayoutAlignContent::center, free, tracks);
    const float share = free / static_cast<float>(tracks + 1);
    return {share, share};
  }
  // The other values have the same meaning as the alignment of the same name.
  return place_tracks(static_cast<LayoutAlignContent>(justify), free, tracks);
}

// The offsets of the tracks along one axis, from the content edge.
std::vector<float> track_offsets(const std::vector<float>& sizes, float gap, TrackPlacement placement) {
  std::vector<float> offsets(sizes.size());
  float at = placement.start;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    offsets[i] = at;
    at += sizes[i] + gap + placement.extra_gap;
  }
  return offsets;
}

float total(const std::vector<float>& sizes, float gap) {
  float sum = 0.0f;
  for (const float size : sizes) sum += size;
  return sum + gap * static_cast<float>(sizes.empty() ? 0 : sizes.size() - 1);
}

// A definite side counts towards its track's base; a percentage has no size until the track has one.
float base_contribution(const GridLeafSide& side) { return side.percent ? 0.0f : std::max(side.value, 0.0f); }

float resolve_side(const GridLeafSide& side, float area) { return side.percent ? side.value * area : side.value; }

float align_in_track(LayoutAlign align, float track, float size) {
  switch (align) {
    case LayoutAlign::center:
      return (track - size) / 2.0f;
    case LayoutAlign::end:
      return track - size;
    case LayoutAlign::start:
      break;
  }
  return 0.0f;
}

}  // namespace

std::vector<GridLeafBox> compute_grid_layout(const GridRootStyle& root, std::span<const GridLeaf> leaves) {
  const std::size_t columns = std::max<std::uint32_t>(root.columns, 1);
  const std::size_t rows = std::max<std::size_t>(root.rows, (leaves.size() + columns - 1) / columns);
  const float content_w = std::max(root.width - root.padding.left - root.padding.right, 0.0f);
  const float content_h = std::max(root.height - root.padding.top - root.padding.bottom, 0.0f);

  std::vector<float> column_bases(columns, 0.0f);
  std::vector<float> row_bases(rows, 0.0f);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    float& column = column_bases[i % columns];
    float& row = row_bases[i / columns];
    column = std::max(column, base_contribution(leaves[i].width));
    row = std::max(row, base_contribution(leaves[i].height));
  }
  const float column_gaps = root.column_gap * static_cast<float>(columns - 1);
  const float row_gaps = rows > 0 ? root.row_gap * static_cast<float>(rows - 1) : 0.0f;
  const auto column_sizes = size_flexible_tracks(column_bases, content_w - column_gaps);
  const auto row_sizes = size_flexible_tracks(row_bases, content_h - row_gaps);
  const auto column_at = track_offsets(
      column_sizes, root.column_gap,
      place_columns(root.justify_content, content_w - total(column_sizes, root.column_gap), columns));
  const auto row_at =
      track_offsets(row_sizes, root.row_gap,
                    place_tracks(root.align_content, content_h - total(row_sizes, root.row_gap), rows));

  std::vector<GridLeafBox> boxes;
  boxes.reserve(leaves.size());
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const std::size_t column = i % columns;
    const std::size_t row = i / columns;
    const float width = resolve_side(leaves[i].width, column_sizes[column]);
    const float height = resolve_side(leaves[i].height, row_sizes[row]);
    const float x = root.padding.left + column_at[column];
    const float y = root.padding.top + row_at[row] + align_in_track(root.align_items, row_sizes[row], height);
    // Edges are rounded, not sizes, so that neighbouring leaves never overlap or part by rounding.
    const float left = std::round(x);
    const float top = std::round(y);
    boxes.push_back({left, top, std::round(x + width) - left, std::round(y + height) - top});
  }
  return boxes;
}

}  // namespace quillmere::plugins::layout
