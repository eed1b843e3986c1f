// The brush renderer on the null back end: what prepare places and caches, the draws of a run, and
// frames that change nothing writing nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "plugins/freedraw/render/brush_board.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;
using testing::BrushBoard;

// Drives the renderer on a device that records its calls as text and checks those lines, the
// cached outlines and the bytes written. A test adds strokes to a BrushBoard, passes the entities
// to look at to frame(), which gives back draw items, and passes groups of items to draw_runs().
// Cached outlines and run buffers outlive a frame, so later calls in a test show what a change
// costs. The BufferShadow helpers replay the recorded writes to compare partial updates with a
// full rebuild.
const std::vector<Vec2> ten_triangle{{0, 0}, {10, 0}, {10, 10}};

// The slack is needed because a quarter turn by a float π / 2 does not land exactly on whole
// numbers.
bool near_vec(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f; }

// Keeps the pipeline changes and indexed draws in their recorded order and drops the other calls,
// so a test can compare the sequence without listing every binding.
std::vector<std::string> draws_of(const std::vector<std::string>& lines) {
  std::vector<std::string> draws;
  for (const auto& line : lines) {
    if (line.starts_with("draw_indexed") || line.starts_with("set_pipeline")) draws.push_back(line);
  }
  return draws;
}

TEST(FreedrawRendererPrepare, TurnsAboutTheBoxCentreOrAParentsOrigin) {
  BrushBoard board;
  const core::Transform quarter{{100, 0}, {1, 1}, std::numbers::pi_v<float> / 2, 0};
  const core::Entity top = board.add_stroke(ten_triangle, quarter);
  // Same points and same transform as the first stroke, so the different result comes from the
  // Parent component alone.
  const core::Entity child = board.add_stroke(ten_triangle, quarter);
  const core::Entity parent = board.world.spawn();
  ASSERT_TRUE(board.world.insert_component(parent, core::Transform{}));
  ASSERT_TRUE(board.world.insert_component(child, core::Parent{parent}));
  const auto items = board.frame({top, child});
  ASSERT_EQ(items.size(), 2u);
  // About the centre (5, 5): (0, 0) goes to (5, 5) + (100, 0) + R(90°)(−5, −5).
  EXPECT_TRUE(near_vec(board.renderer.cached(top)->outline.points[0], {110, 0}));
  // About the parent's origin: (10, 0) goes to (100, 0) + R(90°)(10, 0).
  EXPECT_TRUE(near_vec(board.renderer.cached(child)->outline.points[1], {100, 10}));
  // Turned about (5, 5) and moved, the triangle becomes (110, 0), (110, 10), (100, 10): its box
  // starts at x = 100 and ends at y = 10. The item's bounds therefore follow the placed outline,
  // not the stored points.
  EXPECT_NEAR(items[0].bounds[0], 100.0f, 1e-4f);
  EXPECT_NEAR(items[0].bounds[3], 10.0f, 1e-4f);
  EXPECT_EQ(items[0].renderer, "freedraw");
}

TEST(FreedrawRendererPrepare, ADraggedStrokeIsPlacedAtItsOverride) {
  BrushBoard board;
  const core::Entity stroke = board.add_stroke(ten_triangle);
  // The override lives in the interaction state and the world's transform is left alone. Point
  // (10, 10) must land at (10 + 50, 10 - 20) = (60, -10).
  board.interaction.set_transform_override(stroke, core::Transform{{50, -20}, {1, 1}, 0, 0});
  (void)board.frame({stroke});
  EXPECT_TRUE(near_vec(board.renderer.cached(stroke)->outline.points[2], {60, -10}));
}

TEST(FreedrawRendererPrepare, EntriesGoWithTheirEntityGeometryOrTransform) {
  BrushBoard board;
  const core::Entity gone = board.add_stroke(ten_triangle);
  const core::Entity bare = board.add_stroke(ten_triangle);
  const core::Entity unplaced = board.add_stroke(ten_triangle);
  const core::Entity kept = board.add_stroke(ten_triangle);
  // Out of view but still in the list given to frame(): it is cached like the others, and just the
  // first counter leaves it out, hence 3 and 4.
  board.visible.erase(kept);
  (void)board.frame({gone, bare, unplaced, kept});
  ASSERT_EQ(board.renderer.cached_count(), 4u);
  EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{3, 4}));

  ASSERT_TRUE(board.world.despawn(gone));
  ASSERT_TRUE(board.world.remove_component<freedraw::FreedrawGeometry>(bare));
  ASSERT_TRUE(board.world.remove_component<core::Transform>(unplaced));
  // The despawned entity is not named here and its entry must still go. The other two are named
  // but have lost a component that prepare needs, so they yield no item and lose their entries.
  const auto items = board.frame({bare, unplaced});
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(board.renderer.cached_count(), 1u);
  EXPECT_NE(board.renderer.cached(kept), nullptr);
  EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
}

TEST(FreedrawRendererDraw, EachStrokeFillsItsOwnRangeAfterOneClear) {
  BrushBoard board;
  const core::Entity under = board.add_stroke({{0, 0}, {30, 0}, {0, 30}});
  const core::Entity over = board.add_stroke({{10, 10}, {40, 10}, {10, 40}}, {}, {0, 0, 1, 1});
  const auto items = board.frame({under, over});
  const auto draws = draws_of(board.draw_runs({items}));
  // One clear covers both strokes' rectangles, 2 · 6 = 12 indices, and then stencil, colour and
  // rim follow for each range. A draw line gives the index count, the instance count and the first
  // index, so the second stroke starts at 9, 6 and 36. Finishing one stroke before the next begins
  // is what puts the later one on top.
  const std::vector<std::string> expected{
      "set_pipeline Freedraw Stencil Clear Pipeline", "draw_indexed 12 1 0 0 0",
      "set_pipeline Freedraw Stencil Pipeline",       "draw_indexed 9 1 0 0 0",
      "set_pipeline Freedraw Color Pipeline",         "draw_indexed 6 1 0 0 0",
      "set_pipeline Freedraw AA Pipeline",            "draw_indexed 36 1 0 0 0",
      "set_pipeline Freedraw Stencil Pipeline",       "draw_indexed 9 1 9 0 0",
      "set_pipeline Freedraw Color Pipeline",         "draw_indexed 6 1 6 0 0",
      "set_pipeline Freedraw AA Pipeline",            "draw_indexed 36 1 36 0 0",
  };
  EXPECT_EQ(draws, expected);
  EXPECT_EQ(board.draw_count, 7u);
}

TEST(FreedrawRendererDraw, ARunOfOnlyShortOutlinesDrawsNothing) {
  BrushBoard board;
  const core::Entity flat = board.add_stroke({{0, 0}, {5, 5}});
  const auto items = board.frame({flat});
  const auto lines = board.draw_runs({items});
  // The item exists, but its outline gives no ranges, so even the clear is left out and no empty
  // buffers are made.
  EXPECT_EQ(BrushBoard::count(lines, "draw"), 0u);
  EXPECT_EQ(BrushBoard::count(lines, "create_buffer"), 0u);
}

TEST(FreedrawRendererDraw, AnIdleFrameCreatesAndWritesNothing) {
  BrushBoard board;
  const core::Entity a = board.add_stroke({{0, 0}, {30, 0}, {0, 30}});
  const core::Entity b = board.add_stroke({{100, 0}, {130, 0}, {100, 30}});
  const auto items = board.frame({a, b});
  const auto first = board.draw_runs({items});
  // Vertices and indices for stencil, colour and rim: two buffers for each of the three lists.
  EXPECT_EQ(BrushBoard::count(first, "create_buffer Freedraw"), 6u);

  (void)board.frame({});
  const auto idle = board.draw_runs({items});
  // The same items with no changed stroke and the same zoom: the run is recognised and its buffers
  // are used as they are.
  EXPECT_EQ(BrushBoard::count(idle, "create_buffer"), 0u);
  EXPECT_EQ(BrushBoard::count(idle, "write_buffer"), 0u);
  EXPECT_EQ(BrushBoard::count(idle, "draw_indexed"), 4u) << "one clear and one range for two distant strokes, +rim";

  // A recoloured stroke is written into the buffers it already has.
  board.world.get_mut<freedraw::FreedrawGeometry>(b)->color = {0, 1, 0, 1};
  (void)board.frame({b});
  const auto changed = board.draw_runs({items});
  EXPECT_EQ(BrushBoard::count(changed, "create_buffer"), 0u);
  // All six buffers are written again although just the colour changed, and the camera buffer is
  // not among them because the view stayed the same.
  EXPECT_EQ(BrushBoard::count(changed, "write_buffer Freedraw"), 6u);

  // Zooming changes the soft edge and so the lists.
  const auto zoomed = board.draw_runs({items}, false, 4.0f);
  // 2 / 4 = 0.5. Cover margins and rim offsets depend on this width, so a change of zoom makes the
  // lists stale even when no stroke has moved.
  EXPECT_FLOAT_EQ(board.renderer.aa_width(), 0.5f);
  EXPECT_EQ(BrushBoard::count(zoomed, "write_buffer Freedraw"), 6u + 1u) << "the lists and the camera";
}

TEST(FreedrawRendererDraw, TwoRunsOfOneFrameKeepBuffersOfTheirOwn) {
  BrushBoard board;
  const core::Entity a = board.add_stroke({{0, 0}, {30, 0}, {0, 30}});
  const core::Entity b = board.add_stroke({{100, 0}, {130, 0}, {100, 30}});
  const auto items = board.frame({a, b});
  // The two strokes are drawn as separate groups within one frame. If they shared one set of
  // buffers, the second group's lists could overwrite what the first group's draws still have to
  // read.
  const auto lines = board.draw_runs({{items[0]}, {items[1]}});
  EXPECT_EQ(BrushBoard::count(lines, "create_buffer Freedraw Stencil Vertex Buffer"), 2u);
  ASSERT_EQ(board.renderer.runs().size(), 2u);
  EXPECT_NE(board.renderer.runs()[0].stencil.vertices, board.renderer.runs()[1].stencil.vertices);
}

// What the run's six buffers hold after the writes seen so far, by buffer label.
struct BufferShadow {
  // Keyed by label, and runs use the same labels, so the shadow is meaningful only while a single
  // run writes to it.
  std::map<std::string, std::vector<std::byte>> bytes;

  // Replays writes in order at their offsets. The held bytes grow when needed and never shrink, so
  // what a partial write does not touch stays as the earlier write left it.
  void apply(const std::vector<gpu::null::RecordedWrite>& writes) {
    for (const auto& write : writes) {
      if (!write.label.starts_with("Freedraw") || write.label == "Freedraw Camera Buffer") continue;
      auto& held = bytes[write.label];
      if (held.size() < write.offset + write.data.size()) held.resize(write.offset + write.data.size());
      std::copy(write.data.begin(), write.data.end(), held.begin() + static_cast<std::ptrdiff_t>(write.offset));
    }
  }

  // Compares raw bytes, so floats must match exactly. Bytes after the list are ignored, since a
  // buffer may hold leftovers from a longer list; a label that was never written fails even for an
  // empty list.
  template <typename T>
  bool starts_with(const std::string& label, const std::vector<T>& list) const {
    const auto found = bytes.find(label);
    const auto expected = std::as_bytes(std::span(list));
    return found != bytes.end() && found->second.size() >= expected.size() &&
           std::equal(expected.begin(), expected.end(), found->second.begin());
  }
};

// The lists a full rebuild would give for the strokes' current outlines, in order.
BrushGeometry rebuilt(const BrushBoard& board, const std::vector<core::Entity>& strokes) {
  std::vector<const BrushOutline*> outlines;
  // The pointers borrow from the renderer's cache and are used up within this function. Each
  // entity must have a cached entry, because the result of cached() is dereferenced unchecked.
  for (const core::Entity entity : strokes) outlines.push_back(&board.renderer.cached(entity)->outline);
  BrushGeometry geometry;
  // Takes the width of the renderer's latest draw, so call it after draw_runs(); another width
  // would give different covers and rims.
  build_brush_geometry(outlines, board.renderer.aa_width(), geometry);
  return geometry;
}

void expect_buffers_hold(const BufferShadow& shadow, const BrushGeometry& geometry, const char* when) {
  EXPECT_TRUE(shadow.starts_with("Freedraw Stencil Vertex Buffer", geometry.stencil_vertices)) << when;
  EXPECT_TRUE(shadow.starts_with("Freedraw Stencil Index Buffer", geometry.stencil_indices)) << when;
  EXPECT_TRUE(shadow.starts_with("Freedraw Color Vertex Buffer", geometry.color_vertices)) << when;
  EXPECT_TRUE(shadow.starts_with("Freedraw Color Index Buffer", geometry.color_indices)) << when;
  EXPECT_TRUE(shadow.starts_with("Freedraw AA Vertex Buffer", geometry.aa_vertices)) << when;
  EXPECT_TRUE(shadow.starts_with("Freedraw AA Index Buffer", geometry.aa_indices)) << when;
}

TEST(FreedrawRendererDraw, AChangedStrokeRewritesOnlyItsSliceAndTheRunMatchesARebuild) {
  BrushBoard board;
  std::vector<core::Entity> strokes;
  for (int i = 0; i < 4; ++i) {
    const float x = 100.0f * static_cast<float>(i);
    // Four points each, 30 wide and 100 apart, so the covers do not meet and the slices are all of
    // one size.
    strokes.push_back(board.add_stroke({{x, 0}, {x + 30, 0}, {x + 30, 20}, {x, 30}}));
  }
  const auto items = board.frame(strokes);
  BufferShadow shadow;
  (void)board.draw_runs({items});
  // The first upload holds the complete lists. The shadow must take it in, as the steps below
  // write just parts.
  shadow.apply(board.last_writes);
  ASSERT_EQ(board.renderer.runs().size(), 1u);
  EXPECT_EQ(board.renderer.runs()[0].ranges.size(), 1u) << "four distant strokes share one range";

  struct Step {
    const char* name;
    std::size_t stroke;
    core::Transform transform;
    // The number of ranges expected after the step. Moved by 90, the third stroke spans 290..320
    // and meets the fourth at 300..330, which splits the shared range in two.
    std::size_t ranges;
  };
  // The third stroke moves a little, then onto the fourth (their covers meet), then back.
  const Step steps[] = {{"nudged", 2, core::Transform{{5, 3}, {1, 1}, 0, 0}, 1},
                        {"over its neighbour", 2, core::Transform{{90, 10}, {1, 1}, 0, 0}, 2},
                        {"back", 2, core::Transform{{0, 0}, {1, 1}, 0, 0}, 1},
                        {"first, turned", 0, core::Transform{{0, 0}, {1, 1}, 0.5f, 0}, 1}};
  for (const Step& step : steps) {
    ASSERT_TRUE(board.world.insert_component(strokes[step.stroke], step.transform)) << step.name;
    (void)board.frame({strokes[step.stroke]});
    const auto lines = board.draw_runs({items});
    // The number of points is unchanged, so the lists keep their sizes and fit the buffers already
    // there.
    EXPECT_EQ(BrushBoard::count(lines, "create_buffer"), 0u) << step.name;
    EXPECT_EQ(BrushBoard::count(lines, "write_buffer Freedraw"), 6u) << step.name;
    const BrushSlice& slice = board.renderer.runs()[0].slices[step.stroke];
    for (const auto& write : board.last_writes) {
      if (write.label == "Freedraw Stencil Vertex Buffer") {
        // A four-point stroke has five stencil vertices with its centroid, so the third stroke's
        // slice starts at vertex 10 and the first one's at 0. The offset shows that the write
        // begins at the slice, and the size that it does not spill into a neighbour.
        EXPECT_EQ(write.offset, slice.stencil_vertex_first * sizeof(StencilVertex)) << step.name;
        EXPECT_EQ(write.data.size(), slice.stencil_vertex_count * sizeof(StencilVertex)) << step.name << ": its slice only";
      }
    }
    shadow.apply(board.last_writes);
    const BrushGeometry expected = rebuilt(board, strokes);
    expect_buffers_hold(shadow, expected, step.name);
    // Ranges depend on how strokes overlap, so they must be worked out again even when one slice
    // is all that is written.
    EXPECT_EQ(board.renderer.runs()[0].ranges, expected.ranges) << step.name;
    EXPECT_EQ(board.renderer.runs()[0].ranges.size(), step.ranges) << step.name;
  }

  // A stroke whose number of points changed moves every later part: the run is rebuilt whole.
  auto geometry = *board.world.get<freedraw::FreedrawGeometry>(strokes[1]);
  // A fifth point makes this stroke's slices longer and shifts those of the strokes after it, so
  // patching in place would leave the later indices wrong.
  geometry.points.push_back({120, 40});
  ASSERT_TRUE(board.world.insert_component(strokes[1], geometry));
  (void)board.frame({strokes[1]});
  (void)board.draw_runs({items});
  for (const auto& write : board.last_writes) {
    if (write.label.starts_with("Freedraw") && write.label != "Freedraw Camera Buffer") {
      // A write that starts at 0 marks the full upload; a patch of the second stroke would start
      // further in.
      EXPECT_EQ(write.offset, 0u) << write.label;
    }
  }
  shadow.apply(board.last_writes);
  const BrushGeometry expected = rebuilt(board, strokes);
  expect_buffers_hold(shadow, expected, "grown");
  EXPECT_EQ(board.renderer.runs()[0].slices, expected.slices);
}

TEST(FreedrawRendererPreview, DrawsTheToolsOutlineAndKeepsAnimatingWhileItLasts) {
  BrushBoard board;
  board.interaction.set_tool_state(freedraw_preview_state,
                                   FreedrawPreview{{{0, 0}, {30, 0}, {0, 30}, {0, 0}}, {0, 0, 0, 1}});
  (void)board.frame({});
  EXPECT_TRUE(board.renderer.keep_animating());
  const auto lines = board.draw_runs({}, true);
  // One clear, then stencil, colour and rim for the single outline, as for a stroke on the board.
  EXPECT_EQ(BrushBoard::count(lines, "draw_indexed"), 4u);
  EXPECT_EQ(board.draw_count, 4u);
  const auto again = board.draw_runs({}, true);
  EXPECT_EQ(BrushBoard::count(again, "write_buffer"), 0u) << "an unchanged preview is drawn from its buffers";

  board.interaction.set_tool_state(freedraw_preview_state, FreedrawPreview{{{0, 0}, {30, 0}}, {0, 0, 0, 1}});
  // The state was replaced with no frame() in between, so drawing has to notice the new outline
  // itself and not reuse the buffers of the old one.
  EXPECT_EQ(BrushBoard::count(board.draw_runs({}, true), "draw"), 0u) << "two points draw nothing";
  board.interaction.remove_tool_state(freedraw_preview_state);
  (void)board.frame({});
  // The answer is checked after another frame(), once the tool state is gone; until then the
  // preview keeps asking for frames.
  EXPECT_FALSE(board.renderer.keep_animating());
}

TEST(FreedrawRendererSetUp, CreatesItsCameraObjectsAndFourPipelines) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  const renderer::GpuState state = renderer::headless_gpu_state(device);
  FreedrawRenderer renderer;
  ASSERT_TRUE(renderer.set_up(state));
  EXPECT_EQ(device->count_calls("create_buffer Freedraw Camera Buffer size=160"), 1u);
  // One each for clearing the stencil, filling it, colouring and the rim.
  EXPECT_EQ(device->count_calls("create_render_pipeline"), 4u);
  // The width held before any draw; drawing at a zoom replaces it with the one for that zoom.
  EXPECT_FLOAT_EQ(renderer.aa_width(), 1.5f);
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
