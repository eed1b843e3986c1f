// The eraser on a board engine built from the built-in plug-in table: what a drag deletes, that it is one
// undo step, what it never deletes, abandoning a press, and the fading trail and ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/renderer/frame/bounds_index_resource.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "plugins/eraser/tool/eraser_board.hpp"

namespace quillmere::plugins::eraser {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;
using testing::board_wire_id;
using testing::brush_json;
using testing::element;
using testing::EraserBoard;
using testing::highlighter_json;
using testing::pen_json;

// Rotation 0 and scale 1 leave the position as the sole effect, so setting this component shifts a
// stroke by that amount from its stored points.
json transform_json(Vec2 position) {
  return {{"type", "transform"}, {"position", {position.x, position.y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}};
}

// The demo board's elements whose first component has the type, as the seed stores them.
std::vector<json> seeded_elements(std::string_view first_type) {
  // The parser throws on a file that is missing or malformed, so a test that relies on the seed
  // fails instead of going on without elements.
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  std::vector<json> found;
  for (const json& board : seed.at("boards")) {
    if (board.at("id") != "demo-welcome") continue;
    for (const json& entity : board.at("snapshot").at("state").at("entities")) {
      for (const json& component : entity.at("components")) {
        // A match on any one of the entity's components is enough, and the break keeps an entity
        // with several matches from being added twice.
        if (component.value("type", "") == first_type) {
          found.push_back(entity);
          break;
        }
      }
    }
  }
  return found;
}

using EraserOnBoard = EraserBoard;

TEST_F(EraserOnBoard, ThePluginTableBringsTheEraserUnderItsKey) {
  // The fixture has already made the eraser active. Switching away first means the key itself must
  // bring it back for the checks to hold.
  host->activate_tool("select", json::object());
  driver->key("KeyE");
  EXPECT_EQ(host->tools.active(), "eraser");
  EXPECT_EQ(eraser().id(), "eraser");
  EXPECT_EQ(eraser().icon(), "eraser");
  EXPECT_EQ(eraser().shortcut(), "KeyE");
  EXPECT_EQ(host->interaction.borrow()->cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
}

TEST_F(EraserOnBoard, APressAndReleaseWithoutAMoveDeletesOnlyWhatLiesUnderThePress) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})}),     // under the press
        element(2, {pen_json({{0, 12}, {100, 12}})}),   // 12 away: beyond 8 + 1
        element(3, {pen_json({{0, -12}, {100, -12}})})});
  // The press samples the point under it, so a stroke can be taken without a move. The reach is
  // the radius of 8 at zoom 1 plus half the thickness of 2, which makes 9.
  press({50, 0});
  release({50, 0});
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(despawned(sent[0]), (std::vector<std::uint64_t>{board_wire_id(1)}));
  EXPECT_FALSE(alive(1));
  EXPECT_TRUE(alive(2));
  EXPECT_TRUE(alive(3));
}

TEST_F(EraserOnBoard, AReleaseThatTouchedNothingIsHandledAndSendsNoCommands) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})})});
  EXPECT_TRUE(down({500, 500}).is_handled);
  EXPECT_TRUE(move({520, 500}).is_handled);
  const core::ToolResponse released = up({520, 500});
  EXPECT_TRUE(released.is_handled);
  EXPECT_TRUE(released.commands.empty());
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(alive(1));
}

TEST_F(EraserOnBoard, StrokesStayUntilTheRelease) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})})});
  // The press is 20 units before the stroke's end, beyond its reach of 9, so the move is what
  // touches the stroke. The drag merely collects it; the despawn comes with the release.
  press({-20, 0});
  move_to({120, 0});
  EXPECT_TRUE(alive(1));
  EXPECT_TRUE(commits().empty());
  release({120, 0});
  EXPECT_FALSE(alive(1));
}

TEST_F(EraserOnBoard, OneFastMoveIsSampledAlongItsWholeLength) {
  // A short stroke halfway along a single 200-unit move; neither end of the move comes near it.
  load({element(1, {pen_json({{100, -1}, {100, 1}}, 1.0f)})});
  down({0, 0});
  // Both ends are 100 units from the stroke, whose reach is 8 + 0.5. With a spacing of 6 the move
  // takes 200 / 6, rounded up, 34 steps of about 5.9, too short to jump over it.
  move({200, 0});
  EXPECT_EQ(eraser().erased().size(), 1u);
  EXPECT_EQ(up({200, 0}).commands.size(), 1u);
}

TEST_F(EraserOnBoard, AtATinyZoomTheRadiusIsEightHundred) {
  const auto loaded =
      load({element(1, {pen_json({{0, 700}, {100, 700}})}), element(2, {pen_json({{0, 900}, {100, 900}})})});
  ASSERT_EQ(loaded.size(), 2u);
  // The zoom of 0.005 counts as 0.01, giving a radius of 800 and a reach of 801 with half the
  // thickness: 700 is inside, 900 is not. The release is sent at zoom 1 and adds nothing to what
  // the press collected.
  down({50, 0}, 0, 0.005f);
  const core::ToolResponse released = up({50, 0});
  ASSERT_EQ(released.commands.size(), 1u);
  EXPECT_EQ(released.commands[0].entity(), loaded[0]);
}

TEST_F(EraserOnBoard, AScaledPenIsHitWithinHalfItsThicknessPlusTheRadiusInItsOwnUnits) {
  // Thickness 10 under scale 2: within 5 + 8 / 2 = 9 local units, 18 world units, of its line. The local box
  // is centred on (50, 0), which the scale keeps in place.
  json scaled = pen_json({{0, 0}, {100, 0}}, 10.0f);
  scaled["scale"] = {2.0, 2.0};
  load({element(1, {scaled})});
  down({50, 18.4f});  // 9.2 local units away
  EXPECT_TRUE(up({50, 18.4f}).commands.empty());
  down({50, 17.8f});  // 8.9
  EXPECT_EQ(up({50, 17.8f}).commands.size(), 1u);
}

TEST_F(EraserOnBoard, ABrushStrokeIsHitAnywhereInsideItsOutline) {
  load({element(1, {brush_json({{0, 0}, {400, 0}, {400, 400}, {0, 400}})})});
  // A radius of 8 reaches none of the edges from here, so the hit must come from the point being
  // inside the outline.
  down({200, 200});  // 200 units from every edge
  EXPECT_EQ(up({200, 200}).commands.size(), 1u);
  EXPECT_FALSE(alive(1));
}

TEST_F(EraserOnBoard, AStrokeMovedSinceTheLastFrameIsErasedWhereItNowIs) {
  // The frame loop's index of world boxes still has the stroke where the last frame saw it.
  const auto loaded = load({element(1, {pen_json({{0, 0}, {100, 0}})}), element(2, {pen_json({{0, 600}, {100, 600}})})});
  ASSERT_EQ(loaded.size(), 2u);
  // These checks make sure that a published index holding both strokes exists. Without one the
  // eraser could walk the strokes themselves, and the stale box below would not be put to the
  // test.
  ASSERT_TRUE(host->world.changes.is_clean()) << "the frame settled the board";
  const auto* index = host->world.resource<renderer::PublishedBoundsIndex>();
  ASSERT_TRUE(index != nullptr && index->tree != nullptr && index->tree->size() >= 2u);
  // No frame runs after this command, so the index goes on holding the box around y = 0 while the
  // transform already says y = 300.
  host->apply_commands({core::WorldCommand::SetComponent{loaded[0], transform_json({0, 300})}});

  // The old box still offers the stroke as a candidate here, so the hit has to be decided with its
  // present transform.
  down({50, 0});
  EXPECT_TRUE(up({50, 0}).commands.empty()) << "nothing is left where it was";
  // The index has no box for the stroke at this place. A lookup that trusted the index alone would
  // miss it, so strokes changed since the last frame have to be considered as well.
  down({50, 300});
  const core::ToolResponse released = up({50, 300});
  ASSERT_EQ(released.commands.size(), 1u);
  EXPECT_EQ(released.commands[0].entity(), loaded[0]);
  EXPECT_TRUE(alive(2));
}

TEST_F(EraserOnBoard, OneStepTakesPensThenHighlightersThenBrushesWithOrWithoutTheIndex) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "through the index of world boxes" : "walking every stroke");
    // Both rounds run on the same board, so the second uses other ids and lies 500 units away from
    // whatever the first one left.
    const std::uint64_t base = indexed ? 10 : 20;
    const float y = indexed ? 0.0f : 500.0f;
    // Loaded in the reverse of the order they are taken in.
    const auto loaded = load({element(base + 1, {brush_json({{0, y - 10}, {100, y - 10}, {100, y + 10}, {0, y + 10}})}),
                              element(base + 2, {highlighter_json({{0, y}, {100, y}})}),
                              element(base + 3, {pen_json({{0, y}, {100, y}})}),
                              element(base + 4, {pen_json({{50, y - 50}, {50, y + 50}})})});
    ASSERT_EQ(loaded.size(), 4u);
    // A null tree makes the eraser walk the strokes instead of querying boxes. The resource just
    // points at the host's own index, and the pointer is set after load() because that runs a
    // frame; down() and up() do not ask for one.
    host->world.resource_mut<renderer::PublishedBoundsIndex>()->tree = indexed ? &host->runtime.spatial_index : nullptr;
    down({50, y});
    const core::ToolResponse released = up({50, y});
    std::vector<Entity> order;
    for (const core::WorldCommand& command : released.commands) order.push_back(command.entity());
    // The kind decides first and the load order second: the two pens at places 2 and 3, then the
    // highlighter at 1, then the brush at 0. Both ways of searching must agree, since this order
    // becomes the order of the despawn commands.
    EXPECT_EQ(order, (std::vector<Entity>{loaded[2], loaded[3], loaded[1], loaded[0]}));
  }
}

TEST_F(EraserOnBoard, AOnePointPenIsNeverHit) {
  load({element(1, {pen_json({{0, 0}}, 40.0f)})});
  // With a thickness of 40 the reach would be 20 + 8 = 28, and the drag passes right over the
  // point. It is still not hit, because a single point has no segment to measure to.
  drag({{-10, 0}, {0, 0}, {10, 0}});
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(alive(1));
}

TEST_F(EraserOnBoard, ShapesConnectorsAndStickyNotesAreNeverDeleted) {
  // The demo board's rectangle (240 × 120 about the origin) and its first sticky note (160 × 180 at
  // (-210, 200)), and a connector across both.
  std::vector<json> records = seeded_elements("shape-element.geometry");
  const std::vector<json> notes = seeded_elements("sticker");
  // An empty result would let the test pass without a shape or a note on the board, so both are
  // required before the drag.
  ASSERT_FALSE(records.empty());
  ASSERT_FALSE(notes.empty());
  records.push_back(notes.front());
  const auto loaded = load(records);
  ASSERT_EQ(loaded.size(), records.size());
  // The connector is spawned straight into the world rather than loaded from a record, so it is
  // checked below by its entity and not by a wire id.
  const Entity connector = host->world.spawn();
  (void)host->world.insert_component(connector, core::EntityType{"line"});
  (void)host->world.insert_component(connector, core::Transform{});
  (void)host->world.insert_component(connector, core::BoundingBox{{-200, -2}, {200, 300}});
  core::LineGeometry line;
  line.start = {-200, 0};
  line.end = {200, 300};
  (void)host->world.insert_component(connector, line);

  // The path runs up the note's right edge at x = -210 + 80 = -130, crosses the rectangle through
  // its centre, ends on the connector's end at (200, 300) and returns to the start.
  drag({{-130, 290}, {-130, 0}, {0, 0}, {60, 30}, {200, 300}, {-130, 290}});
  EXPECT_TRUE(commits().empty());
  for (const Entity entity : loaded) EXPECT_TRUE(host->world.world.contains(entity));
  EXPECT_TRUE(host->world.world.contains(connector));
}

TEST_F(EraserOnBoard, LockedAndRemotelyHeldStrokesStay) {
  const auto loaded = load({element(1, {pen_json({{0, 0}, {0, 100}}), json{{"type", "locked"}}}),
                            element(2, {pen_json({{50, 0}, {50, 100}})}),
                            element(3, {pen_json({{100, 0}, {100, 100}})})});
  ASSERT_EQ(loaded.size(), 3u);
  // The lock names an entity, so it can be put in place only after loading. The first stroke is
  // held by a component of its own, the second by this resource, and the sweep below crosses both
  // as well as the free third one.
  host->world.insert_resource(renderer::RemoteLocks{{{loaded[1], "someone-else"}}});
  down({-20, 50});
  move({120, 50});
  const core::ToolResponse released = up({120, 50});
  ASSERT_EQ(released.commands.size(), 1u);
  EXPECT_EQ(released.commands[0].entity(), loaded[2]);
  EXPECT_TRUE(alive(1));
  EXPECT_TRUE(alive(2));
  EXPECT_FALSE(alive(3));
}

TEST_F(EraserOnBoard, OneDragAcrossThreeOfFiveStrokesIsOneCommitThatOneUndoBringsBackInPlace) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})}),
        element(2, {highlighter_json({{0, 0}, {100, 0}})}),
        element(3, {brush_json({{0, 0}, {100, 0}, {100, 30}, {0, 30}})}),
        element(4, {pen_json({{0, 400}, {100, 400}})}),
        element(5, {pen_json({{0, 500}, {100, 500}})})});
  const Entity highlighter = *host->world.entity_for_wire_id(board_wire_id(2));
  const Entity brush = *host->world.entity_for_wire_id(board_wire_id(3));
  // The strokes are moved by their transforms after loading, the highlighter to y = 100 and the
  // brush to 200 through 230. The undo then has to bring back the transform along with the
  // geometry.
  host->apply_commands({core::WorldCommand::SetComponent{highlighter, transform_json({0, 100})}});
  host->apply_commands({core::WorldCommand::SetComponent{brush, transform_json({0, 200})}});
  frame();
  // The two moves are commits too. Reading them here empties the recorder, so that what is read
  // after the drag comes from the drag alone.
  ASSERT_FALSE(commits().empty());
  // The geometries are copied by value, since the components they come from go away with the
  // erased entities.
  const pen::HighlighterGeometry highlighter_before = *host->world.get<pen::HighlighterGeometry>(highlighter);
  const freedraw::FreedrawGeometry brush_before = *host->world.get<freedraw::FreedrawGeometry>(brush);
  const std::size_t steps_before = host->history().undo_list().size();

  // Down across all three and back up again: each is touched on both ways.
  drag({{50, -20}, {50, 120}, {50, 240}, {50, 120}, {50, -20}});
  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(despawned(sent[0]), (std::vector<std::uint64_t>{board_wire_id(1), board_wire_id(2), board_wire_id(3)}))
      << "each once, in the order they were first touched";
  EXPECT_EQ(host->history().undo_list().size(), steps_before + 1);
  EXPECT_FALSE(alive(1) || alive(2) || alive(3));
  EXPECT_TRUE(alive(4) && alive(5));

  ASSERT_TRUE(host->undo());
  ASSERT_TRUE(alive(1) && alive(2) && alive(3));
  // The restored strokes are looked up again by wire id, because the earlier handles name the
  // entities that were despawned.
  const Entity highlighter_back = *host->world.entity_for_wire_id(board_wire_id(2));
  const Entity brush_back = *host->world.entity_for_wire_id(board_wire_id(3));
  EXPECT_EQ(host->world.get<core::Transform>(highlighter_back)->position, (Vec2{0, 100}));
  EXPECT_EQ(host->world.get<core::Transform>(brush_back)->position, (Vec2{0, 200}));
  EXPECT_EQ(*host->world.get<pen::HighlighterGeometry>(highlighter_back), highlighter_before);
  EXPECT_EQ(*host->world.get<freedraw::FreedrawGeometry>(brush_back), brush_before);
}

TEST_F(EraserOnBoard, EscapeOrAPointerLeaveMidDragDeletesNothing) {
  for (const bool by_escape : {true, false}) {
    SCOPED_TRACE(by_escape ? "Escape" : "pointer leave");
    const std::uint64_t index = by_escape ? 1 : 2;
    const float y = by_escape ? 0.0f : 300.0f;
    // The Escape round leaves the select tool active, so the eraser has to be chosen again before
    // the second round.
    host->activate_tool("eraser", json::object());
    load({element(index, {pen_json({{0, y}, {100, y}})})});
    press({-20, y});
    move_to({120, y});
    // Something must have been collected by now, or the checks after the abandoned press would
    // hold without showing anything.
    ASSERT_EQ(eraser().erased().size(), 1u);
    if (by_escape) {
      driver->key("Escape");
      EXPECT_EQ(host->tools.active(), "select") << "Escape then hands the board to the select tool";
    } else {
      driver->leave();
      EXPECT_FALSE(eraser().pressed());
      EXPECT_TRUE(eraser().trail().empty());
      EXPECT_EQ(host->interaction.borrow()->cursor, core::CursorKind(core::CursorKind::Named::Default));
      // The release comes after the press was given up, so it must find nothing left to delete.
      release({120, y});
    }
    EXPECT_TRUE(eraser().erased().empty());
    EXPECT_TRUE(commits().empty());
    EXPECT_TRUE(alive(index));
  }
}

TEST_F(EraserOnBoard, SwitchingToolsMidDragDeletesNothing) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})})});
  press({-20, 0});
  move_to({120, 0});
  // Leaving the tool has to drop the collected strokes as well as the press. Otherwise they would
  // still be waiting when the eraser is next used.
  host->activate_tool("select", json::object());
  EXPECT_FALSE(eraser().pressed());
  EXPECT_TRUE(eraser().erased().empty());
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(alive(1));
}

TEST_F(EraserOnBoard, OnlyThePrimaryButtonErases) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})})});
  // Button 2 is refused on the way down and on the way up, with no press begun in between, so the
  // eraser leaves both events unhandled.
  EXPECT_FALSE(down({50, 0}, 2).is_handled);
  EXPECT_FALSE(eraser().pressed());
  EXPECT_FALSE(up({50, 0}, 2).is_handled);

  // A move while pressed but with the button no longer held collects nothing.
  down({-50, 200});
  // The buttons mask is 0 here although no release was seen. The eraser goes by the mask that
  // comes with the move and not just by its own pressed state.
  EXPECT_FALSE(move({50, 0}, 0).is_handled);
  EXPECT_TRUE(eraser().erased().empty());
  // The release lies on the stroke and still yields no command, so letting go does not sample its
  // own position.
  EXPECT_TRUE(up({50, 0}).commands.empty());
  EXPECT_TRUE(alive(1));
}

// ---- The trail and the ring ----

std::vector<core::preview::Segment> segments_of(const std::vector<core::PreviewItem>& items) {
  // Preview items are a variant of several kinds. This keeps the segments in their drawing order
  // and skips the others, so a test can count one kind without regard to the rest.
  std::vector<core::preview::Segment> found;
  for (const auto& item : items) {
    if (const auto* segment = std::get_if<core::preview::Segment>(&item)) found.push_back(*segment);
  }
  return found;
}

std::vector<core::preview::Ring> rings_of(const std::vector<core::PreviewItem>& items) {
  std::vector<core::preview::Ring> found;
  for (const auto& item : items) {
    if (const auto* ring = std::get_if<core::preview::Ring>(&item)) found.push_back(*ring);
  }
  return found;
}

TEST_F(EraserOnBoard, ATrailSegmentFadesOverAQuarterSecond) {
  // The manual clock stands still until a test moves it, so this reading equals the time stored in
  // the segment exactly.
  const std::uint64_t start = clock.now_unix_ms();
  down({0, 0});
  move({100, 0});
  ASSERT_EQ(eraser().trail().size(), 1u);
  EXPECT_EQ(eraser().trail()[0], (EraserTrailSegment{{0, 0}, {100, 0}, static_cast<double>(start)}));

  struct Case {
    const char* name;
    std::uint64_t age_ms;
    std::optional<float> alpha;  // none: not drawn
    bool kept;
  };
  // The opacity is 0.4 * (1 - age / 250): at 100 ms 0.4 * 0.6 = 0.24, at 230 ms 0.4 * 0.08 =
  // 0.032. At 248 ms it is 0.0032, too faint to draw, yet the segment stays in the trail until its
  // age reaches 250.
  const Case cases[] = {
      {"new", 0, 0.4f, true},
      {"at 100 ms", 100, 0.24f, true},
      {"at 230 ms", 230, 0.032f, true},
      {"faint enough to skip", 248, std::nullopt, true},
      {"at 250 ms it is gone", 250, std::nullopt, false},
  };
  // The cases share one segment and run in order of age. The last one removes it, so a case added
  // after that would find no trail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.set_unix_ms(start + c.age_ms);
    EXPECT_FALSE(update_tool().is_handled);
    EXPECT_EQ(eraser().trail().size(), c.kept ? 1u : 0u);
    const auto segments = segments_of(preview_items());
    ASSERT_EQ(segments.size(), c.alpha ? 1u : 0u);
    if (!c.alpha) continue;
    EXPECT_NEAR(segments[0].color.a, *c.alpha, 1e-5f);
    EXPECT_EQ(segments[0].width, 5.0f);
    EXPECT_EQ(segments[0].p0, (core::preview::Point{0, 0}));
    EXPECT_EQ(segments[0].p1, (core::preview::Point{100, 0}));
    EXPECT_EQ(segments[0].color.r, 0.85f);
    EXPECT_TRUE(rings_of(preview_items()).empty()) << "no ring while the button is held";
  }
}

TEST_F(EraserOnBoard, TheRingShowsOnlyWhileTheButtonIsUp) {
  host->input.world_position = {30, 40};
  // A move with no button held places the ring at the pointer, with the eraser's radius of 8 at
  // zoom 1. From the press on it is hidden, through the moves as well, until the button is up
  // again.
  move({30, 40}, 0);
  const auto rings = rings_of(preview_items());
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0], (core::preview::Ring{8.0f, 1.0f, {30, 40}, {0.5f, 0.5f, 0.5f, 0.8f}}));

  down({30, 40});
  EXPECT_TRUE(rings_of(preview_items()).empty());
  move({60, 40});
  EXPECT_TRUE(rings_of(preview_items()).empty());
  up({60, 40});
  (void)update_tool();
  EXPECT_EQ(rings_of(preview_items()).size(), 1u) << "back once the button is up, while the trail fades";
}

TEST_F(EraserOnBoard, WhenTheLastSegmentFadesTheUpdateClearsThePreviewOnce) {
  const std::uint64_t start = clock.now_unix_ms();
  down({0, 0});
  move({100, 0});
  up({100, 0});
  EXPECT_EQ(eraser().trail().size(), 1u) << "the release keeps the fading trail";
  (void)update_tool();
  EXPECT_EQ(segments_of(preview_items()).size(), 1u);

  // At exactly 250 ms the segment is dropped, but this update still draws the ring. Clearing the
  // preview is left to the update after it, which finds the trail already empty.
  clock.set_unix_ms(start + 250);
  EXPECT_FALSE(update_tool().is_handled);
  EXPECT_EQ(preview_items().size(), 1u) << "the ring alone";
  const core::ToolResponse cleared = update_tool();
  EXPECT_FALSE(cleared.is_handled);
  EXPECT_TRUE(cleared.commands.empty());
  EXPECT_TRUE(preview_items().empty());

  // Once cleared, later frames leave the preview alone.
  host->interaction.borrow_mut()->push_preview_item(core::preview::Dot{});
  (void)update_tool();
  // The one item is the dot pushed just above. An idle eraser that went on clearing the preview
  // each frame would wipe out items it did not put there.
  EXPECT_EQ(preview_items().size(), 1u);
}

TEST_F(EraserOnBoard, TheHostsFramesFadeTheTrailAway) {
  load({element(1, {pen_json({{0, 0}, {100, 0}})})});
  drag({{-20, 0}, {40, 0}, {120, 0}});
  EXPECT_FALSE(segments_of(preview_items()).empty());
  // Twenty frames of 16 ms make 320 ms. The sixteenth, at 256 ms, is the first past the 250 ms
  // life and drops the trail, and the one after it clears the ring, which leaves a few frames to
  // spare.
  for (int i = 0; i < 20; ++i) frame_after(std::chrono::milliseconds(16));
  EXPECT_TRUE(eraser().trail().empty());
  EXPECT_TRUE(preview_items().empty());
}

}  // namespace
}  // namespace quillmere::plugins::eraser
