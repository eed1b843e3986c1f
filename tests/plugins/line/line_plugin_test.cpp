/*
 * Tests the connector plug-in from outside: what it registers with the built-in set, which
 * entities it claims, and the properties it reports for them. Most tests build an entity either
 * straight from a geometry component or through the "line" codec, attach a label where one is
 * needed, and compare the JSON that comes back from the plug-in. A label is a separate text entity
 * which the connector refers to through "line.label", so the text must exist before it is
 * attached, and it must hold a text box before its editing flag can be set. The last table covers
 * the hex colour parser alone.
 */
#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/plugins/line/tool/line_tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/line/line_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::line {
namespace {

using core::LineGeometry;
using core::PolylineGeometry;
using core::PolylineHandle;
using core::text::TextBoxContent;
using nlohmann::json;

// The keys are compared as a list, so the order of registration counts as well as the names. The
// registry starts without the core codecs, which is why the list holds the plug-in's three and
// nothing else.
TEST(LineRow, TheBuiltInSetRegistersTheThreeCodecsInOrder) {
  const scene::PluginConstructors& built_in = builtin::builtin_plugin_constructors();
  ASSERT_TRUE(built_in.line.elements);
  scene::PluginSet set;
  built_in.line.elements(set);
  ASSERT_EQ(set.plugins.size(), 1u);
  const core::ElementPlugin* plugin = set.plugins.get("line");
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(set.renderers.empty()) << "the line-element row draws connectors";

  core::ComponentRegistry registry;
  plugin->register_components(registry);
  std::vector<std::string_view> keys;
  for (const auto& factory : registry.factories()) keys.push_back(factory->name());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"line", "line.label", "line.binding"}));
  EXPECT_EQ(registry.key_for_kind("line"), "line");
}

// The id alone would not tell one tool class from another, so the cast to LineTool checks the
// concrete type too.
TEST(LineRow, TheBuiltInSetAddsTheConnectorTool) {
  const scene::PluginConstructors& built_in = builtin::builtin_plugin_constructors();
  ASSERT_TRUE(built_in.line.tools);
  scene::PluginSet set;
  built_in.line.tools(set);
  ASSERT_EQ(set.tools.size(), 1u);
  EXPECT_EQ(set.tools[0]->id(), "line");
  EXPECT_NE(set.tools[0]->as<LineTool>(), nullptr);
}

TEST(LineRow, ConnectorsKeepTheirTransformInTheirJson) {
  core::KindTraits traits;
  LinePlugin{}.describe_kinds(traits);
  EXPECT_EQ(traits.transform_in_json, std::vector<std::string>{"line"});
}

// Adds helpers to the shared world for entities that skip the codec, and for labels whose text box
// and bounds have known numbers.
class ConnectorPlugin : public test::ConnectorWorld {
 protected:
  // Inserting the geometry directly allows values to be set on the component itself, such as
  // colour channels outside 0 to 1, and leaves the codec out of the result. The geometry is taken
  // by value, so a test can pass one in and go on using its own copy.
  template <typename Geometry>
  core::Entity with_geometry(Geometry geometry) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, std::move(geometry));
    return entity;
  }

  // Gives a null JSON value when the plug-in reports nothing or has no "line" key, so a comparison
  // fails in the test instead of dereferencing an empty result.
  json line_object(core::Entity entity) const {
    const auto properties = plugin.properties(world, entity);
    return properties ? properties->value("line", json()) : json();
  }

  // A label text with a text box of its own, its bounds 40 × 20 about its position.
  core::Entity label_text() {
    const core::Entity text = text_entity();
    TextBoxContent content;
    // The two sizes differ so that a test can tell which of them is reported, and the alpha below
    // 1 shows whether it leaks into the colour.
    content.font_size = 22;
    content.effective_font_size = 13;
    content.color = {1.0f, 0.5f, 0.0f, 0.3f};
    (void)world.insert_component(text, std::move(content));
    (void)world.insert_component(text, core::BoundingBox{{-20, -10}, {20, 10}});
    return text;
  }

  // The label object refers to its text by the entity's local bits, and `extra` carries further
  // label keys such as "positionT". A failed ASSERT leaves this helper but not the calling test,
  // which runs on without a label.
  void attach_label(core::Entity connector, core::Entity text, json extra = json::object()) {
    extra["textEntity"] = text.to_bits();
    ASSERT_TRUE(codec("line.label").create(world, connector, extra));
  }

  // The text must already hold a TextBoxContent, as one from label_text() does, because the
  // pointer is dereferenced unchecked. An entity fresh from text_entity() has none.
  void begin_editing(core::Entity text) { world.get_mut<TextBoxContent>(text)->is_editing = true; }
};

// An entity with a core Geometry is not claimed even when it also holds a PolylineGeometry, so the
// outline outranks the connector geometry. An entity with no geometry at all is not claimed
// either.
TEST_F(ConnectorPlugin, ShapesWithAnOutlineAreNotConnectors) {
  const core::Entity shape = with_geometry(core::Geometry{});
  (void)world.insert_component(shape, PolylineGeometry{});
  EXPECT_FALSE(plugin.owns(world, shape));
  EXPECT_FALSE(plugin.properties(world, shape));

  const core::Entity bare = world.spawn();
  EXPECT_FALSE(plugin.owns(world, bare));
  EXPECT_FALSE(plugin.properties(world, bare));

  EXPECT_TRUE(plugin.owns(world, with_geometry(LineGeometry{})));
  EXPECT_TRUE(plugin.owns(world, with_geometry(PolylineGeometry{})));
}

// One control point is enough to make a line curved. For a polyline an empty handle list counts as
// none, while two handles without any points still count as curved.
TEST_F(ConnectorPlugin, LineTypeTable) {
  LineGeometry one_control;
  one_control.ctrl2 = core::Vec2{5, 5};
  PolylineGeometry empty_handles;
  empty_handles.handles = std::vector<PolylineHandle>{};
  PolylineGeometry handles;
  handles.points = {{0, 0}, {1, 1}};
  handles.handles = std::vector<PolylineHandle>{{}, {}};
  // The copy keeps its two handles, so the "elbow" row shows that the orthogonal flag is decided
  // before the handles are.
  PolylineGeometry elbow = handles;
  elbow.orthogonal = true;
  const struct {
    const char* name;
    core::Entity entity;
    const char* line_type;
  } cases[] = {
      {"LineWithoutControls", with_geometry(LineGeometry{}), "straight"},
      {"LineWithOneControl", with_geometry(one_control), "curved"},
      {"PolylineWithoutHandles", with_geometry(PolylineGeometry{}), "straight"},
      {"PolylineWithEmptyHandles", with_geometry(empty_handles), "straight"},
      {"PolylineWithHandles", with_geometry(handles), "curved"},
      {"OrthogonalPolyline", with_geometry(elbow), "elbow"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(line_object(row.entity)["lineType"], row.line_type);
  }
}

// The numeric pattern, arrow and arrow style come back as names. A LineGeometry is given no joint
// here and still reports "sharp".
TEST_F(ConnectorPlugin, LineObjectNamesEverySetting) {
  LineGeometry line;
  line.pattern = 3;
  line.arrow = 2;
  line.arrow_style = 4;
  line.thickness = 2.5f;
  // Channels are clamped and then rounded: 1.5 becomes FF, -1 becomes 00, and 0.5 × 255 = 127.5
  // becomes 128, which is 80 in hex. The alpha of 0.2 is not written.
  line.color = {1.5f, -1.0f, 0.5f, 0.2f};
  EXPECT_EQ(line_object(with_geometry(line)), (json{{"lineType", "straight"},
                                                    {"pattern", "wavy"},
                                                    {"thickness", 2.5},
                                                    {"color", "#FF0080"},
                                                    {"arrow", "start"},
                                                    {"arrowStyle", "circle"},
                                                    {"joint", "sharp"}}));

  PolylineGeometry polyline;
  polyline.pattern = 1;
  polyline.arrow = 3;
  polyline.arrow_style = 5;
  polyline.thickness = 4;
  polyline.color = {31.0f / 255, 160.0f / 255, 195.0f / 255, 1};
  polyline.joint = core::LineJoint::Rounded;
  EXPECT_EQ(line_object(with_geometry(polyline)), (json{{"lineType", "straight"},
                                                        {"pattern", "dashed"},
                                                        {"thickness", 4.0},
                                                        {"color", "#1FA0C3"},
                                                        {"arrow", "both"},
                                                        {"arrowStyle", "triangleThin"},
                                                        {"joint", "rounded"}}));
}

// Goes through three stages: no label gives no label keys, a label without a text box gives just
// its direction, and a label with one adds font size and colour.
TEST_F(ConnectorPlugin, LabelKeysNeedALabelAndItsTextBox) {
  const core::Entity plain = connector("{}");
  EXPECT_EQ(*plugin.properties(world, plain), (json{{"line", line_object(plain)}}));
  EXPECT_FALSE(line_object(plain).contains("labelHorizontal"));

  const core::Entity without_box = connector("{}");
  attach_label(without_box, text_entity(), {{"horizontal", false}});
  const json bare_label = line_object(without_box);
  EXPECT_EQ(bare_label["labelHorizontal"], false);
  EXPECT_FALSE(bare_label.contains("labelFontSize"));
  EXPECT_FALSE(bare_label.contains("labelColor"));

  const core::Entity labelled = connector("{}");
  attach_label(labelled, label_text());
  const json with_box = line_object(labelled);
  EXPECT_EQ(with_box["labelHorizontal"], true);
  // The size chosen before fitting, not the fitted one; the colour without its alpha.
  EXPECT_EQ(with_box["labelFontSize"], 22.0);
  EXPECT_EQ(with_box["labelColor"], "#FF8000");
  EXPECT_FALSE(plugin.properties(world, labelled)->contains("text")) << "the label is not being edited";
}

TEST_F(ConnectorPlugin, EditedLabelAddsItsTextBoxWithWhereItStands) {
  // A line from (0, 0) to (100, 0) whose box centre (50, 0) is the pivot; drawn at (100, 50), twice as large.
  const core::Entity line = connector(R"({"endX": 100})");
  (void)world.insert_component(line, core::BoundingBox{{0, -5}, {100, 5}});
  core::Transform placed;
  placed.position = {100, 50};
  placed.scale = {2, 2};
  (void)world.insert_component(line, placed);
  // The text's own transform stands at (-999, -999), so the bounds expected below can come from
  // the anchor on the line but not from that position.
  const core::Entity text = label_text();
  attach_label(line, text, {{"positionT", 0.25}});
  begin_editing(text);

  const auto properties = plugin.properties(world, line);
  ASSERT_TRUE(properties && properties->contains("text"));
  // The box reaches 20 and 10 either side of (150, 50), giving 130 to 170 and 40 to 60. The
  // connector's scale of 2 moves the anchor but does not enlarge the label's box.
  const json& edited = (*properties)["text"];
  EXPECT_TRUE(edited.contains("fontSize")) << "the text box's own properties: " << edited.dump();
  EXPECT_EQ(edited["textEntityId"], text.to_bits());
  // The anchor (25, 0) lies 25 left of the pivot: 50 left once scaled, so (100 + 2·50 − 50, 50) = (150, 50).
  EXPECT_EQ(edited["textWorldBounds"],
            (json{{"min", {{"x", 130.0}, {"y", 40.0}}}, {"max", {{"x", 170.0}, {"y", 60.0}}}}));
  // The label is horizontal by default and the line is level, so there is no turn to write.
  EXPECT_FALSE(edited.contains("rotation"));
}

TEST_F(ConnectorPlugin, EditedLabelWritesItsWireIdAndTurn) {
  const core::Entity line = connector(R"({"endX": 100, "endY": 100})");
  // The label is attached by the text's local bits, but the properties must give the wire id, here
  // 7 × 2^32 + 77. In the test above, the text was spawned locally and its own bits are written.
  const std::uint64_t wire = (std::uint64_t{7} << 32) | 77;
  const core::Entity text = world.local_entity_for_wire_id(wire);
  (void)world.insert_component(text, TextBoxContent{});
  attach_label(line, text, {{"horizontal", false}});
  begin_editing(text);
  const json edited = (*plugin.properties(world, line))["text"];
  EXPECT_EQ(edited["textEntityId"], wire);
  // The line runs from (0, 0) to (100, 100), and a label that is not horizontal follows it: a turn
  // of π/4.
  EXPECT_NEAR(edited["rotation"].get<double>(), std::numbers::pi / 4, 1e-6);
  EXPECT_FALSE(edited.contains("textWorldBounds")) << "the text has no bounds";

  // A turn of a thousandth of a radian or less is not written.
  const core::Entity nearly_level = connector(R"({"endX": 100000, "endY": 50})");
  const core::Entity other = label_text();
  attach_label(nearly_level, other, {{"horizontal", false}});
  begin_editing(other);
  // A rise of 50 over 100000 is a turn of about 0.0005 radians, which is under the limit.
  EXPECT_FALSE((*plugin.properties(world, nearly_level))["text"].contains("rotation"));
}

// The label's text is listed for copying along with its connector. Once the entity type is
// "mindmap-connector" the list is empty, although the label is still attached.
TEST_F(ConnectorPlugin, LabelTextTravelsWithTheConnector) {
  const core::Entity line = connector("{}");
  EXPECT_TRUE(plugin.copied_along(world, registry, line).empty());
  const core::Entity text = text_entity();
  attach_label(line, text);
  EXPECT_EQ(plugin.copied_along(world, registry, line), std::vector<core::Entity>{text});
  (void)world.insert_component(line, core::EntityType{"mindmap-connector"});
  EXPECT_TRUE(plugin.copied_along(world, registry, line).empty());
}

// Accepts exactly six hex digits after at most one "#", in either case, and gives an alpha of 1.
// Colour names are refused here although the "line" codec reads them. The "SignedPair" row guards
// against number parsing that would take "+1" as a value.
TEST(ParseHexRgb, Table) {
  const struct {
    const char* name;
    std::optional<std::string_view> text;
    std::optional<utils::Color> expected;
  } cases[] = {
      {"HashAndMixedCase", "#1fA0c3", utils::Color{31.0f / 255, 160.0f / 255, 195.0f / 255, 1}},
      {"WithoutHash", "1fA0c3", utils::Color{31.0f / 255, 160.0f / 255, 195.0f / 255, 1}},
      {"Black", "#000000", utils::Color{0, 0, 0, 1}},
      {"ThreeDigits", "#abc", std::nullopt},
      {"EightDigits", "#1fa0c3ff", std::nullopt},
      {"ColourName", "red", std::nullopt},
      {"Empty", "", std::nullopt},
      {"TwoHashes", "##1fa0c3", std::nullopt},
      {"NotHex", "#1fa0cg", std::nullopt},
      {"SignedPair", "#+1a0c3", std::nullopt},
      {"NoText", std::nullopt, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_hex_rgb(row.text), row.expected);
  }
}

}  // namespace
}  // namespace quillmere::plugins::line
