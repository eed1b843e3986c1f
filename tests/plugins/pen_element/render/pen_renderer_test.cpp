// The pen renderer on the null back end: preparation, placement, folding of scale into points, GPU state
// lifetime, drawing and the preview.

#include <gtest/gtest.h>

#include <numbers>

#include "plugins/pen_element/render/stroke_render_fixture.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"
#include "quillmere/plugins/pen_element/render/pen_element_renderer.hpp"

namespace quillmere::plugins::pen_element {
namespace {

using core::Vec2;
using PenBoard = kavelo::testing::StrokeRenderBoard<PenElementRenderer, pen::PenGeometry>;

// Runs strokes through the pen renderer on a recording device and checks both its stored results
// and the calls it makes. A test adds strokes to the board's world, lists them in a frame, and
// gets back the draw items that a later draw turns into pass commands. World, renderer, device and
// camera live on the board, so one frame's prepared data and uploads carry over to the next.
// Uploads need init first, and a stroke is prepared afresh only in a frame that lists it. Tests
// that count calls clear the device log between frames.
TEST(PenRenderer, ItemsCoverTheBoxWithHalfTheScaledThickness) {
  PenBoard board;
  board.init();
  const core::Entity entity = board.add({{0, 0}, {10, 20}}, 4.0f, std::nullopt, core::Transform{{5, 5}, {1, 1}, 0, 0});
  const auto items = board.frame({entity});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, entity);
  EXPECT_EQ(items[0].renderer, "pen-element");
  EXPECT_EQ(items[0].layer, 1);
  // The points' box (0, 0)–(10, 20) grows by half the thickness, 2, on each side and moves by (5,
  // 5): −2 + 5 = 3, 10 + 2 + 5 = 17 and 20 + 2 + 5 = 27.
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{3, 3, 17, 27}));
}

// Preparation on the CPU and upload are separate steps. A frame without a GPU leaves no prepared
// data at all, while a frame with one but before init keeps the data and makes no device call. The
// last frame lists no entity, so the upload it makes can only come from what was kept.
TEST(PenRenderer, WithoutAGpuNothingIsPreparedAndBeforeInitNothingIsCreated) {
  PenBoard board;
  const core::Entity entity = board.add({{0, 0}, {10, 0}});
  EXPECT_TRUE(board.frame({entity}, nullptr, false).empty());
  EXPECT_EQ(board.renderer.prepared_count(), 0u);

  board.device->clear();
  const auto items = board.frame({entity});
  EXPECT_EQ(items.size(), 1u) << "before init the stroke is still prepared";
  EXPECT_NE(board.renderer.prepared(entity), nullptr);
  EXPECT_TRUE(board.device->calls().empty()) << "but nothing is created";

  board.renderer.init(board.state);
  board.frame({});
  ASSERT_NE(board.renderer.gpu_state(entity), nullptr) << "init's next prepare uploads what was prepared";
  EXPECT_TRUE(board.renderer.gpu_state(entity)->drawable());
}

// The prepared segments are in world coordinates with the override already applied: the local end
// (10, 0) lands at (110, 50). Transform and geometry in the world must stay as they were, since
// the override belongs to the interaction state alone.
TEST(PenRenderer, ADraggedStrokeIsDrawnAtItsOverrideAndTheWorldStaysAsItIs) {
  PenBoard board;
  board.init();
  const core::Entity entity = board.add({{0, 0}, {10, 0}});
  core::InteractionState interaction;
  interaction.set_transform_override(entity, core::Transform{{100, 50}, {1, 1}, 0, 0});
  const auto items = board.frame({entity}, &interaction);
  ASSERT_EQ(items.size(), 1u);
  const PreparedPenStroke* prepared = board.renderer.prepared(entity);
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(prepared->segments[0].p0, (std::array<float, 2>{100, 50}));
  EXPECT_EQ(prepared->segments[0].p3, (std::array<float, 2>{110, 50}));
  EXPECT_EQ(board.world.get<core::Transform>(entity)->position, (Vec2{0, 0}));
  EXPECT_EQ(board.world.get<pen::PenGeometry>(entity)->points[0], (Vec2{0, 0}));
}

TEST(PenRenderer, UpdateWorldFoldsScaleIntoThePoints) {
  PenBoard board;
  // Local box (−2, −3)–(22, 3) around (10, 0); scaled twice about it and moved by (5, 1).
  const core::Entity entity = board.add({{0, 0}, {20, 0}}, 4.0f,
                                        std::vector<core::StrokeHandle>{{std::nullopt, Vec2{3, 1}}, {Vec2{-3, -1}, std::nullopt}},
                                        core::Transform{{5, 1}, {2, 2}, 0, 0});
  // Worked through: a point goes to centre + (point − centre) · 2 + translation, so x = 0 gives 10
  // − 20 + 5 = −5 and x = 20 gives 10 + 20 + 5 = 35. Handles are offsets from their point, so they
  // scale without moving: (3, 1) becomes (6, 2). Thickness scales as well, from 4 to 8. The
  // transform must then return to identity, or the scale would count twice.
  board.renderer.update_world(board.world, std::vector{entity});
  const auto geometry = board.world.get<pen::PenGeometry>(entity);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->points[0], (Vec2{-5, 1}));
  EXPECT_EQ(geometry->points[1], (Vec2{35, 1}));
  EXPECT_EQ(*(*geometry->handles)[0].out, (Vec2{6, 2}));
  EXPECT_FALSE((*geometry->handles)[0].in.has_value());
  EXPECT_FLOAT_EQ(geometry->thickness, 8.0f);
  EXPECT_EQ(*board.world.get<core::Transform>(entity), core::Transform{});
  EXPECT_EQ(*board.world.get<core::BoundingBox>(entity), core::stroke_local_bounds(*geometry));
  // The fold has to show up as a change to the watched components, as the points, thickness and
  // box now differ from what was prepared before.
  EXPECT_TRUE(board.world.changes.changed_entities(pen_watched_components()).contains(entity));
}

// Differences of 0.0005 from a unit scale and from zero count as no scaling, so the translation
// stays in the transform and the points keep their values. The second entity has a scale of 3 but
// no pen geometry, and listing it must not alter it.
TEST(PenRenderer, UpdateWorldLeavesPureTranslationsAndForeignEntitiesAlone) {
  PenBoard board;
  const core::Entity moved = board.add({{0, 0}, {20, 0}}, 4.0f, std::nullopt, core::Transform{{5, 1}, {1.0005f, 1}, 0.0005f, 0});
  const core::Entity other = board.world.spawn();
  ASSERT_TRUE(board.world.insert_component(other, core::Transform{{0, 0}, {3, 3}, 0, 0}));
  board.renderer.update_world(board.world, std::vector{moved, other});
  EXPECT_EQ(board.world.get<core::Transform>(moved)->position, (Vec2{5, 1}));
  EXPECT_EQ(board.world.get<pen::PenGeometry>(moved)->points[1], (Vec2{20, 0}));
  EXPECT_EQ(board.world.get<core::Transform>(other)->scale, (Vec2{3, 3}));
}

// The point's own position (40, 40) does not enter the bounds: they are half the thickness, 3,
// around the origin.
TEST(PenRenderer, AOnePointStrokeGetsAnItemAtTheOriginAndDrawsNothing) {
  PenBoard board;
  board.init();
  const core::Entity entity = board.add({{40, 40}}, 6.0f);
  const auto items = board.frame({entity});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{-3, -3, 3, 3}));
  // Starts at a value no draw here would give, so the final 0 shows that the draw call wrote the
  // count.
  std::uint32_t draws = 99;
  const auto lines = board.draw(items, nullptr, false, &draws);
  EXPECT_EQ(PenBoard::count_prefix(lines, "draw "), 0u);
  EXPECT_EQ(draws, 0u);
}

// The despawned entity is listed once more, and that frame drops both its prepared data and its
// GPU state. Being absent from the list is no reason to drop anything, as the second stroke shows.
TEST(PenRenderer, ADespawnedStrokesDataGoesAtTheNextPrepare) {
  PenBoard board;
  board.init();
  const core::Entity gone = board.add({{0, 0}, {10, 0}});
  const core::Entity kept = board.add({{0, 5}, {10, 5}});
  board.frame({gone, kept});
  ASSERT_TRUE(board.world.despawn(gone));
  board.frame({gone});
  EXPECT_EQ(board.renderer.prepared(gone), nullptr);
  EXPECT_EQ(board.renderer.gpu_state(gone), nullptr);
  EXPECT_NE(board.renderer.prepared(kept), nullptr) << "a stroke not listed keeps its data";
  EXPECT_NE(board.renderer.gpu_state(kept), nullptr);
}

TEST(PenRenderer, AnIdleFrameWritesAndCreatesNothing) {
  PenBoard board;
  board.init();
  std::vector<core::Entity> strokes;
  for (int i = 0; i < 5; ++i) strokes.push_back(board.add({{0, float(i)}, {10, float(i)}, {20, float(i) + 3}}));
  board.frame(strokes);
  // Forgets the uploads of the first frame, so whatever is logged afterwards belongs to the idle
  // one.
  board.device->clear();
  board.frame({});
  EXPECT_EQ(board.device->count_calls("write_texture"), 0u);
  EXPECT_EQ(board.device->count_calls("write_buffer"), 0u);
  EXPECT_EQ(board.device->count_calls("create_texture"), 0u);
  EXPECT_TRUE(board.device->calls().empty());
}

TEST(PenRenderer, ARelistedStrokeIsUploadedAgainWithANewVersion) {
  PenBoard board;
  board.init();
  const core::Entity entity = board.add({{0, 0}, {10, 0}});
  board.frame({entity});
  // Copied out as a number before the second frame, which gives the stroke's prepared data a
  // higher version.
  const std::uint64_t first = board.renderer.prepared(entity)->version;
  board.device->clear();
  board.frame({entity});
  EXPECT_GT(board.renderer.prepared(entity)->version, first);
  EXPECT_EQ(board.device->count_calls("write_texture pen-sdf-segments-tex"), 1u);
  EXPECT_EQ(board.device->count_calls("create_texture"), 0u) << "into the shared textures it already has";
}

// Two drawable strokes and a single point give two draws of six vertices and one instance. The
// stroke bind group changes with each draw, while the camera's is set once for the whole group.
TEST(PenRenderer, EachDrawableStrokeIsOneSixVertexDraw) {
  PenBoard board;
  board.init();
  const core::Entity a = board.add({{0, 0}, {10, 0}});
  const core::Entity b = board.add({{0, 20}, {10, 25}, {30, 20}});
  const core::Entity single = board.add({{5, 5}});
  const auto items = board.frame({a, b, single});
  std::uint32_t draws = 0;
  const auto lines = board.draw(items, nullptr, false, &draws);
  EXPECT_EQ(PenBoard::count_prefix(lines, "draw 6 1 0 0"), 2u);
  EXPECT_EQ(PenBoard::count_prefix(lines, "draw "), 2u);
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(PenBoard::count_prefix(lines, "set_bind_group 1 pen-sdf-bind-group"), 2u);
  EXPECT_EQ(PenBoard::count_prefix(lines, "set_bind_group 0 pen_element_camera_bind_group"), 1u);
  EXPECT_EQ(PenBoard::count_prefix(lines, "set_stencil_reference"), 0u);
}

TEST(PenRenderer, TheOwnCameraFollowsTheFrameCamera) {
  PenBoard board;
  board.init();
  // Set before the first frame, so that frame has to write the 160 bytes once and the second finds
  // the same camera and writes nothing.
  board.camera = renderer::Camera{1000, 500, 30, 40, 2};
  board.frame({});
  EXPECT_EQ(board.device->count_calls("write_buffer pen_element_camera_buffer offset=0 size=160"), 1u);
  board.device->clear();
  board.frame({});
  EXPECT_EQ(board.device->count_calls("write_buffer"), 0u) << "an unchanged camera is not written again";
}

TEST(PenRenderer, ThePreviewDrawsFromTwoPointsOn) {
  PenBoard board;
  board.init();
  core::InteractionState interaction;
  pen::StrokePreview preview;
  preview.points = {{0, 0}};
  interaction.set_tool_state(pen::pen_stroke_preview_state, preview);
  std::uint32_t draws = 0;
  auto lines = board.draw({}, &interaction, true, &draws);
  EXPECT_EQ(draws, 0u) << "one point draws nothing";
  preview.points.push_back({30, 10});
  interaction.set_tool_state(pen::pen_stroke_preview_state, preview);
  lines = board.draw({}, &interaction, true, &draws);
  EXPECT_EQ(draws, 1u);
  EXPECT_EQ(PenBoard::count_prefix(lines, "draw 6 1 0 0"), 1u);
  ASSERT_NE(board.renderer.preview_state(), nullptr);
  // The box ends at the last point itself; the thickness is not added to it here.
  EXPECT_EQ(board.renderer.preview_state()->info.bbox_max, (std::array<float, 2>{30, 10})) << "not padded";
  // The same two points now sit only under the highlighter's name, so a draw would mean that the
  // pen renderer reads the wrong state.
  interaction.set_tool_state(pen::highlighter_stroke_preview_state, preview);
  interaction.remove_tool_state(pen::pen_stroke_preview_state);
  lines = board.draw({}, &interaction, true, &draws);
  EXPECT_EQ(draws, 0u) << "the highlighter's preview is not the pen's";
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
