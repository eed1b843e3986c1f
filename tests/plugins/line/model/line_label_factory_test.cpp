/*
 * Drives the "line.label" codec through create, serialize, snapshot, replace and remove on a small
 * world of connectors and text entities. A successful create is judged by a LineLabel on the
 * connector, a LineGap on the same connector at the same position, and the text's Transform moved
 * to that point of the path. The change tracker is the second thing watched, since it tells which
 * geometry has to be redrawn. Tests that read it clear it after setting up the connector, so the
 * marks they see come from the call under test.
 */
#include "model/line_label_factory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/line/line_fixture.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {
namespace {

using line_element::LineGap;
using nlohmann::json;

constexpr float half_turn = std::numbers::pi_v<float>;

class LabelCodec : public test::ConnectorWorld {
 protected:
  const core::ComponentFactory& labels() const { return codec("line.label"); }

  // Takes extra by value and writes the type and the text entity over it, so a table row can list
  // just the fields it varies. The entity goes in as the integer from to_bits.
  json label_json(core::Entity text, json extra = json::object()) {
    extra["type"] = "line.label";
    extra["textEntity"] = text.to_bits();
    return extra;
  }

  core::ComponentResult label(core::Entity connector, const json& object) {
    return labels().create(world, connector, object);
  }

  // A text without a Transform reads as a default one here, so a test about the missing component
  // has to ask has<core::Transform> instead.
  core::Transform text_transform(core::Entity text) const {
    return component<core::Transform>(text).value_or(core::Transform{});
  }
};

TEST_F(LabelCodec, TextEntityAloneTakesEveryDefault) {
  const core::Entity line = connector(R"({"endX": 100, "endY": 100})");
  const core::Entity text = text_entity();
  // No "type" key is given, and create still accepts the object.
  ASSERT_TRUE(label(line, json{{"textEntity", text.to_bits()}}));
  EXPECT_EQ(component<LineLabel>(line), (LineLabel{text, 0.5f, 0.0f, true}));
  // The line rises at 45 degrees, yet the gap angle is 0 because a label is horizontal by default.
  EXPECT_EQ(component<LineGap>(line), (LineGap{10, 10, text, 0.5f, 0}));
  EXPECT_EQ(labels().serialize(world, line), (json{{"type", "line.label"},
                                                   {"textEntity", text.to_bits()},
                                                   {"positionT", 0.5},
                                                   {"offset", 0.0},
                                                   {"horizontal", true}}));
  EXPECT_EQ(labels().snapshot(world, line), labels().serialize(world, line));
}

// Positions outside 0..1 are clamped, so 1.7 becomes 1 and -0.2 becomes 0, while a value of the
// wrong JSON type falls back to the default instead of failing the create. The string "false"
// therefore leaves horizontal true.
TEST_F(LabelCodec, ValueTable) {
  const struct {
    const char* name;
    json extra;
    LineLabel expected;
  } cases[] = {
      {"PositionAboveOneClamps", {{"positionT", 1.7}}, {{}, 1.0f, 0.0f, true}},
      {"PositionBelowZeroClamps", {{"positionT", -0.2}}, {{}, 0.0f, 0.0f, true}},
      {"PositionThatIsNoNumberIsTheMiddle", {{"positionT", "0.2"}}, {{}, 0.5f, 0.0f, true}},
      {"OffsetIsKept", {{"offset", 12.5}, {"positionT", 0.25}}, {{}, 0.25f, 12.5f, true}},
      {"HorizontalFalse", {{"horizontal", false}}, {{}, 0.5f, 0.0f, false}},
      {"HorizontalAsTextCountsAsAbsent", {{"horizontal", "false"}}, {{}, 0.5f, 0.0f, true}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const core::Entity line = connector("{}");
    const core::Entity text = text_entity();
    ASSERT_TRUE(label(line, label_json(text, row.extra)));
    // The rows leave the text entity empty because it is spawned inside the loop, so it is filled
    // in before the comparison.
    LineLabel expected = row.expected;
    expected.text_entity = text;
    EXPECT_EQ(component<LineLabel>(line), expected);
    EXPECT_EQ(component<LineGap>(line)->t, expected.position_t);
  }
}

// Two errors are told apart: a value that is not a non-negative integer counts as missing, while
// an integer below 2^32, such as 5, is invalid. The string row spells 2^32 + 1, which is not below
// that limit, so it is the type that gets it refused.
TEST_F(LabelCodec, RefusedTextEntityChangesNothing) {
  const struct {
    const char* name;
    json object;
    const char* error;
  } cases[] = {
      {"BelowTwoToThe32", {{"textEntity", 5}}, "Invalid textEntity"},
      {"Missing", {{"positionT", 0.3}}, "Missing textEntity"},
      {"Negative", {{"textEntity", -1}}, "Missing textEntity"},
      {"Fractional", {{"textEntity", 2.5}}, "Missing textEntity"},
      {"Text", {{"textEntity", "4294967297"}}, "Missing textEntity"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const core::Entity line = connector("{}");
    world.changes.clear();
    EXPECT_EQ(error_of(label(line, row.object)), row.error);
    // The refusal has to come before anything is written, so neither component exists and no
    // change is recorded.
    EXPECT_FALSE(world.world.has<LineLabel>(line));
    EXPECT_FALSE(world.world.has<LineGap>(line));
    EXPECT_TRUE(world.changes.is_clean());
  }
}

// The expected angle is that of the path at the label's position, folded by half a turn where the
// text would be upside down, and 0 for a horizontal label. In PolylineSegmentByLength the path is
// 10 + 90 = 100 long, so position 0.5 lies 50 along it: 10 use up the first segment and 40 remain
// on the second, giving (10, 40) and a quarter turn. BackwardPolylineIsFolded runs from (10, 90)
// to (0, 0), and its folded direction is atan(90 / 10).
TEST_F(LabelCodec, TextIsPlacedOnThePathAndKeptUpright) {
  const struct {
    const char* name;
    const char* connector;
    json extra;
    core::Vec2 position;
    float rotation;
  } cases[] = {
      {"TurnsWithARisingLine", R"({"endX": 100, "endY": 100})", {{"horizontal", false}}, {50, 50}, half_turn / 4},
      {"BackwardLineIsFoldedUpright", R"({"startX": 100, "endX": 0})", {{"horizontal", false}}, {50, 0}, 0.0f},
      {"LevelLabelDoesNotTurn", R"({"endX": 100, "endY": 100})", {{"positionT", 0.25}}, {25, 25}, 0.0f},
      {"PolylineSegmentByLength",
       R"({"points": [[0, 0], [10, 0], [10, 90]]})",
       {{"horizontal", false}, {"positionT", 0.5}},
       {10, 40},
       half_turn / 2},
      {"BackwardPolylineIsFolded",
       R"({"points": [[10, 90], [0, 0]]})",
       {{"horizontal", false}},
       {5, 45},
       std::atan(9.0f)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const core::Entity line = connector(row.connector);
    const core::Entity text = text_entity();
    world.changes.clear();
    ASSERT_TRUE(label(line, label_json(text, row.extra)));
    const core::Transform placed = text_transform(text);
    EXPECT_NEAR(placed.position.x, row.position.x, 1e-3f);
    EXPECT_NEAR(placed.position.y, row.position.y, 1e-3f);
    EXPECT_NEAR(placed.rotation, row.rotation, 1e-5f);
    EXPECT_NEAR(component<LineGap>(line)->angle, row.rotation, 1e-5f);
    EXPECT_TRUE(world.changes.changed_entities_of<core::Transform>().contains(text));
  }
}

// The gap put in beforehand belongs to another text at another position and angle. Creating the
// label keeps its half sizes 30 and 12 and overwrites label, t and angle.
TEST_F(LabelCodec, ExistingGapKeepsItsSize) {
  const core::Entity line = connector(R"({"endX": 100, "endY": 100})");
  const core::Entity text = text_entity();
  (void)world.insert_component(line, LineGap{30, 12, text_entity(), 0.1f, 2.0f});
  world.changes.clear();
  ASSERT_TRUE(label(line, label_json(text, {{"positionT", 0.75}, {"horizontal", false}})));
  const LineGap gap = *component<LineGap>(line);
  EXPECT_EQ(gap.half_width, 30);
  EXPECT_EQ(gap.half_height, 12);
  EXPECT_EQ(gap.label, text);
  EXPECT_EQ(gap.t, 0.75f);
  EXPECT_NEAR(gap.angle, half_turn / 4, 1e-5f);
  // The size stayed, so the stroke needs no new gap drawn.
  EXPECT_FALSE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));
}

// A gap that did not exist before changes the stroke, so a redraw is requested. The mark is
// expected under both geometry types, whichever one the connector holds.
TEST_F(LabelCodec, NewGapMarksTheGeometryChanged) {
  const core::Entity line = connector("{}");
  world.changes.clear();
  ASSERT_TRUE(label(line, label_json(text_entity())));
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));
  EXPECT_TRUE(world.changes.changed_entities_of<core::PolylineGeometry>().contains(line));
}

// With no path to follow, create still succeeds, and the gap angle is 0 even though the label asks
// to turn with the line.
TEST_F(LabelCodec, ConnectorWithoutGeometryStillGetsLabelAndGap) {
  const core::Entity bare = world.spawn();
  const core::Entity text = text_entity();
  ASSERT_TRUE(label(bare, label_json(text, {{"horizontal", false}})));
  EXPECT_TRUE(world.world.has<LineLabel>(bare));
  EXPECT_EQ(component<LineGap>(bare), (LineGap{10, 10, text, 0.5f, 0}));
  EXPECT_EQ(text_transform(text).position, (core::Vec2{-999, -999}));
}

TEST_F(LabelCodec, TextWithoutTransformIsLeftWhereItIs) {
  const core::Entity line = connector("{}");
  const core::Entity text = world.spawn();
  ASSERT_TRUE(label(line, label_json(text)));
  EXPECT_FALSE(world.world.has<core::Transform>(text));
}

// The text entity is valid, so the failure comes from inserting the label on the despawned
// connector. The comparison stops at the bracket and leaves the rest of the message open.
TEST_F(LabelCodec, GoneConnectorFailsWithTheInsertionError) {
  const core::Entity line = world.spawn();
  ASSERT_TRUE(world.despawn(line));
  EXPECT_TRUE(
      error_of(label(line, label_json(text_entity()))).starts_with("Failed to insert line label: EntityNotFound("));
}

// Position, offset and orientation differ from their defaults, so a field lost on the way out or
// back would show up here instead of being filled in again unnoticed.
TEST_F(LabelCodec, ReplaceWithItsOwnSerialisationChangesNothing) {
  const core::Entity line = connector(R"({"endX": 100, "endY": 100})");
  const core::Entity text = text_entity();
  ASSERT_TRUE(label(line, label_json(text, {{"positionT", 0.3}, {"horizontal", false}, {"offset", 4}})));
  const auto before_gap = component<LineGap>(line);
  const auto before_label = component<LineLabel>(line);
  const auto before_text = component<core::Transform>(text);
  const auto saved = labels().serialize(world, line);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(labels().replace(world, line, *saved));
  EXPECT_EQ(component<LineLabel>(line), before_label);
  EXPECT_EQ(component<core::Transform>(text), before_text);
  EXPECT_EQ(component<LineGap>(line), before_gap);
}

// A failed replace must not take the old label away first: the label set at 0.3 survives both
// errors, and the 0.9 of the first object is not taken.
TEST_F(LabelCodec, ReplaceWithoutValidTextEntityKeepsLabelAndGap) {
  const core::Entity line = connector("{}");
  const core::Entity text = text_entity();
  ASSERT_TRUE(label(line, label_json(text, {{"positionT", 0.3}})));
  const auto before_label = component<LineLabel>(line);
  const auto before_gap = component<LineGap>(line);
  EXPECT_EQ(error_of(labels().replace(world, line, json{{"type", "line.label"}, {"positionT", 0.9}})),
            "Missing textEntity");
  EXPECT_EQ(error_of(labels().replace(world, line, json{{"textEntity", 7}})), "Invalid textEntity");
  EXPECT_EQ(component<LineLabel>(line), before_label);
  EXPECT_EQ(component<LineGap>(line), before_gap);
}

TEST_F(LabelCodec, RemoveTakesLabelAndGapAndRedrawsTheStroke) {
  const core::Entity line = connector("{}");
  const core::Entity text = text_entity();
  ASSERT_TRUE(label(line, label_json(text)));
  world.changes.clear();
  ASSERT_TRUE(labels().remove(world, line));
  EXPECT_FALSE(world.world.has<LineLabel>(line));
  EXPECT_FALSE(world.world.has<LineGap>(line));
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));
  EXPECT_TRUE(world.changes.changed_entities_of<core::PolylineGeometry>().contains(line));
  // The text is an entity of its own and outlives the label that pointed to it.
  EXPECT_TRUE(world.world.contains(text));
  EXPECT_FALSE(labels().serialize(world, line));
  // Without a label there is nothing to take, and nothing fails.
  EXPECT_TRUE(labels().remove(world, line));
}

// The codec reports the text in two ways: as an entity that depends on this connector, and as the
// name of the JSON field that holds its id.
TEST_F(LabelCodec, TheTextIsTheLabelsDependantAndReference) {
  const core::Entity line = connector("{}");
  const core::Entity text = text_entity();
  EXPECT_TRUE(labels().dependent_entities(world, line).empty());
  ASSERT_TRUE(label(line, label_json(text)));
  EXPECT_EQ(labels().dependent_entities(world, line), std::vector<core::Entity>{text});
  EXPECT_EQ(std::vector<std::string_view>(labels().entity_ref_fields().begin(), labels().entity_ref_fields().end()),
            std::vector<std::string_view>{"textEntity"});
  EXPECT_FALSE(labels().element_kind());
  EXPECT_FALSE(labels().kind_component_types());
}

}  // namespace
}  // namespace quillmere::plugins::line
