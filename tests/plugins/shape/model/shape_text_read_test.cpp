// A "shape" record read straight from its text gives the shape its tree gives, and every record the direct
// reading does not take is left to the tree with the world untouched.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/shape_factory.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"

namespace quillmere::plugins::shape {
namespace {

using nlohmann::json;

// What one way of reading leaves behind, copied out so that it outlives its world and two worlds
// can be compared field by field.
struct Opened {
  std::string written;
  std::vector<std::string> types;
  // Counts the whole world, so child entities, such as the rings of a db shape, are compared too;
  // the shape's own component list would not show them.
  std::size_t entities = 0;
};

// Runs the text through one of the two readers in a fresh world. The checks are EXPECT because
// ASSERT needs a function returning void, so after a failure the result is still collected and
// compared.
Opened open_with(bool from_text, const std::string& text) {
  core::WorldContext world;
  const ShapeFactory factory;
  const core::Entity entity = world.spawn();
  if (from_text) {
    const auto created = factory.create_from_text(world, entity, text);
    EXPECT_TRUE(created.has_value()) << "left to the tree: " << text;
    // There are two levels: an empty outer value means the record was left to the tree, a held
    // error means it was taken and failed. The inner one exists only when the outer one does.
    if (created) {
      EXPECT_TRUE(*created) << created->error().text;
    }
  } else {
    const auto created = factory.create(world, entity, json::parse(text));
    EXPECT_TRUE(created) << created.error().text;
  }
  world.world.flush();
  Opened opened;
  const auto record = factory.serialize(world, entity);
  opened.written = record ? record->dump() : "none";
  for (const core::TypeId type : world.world.component_types(entity)) opened.types.emplace_back(type.name());
  opened.entities = world.world.entities().size();
  return opened;
}

// The expected values come from the tree reader, not from literals, so only a difference between
// the two readers fails here. The edges include 1e39, above the largest float of about 3.4e38,
// while 3e38 still fits.
TEST(ShapeFromText, GivesTheShapeOfTheTree) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"LabelledRect",
       R"({"alignment": "left", "fill": "#E0F7FA", "fontSize": 18, "position": [146.50389099121094, 91.58445739746094],
           "shape": "rect", "size": [101.21813201904297, 61.15503692626953],
           "stroke": {"color": "#37474F", "style": "solid", "width": 2.0}, "text": "Привет\nмир", "type": "shape",
           "verticalAlign": "top"})"},
      {"EllipseWithoutFill", R"({"type": "shape", "shape": "ellipse", "rx": 40, "ry": 25.5, "fill": "NONE",
           "stroke": {"style": "dashed", "width": 3}})"},
      {"CircleInBoundsMode", R"({"type": "shape", "shape": "circle", "radius": 30, "rotation": 0.5, "zIndex": 7.9,
           "textColor": "#FF0000", "padding": 4, "textLayoutMode": "bounds", "text": "a",
           "verticalAlign": "bottom", "alignment": "right"})"},
      {"RoundedRectDefaults", R"({"type": "shape", "shape": "roundedRect", "size": [100, 50]})"},
      {"DocumentFold", R"({"type": "shape", "shape": "document", "size": [80, 120], "foldSize": 12})"},
      {"DatabaseRings", R"({"type": "shape", "shape": "db", "size": [90, 140], "stroke": {"color": "#112233", "style": "dotted"}})"},
      {"StringStrokeAndNegativeZero", R"({"type": "shape", "position": [-0, 3], "stroke": "#123456", "zIndex": -2})"},
      {"StrokeNone", R"({"type": "shape", "stroke": "none", "fill": "red"})"},
      {"NumbersPastTheFloatRange", R"({"type": "shape", "fontSize": 1e39, "position": [1e300, -1e300], "size": [3e38, 2]})"},
      {"Bare", R"({"type": "shape"})"},
  };
  for (const auto& shape_case : cases) {
    SCOPED_TRACE(shape_case.name);
    const Opened from_tree = open_with(false, shape_case.text);
    const Opened from_text = open_with(true, shape_case.text);
    // Dumped text tells apart what comparing JSON values would not, such as 2 and 2.0 or 0.0 and
    // -0.0.
    EXPECT_EQ(from_text.written, from_tree.written);
    EXPECT_EQ(from_text.types, from_tree.types);
    EXPECT_EQ(from_text.entities, from_tree.entities);
  }
}

// Being left to the tree does not mean that the tree accepts the record: the last text lacks its
// closing brace and is no valid JSON at all.
TEST(ShapeFromText, LeavesEveryOtherRecordToTheTree) {
  const char* texts[] = {
      R"({"type": "shape", "blocks": [{"type": "paragraph", "children": [{"text": "a"}]}]})",
      R"({"type": "shape", "shape": "hexagram"})",
      R"({"type": "shape", "fill": "not a colour"})",
      R"({"type": "shape", "fill": 5})",
      R"({"type": "shape", "fill": null})",
      R"({"type": "shape", "fill": "#fff", "fill": "#000"})",
      R"({"type": "shape", "x": 1, "y": 2})",
      R"({"type": "shape", "position": [1, 2, 3]})",
      R"({"type": "shape", "position": [1, "2"]})",
      R"({"type": "shape", "stroke": {"color": "#000", "dash": 1}})",
      R"({"type": "shape", "fillColor": "#000"})",
      R"({"type": "shape", "zIndex": "3"})",
      R"({"type": 4})",
      R"([{"type": "shape"}])",
      R"({"type": "shape")",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    core::WorldContext world;
    const ShapeFactory factory;
    const core::Entity entity = world.spawn();
    // Only an empty outer value passes. A record that was taken and failed would hold an error and
    // so have a value.
    EXPECT_FALSE(factory.create_from_text(world, entity, text).has_value());
    world.world.flush();
    // A reader that inserted components before giving up would leave some here, and the tree would
    // then start on a half-built entity.
    EXPECT_TRUE(world.world.component_types(entity).empty());
  }
}

}  // namespace
}  // namespace quillmere::plugins::shape
