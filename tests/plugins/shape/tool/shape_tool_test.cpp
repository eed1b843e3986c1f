/*
 * Drives a drawing tool with hand-made pointer and key events and checks the preview it shows and
 * the records it asks to spawn. Settings go in through configure(), a press opens a box, moves
 * with the primary button held stretch it, and a primary release turns it into a transform and a
 * shape record and hands over to the "select" tool. The preview lives in the interaction state
 * that the fixture passes along, so a test can look at it between events. Within one test the tool
 * keeps its settings and any open drag from call to call. The outline tests need no events: they
 * call the geometry functions directly and compare points.
 */
#include "quillmere/plugins/shape/tool/shape_tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "geometry/shape_outline.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

namespace quillmere::plugins::shape {
namespace {

namespace te = core::tool_event;
using nlohmann::json;

// A shape tool with a context to call it in; the pointer's world position is what the tool reads.
class ShapeToolTest : public ::testing::Test {
 protected:
  // Sets the pointer position before the event is handled, because the events built here carry no
  // position of their own. The context is rebuilt for every call around the same fixture members,
  // so a preview set by one event is there for the next.
  core::ToolResponse at(float x, float y, const core::ToolEvent& event) {
    input.world_position = {x, y};
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.handle_event(event, context);
  }
  // The tests pass button 0 (primary, held mask 1) or button 2 (secondary, held mask 2), and the
  // mask is set to match the button.
  core::ToolResponse press(float x, float y, std::uint16_t button = 0) {
    te::PointerDown down;
    down.button = button;
    down.buttons = button == 0 ? 1 : 2;
    return at(x, y, down);
  }
  // The mask tells which buttons are held during the move. The default 1 is the primary button,
  // without which the tool does not follow the pointer.
  core::ToolResponse move(float x, float y, std::uint16_t buttons = 1) {
    te::PointerMove move;
    move.buttons = buttons;
    return at(x, y, move);
  }
  // The position given here does not stretch the box: the tool ends it at the last move it
  // accepted. A test that wants a larger box must call move() first.
  core::ToolResponse release(float x, float y, std::uint16_t button = 0) {
    te::PointerUp up;
    up.button = button;
    return at(x, y, up);
  }
  // Fills code and key with the same text, so a test does not depend on which of them the tool
  // reads. The pointer position becomes (0, 0) as a side effect.
  core::ToolResponse key(std::string code, bool released = false) {
    if (released) {
      te::KeyUp up;
      up.code = up.key = code;
      return at(0, 0, up);
    }
    te::KeyDown down;
    down.code = down.key = code;
    return at(0, 0, down);
  }
  // Goes through the midpoint and then the end point. The second move is the one that fixes the
  // box, since a release alone would leave it at the midpoint. What comes back is the answer to
  // the release; those to the press and the moves are dropped.
  core::ToolResponse drag(float x0, float y0, float x1, float y1) {
    press(x0, y0);
    move((x0 + x1) / 2, (y0 + y1) / 2);
    move(x1, y1);
    return release(x1, y1);
  }
  // Null while no outline is shown. Ask again after an event instead of keeping the pointer, as a
  // release, Escape or deactivation removes the preview.
  const core::PolylinePreview* preview() const { return core::polyline_preview(interaction); }
  // A second, separate preview slot. The db kind uses it for its ring arcs, next to the outline of
  // its body.
  const core::PolylinePreviewList* rings() const { return core::polyline_preview_list(interaction); }

  // One tool serves the whole test, so a kind or colour configured for one drag stays in force for
  // the following ones.
  ShapeTool tool;
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
};

// Black is also the stroke a tool has before any colour is configured, so cases that expect it
// show that a setting was refused.
constexpr utils::Color black{0, 0, 0, 1};
constexpr utils::Color red{1, 0, 0, 1};
constexpr utils::Color green{0, 1, 0, 1};

// Shows that a setting the tool cannot read leaves the earlier value standing. With "star"
// followed by "ellipse" the kind stays star, and "Circle" with a capital leaves the initial rect.
TEST(ShapeToolConfigure, SettingsTable) {
  struct Case {
    const char* name;
    // Several objects are applied in turn, so the second one can show whether it overwrites,
    // clears or keeps what the first one set.
    std::vector<json> settings;
    ShapeToolKind kind;
    utils::Color stroke;
    std::optional<utils::Color> fill;
  };
  // The colour rows show how the digits are read: "FF" is the value 0x0000FF, hence blue, and
  // "+00FF0000" is taken as RRGGBBAA, hence green with the last byte dropped. Alpha stays 1 even
  // for "#FF000080". For the fill, null means no fill, while "none" or a number is ignored.
  const std::vector<Case> cases = {
      {"plus names the cross", {{{"shapeType", "plus"}}}, ShapeToolKind::cross, black, std::nullopt},
      {"alias of the double arrow", {{{"shapeType", "double-arrow"}}}, ShapeToolKind::arrow_both, black, std::nullopt},
      {"ellipse keeps the kind",
       {{{"shapeType", "star"}}, {{"shapeType", "ellipse"}}},
       ShapeToolKind::star,
       black,
       std::nullopt},
      {"document keeps the kind",
       {{{"shapeType", "db"}}, {{"shapeType", "document"}}},
       ShapeToolKind::db,
       black,
       std::nullopt},
      {"names are case-sensitive", {{{"shapeType", "Circle"}}}, ShapeToolKind::rect, black, std::nullopt},
      {"a number is not a name", {{{"shapeType", 2}}}, ShapeToolKind::rect, black, std::nullopt},
      {"every leading # is dropped", {{{"strokeColor", "##ff0000"}}}, ShapeToolKind::rect, red, std::nullopt},
      {"colour names are not read", {{{"strokeColor", "red"}}}, ShapeToolKind::rect, black, std::nullopt},
      {"an empty colour is not read", {{{"strokeColor", "#"}}}, ShapeToolKind::rect, black, std::nullopt},
      {"above 32 bits is not read", {{{"strokeColor", "#1FFFFFFFF"}}}, ShapeToolKind::rect, black, std::nullopt},
      {"a leading plus is read", {{{"strokeColor", "+00ff00"}}}, ShapeToolKind::rect, green, std::nullopt},
      {"fill null clears the fill",
       {{{"fillColor", "#00FF00"}}, {{"fillColor", nullptr}}},
       ShapeToolKind::rect,
       black,
       std::nullopt},
      {"fill none changes nothing",
       {{{"fillColor", "#00FF00"}}, {{"fillColor", "none"}}},
       ShapeToolKind::rect,
       black,
       green},
      {"fill of another type changes nothing",
       {{{"fillColor", "#00FF00"}}, {{"fillColor", 5}}},
       ShapeToolKind::rect,
       black,
       green},
      {"eight digits are RRGGBBAA",
       {{{"strokeColor", "#FF000080"}}, {{"fillColor", "#FF000080"}}},
       ShapeToolKind::rect,
       red,
       red},
      {"eight digits after a plus", {{{"fillColor", "+00FF0000"}}}, ShapeToolKind::rect, black, green},
      {"six digits with a short value",
       {{{"strokeColor", "FF"}}},
       ShapeToolKind::rect,
       utils::Color{0, 0, 1, 1},
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A new tool per case, since settings left over from the row before would hide a refused
    // value.
    ShapeTool tool;
    for (const json& settings : c.settings) tool.configure(settings);
    EXPECT_EQ(tool.kind, c.kind) << c.name;
    EXPECT_EQ(tool.stroke_color, c.stroke) << c.name;
    EXPECT_EQ(tool.fill, c.fill) << c.name;
  }
}

TEST(ShapeToolConfigure, NumbersAndTheGreyOfTheExample) {
  ShapeTool tool;
  tool.configure({{"strokeWidth", 3.5}, {"cornerRadius", 12}, {"strokeColor", "#9CA3AF"}});
  EXPECT_EQ(tool.stroke_width, 3.5f);
  EXPECT_EQ(tool.corner_radius, 12.0f);
  // 9C, A3 and AF are 156, 163 and 175, and each channel is divided by 255.
  EXPECT_EQ(tool.stroke_color, (utils::Color{156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 1}));
  // Neither a number written as text nor null counts as a number, so 3.5 and 12 stay.
  tool.configure({{"strokeWidth", "4"}, {"cornerRadius", nullptr}});
  EXPECT_EQ(tool.stroke_width, 3.5f);
  EXPECT_EQ(tool.corner_radius, 12.0f);
  // Settings that are not an object are passed over without an error.
  tool.configure(json::array({1, 2}));
  EXPECT_EQ(tool.stroke_width, 3.5f);
}

// Channels are clamped to 0..1, multiplied by 255 and cut off, not rounded: 0.5 gives 127.5 and so
// 7F, 0.25 gives 63.75 and so 3F. The alpha of 0.3 leaves no trace in the text.
TEST(ShapeToolColor, WrittenTruncatedWithoutAlpha) {
  EXPECT_EQ(format_tool_color({0.5f, 0.25f, 1.0f, 0.3f}), "#7F3FFF");
  EXPECT_EQ(format_tool_color({-1.0f, 2.0f, 1.0f, 1.0f}), "#00FFFF");
}

// The limit is strict and holds for width and height separately: 200 x 5 creates nothing, 200 x
// 5.01 does. Direction does not matter, as -200 x -5.01 creates a shape too.
TEST_F(ShapeToolTest, ReleaseCreatesOnlyBeyondFiveUnitsOnBothAxes) {
  struct Case {
    float dx;
    float dy;
    bool creates;
  };
  const std::vector<Case> cases = {{200, 5, false},      {5, 200, false}, {200, 5.01f, true}, {5.01f, 5.01f, true},
                                   {-200, -5.01f, true}, {0, 0, false},   {-5, -100, false}};
  for (const Case& c : cases) {
    const auto response = drag(100, 100, 100 + c.dx, 100 + c.dy);
    EXPECT_TRUE(response.is_handled);
    // A box that is too small still ends the drag, clears the preview and returns to "select",
    // exactly like one that creates a shape.
    EXPECT_EQ(response.activate_tool, std::optional<std::string>("select"));
    EXPECT_EQ(response.spawn_requests.size(), c.creates ? 1u : 0u) << c.dx << " x " << c.dy;
    // The shape travels as a spawn request; the command list of the response stays empty.
    EXPECT_TRUE(response.commands.empty());
    EXPECT_FALSE(tool.dragging);
    EXPECT_EQ(preview(), nullptr);
  }
}

TEST_F(ShapeToolTest, SecondaryReleaseIsIgnoredAndTheDragGoesOn) {
  press(0, 0);
  move(50, 40);
  // The same point as the last move, but with button 2. Even though the box is already 50 x 40,
  // nothing is created and the drag stays open.
  const auto secondary = release(50, 40, 2);
  EXPECT_FALSE(secondary.is_handled);
  EXPECT_TRUE(secondary.spawn_requests.empty());
  EXPECT_TRUE(tool.dragging);
  ASSERT_NE(preview(), nullptr);

  move(80, 60);
  const auto primary = release(80, 60);
  ASSERT_EQ(primary.spawn_requests.size(), 1u);
  // components[0] is the transform and components[1] the shape record. The size is 80 x 60, which
  // proves that the move after the ignored release still counted.
  EXPECT_EQ(primary.spawn_requests[0].components[1]["width"], 80.0);
  EXPECT_EQ(primary.spawn_requests[0].components[1]["height"], 60.0);
}

// A move whose held mask lacks the primary bit, such as 0 or 2, is reported as not handled and
// leaves drag_current at the start point.
TEST_F(ShapeToolTest, MovesWithoutThePrimaryButtonDoNotMoveTheBoxOrEndTheDrag) {
  press(0, 0);
  EXPECT_FALSE(move(90, 90, 0).is_handled);
  EXPECT_FALSE(move(90, 90, 2).is_handled);
  EXPECT_TRUE(tool.dragging);
  EXPECT_EQ(tool.drag_current, (std::array<float, 2>{0, 0}));
  // From (0, 0) to (10, 10) would be large enough to create a shape if the release position
  // counted. The box is still empty, so nothing is spawned.
  EXPECT_FALSE(release(10, 10, 0).spawn_requests.size()) << "the box ends at the last accepted move";
}

TEST_F(ShapeToolTest, EscapeRemovesBothPreviewsAndReturnsToSelect) {
  // "database" is an alias of db, the kind that fills both preview slots, so one Escape can be
  // checked against both.
  tool.configure({{"shapeType", "database"}});
  press(0, 0);
  move(100, 120);
  ASSERT_NE(preview(), nullptr);
  ASSERT_NE(rings(), nullptr);

  // A key other than Escape must leave the drag and its preview untouched.
  const auto arrow = key("ArrowLeft");
  EXPECT_FALSE(arrow.is_handled);
  EXPECT_TRUE(tool.dragging);
  EXPECT_NE(preview(), nullptr);

  const auto escape = key("Escape");
  EXPECT_TRUE(escape.is_handled);
  EXPECT_EQ(escape.activate_tool, std::optional<std::string>("select"));
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_TRUE(escape.commands.empty());
  EXPECT_FALSE(tool.dragging);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_EQ(rings(), nullptr);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
}

TEST_F(ShapeToolTest, OtherEventsAreIgnoredAndPressesWithOtherButtonsStartNothing) {
  EXPECT_FALSE(press(0, 0, 2).is_handled);
  EXPECT_FALSE(tool.dragging);
  EXPECT_FALSE(release(50, 50).is_handled) << "no drag in progress";
  press(0, 0);
  EXPECT_FALSE(at(0, 0, te::PointerLeave{}).is_handled);
  EXPECT_FALSE(at(0, 0, te::Wheel{}).is_handled);
  // Escape cancels when the key goes down. The key-up that follows is ignored, so it cannot
  // disturb a drag in progress.
  EXPECT_FALSE(key("Escape", true).is_handled);
  EXPECT_TRUE(tool.dragging) << "a drag survives the pointer leaving";
}

// Leaving the tool in the middle of a drag has to clean up as Escape does: no drag, no previews,
// the default cursor, and a redraw so that the old outline disappears from the screen.
TEST_F(ShapeToolTest, ActivationAndDeactivation) {
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  tool.configure({{"shapeType", "db"}});
  press(0, 0);
  move(40, 40);
  // The press and moves may have set the flag already. Clearing it here means that a true value
  // afterwards comes from deactivate().
  interaction.needs_redraw = false;
  tool.deactivate(context);
  EXPECT_FALSE(tool.dragging);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_EQ(rings(), nullptr);
  EXPECT_TRUE(interaction.needs_redraw);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
  EXPECT_EQ(tool.id(), "shape");
  EXPECT_EQ(tool.icon(), "shapes");
  EXPECT_FALSE(tool.shortcut().has_value());
}

// A drag from (10, 20) to (110, 80): 100 × 60 around (60, 50).
TEST_F(ShapeToolTest, SpawnRecordOfEveryKind) {
  // The expected texts list the members alphabetically because nlohmann::json sorts object keys by
  // default, and dump() without arguments writes no spaces.
  const std::string size = R"("height":60.0,)";
  const std::string width = R"("width":100.0)";
  struct Case {
    const char* setting;
    std::string record;
  };
  // Builds the record shared by the kinds that have a width and height and no extra member. The
  // argument is the name as written, which can differ from the name configured.
  const auto plain = [&](const char* written) {
    return std::string(R"({"fill":null,)") + size + R"("shape":")" + written +
           R"(","strokeColor":"#000000","strokeWidth":2.0,"type":"shape",)" + width + "}";
  };
  // Aliases are accepted on input, but one name per kind is written: "rhombus" becomes "diamond",
  // "callout" becomes "speechBubble", "plus" becomes "cross". A roundedRect adds its cornerRadius,
  // and a circle stores a radius of 30, half of the shorter side 60, in place of width and height.
  const std::vector<Case> cases = {
      {"rect", plain("rect")},
      {"roundedRect",
       R"({"cornerRadius":8.0,"fill":null,"height":60.0,"shape":"roundedRect","strokeColor":"#000000","strokeWidth":2.0,"type":"shape","width":100.0})"},
      {"circle",
       R"({"fill":null,"radius":30.0,"shape":"circle","strokeColor":"#000000","strokeWidth":2.0,"type":"shape"})"},
      {"triangle", plain("triangle")},
      {"rhombus", plain("diamond")},
      {"pentagon", plain("pentagon")},
      {"hexagon", plain("hexagon")},
      {"star", plain("star")},
      {"octagon", plain("octagon")},
      {"arrow_right", plain("arrowRight")},
      {"arrow-left", plain("arrowLeft")},
      {"doubleArrow", plain("arrowBoth")},
      {"callout", plain("speechBubble")},
      {"cloud", plain("cloud")},
      {"database", plain("db")},
      {"plus", plain("cross")},
  };
  // Makes the test fail when a kind is added without a row in this table.
  ASSERT_EQ(cases.size(), shape_tool_kind_count);
  for (const Case& c : cases) {
    tool.configure({{"shapeType", c.setting}});
    // Drags backwards, from (110, 80) to (10, 20), so positive sizes in the record also prove that
    // the corners are put in order.
    const auto response = drag(110, 80, 10, 20);
    ASSERT_EQ(response.spawn_requests.size(), 1u) << c.setting;
    const core::SpawnRequest& spawn = response.spawn_requests[0];
    EXPECT_TRUE(spawn.select);
    EXPECT_FALSE(spawn.begin_editing);
    EXPECT_FALSE(spawn.source.has_value());
    ASSERT_EQ(spawn.components.size(), 2u);
    // The transform holds the centre of the box: (10 + 110) / 2 = 60 and (20 + 80) / 2 = 50. Sizes
    // stay in the shape record, which keeps the scale at 1.
    EXPECT_EQ(spawn.components[0].dump(),
              R"({"position":[60.0,50.0],"rotation":0.0,"scale":[1.0,1.0],"type":"transform"})")
        << c.setting;
    EXPECT_EQ(spawn.components[1].dump(), c.record) << c.setting;
  }
}

// The box is 100 x 40, so the radius is 40 / 2 = 20. The circle sits at the centre of the whole
// box, (250, 30), not at the corner where the drag began.
TEST_F(ShapeToolTest, CircleTakesTheShorterSideAndTheBoxCentre) {
  tool.configure({{"shapeType", "circle"}});
  const auto response = drag(300, 10, 200, 50);
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  EXPECT_EQ(response.spawn_requests[0].components[0]["position"], json::parse("[250.0, 30.0]"));
  EXPECT_EQ(response.spawn_requests[0].components[1]["radius"], 20.0);
  EXPECT_FALSE(response.spawn_requests[0].components[1].contains("width"));
}

TEST_F(ShapeToolTest, ANewPressRestartsTheDrag) {
  press(0, 0);
  move(50, 50);
  // A second press without a release in between drops the first box. The width at the end is 130 -
  // 100 = 30, measured from the new start.
  press(100, 100);
  EXPECT_EQ(tool.drag_start, (std::array<float, 2>{100, 100}));
  EXPECT_EQ(preview()->points, (std::vector<core::Vec2>(4, core::Vec2{100, 100})));
  move(130, 120);
  const auto response = release(130, 120);
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  EXPECT_EQ(response.spawn_requests[0].components[1]["width"], 30.0);
}

TEST_F(ShapeToolTest, ConfiguredStyleIsWritten) {
  tool.configure({{"shapeType", "roundedRect"},
                  {"fillColor", "#FFC10780"},
                  {"strokeColor", "#102030"},
                  {"strokeWidth", 0.5},
                  {"cornerRadius", 3}});
  const auto response = drag(0, 0, 20, 10);
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  const json& record = response.spawn_requests[0].components[1];
  // The 80 at the end of the configured fill is alpha, which is not part of the written colour.
  EXPECT_EQ(record["fill"], "#FFC107");
  EXPECT_EQ(record["strokeColor"], "#102030");
  EXPECT_EQ(record["strokeWidth"], 0.5);
  EXPECT_EQ(record["cornerRadius"], 3.0);
}

TEST_F(ShapeToolTest, PressAlreadyShowsThePreviewOfAZeroBox) {
  tool.configure({{"strokeColor", "#FF0000"}, {"strokeWidth", 3}});
  press(7, 9);
  ASSERT_NE(preview(), nullptr);
  // All four corners of the rect lie on the pressed point until the first move.
  EXPECT_EQ(preview()->points, (std::vector<core::Vec2>(4, core::Vec2{7, 9})));
  EXPECT_TRUE(preview()->closed);
  EXPECT_EQ(preview()->color, red);
  EXPECT_EQ(preview()->width, 3.0f);
  EXPECT_TRUE(interaction.needs_redraw);

  tool.configure({{"shapeType", "circle"}});
  press(7, 9);
  // Even with radius 0 a circle keeps its minimum of 32 points.
  EXPECT_EQ(preview()->points, (std::vector<core::Vec2>(32, core::Vec2{7, 9})));
}

TEST_F(ShapeToolTest, PreviewPointCountsPerKind) {
  struct Case {
    const char* kind;
    std::size_t points;
  };
  // A roundedRect has four corner arcs of nine points each, a star five outer and five inner
  // points. Circle and cloud have tests of their own further down, because their counts follow
  // from the radius or the path.
  const std::vector<Case> cases = {{"rect", 4},       {"roundedRect", 36}, {"triangle", 3},   {"diamond", 4},
                                   {"pentagon", 5},   {"hexagon", 6},      {"star", 10},      {"octagon", 8},
                                   {"arrowRight", 7}, {"arrowLeft", 7},    {"arrowBoth", 10}, {"speechBubble", 88},
                                   {"db", 42},        {"cross", 12}};
  for (const Case& c : cases) {
    tool.configure({{"shapeType", c.kind}});
    press(0, 0);
    move(200, 100);
    ASSERT_NE(preview(), nullptr) << c.kind;
    EXPECT_EQ(preview()->points.size(), c.points) << c.kind;
    // Checks both directions: db must show its ring arcs, and the other kinds must not.
    EXPECT_EQ(rings() != nullptr, std::string(c.kind) == "db") << c.kind;
    release(200, 100);
  }
}

TEST_F(ShapeToolTest, SpeechBubbleDropsTheRepeatedEnd) {
  tool.configure({{"shapeType", "speechBubble"}});
  press(0, 0);
  move(100, 100);
  const auto& points = preview()->points;
  ASSERT_EQ(points.size(), 88u);
  // rr = 0.18 · min(50, 50 − 10) = 7.2: the path starts at the top edge after the corner.
  EXPECT_NEAR(points.front().x, 7.2f, 1e-4f);
  EXPECT_NEAR(points.front().y, 0.0f, 1e-4f);
  // The preview is marked as closed rather than repeating its first point, so the last point has
  // to lie some distance from the first.
  EXPECT_GT(std::hypot(points.back().x - points.front().x, points.back().y - points.front().y), 0.1f);
  // The tail's tip is the lowest point: (cx − 0.5·hw, bottom).
  const auto lowest = std::max_element(points.begin(), points.end(), [](auto a, auto b) { return a.y < b.y; });
  // The box is 100 wide, so cx and hw are both 50 and the tip is at 50 - 25 = 25. y grows
  // downwards, which is why the largest y finds the lowest point.
  EXPECT_NEAR(lowest->x, 25.0f, 1e-4f);
  EXPECT_NEAR(lowest->y, 100.0f, 1e-4f);
}

TEST_F(ShapeToolTest, DbShowsTheBodyAndThreeOpenRingArcsAndAnotherKindRemovesThem) {
  tool.configure({{"shapeType", "db"}, {"strokeWidth", 4}});
  press(0, 0);
  move(200, 100);
  ASSERT_NE(preview(), nullptr);
  // ry = 0.22 · 50 = 11: the body starts on the lid's left end and turns at the lower right.
  EXPECT_NEAR(preview()->points.front().x, 0.0f, 1e-4f);
  EXPECT_NEAR(preview()->points.front().y, 11.0f, 1e-4f);
  EXPECT_NEAR(preview()->points[21].x, 200.0f, 1e-4f);
  // The lower edge mirrors the lid: 100 - 11 = 89. Index 21 opens the second half of the 42
  // points.
  EXPECT_NEAR(preview()->points[21].y, 89.0f, 1e-4f);
  ASSERT_NE(rings(), nullptr);
  ASSERT_EQ(rings()->previews.size(), 3u);
  // ρ = min(0.3 · 100, 0.45 · 50) = 22.5; the arcs run from left to right through their lowest point.
  const std::array<float, 3> factors{1.2f, 1.42f, 1.64f};
  for (std::size_t j = 0; j < 3; ++j) {
    const core::PolylinePreview& arc = rings()->previews[j];
    ASSERT_EQ(arc.points.size(), 25u);
    EXPECT_FALSE(arc.closed);
    EXPECT_EQ(arc.width, 4.0f);
    // The arcs stop 1.5 short of the box on either side, running from x = 1.5 to x = 198.5.
    EXPECT_NEAR(arc.points.front().x, 100.0f - 98.5f, 1e-3f);
    EXPECT_NEAR(arc.points.back().x, 100.0f + 98.5f, 1e-3f);
    // Index 12 is the middle of 25 points and so the lowest one. For the first arc that is 1.2 ·
    // 22.5 + 0.9 · 22.5 = 47.25; the next two follow 4.95 further down each time.
    EXPECT_NEAR(arc.points[12].y, factors[j] * 22.5f + 0.9f * 22.5f, 1e-3f);
  }

  release(200, 100);
  tool.configure({{"shapeType", "hexagon"}});
  press(0, 0);
  move(50, 50);
  EXPECT_EQ(rings(), nullptr);
  // A db after a db replaces the list; a release removes it.
  tool.configure({{"shapeType", "db"}});
  press(0, 0);
  move(50, 50);
  ASSERT_NE(rings(), nullptr);
  release(50, 50);
  EXPECT_EQ(rings(), nullptr);
}

TEST(ShapeToolOutline, PointsOfTheSimpleKinds) {
  // The corners are passed in reverse on purpose: drag_box has to sort them into a box from (0, 0)
  // to (100, 60), with half sizes 50 and 30.
  const DragBox box = drag_box({100, 60}, {0, 0});
  using V = std::vector<core::Vec2>;
  // The points run clockwise on a screen with y pointing down, and the first point is not repeated
  // at the end.
  EXPECT_EQ(shape_tool_outline(ShapeToolKind::rect, box, 8), (V{{0, 0}, {100, 0}, {100, 60}, {0, 60}}));
  EXPECT_EQ(shape_tool_outline(ShapeToolKind::triangle, box, 8), (V{{50, 0}, {100, 60}, {0, 60}}));
  EXPECT_EQ(shape_tool_outline(ShapeToolKind::diamond, box, 8), (V{{50, 0}, {100, 30}, {50, 60}, {0, 30}}));
  // t = 0.4 · min(50, 30) = 12.
  const V cross = shape_tool_outline(ShapeToolKind::cross, box, 8);
  ASSERT_EQ(cross.size(), 12u);
  // The arms reach 12 either side of the centre (50, 30), which gives x = 50 - 12 = 38 and y = 30
  // - 12 = 18.
  EXPECT_EQ(cross[0], (core::Vec2{38, 0}));
  EXPECT_EQ(cross[3], (core::Vec2{100, 18}));
  // The arrow's shaft is 0.4 · hh = 12 either side of the centre line; the head min(35, 28.5) long.
  const V arrow = shape_tool_outline(ShapeToolKind::arrow_right, box, 8);
  EXPECT_EQ(arrow[0], (core::Vec2{0, 18}));
  // The head begins at 100 - 28.5 = 71.5. The left arrow below is the mirror image, with its tip
  // at x = 0 and its head ending at 28.5.
  EXPECT_NEAR(arrow[1].x, 71.5f, 1e-4f);
  EXPECT_EQ(arrow[3], (core::Vec2{100, 30}));
  const V left = shape_tool_outline(ShapeToolKind::arrow_left, box, 8);
  EXPECT_EQ(left[3], (core::Vec2{0, 30}));
  EXPECT_NEAR(left[1].x, 28.5f, 1e-4f);
  // A star's first point is the top of its outer ellipse, the second lies on the inner one.
  const V star = shape_tool_outline(ShapeToolKind::star, box, 8);
  EXPECT_NEAR(star[0].x, 50, 1e-4f);
  EXPECT_NEAR(star[0].y, 0, 1e-4f);
  // Dividing by the inner half axes, 0.382 times 50 and 30, turns the inner ellipse into a unit
  // circle, so a point on it has length 1.
  EXPECT_NEAR(std::hypot((star[1].x - 50) / (0.382f * 50), (star[1].y - 30) / (0.382f * 30)), 1.0f, 1e-4f);
}

TEST(ShapeToolOutline, RoundedCornersNeverExceedHalfTheShorterSide) {
  const auto points = shape_tool_outline(ShapeToolKind::rounded_rect, drag_box({0, 0}, {20, 10}), 8);
  ASSERT_EQ(points.size(), 36u);
  // r = min(8, 10, 5) = 5: the top-right arc starts at (15, 0), the top-left one ends at (5, 0).
  EXPECT_NEAR(points.front().x, 15, 1e-4f);
  EXPECT_NEAR(points.front().y, 0, 1e-4f);
  EXPECT_NEAR(points.back().x, 5, 1e-4f);
  EXPECT_NEAR(points.back().y, 0, 1e-4f);
  // Nine points make up the first arc, so index 8 is its end on the right edge, one radius below
  // the corner.
  EXPECT_NEAR(points[8].x, 20, 1e-4f);
  EXPECT_NEAR(points[8].y, 5, 1e-4f);
}

TEST(ShapeToolOutline, CircleSegmentsFollowTheRadiusWithinBounds) {
  struct Case {
    float side;
    std::size_t points;
  };
  // The count is held between 32 and 128: side 10 meets the lower bound, sides 200 and 4000 the
  // upper one, and only 60 lands in between with 47. The box is 50 taller than wide, so the width
  // decides the radius.
  for (const Case c : {Case{10, 32}, Case{60, 47}, Case{200, 128}, Case{4000, 128}}) {
    const auto points = shape_tool_outline(ShapeToolKind::circle, drag_box({0, 0}, {c.side, c.side + 50}), 8);
    EXPECT_EQ(points.size(), c.points) << c.side;
    // The first point is the rightmost one: centre side / 2 plus radius side / 2 gives x = side,
    // at half the height of the box.
    EXPECT_NEAR(points.front().x, c.side, 1e-3f);
    EXPECT_NEAR(points.front().y, (c.side + 50) / 2, 1e-3f);
  }
}

TEST(ShapeToolOutline, CloudIsFlattenedAroundTheBoxCentre) {
  const auto points = shape_tool_outline(ShapeToolKind::cloud, drag_box({100, 100}, {300, 200}), 8);
  // The path is built around the origin from the half sizes 100 and 50. The outline is the same
  // path moved to the box centre (200, 150).
  const ShapeOutline path = cloud_outline_path(100, 50);
  ASSERT_TRUE(path.handles.has_value());
  // Twelve steps per segment; the closing repeat of the path's first point is dropped.
  EXPECT_EQ(points.size(), (path.points.size() - 1) * 12);
  EXPECT_NEAR(points.front().x, path.points.front().x + 200, 1e-3f);
  EXPECT_NEAR(points.front().y, path.points.front().y + 150, 1e-3f);
}

TEST(ShapeToolOutline, FlatteningSamplesEachSegmentAndSharesItsEnds) {
  const std::vector<core::Vec2> points{{0, 0}, {8, 0}, {8, 4}};
  const std::vector<core::PolylineHandle> straight(3);
  using V = std::vector<core::Vec2>;
  // Two steps per segment add one midpoint each, (4, 0) and (8, 2). The shared corner (8, 0)
  // appears once, so two segments give 2 · 2 + 1 = 5 points.
  EXPECT_EQ(flatten_bezier_path(points, straight, 2), (V{{0, 0}, {4, 0}, {8, 0}, {8, 2}, {8, 4}}));
  // A handle list of another length, or a single point, comes back as it is.
  EXPECT_EQ(flatten_bezier_path(points, std::vector<core::PolylineHandle>(2), 4), points);
  EXPECT_EQ(flatten_bezier_path(std::vector<core::Vec2>{{1, 1}}, std::vector<core::PolylineHandle>(1), 4), (V{{1, 1}}));
  // The out-handle of the start and the in-handle of the end shape the curve between them.
  const std::vector<core::Vec2> ends{{0, 0}, {6, 0}};
  // A handle holds the in part and then the out part, both as offsets from their own point. The
  // control points are therefore (0, 4) and (6, 4), and the cubic at one half gives x = (0 + 0 +
  // 18 + 6) / 8 = 3 and y = (12 + 12) / 8 = 3.
  const std::vector<core::PolylineHandle> curved{{std::nullopt, core::Vec2{0, 4}}, {core::Vec2{0, 4}, std::nullopt}};
  const auto curve = flatten_bezier_path(ends, curved, 2);
  ASSERT_EQ(curve.size(), 3u);
  EXPECT_NEAR(curve[1].x, 3, 1e-5f);
  EXPECT_NEAR(curve[1].y, 3, 1e-5f);
}

}  // namespace
}  // namespace quillmere::plugins::shape
