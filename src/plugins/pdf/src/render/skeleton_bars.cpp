#include "render/skeleton_bars.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::pdf {

namespace {

constexpr float skeleton_line_reach = 0.7f;   // × H from the line's first centre
constexpr float skeleton_word_gap = 1.2f;     // × H between runs of a line
constexpr float skeleton_block_gap = 1.5f;    // × H between a block and a run above or below it
constexpr float skeleton_block_slack = 0.5f;  // × H of horizontal slack when stacking runs
constexpr float skeleton_block_height = 3.2f;  // × H: a block never grows taller

constexpr Affine2x3 skeleton_identity{1, 0, 0, 1, 0, 0};

float box_centre_y(const SkeletonBox& box) { return (box.min_y + box.max_y) / 2; }

SkeletonBox united(const SkeletonBox& a, const SkeletonBox& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

// Stacks the run onto the newest block it fits, else starts a block with it.
void add_run_to_blocks(const SkeletonBox& run, float h, std::vector<SkeletonBox>& blocks) {
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
    if (block->min_y > run.max_y + skeleton_block_gap * h) continue;  // below the run
    if (run.min_y - block->max_y > skeleton_block_gap * h) break;     // too far above: a new block
    const bool overlaps = block->max_x + skeleton_block_slack * h > run.min_x &&
                          run.max_x + skeleton_block_slack * h > block->min_x;
    if (overlaps) {
      const SkeletonBox merged = united(*block, run);
      if (merged.height() <= skeleton_block_height * h) {
        *block = merged;
        return;
      }
    }
  }
  blocks.push_back(run);
}

}  // namespace

std::vector<SkeletonBox> glyph_use_boxes(std::span<const GlyphUse> uses, std::span<const Affine2x3> quad_affines) {
  std::vector<SkeletonBox> boxes;
  boxes.reserve(uses.size());
  for (const GlyphUse& use : uses) {
    const Affine2x3& quad = use.glyph < quad_affines.size() ? quad_affines[use.glyph] : skeleton_identity;
    const Affine2x3 m = compose_affines(use.transform, quad);
    // The unit square's corners: the origin, then the two columns added in every combination.
    const float x0 = m[4];
    const float y0 = m[5];
    const float xs[] = {x0, x0 + m[0], x0 + m[2], x0 + m[0] + m[2]};
    const float ys[] = {y0, y0 + m[1], y0 + m[3], y0 + m[1] + m[3]};
    const auto [min_x, max_x] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
    const auto [min_y, max_y] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
    // NaN fails both comparisons and is left out with the empty boxes.
    if (max_x - min_x > 0 && max_y - min_y > 0) boxes.push_back({min_x, min_y, max_x, max_y});
  }
  return boxes;
}

std::vector<SkeletonBox> skeleton_bars(std::vector<SkeletonBox> boxes) {
  std::vector<SkeletonBox> blocks;
  if (boxes.empty()) return blocks;

  std::vector<float> heights(boxes.size());
  std::transform(boxes.begin(), boxes.end(), heights.begin(), [](const SkeletonBox& box) { return box.height(); });
  const auto median = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), median, heights.end());
  const float h = std::max(1.0f, *median);

  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const SkeletonBox& a, const SkeletonBox& b) { return box_centre_y(a) < box_centre_y(b); });
  const auto by_min_x = [](const SkeletonBox& a, const SkeletonBox& b) { return a.min_x < b.min_x; };
  for (auto line_start = boxes.begin(); line_start != boxes.end();) {
    const float line_centre = box_centre_y(*line_start);
    auto line_end = line_start + 1;
    while (line_end != boxes.end() && std::abs(box_centre_y(*line_end) - line_centre) <= skeleton_line_reach * h) {
      ++line_end;
    }
    std::stable_sort(line_start, line_end, by_min_x);
    SkeletonBox run = *line_start;
    for (auto box = line_start + 1; box != line_end; ++box) {
      if (box->min_x - run.max_x > skeleton_word_gap * h) {
        add_run_to_blocks(run, h, blocks);
        run = *box;
      } else {
        run = united(run, *box);
      }
    }
    add_run_to_blocks(run, h, blocks);
    line_start = line_end;
  }
  return blocks;
}

}  // namespace quillmere::plugins::pdf
