// The highlighter's panel: opacity beside colour and thickness, and colours that leave the opacity alone.

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/pen_element_plugin.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Entity;
using nlohmann::json;

// Exercises what the property panel reads from and writes to highlighter strokes, with the pen
// plugin registered beside it so that the two kinds can be told apart. Strokes are built through
// the registry from JSON, then properties() is read or apply_property() is called on a list of
// entities, and the geometry in the world shows the outcome. Both plugins share one registry and
// one world, so a selection can mix pens and highlighters and each plugin has to pick out its own.
class HighlighterPanel : public ::testing::Test {
 protected:
  HighlighterPanel() {
    plugin.register_components(registry);
    pens.register_components(registry);
  }
  Entity create(const char* key, const char* component) {
    const Entity entity = world.spawn();
    json object = json::parse(component);
    // The registry chooses the codec by "type", so the key is added here and the tests write only
    // the other fields.
    object["type"] = key;
    EXPECT_TRUE(registry.create_component(world, entity, object).has_value());
    return entity;
  }
  Entity highlighter(const char* component) { return create("highlighter.element.geometry", component); }
  pen::HighlighterGeometry geometry_of(Entity entity) const { return *world.get<pen::HighlighterGeometry>(entity); }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  HighlighterPlugin plugin;
  pen::PenElementPlugin pens;
};

TEST_F(HighlighterPanel, ReportsColourThicknessAndOpacity) {
  const Entity stroke = highlighter(R"({"color": [1, 0.5, 0, 0.25], "thickness": 12})");
  // Channels are rounded to bytes: 0.5 × 255 = 127.5 becomes 128, hex 80. The opacity is reported
  // apart and does not appear in the colour text.
  EXPECT_EQ(plugin.properties(world, stroke),
            json::parse(R"({"highlighter": {"color": "#FF8000", "thickness": 12, "opacity": 0.25}})"));
  const Entity over = highlighter(R"({"color": [0, 0, 0, 1.5]})");
  // An alpha of 1.5 is shown as 1, so the panel gets a value within its range.
  EXPECT_EQ((*plugin.properties(world, over))["highlighter"]["opacity"], 1.0);
  EXPECT_EQ(plugin.properties(world, create("pen.element.geometry", "{}")), std::nullopt) << "a pen is no highlighter";
}

TEST_F(HighlighterPanel, OpacityIsAFractionOrAPercentage) {
  struct Case {
    const char* name;
    const char* properties;
    float alpha;
  };
  // Values above 1 are percentages: 40 gives 0.4, while 1 itself stays a fraction and means
  // opaque. The result is clamped to 0–1, so 250 becomes 2.5 and then 1. When "opacity" is present
  // but is text, "alpha" is not consulted and the stroke keeps its 0.6.
  const std::vector<Case> cases = {
      {"percentage", R"({"highlighter": {"opacity": 40}})", 0.4f},
      {"one is a fraction", R"({"highlighter": {"opacity": 1}})", 1.0f},
      {"alpha key", R"({"highlighter": {"alpha": 0.3}})", 0.3f},
      {"above a hundred percent", R"({"highlighter": {"opacity": 250}})", 1.0f},
      {"negative", R"({"highlighter": {"opacity": -5}})", 0.0f},
      {"a text opacity hides alpha", R"({"highlighter": {"opacity": "40", "alpha": 0.9}})", 0.6f},
      {"stroke section", R"({"stroke": {"opacity": 20}})", 0.2f},
  };
  for (const Case& c : cases) {
    // A new stroke per case starts at 0.6, so a result of 0.6 means that nothing was written.
    const Entity stroke = highlighter(R"({"color": [1, 1, 0, 0.6]})");
    plugin.apply_property(world, std::vector<Entity>{stroke}, json::parse(c.properties));
    // Dividing a percentage may differ from the float literal in the last bit, hence the tolerant
    // comparison.
    EXPECT_FLOAT_EQ(geometry_of(stroke).color.a, c.alpha) << c.name;
  }
}

TEST_F(HighlighterPanel, AColourChangesRedGreenAndBlueOnly) {
  struct Case {
    const char* name;
    const char* color;
    utils::Color expected;
  };
  // The fourth pair is checked but not used: "80" leaves alpha at 0.6 and does not set it to about
  // 0.5, yet "g0" rejects the whole colour although its red, green and blue digits are valid.
  const std::vector<Case> cases = {
      {"eight digits keep the opacity", "ff000080", {1, 0, 0, 0.6f}},
      {"six digits keep the opacity", "#00ff00", {0, 1, 0, 0.6f}},
      {"a bad alpha pair changes nothing", "ff0000g0", {1, 1, 0, 0.6f}},
  };
  for (const Case& c : cases) {
    const Entity stroke = highlighter(R"({"color": [1, 1, 0, 0.6]})");
    plugin.apply_property(world, std::vector<Entity>{stroke}, json{{"highlighter", {{"color", c.color}}}});
    EXPECT_EQ(geometry_of(stroke).color, c.expected) << c.name;
  }
}

TEST_F(HighlighterPanel, EachKindTakesOnlyItsOwnStrokes) {
  const Entity stroke = highlighter(R"({"thickness": 20})");
  const Entity pen = create("pen.element.geometry", R"({"thickness": 2})");
  const std::vector<Entity> both{stroke, pen};
  // Both plugins read the "stroke" section, so only the kind of each entity decides who changes
  // it. The pen must keep its 2 although it is in the list.
  plugin.apply_property(world, both, json::parse(R"({"stroke": {"thickness": 30}})"));
  EXPECT_EQ(geometry_of(stroke).thickness, 30.0f);
  EXPECT_EQ(world.get<pen::PenGeometry>(pen)->thickness, 2.0f);
  // The same selection through the pen plugin: now the highlighter must keep the 30 it was just
  // given.
  pens.apply_property(world, both, json::parse(R"({"stroke": {"thickness": 5}})"));
  EXPECT_EQ(world.get<pen::PenGeometry>(pen)->thickness, 5.0f);
  EXPECT_EQ(geometry_of(stroke).thickness, 30.0f);
}

TEST_F(HighlighterPanel, TheBehaviourListsNoComponentKeys) {
  core::ElementBehaviors behaviors;
  plugin.register_behaviors(behaviors);
  const Entity stroke = highlighter(R"({"points": [[0, 0]]})");
  // The two checks below would say little if no behaviour claimed the stroke, so the test stops
  // here in that case.
  ASSERT_NE(behaviors.find(world, stroke), nullptr);
  EXPECT_TRUE(core::behavior_snapshot_component_types(behaviors, world, stroke).empty());
  EXPECT_EQ(core::behavior_handle_mode(behaviors, world, stroke), 1);
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
