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

// A stable sort by min x. A line rarely holds more than a few dozen boxes, mostly in order already:
// insertion needs no buffer and little moving there. Long lines take the library's sort.
constexpr std::ptrdiff_t skeleton_insertion_limit = 96;

void sort_line_by_min_x(std::vector<SkeletonBox>::iterator first, std::vector<SkeletonBox>::iterator last) {
  if (last - first > skeleton_insertion_limit) {
    std::stable_sort(first, last, [](const SkeletonBox& a, const SkeletonBox& b) { return a.min_x < b.min_x; });
    return;
  }
  for (auto next = first + 1; next < last; ++next) {
    const SkeletonBox box = *next;
    auto slot = next;
    for (; slot != first && (slot - 1)->min_x > box.min_x; --slot) *slot = *(slot - 1);
    *slot = box;
  }
}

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
    // The use's transform after the quad affine, written out here: this loop runs once per glyph use.
    const Affine2x3& t = use.transform;
    const Affine2x3 m{t[0] * quad[0] + t[2] * quad[1],        t[1] * quad[0] + t[3] * quad[1],
                      t[0] * quad[2] + t[2] * quad[3],        t[1] * quad[2] + t[3] * quad[3],
                      t[0] * quad[4] + t[2] * quad[5] + t[4], t[1] * quad[4] + t[3] * quad[5] + t[5]};
    // The unit square's image is the parallelogram at (m[4], m[5]) spanned by the two columns: each axis
    // reaches from the origin by the negative parts of the columns to the positive ones.
    const float min_x = m[4] + std::min(m[0], 0.0f) + std::min(m[2], 0.0f);
    const float max_x = m[4] + std::max(m[0], 0.0f) + std::max(m[2], 0.0f);
    const float min_y = m[5] + std::min(m[1], 0.0f) + std::min(m[3], 0.0f);
    const float max_y = m[5] + std::max(m[1], 0.0f) + std::max(m[3], 0.0f);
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

  // Twice the centre orders the boxes as the centre does, without a division per comparison.
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const SkeletonBox& a, const SkeletonBox& b) { return a.min_y + a.max_y < b.min_y + b.max_y; });
  for (auto line_start = boxes.begin(); line_start != boxes.end();) {
    const float line_centre = box_centre_y(*line_start);
    auto line_end = line_start + 1;
    while (line_end != boxes.end() && std::abs(box_centre_y(*line_end) - line_centre) <= skeleton_line_reach * h) {
      ++line_end;
    }
    sort_line_by_min_x(line_start, line_end);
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
