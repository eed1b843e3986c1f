/*
 * Checks what happens when one JSON property object is applied to a list of connectors. A
 * "lineType" converts between LineGeometry and PolylineGeometry, stroke fields in the same object
 * are applied to the resulting geometry, and the label fields act on the LineLabel or on the text
 * box it points to. The tests read the outcome back from the components, the bounding box and the
 * change tracker. Changes to a label's text box are also looked for in PendingCommitActions, as a
 * forward and an inverse action, while a connector's own change is expected to queue nothing.
 */
#include "panel/property_change.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/line/line_fixture.hpp"
#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace quillmere::plugins::line {
namespace {

using core::LineGeometry;
using core::PolylineGeometry;
using core::Vec2;
using core::text::TextBoxContent;
using nlohmann::json;

core::BoundingBox box_around(const core::Rect& rect) { return {{rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}}; }

// Every run along x or y, give or take the half unit within which the route passes count points as aligned.
bool runs_are_axis_parallel(const std::vector<Vec2>& points) {
  // Comparing i + 1 with the size keeps the unsigned arithmetic from wrapping on an empty list. A
  // list of fewer than two points has no run and passes.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (std::fabs(points[i].x - points[i + 1].x) > 0.5f && std::fabs(points[i].y - points[i + 1].y) > 0.5f) {
      return false;
    }
  }
  return true;
}

// Builds connectors in the states the tests start from and reads back what apply_property did to
// them.
class PropertyChange : public test::ConnectorWorld {
 protected:
  void apply(core::Entity entity, const json& property) {
    const core::Entity entities[] = {entity};
    plugin.apply_property(world, entities, property);
  }
  // Parses the text as JSON. Without this overload a string literal would convert to a JSON string
  // value, and the property would no longer be an object.
  void apply(core::Entity entity, const char* property) { apply(entity, json::parse(property)); }

  std::optional<json> line_json(core::Entity entity) const { return codec("line").serialize(world, entity); }
  // If the plugin reports no properties, the null JSON turns into an object on indexing and the
  // result is null, so a comparison fails instead of throwing.
  json line_object(core::Entity entity) const { return plugin.properties(world, entity).value_or(json{})["line"]; }

  // Starts as an ordinary connector, so the other components are in place, then swaps the line
  // geometry for the polyline. The bounding box is replaced as well, since the old one was made
  // for the line.
  core::Entity polyline(const PolylineGeometry& geometry) {
    const core::Entity entity = connector("{}");
    (void)world.remove_component<LineGeometry>(entity);
    (void)world.insert_component(entity, geometry);
    (void)world.insert_component(entity, box_around(line_element::polyline_bounds(geometry)));
    return entity;
  }

  // A missing resource reads as an empty list, so tests can ask for an empty queue whether or not
  // anything has created it.
  std::vector<json> queued() const {
    const auto* pending = world.resource<core::PendingCommitActions>();
    return pending ? pending->actions : std::vector<json>{};
  }

  // A label on the connector whose text box has the given width.
  core::Entity label_text(core::Entity connector, float width) {
    // The starting values are chosen so that a change shows: the two font sizes differ, the colour
    // has an alpha below 1, and the layout is marked as up to date.
    const core::Entity text = text_entity();
    TextBoxContent content(width);
    content.font_size = 14;
    content.effective_font_size = 12;
    content.color = {0.5f, 0.5f, 0.5f, 0.4f};
    content.layout_dirty = false;
    (void)world.insert_component(text, std::move(content));
    (void)world.insert_component(connector, LineLabel{text});
    return text;
  }
};

// One connector goes through curved, straight and elbow in turn, so each step starts from what the
// previous one left. The bounding box is compared after each conversion, because it has to follow
// the new shape.
TEST_F(PropertyChange, LineTypesConvertALineAndCarryItsStroke) {
  const core::Entity entity = connector(
      R"({"endX": 100, "endY": 50, "thickness": 3, "pattern": "dashed", "arrow": "both", "arrowStyle": "diamond",
          "color": "#C62828"})");
  const LineGeometry original = *component<LineGeometry>(entity);

  apply(entity, R"({"lineType": "curved"})");
  auto line = component<LineGeometry>(entity);
  ASSERT_TRUE(line);
  // For a line from (0, 0) to (100, 50), the first control point takes the end's x and the start's
  // y, the second the start's x and the end's y.
  EXPECT_EQ(line->ctrl1, (Vec2{100, 0}));
  EXPECT_EQ(line->ctrl2, (Vec2{0, 50}));
  EXPECT_EQ(component<core::BoundingBox>(entity), box_around(line_element::line_bounds(*line)));
  EXPECT_EQ(line_object(entity)["lineType"], "curved");

  apply(entity, R"({"lineType": "straight"})");
  // Going back to straight drops the control points and restores the geometry exactly, stroke
  // included.
  EXPECT_EQ(component<LineGeometry>(entity), original);
  EXPECT_EQ(component<core::BoundingBox>(entity), box_around(line_element::line_bounds(original)));

  apply(entity, R"({"lineType": "elbow"})");
  // An elbow is stored as a polyline, so the line component has to go; the connector holds one
  // geometry at a time.
  EXPECT_FALSE(component<LineGeometry>(entity));
  const auto elbow = component<PolylineGeometry>(entity);
  ASSERT_TRUE(elbow);
  // The bend is placed by running along x first and then along y.
  EXPECT_EQ(elbow->points, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 50}}));
  EXPECT_FALSE(elbow->handles);
  EXPECT_TRUE(elbow->orthogonal);
  EXPECT_FALSE(elbow->auto_smooth || elbow->closed || elbow->round_caps || elbow->fill_color);
  EXPECT_EQ(elbow->color, original.color);
  EXPECT_EQ(elbow->thickness, 3.0f);
  EXPECT_EQ(elbow->pattern, PolylineGeometry::dashed);
  // A dashed stroke takes 12 times the thickness, here 12 * 3.
  EXPECT_EQ(elbow->dash_spacing, 36.0f);
  EXPECT_EQ(elbow->arrow, 3);
  EXPECT_EQ(elbow->arrow_style, 3);
  EXPECT_EQ(component<core::BoundingBox>(entity), box_around(line_element::polyline_bounds(*elbow)));
  EXPECT_EQ(line_object(entity)["lineType"], "elbow");
  EXPECT_EQ(line_object(entity)["joint"], "sharp");
}

// A bend is added only if the ends differ by more than half a unit in both directions. An endY of
// 0.3 counts as level and leaves the two ends as they are, with no third point, while 0.6 gets a
// corner at (100, 0) and a final run of 0.6.
TEST_F(PropertyChange, ALevelOrUprightLineMadeElbowHasNoRunWithoutLength) {
  struct Case {
    const char* object;
    std::vector<Vec2> points;
  };
  const Case cases[] = {
      {R"({"endX": 100, "arrow": "end"})", {{0, 0}, {100, 0}}},
      {R"({"endX": 0, "endY": 80, "arrow": "start"})", {{0, 0}, {0, 80}}},
      {R"({"endX": 100, "endY": 0.3, "arrow": "both"})", {{0, 0}, {100, 0.3f}}},
      {R"({"endX": 100, "endY": 0.6})", {{0, 0}, {100, 0}, {100, 0.6f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const core::Entity entity = connector(c.object);
    apply(entity, R"({"lineType": "elbow"})");
    const auto elbow = component<PolylineGeometry>(entity);
    ASSERT_TRUE(elbow);
    EXPECT_EQ(elbow->points, c.points);
    EXPECT_TRUE(elbow->orthogonal);
  }
}

// The middle point, its handles and the joint are given up, while the arrow, pattern and colour
// carry over. The control points for "curved" come from the two ends, not from the polyline's
// handles.
TEST_F(PropertyChange, StraightAndCurvedMakeAPolylineALineFromItsFirstToItsLastPoint) {
  PolylineGeometry source;
  source.points = {{0, 0}, {40, 30}, {100, 50}};
  source.handles = std::vector<core::PolylineHandle>{{}, {Vec2{-5, 0}, Vec2{5, 0}}, {}};
  source.joint = core::LineJoint::Rounded;
  source.orthogonal = true;
  source.thickness = 2;
  source.pattern = PolylineGeometry::dotted;
  source.arrow = 1;
  source.arrow_style = 5;
  source.color = {0.2f, 0.4f, 0.6f, 1};
  struct Case {
    const char* line_type;
    std::optional<Vec2> ctrl1;
    std::optional<Vec2> ctrl2;
  };
  for (const Case& c : {Case{"straight", std::nullopt, std::nullopt}, Case{"curved", Vec2{100, 0}, Vec2{0, 50}}}) {
    SCOPED_TRACE(c.line_type);
    const core::Entity entity = polyline(source);
    // The thickness is sent along with the type to show that it lands on the new line and not on
    // the polyline being replaced.
    apply(entity, json{{"lineType", c.line_type}, {"thickness", 5}});
    EXPECT_FALSE(component<PolylineGeometry>(entity));
    const auto line = component<LineGeometry>(entity);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->start, (Vec2{0, 0}));
    EXPECT_EQ(line->end, (Vec2{100, 50}));
    EXPECT_EQ(line->ctrl1, c.ctrl1);
    EXPECT_EQ(line->ctrl2, c.ctrl2);
    EXPECT_EQ(line->thickness, 5.0f);
    EXPECT_EQ(line->pattern, LineGeometry::dotted);
    // The dot spacing uses the new thickness: 3 * 5 = 15, where the old thickness of 2 would give
    // 6.
    EXPECT_EQ(line->pattern_spacing, 15.0f);
    EXPECT_EQ(line->arrow, 1u);
    EXPECT_EQ(line->arrow_style, 5u);
    EXPECT_EQ(line->color, source.color);
    EXPECT_EQ(component<core::BoundingBox>(entity), box_around(line_element::line_bounds(*line)));
  }
}

// A line needs two ends, so a single point cannot be converted. The rest of the property is still
// applied, which means a refused type must not end the processing early.
TEST_F(PropertyChange, APolylineOfOnePointKeepsItsTypeButTakesTheStroke) {
  PolylineGeometry single;
  single.points = {{10, 10}};
  for (const char* line_type : {"straight", "curved"}) {
    SCOPED_TRACE(line_type);
    const core::Entity entity = polyline(single);
    apply(entity, json{{"lineType", line_type}, {"thickness", 6}, {"color", "#00ff00"}});
    EXPECT_FALSE(component<LineGeometry>(entity));
    const auto changed = component<PolylineGeometry>(entity);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->points, single.points);
    EXPECT_EQ(changed->thickness, 6.0f);
    EXPECT_EQ(changed->color, (utils::Color{0, 1, 0, 1}));
  }
}

// The route between the two ends may be laid anew, so the test does not fix the points in between.
// It asks that the ends stay exactly where they were and that the runs follow the axes.
TEST_F(PropertyChange, ElbowMakesAFreePolylineOrthogonalBetweenItsOwnEnds) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
  };
  const Case cases[] = {
      {"slanted runs", {{0, 0}, {40, 10}, {100, 50}}},
      {"a back-and-forth", {{0, 0}, {80, 0}, {20, 30}, {100, 60}}},
      {"ends closer than half a unit", {{0, 0}, {0.2f, 0.1f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolylineGeometry curved;
    curved.points = c.points;
    // The free curve's handles and smoothing have to be cleared, as they would bend the straight
    // runs of an elbow.
    curved.handles = std::vector<core::PolylineHandle>(c.points.size(), core::PolylineHandle{Vec2{1, 1}, Vec2{2, 2}});
    curved.auto_smooth = true;
    const core::Entity entity = polyline(curved);
    apply(entity, R"({"lineType": "elbow", "joint": "rounded"})");
    const auto elbow = component<PolylineGeometry>(entity);
    ASSERT_TRUE(elbow);
    ASSERT_GE(elbow->points.size(), 2u);
    EXPECT_EQ(elbow->points.front(), c.points.front());
    EXPECT_EQ(elbow->points.back(), c.points.back());
    EXPECT_TRUE(runs_are_axis_parallel(elbow->points));
    EXPECT_FALSE(elbow->handles);
    EXPECT_FALSE(elbow->auto_smooth);
    EXPECT_TRUE(elbow->orthogonal);
    EXPECT_EQ(elbow->joint, core::LineJoint::Rounded);
    EXPECT_EQ(component<core::BoundingBox>(entity), box_around(line_element::polyline_bounds(*elbow)));
  }
  PolylineGeometry single;
  single.points = {{5, 5}};
  // With one point there is no route to lay, yet the polyline is still marked orthogonal and keeps
  // its point.
  const core::Entity lone = polyline(single);
  apply(lone, R"({"lineType": "elbow"})");
  EXPECT_EQ(component<PolylineGeometry>(lone)->points, single.points);
  EXPECT_TRUE(component<PolylineGeometry>(lone)->orthogonal);
}

// The side of the box centred at `centre` with half sizes `half` that the point lies on, as its outward normal.
std::optional<Vec2> side_normal(Vec2 point, Vec2 centre, Vec2 half) {
  const auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  const bool within_x = point.x >= centre.x - half.x - 0.01f && point.x <= centre.x + half.x + 0.01f;
  const bool within_y = point.y >= centre.y - half.y - 0.01f && point.y <= centre.y + half.y + 0.01f;
  if (within_y && near(point.x, centre.x + half.x)) return Vec2{1, 0};
  if (within_y && near(point.x, centre.x - half.x)) return Vec2{-1, 0};
  if (within_x && near(point.y, centre.y + half.y)) return Vec2{0, 1};
  if (within_x && near(point.y, centre.y - half.y)) return Vec2{0, -1};
  return std::nullopt;
}

// Coinciding points give the zero vector instead of a division by zero, and that vector equals
// none of the side normals, so a run without length fails the comparison.
Vec2 direction(Vec2 from, Vec2 to) {
  const float length = std::hypot(to.x - from.x, to.y - from.y);
  return length > 0 ? Vec2{(to.x - from.x) / length, (to.y - from.y) / length} : Vec2{};
}

// The path's ends start 10 units outside the boxes, so finding them on the box borders afterwards
// shows that the conversion used the bound targets and did not just bend the old path.
TEST_F(PropertyChange, ABoundStraightConnectorMadeElbowLeavesAndEntersItsTargetsSquarely) {
  const core::Entity from = test::connectable_box(world, 0, 0, 100, 60);
  const core::Entity to = test::connectable_box(world, 300, 200, 100, 60);
  PolylineGeometry straight;
  // From just right of the first box to just left of the second: made elbow without its targets, it would
  // run out along x and then down along y, into the second box's left side from above.
  straight.points = {{60, 0}, {240, 200}};
  const core::Entity entity = polyline(straight);
  line_element::LineBinding binding;
  // Both ends are first given the right side; the end binding is switched to the left side after
  // the loop.
  for (auto [end, target] : {std::pair{&binding.start, from}, std::pair{&binding.end, to}}) {
    line_element::BindingEndpoint bound;
    bound.target = target;
    bound.anchor = line_element::BindingAnchor::AutoCenter;
    bound.side = line_element::BindingSide::Right;
    *end = bound;
  }
  binding.end->side = line_element::BindingSide::Left;
  (void)world.insert_component(entity, binding);

  apply(entity, R"({"lineType": "elbow"})");
  const auto elbow = component<PolylineGeometry>(entity);
  ASSERT_TRUE(elbow);
  const std::vector<Vec2>& points = elbow->points;
  ASSERT_GE(points.size(), 3u);
  EXPECT_TRUE(runs_are_axis_parallel(points));
  const auto leaves = side_normal(points.front(), {0, 0}, {50, 30});
  const auto enters = side_normal(points.back(), {300, 200}, {50, 30});
  ASSERT_TRUE(leaves) << "the path starts on the first target";
  ASSERT_TRUE(enters) << "the path ends on the second target";
  EXPECT_EQ(direction(points[0], points[1]), *leaves);
  // Taken backwards, from the last point to the one before it, so that a path entering squarely
  // matches the outward normal of the side it meets.
  EXPECT_EQ(direction(points[points.size() - 1], points[points.size() - 2]), *enters);
}

// The key "lineType" takes precedence as soon as it is present, even with null or a number as its
// value, and "line_type" is read only without it. Unknown names change nothing, nor does a
// property that is an array or a plain string.
TEST_F(PropertyChange, OnlyAStringUnderTheKeyPresentNamesTheLineType) {
  struct Case {
    const char* property;
    bool curves;
  };
  const Case cases[] = {
      {R"({"lineType": "rounded"})", false},
      {R"({"lineType": 5, "line_type": "curved"})", false},
      {R"({"lineType": null, "line_type": "curved"})", false},
      {R"({"line_type": "curved"})", true},
      {R"({"lineType": "curved", "line_type": "elbow"})", true},
      {R"(["curved"])", false},
      {R"("curved")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    const core::Entity entity = connector(R"({"endX": 100, "endY": 50})");
    const auto before = line_json(entity);
    apply(entity, c.property);
    // A control point is the sign that the line became curved, since the connector starts out
    // straight.
    EXPECT_EQ(component<LineGeometry>(entity)->ctrl1.has_value(), c.curves);
    if (!c.curves) {
      EXPECT_EQ(line_json(entity), before);
    }
  }
}

// The spacing is 12 times the thickness for dashes and 3 times for dots, so a thickness of 4 gives
// 48 and 12. A solid stroke has 0, and so does the unknown name "wavy".
TEST_F(PropertyChange, DashLengthFollowsThePatternAndTheThickness) {
  struct Case {
    const char* pattern;
    float dash;
  };
  const Case cases[] = {{"dashed", 48}, {"dotted", 12}, {"solid", 0}, {"wavy", 0}};
  PolylineGeometry path;
  path.points = {{0, 0}, {10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const json property{{"thickness", 4}, {"pattern", c.pattern}};
    // The line starts dashed so that "wavy" can be seen to take effect: if the name were ignored,
    // the new thickness would give 48 instead of 0.
    const core::Entity line = connector(R"({"endX": 10, "pattern": "dashed"})");
    apply(line, property);
    EXPECT_EQ(component<LineGeometry>(line)->pattern_spacing, c.dash);
    const core::Entity poly = polyline(path);
    apply(poly, property);
    EXPECT_EQ(component<PolylineGeometry>(poly)->dash_spacing, c.dash);
  }
  // Either field alone recomputes the length with the other one as it stands.
  const core::Entity line = connector(R"({"endX": 10, "thickness": 2, "pattern": "dashed"})");
  apply(line, R"({"pattern": "dotted"})");
  EXPECT_EQ(component<LineGeometry>(line)->pattern_spacing, 6.0f);
  apply(line, R"({"thickness": 5})");
  EXPECT_EQ(component<LineGeometry>(line)->pattern_spacing, 15.0f);
}

// Colours need six hex digits, in either case and with or without the hash sign. The number
// 11259375 equals 0xABCDEF but is refused for not being a string. An unknown arrow name or a
// numeric arrow style leaves the old value, so the arrow stays at 1, the value for "end".
TEST_F(PropertyChange, FieldsChangeOnlyForValuesOfTheirOwnForm) {
  const utils::Color abcdef{0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f, 1};
  struct Case {
    const char* property;
    std::optional<utils::Color> color;
    std::uint32_t arrow;
    std::uint32_t arrow_style;
  };
  const Case cases[] = {
      {R"({"color": "#aBcDeF"})", abcdef, 1, 0},
      {R"({"color": "aBcDeF"})", abcdef, 1, 0},
      {R"({"color": "#abc"})", std::nullopt, 1, 0},
      {R"({"color": "#aabbccdd"})", std::nullopt, 1, 0},
      {R"({"color": "red"})", std::nullopt, 1, 0},
      {R"({"color": 11259375})", std::nullopt, 1, 0},
      {R"({"arrow": "both", "arrowStyle": "triangleThin"})", std::nullopt, 3, 5},
      {R"({"arrow": "sideways", "arrowStyle": 2})", std::nullopt, 1, 0},
      {R"({"thickness": "9"})", std::nullopt, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    const core::Entity entity = connector(R"({"endX": 10, "arrow": "end", "color": "#101010", "thickness": 2})");
    const LineGeometry before = *component<LineGeometry>(entity);
    apply(entity, c.property);
    const LineGeometry after = *component<LineGeometry>(entity);
    EXPECT_EQ(after.color, c.color.value_or(before.color));
    EXPECT_EQ(after.arrow, c.arrow);
    EXPECT_EQ(after.arrow_style, c.arrow_style);
    EXPECT_EQ(after.thickness, 2.0f);
  }

  PolylineGeometry path;
  path.points = {{0, 0}, {10, 0}};
  path.joint = core::LineJoint::Rounded;
  const core::Entity poly = polyline(path);
  apply(poly, R"({"joint": 1})");
  EXPECT_EQ(component<PolylineGeometry>(poly)->joint, core::LineJoint::Rounded);
  // Unlike an arrow, a joint given as an unknown string does not keep its old value but becomes
  // sharp; the number above is ignored.
  apply(poly, R"({"joint": "bevel"})");
  EXPECT_EQ(component<PolylineGeometry>(poly)->joint, core::LineJoint::Sharp);
  apply(poly, R"({"joint": "rounded"})");
  EXPECT_EQ(component<PolylineGeometry>(poly)->joint, core::LineJoint::Rounded);
}

TEST_F(PropertyChange, LockedConnectorsAndOtherEntitiesStayAsTheyAre) {
  const core::Entity locked = connector(R"({"endX": 100, "endY": 50})");
  (void)world.insert_component(locked, core::Locked{});
  const core::Entity locked_text = label_text(locked, 300);
  const core::Entity free = connector(R"({"endX": 100, "endY": 50})");
  const core::Entity bare = world.spawn();
  const auto before = line_json(locked);

  // The connector that may change comes last, so skipping the locked one and the one without
  // geometry must not stop the pass over the list.
  const core::Entity entities[] = {locked, bare, free};
  plugin.apply_property(world, entities,
                        json{{"lineType", "elbow"}, {"thickness", 9}, {"labelFontSize", 20}, {"labelHorizontal", false}});
  EXPECT_EQ(line_json(locked), before);
  // The lock reaches the label as well, so neither the text box nor the orientation follows the
  // property.
  EXPECT_EQ(component<TextBoxContent>(locked_text)->font_size, 14.0f);
  EXPECT_TRUE(component<LineLabel>(locked)->horizontal);
  EXPECT_FALSE(world.world.has<PolylineGeometry>(bare) || world.world.has<LineGeometry>(bare));
  EXPECT_EQ(component<PolylineGeometry>(free)->thickness, 9.0f);
  // The host records the connectors' own change; nothing is queued for them here.
  EXPECT_TRUE(queued().empty());
}

// A width within a small tolerance of 250 is left alone, as 250.3 shows. Widths further off are
// set to 250 from either side, so 300 shrinks and 100 grows.
TEST_F(PropertyChange, LabelFontSizeSetsBothSizesAndBringsAWideTextBoxTo250) {
  struct Case {
    float width;
    float expected;
  };
  for (const Case c : {Case{250.3f, 250.3f}, Case{300, 250}, Case{100, 250}}) {
    SCOPED_TRACE(c.width);
    // A fresh resource for each width empties the queue, so the single action counted below
    // belongs to this round.
    world.insert_resource(core::PendingCommitActions{});
    const core::Entity entity = connector(R"({"endX": 100})");
    const core::Entity text = label_text(entity, c.width);
    // Taken before the change, because the inverse action has to carry the complete old text box,
    // not just the fields that changed.
    const auto before = quillmere::plugins::text::TextBoxContentFactory{}.serialize(world, text);
    apply(entity, R"({"labelFontSize": 20})");
    const auto content = component<TextBoxContent>(text);
    EXPECT_EQ(content->font_size, 20.0f);
    EXPECT_EQ(content->effective_font_size, 20.0f);
    EXPECT_EQ(content->width, c.expected);
    // The layout depends on the font size and the width, so it has to be marked for renewal.
    EXPECT_TRUE(content->layout_dirty);
    EXPECT_TRUE(world.changes.changed_entities_of<TextBoxContent>().contains(text));

    const auto actions = queued();
    ASSERT_EQ(actions.size(), 1u);
    const json expected{
        {"forward", json::array({{{"type", "set_component"}, {"entity", text.to_bits()},
                                  {"component", *text::TextBoxContentFactory{}.serialize(world, text)}}})},
        {"inverse",
         json::array({{{"type", "set_component"}, {"entity", text.to_bits()}, {"component", *before}}})}};
    EXPECT_EQ(actions[0], expected);
  }
}

// The hex value has no alpha, so the text's alpha of 0.4 is replaced by 1. The bytes 33, 66 and 99
// are 51, 102 and 153 out of 255, which gives 0.2, 0.4 and 0.6.
TEST_F(PropertyChange, LabelColourTakesAlphaOneAndAnUnchangedTextQueuesNothing) {
  const core::Entity entity = connector(R"({"endX": 100})");
  const core::Entity text = label_text(entity, 250);
  // Brings the effective size in line with the font size of 14. Otherwise applying size 14 below
  // would still change the text box and queue a second action.
  world.get_mut<TextBoxContent>(text)->effective_font_size = 14;
  apply(entity, R"({"labelColor": "336699"})");
  EXPECT_EQ(component<TextBoxContent>(text)->color, (utils::Color{0.2f, 0.4f, 0.6f, 1.0f}));
  EXPECT_EQ(queued().size(), 1u);

  // The same colour again, the size the box already has, or a colour that is none at all.
  for (const char* property : {R"({"labelColor": "#336699"})", R"({"labelFontSize": 14, "labelColor": "#336699"})",
                               R"({"labelColor": "blue"})"}) {
    SCOPED_TRACE(property);
    apply(entity, property);
    // The count remains at the one action from the first colour change, as the queue is not reset
    // in between.
    EXPECT_EQ(queued().size(), 1u);
  }
}

// Such a value is dropped before it reaches the component, so what is in memory stays equal to
// what would be read back after saving.
TEST_F(PropertyChange, SizesThatNoReaderWouldKeepChangeNothing) {
  const core::Entity entity = connector(R"({"endX": 100, "thickness": 3})");
  const core::Entity text = label_text(entity, 250);
  // A size of 0 or below reads back as the default size, and a number beyond the f32 range is written as null.
  for (const char* property : {R"({"labelFontSize": 0})", R"({"labelFontSize": -4})", R"({"labelFontSize": 1e39})",
                               R"({"thickness": 1e39})"}) {
    SCOPED_TRACE(property);
    apply(entity, property);
    EXPECT_EQ(component<TextBoxContent>(text)->font_size, 14.0f);
    EXPECT_EQ(component<LineGeometry>(entity)->thickness, 3.0f);
  }
  EXPECT_TRUE(queued().empty());
}

// Covers both ways of having no text box: a connector without a label, and a label whose text
// entity carries no TextBoxContent. Neither may fail the call or queue an action.
TEST_F(PropertyChange, TheFontPassSkipsConnectorsWithoutALabelTextBox) {
  const core::Entity unlabelled = connector(R"({"endX": 100})");
  const core::Entity without_box = connector(R"({"endX": 100})");
  (void)world.insert_component(without_box, LineLabel{text_entity()});
  const core::Entity entities[] = {unlabelled, without_box};
  plugin.apply_property(world, entities, json{{"labelFontSize", 30}, {"labelColor", "#000000"}});
  EXPECT_TRUE(queued().empty());
}

// The value has to be a JSON boolean, so the string "false" leaves the label horizontal. Setting
// the value it already has records no change, which keeps the label from being processed again for
// nothing.
TEST_F(PropertyChange, LabelOrientationTakesABooleanAndMarksTheGeometryForPlacement) {
  const core::Entity entity = connector(R"({"endX": 100})");
  label_text(entity, 250);
  world.changes.clear();

  apply(entity, R"({"labelHorizontal": "false"})");
  EXPECT_TRUE(component<LineLabel>(entity)->horizontal);
  apply(entity, R"({"labelHorizontal": true})");
  EXPECT_TRUE(world.changes.changed_entities_of<LineLabel>().empty()) << "a label already level is left alone";

  world.changes.clear();
  apply(entity, R"({"labelHorizontal": false})");
  EXPECT_FALSE(component<LineLabel>(entity)->horizontal);
  EXPECT_TRUE(world.changes.changed_entities_of<LineLabel>().contains(entity));
  // Both geometry types are marked although the geometry itself is unchanged.
  EXPECT_TRUE(world.changes.changed_entities_of<LineGeometry>().contains(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<PolylineGeometry>().contains(entity));
  // The orientation is part of the connector's own label, so it is not queued the way a change to
  // the separate text entity is.
  EXPECT_TRUE(queued().empty());
}

// An action needs a state to go to and one to return to, so a missing side or two equal sides are
// ignored.
TEST(QueueComponentChange, QueuesOneActionOnlyForTwoDifferentSides) {
  core::WorldContext world;
  const core::Entity entity = world.spawn();
  const json a{{"type", "x"}, {"v", 1}};
  const json b{{"type", "x"}, {"v", 2}};
  queue_component_change(world, entity, std::nullopt, b);
  queue_component_change(world, entity, a, std::nullopt);
  queue_component_change(world, entity, a, a);
  // The ignored calls do not even create the resource; it comes into being with the first real
  // change.
  EXPECT_FALSE(world.has_resource<core::PendingCommitActions>());

  queue_component_change(world, entity, a, b);
  const auto* pending = world.resource<core::PendingCommitActions>();
  ASSERT_NE(pending, nullptr);
  ASSERT_EQ(pending->actions.size(), 1u);
  // The forward action sets the second state and the inverse one the first, both on the same
  // entity.
  EXPECT_EQ(pending->actions[0],
            (json{{"forward", json::array({{{"type", "set_component"}, {"entity", entity.to_bits()}, {"component", b}}})},
                  {"inverse", json::array({{{"type", "set_component"}, {"entity", entity.to_bits()}, {"component", a}}})}}));
}

}  // namespace
}  // namespace quillmere::plugins::line
