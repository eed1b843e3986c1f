// The highlighter renderer on the null back end: chunks, the cache key, culling, scissors, stencil
// references and the preview.

#include <gtest/gtest.h>

#include <string>

#include "plugins/pen_element/render/stroke_render_fixture.hpp"
#include "quillmere/plugins/highlighter/render/highlighter_renderer.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Vec2;
using MarkerBoard = kavelo::testing::StrokeRenderBoard<HighlighterRenderer, pen::HighlighterGeometry>;

// Checks the highlighter renderer without drawing a picture: a null device records its calls as
// text, and the tests read those lines together with the renderer's own counters. A frame() on the
// shared board prepares strokes into draw items and cached chunks, and draw() turns the items into
// recorded commands. Tests clear the recording between frames where they must show that a later
// one did no work. This filter keeps the matching lines in their recorded order, so comparing its
// result with a list also checks the sequence of commands.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) kept.push_back(line);
  }
  return kept;
}

TEST(HighlighterRendererTest, ItemsCoverTheUnsubdividedBoxWithHalfTheScaledThickness) {
  MarkerBoard board;
  board.init();
  // Local box (−5, −5)–(105, 5) around (50, 0); scale 2 about it doubles the width to 20.
  const core::Entity entity = board.add({{0, 0}, {100, 0}}, 10.0f, std::nullopt, core::Transform{{0, 0}, {2, 2}, 0, 0});
  const auto items = board.frame({entity});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].renderer, "highlighter");
  EXPECT_EQ(items[0].layer, 1);
  // Half extents 55 × 5 double to 110 × 10 around (50, 0), which gives x from −60 to 160 and y
  // from −10 to 10.
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{-60, -10, 160, 10}));
  const PreparedHighlighterStroke* prepared = board.renderer.prepared(entity);
  ASSERT_NE(prepared, nullptr);
  // The prepared stroke holds the thickness after scaling, and the cutting length follows from
  // that value, not from the stored 10.
  EXPECT_FLOAT_EQ(prepared->thickness, 20.0f);
  // L = 60 for thickness 20: a 200-unit segment is cut into 4 pieces, each a chunk of its own.
  EXPECT_EQ(prepared->chunks.size(), 4u);
  EXPECT_EQ(board.renderer.gpu_states(entity).size(), 4u);
}

TEST(HighlighterRendererTest, AnUnchangedStrokeIsNotRebuiltButMovedPointsAre) {
  MarkerBoard board;
  board.init();
  const core::Entity entity = board.add({{0, 0}, {40, 0}, {80, 10}});
  board.frame({entity});
  EXPECT_EQ(board.renderer.rebuild_count(), 1u);
  // Forgets the uploads of the first frame, so the empty list below speaks for the second frame
  // alone.
  board.device->clear();
  const auto items = board.frame({entity});
  EXPECT_EQ(items.size(), 1u) << "a kept stroke still has its item";
  EXPECT_EQ(board.renderer.rebuild_count(), 1u);
  EXPECT_TRUE(board.device->calls().empty());

  auto geometry = *board.world.get<pen::HighlighterGeometry>(entity);
  // A cache key made of the entity and its point count would miss this change, so the coordinates
  // have to be part of it.
  geometry.points[1] = {40, 30};  // same number of points
  ASSERT_TRUE(board.world.insert_component(entity, geometry));
  board.frame({entity});
  EXPECT_EQ(board.renderer.rebuild_count(), 2u);

  // The placement counts as well: a shift by 3 units with the same geometry causes a rebuild.
  ASSERT_TRUE(board.world.insert_component(entity, core::Transform{{3, 0}, {1, 1}, 0, 0}));
  board.frame({entity});
  EXPECT_EQ(board.renderer.rebuild_count(), 3u);
}

TEST(HighlighterRendererTest, DespawnedStrokesLoseTheirChunksAndIdleFramesDoNothing) {
  MarkerBoard board;
  board.init();
  const core::Entity gone = board.add({{0, 0}, {300, 0}});
  const core::Entity kept = board.add({{0, 50}, {30, 50}});
  board.frame({gone, kept});
  EXPECT_FALSE(board.renderer.gpu_states(gone).empty());
  ASSERT_TRUE(board.world.despawn(gone));
  // An empty list alone does not drop a stroke: "gone" loses its chunks because it left the world,
  // while "kept", just as absent from the list, keeps its own.
  board.frame({});
  EXPECT_EQ(board.renderer.prepared(gone), nullptr);
  EXPECT_TRUE(board.renderer.gpu_states(gone).empty());
  EXPECT_EQ(board.renderer.gpu_states(kept).size(), 1u);
  // The cleanup is over by now, so this frame has no reason to touch the device.
  board.device->clear();
  board.frame({});
  EXPECT_EQ(board.device->count_calls("write_texture"), 0u);
  EXPECT_EQ(board.device->count_calls("write_buffer"), 0u);
  EXPECT_EQ(board.device->count_calls("create_texture"), 0u);
}

TEST(HighlighterRendererTest, EachStrokeClearsTheStencilUnderItsChunksThenDrawsThemWithItsReference) {
  MarkerBoard board;
  board.init();
  const core::Entity first = board.add({{0, 0}, {200, 0}}, 20.0f);  // 4 chunks at L = 60
  // 30 units is below the cutting length of 60, so this stroke is a single chunk.
  const core::Entity second = board.add({{0, 40}, {30, 40}}, 20.0f);
  const auto items = board.frame({first, second});
  std::uint32_t draws = 0;
  const auto lines = board.draw(items, nullptr, false, &draws);
  EXPECT_EQ(draws, 5u) << "one counted draw per chunk";
  // 4 + 1 chunks, each drawn once to clear the stencil and once in colour, make 10 recorded draws;
  // the counter above takes in only the 5 in colour.
  EXPECT_EQ(MarkerBoard::count_prefix(lines, "draw 6 1 0 0"), 10u) << "each chunk also clears the stencil";
  // The reference is set once per stroke and shared by its chunks; that is how a joint or a
  // crossing can be recognised as already painted by the same stroke.
  EXPECT_EQ(lines_starting(lines, "set_stencil_reference"),
            (std::vector<std::string>{"set_stencil_reference 1", "set_stencil_reference 2"}));
  // The clearing pass of a stroke comes before any of its chunks is drawn.
  const auto pipelines = lines_starting(lines, "set_pipeline");
  // Clearing and drawing chunk by chunk would wipe marks of the stroke where chunks overlap, and
  // those pixels would be blended twice.
  EXPECT_EQ(pipelines, (std::vector<std::string>{"set_pipeline highlighter-sdf-stencil-clear-pipeline",
                                                 "set_pipeline highlighter-sdf-pipeline",
                                                 "set_pipeline highlighter-sdf-stencil-clear-pipeline",
                                                 "set_pipeline highlighter-sdf-pipeline"}));
}

TEST(HighlighterRendererTest, References255ThenStartAgainAtOne) {
  EXPECT_EQ(batch_stencil_reference(0), 1u);
  EXPECT_EQ(batch_stencil_reference(254), 255u);
  // An 8-bit stencil ends at 255, and the numbering wraps to 1, not to 0: index 254 gives 255 and
  // index 255 gives 1.
  EXPECT_EQ(batch_stencil_reference(255), 1u);
  MarkerBoard board;
  board.init();
  std::vector<core::Entity> strokes;
  // At 20 units long these strokes are one chunk each, so the number of draws equals the number of
  // strokes.
  for (int i = 0; i < 256; ++i) strokes.push_back(board.add({{0, float(i)}, {20, float(i)}}, 2.0f));
  const auto items = board.frame(strokes);
  ASSERT_EQ(items.size(), 256u);
  std::uint32_t draws = 0;
  const auto references = lines_starting(board.draw(items, nullptr, false, &draws), "set_stencil_reference");
  EXPECT_EQ(draws, 256u) << "the 256th stroke is drawn";
  ASSERT_EQ(references.size(), 256u);
  EXPECT_EQ(references[254], "set_stencil_reference 255");
  // Reusing 1 within a batch works because a stroke clears the stencil under its chunks before it
  // draws.
  EXPECT_EQ(references[255], "set_stencil_reference 1");
}

TEST(HighlighterRendererTest, ChunksOutsideTheViewDrawNothing) {
  MarkerBoard board;
  board.init();
  // The camera shows (−400, −300)–(400, 300); the stroke runs from inside to far right of it.
  const core::Entity entity = board.add({{300, 0}, {900, 0}}, 20.0f);
  const auto items = board.frame({entity});
  const std::size_t chunks = board.renderer.gpu_states(entity).size();
  // 600 units at a cutting length of 60.
  ASSERT_EQ(chunks, 10u);
  std::uint32_t draws = 0;
  const auto lines = board.draw(items, nullptr, false, &draws);
  // The chunks starting at x = 300 and 360 reach the view. The third starts at 420 and, with half
  // the width of 10, extends only to 410, still right of 400.
  EXPECT_EQ(draws, 2u) << "only the chunks reaching x < 400 (plus half the width) are drawn";
  // Only the camera moves; items and chunks are those of the earlier frame, so the culling has to
  // happen while drawing.
  board.camera.x = 5000;
  const auto elsewhere = board.draw(items, nullptr, false, &draws);
  EXPECT_EQ(draws, 0u);
  // A culled chunk must not leave its stencil-clearing draw behind either.
  EXPECT_EQ(MarkerBoard::count_prefix(elsewhere, "draw"), 0u);
}

TEST(HighlighterRendererTest, ScissorsAreTheFlooredAndCeiledMappedBoxClampedToTheTarget) {
  struct Case {
    const char* name;
    core::Rect box;
    float thickness;
    float scale;
    // Left, top, width and height in target pixels; empty means that nothing of the box is on the
    // target.
    std::optional<ScissorRect> expected;
  };
  // Camera 800 × 600 at the origin, zoom 1: world x maps to screen x + 400, y to y + 300.
  const Case cases[] = {
      {"inside", {10.25f, 20.5f, 30.75f, 40.25f}, 0.0f, 1.0f, ScissorRect{410, 320, 21, 21}},
      {"half thickness grows it", {10, 20, 30, 40}, 4.0f, 1.0f, ScissorRect{408, 318, 24, 24}},
      {"target pixels per unit", {10, 20, 30, 40}, 0.0f, 2.0f, ScissorRect{820, 640, 40, 40}},
      {"clipped at the left and top", {-500, -400, -390, -290}, 0.0f, 1.0f, ScissorRect{0, 0, 10, 10}},
      {"clamped to the target", {390, 290, 420, 320}, 0.0f, 1.5f, ScissorRect{1185, 885, 15, 15}},
      {"outside", {500, 0, 600, 10}, 2.0f, 1.0f, std::nullopt},
  };
  // Edges are rounded outwards. In "inside", x runs from 410.25 to 430.75, so 410 to 431, a width
  // of 21. In "clamped to the target", the right edge (420 + 400) × 1.5 = 1230 is cut to 1200,
  // which leaves 15 from 1185.
  for (const Case& c : cases) {
    // The box goes in without its thickness; chunk_scissor adds half of it per side, so a
    // thickness of 4 moves the left edge from 410 to 408.
    pen_element::StrokeInfoUniform info = pen_element::stroke_info(c.box, {1, 1, 0, 1}, c.thickness, 1);
    // The target grows with the scale while the camera stays 800 × 600, so a scale of 1.5 means
    // 1200 × 900 pixels.
    const auto width = static_cast<std::uint32_t>(800 * c.scale);
    const auto height = static_cast<std::uint32_t>(600 * c.scale);
    EXPECT_EQ(chunk_scissor(info, renderer::Camera{}, c.scale, width, height), c.expected) << c.name;
  }
}

TEST(HighlighterRendererTest, ThePreviewDrawsOnePieceWithReference255) {
  MarkerBoard board;
  board.init();
  core::InteractionState interaction;
  pen::StrokePreview preview;
  // A single point has no segment, so there is nothing to draw yet.
  preview.points = {{0, 0}};
  preview.thickness = 20.0f;
  interaction.set_tool_state(pen::highlighter_stroke_preview_state, preview);
  std::uint32_t draws = 0;
  board.draw({}, &interaction, true, &draws);
  EXPECT_EQ(draws, 0u);
  preview.points.push_back({300, 40});
  interaction.set_tool_state(pen::highlighter_stroke_preview_state, preview);
  // A committed stroke of this length and thickness would be cut at every 60 units; the preview
  // stays whole.
  const auto lines = board.draw({}, &interaction, true, &draws);
  EXPECT_EQ(draws, 1u) << "no cutting and no chunks: one piece";
  EXPECT_EQ(lines_starting(lines, "set_stencil_reference"), (std::vector<std::string>{"set_stencil_reference 255"}));
  ASSERT_NE(board.renderer.preview_state(), nullptr);
  // The smallest corner of the points, (0, 0), less half the thickness of 20.
  EXPECT_EQ(board.renderer.preview_state()->info.bbox_min, (std::array<float, 2>{-10, -10}));
}

TEST(HighlighterRendererTest, PrepareRebuildsThePreviewWhenItsPointCountChanges) {
  MarkerBoard board;
  board.init();
  core::InteractionState interaction;
  pen::StrokePreview preview;
  preview.points = {{0, 0}, {10, 0}, {20, 5}};
  interaction.set_tool_state(pen::highlighter_stroke_preview_state, preview);
  board.frame({}, &interaction);
  EXPECT_EQ(board.renderer.preview_point_count(), 3u);
  // Three points make two segments, uncut as in the drawn preview.
  EXPECT_EQ(board.renderer.preview_state()->segments.size(), 2u);
  board.device->clear();
  board.frame({}, &interaction);
  EXPECT_EQ(board.device->count_calls("create_texture"), 0u) << "same count: not rebuilt";
  interaction.remove_tool_state(pen::highlighter_stroke_preview_state);
  // Removing the tool state and passing no interaction state at all are different cases: the first
  // leaves the last count standing, the second sets it to 0.
  board.frame({}, &interaction);
  EXPECT_EQ(board.renderer.preview_point_count(), 3u) << "without a preview the count stays";
  board.frame({}, nullptr);
  EXPECT_EQ(board.renderer.preview_point_count(), 0u) << "without an interaction state it resets";
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
