/*
 * Checks how the shape element plugin turns JSON records into components on an entity, and how a
 * fill is turned back into JSON. A record goes to the registry, which picks a factory by the
 * "type" member, and the tests then read the result from the world. A geometry record does more
 * than the others, since it also sets bounds, child clipping and a z index. Members that are
 * missing mostly fall back to defaults, whereas an unknown shape name or a bad colour comes back
 * as an error and the old component stays. The later tests cover writing, snapshots and the
 * shifting of positions on paste.
 */
#include "model/shape_element_factories.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"

namespace quillmere::plugins::shape_element {
namespace {

using core::Fill;
using core::Geometry;
using nlohmann::json;

constexpr utils::Color white_colour{1, 1, 1, 1};

// GoogleTest builds a new fixture for every test, so each one starts with its own registry, world
// and empty entity. Rows of a table inside one test do share the entity.
class ShapeElementCodecs : public ::testing::Test {
 protected:
  // The member initialisers run before this body, so the plugin registers its factories on top of
  // the core ones already in the registry.
  ShapeElementCodecs() { ShapeElementPlugin{}.register_components(registry); }

  // May be called again for a component the entity already has; the new value then takes the place
  // of the old one, which the table tests rely on.
  core::ComponentResult create(const json& component) { return registry.create_component(world, entity, component); }
  core::ComponentResult replace(const json& component) {
    return registry.replace_component(world, entity, component);
  }
  // Takes the members by value so that the type can be added without changing the table row it
  // came from.
  json geometry_record(json members) {
    members["type"] = "shape-element.geometry";
    return members;
  }
  // The three getters dereference what the world returns without a check, so call them only once
  // the component is known to exist.
  Geometry geometry() const { return *world.get<Geometry>(entity); }
  core::BoundingBox bounds() const { return *world.get<core::BoundingBox>(entity); }
  core::ZIndex z_index() const { return *world.get<core::ZIndex>(entity); }

  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  core::WorldContext world;
  // Must stay below world in the class, because members are initialised in order of declaration
  // and spawning needs the world.
  core::Entity entity = world.spawn();
};

struct GeometryCase {
  const char* name;
  json record;
  // The meaning of the three numbers depends on the kind: a radius for the circle, two radii for
  // the ellipse, otherwise width and height. The third is the corner radius of a rounded rect or
  // the fold of a document, and 0 elsewhere.
  Geometry geometry;
};

TEST_F(ShapeElementCodecs, GeometryReaderTable) {
  // An array in "size" wins over width and height even when it is empty: an empty size with width
  // 7 gives 100 x 100. Elements that are missing or not numbers take the default one by one, so
  // ["a", 40] gives 100 x 40. If size is not an array, width and height are read. The fold comes
  // from the size actually read, 30 for a width of 60 and 40 for the default 80.
  const GeometryCase cases[] = {
      {"no shape is a circle", json::object(), {Geometry::circle, {50, 0, 0}}},
      {"shape not a string", {{"shape", 3}, {"radius", 7}}, {Geometry::circle, {7, 0, 0}}},
      {"rect with one size element", {{"shape", "rect"}, {"size", {200}}}, {Geometry::rect, {200, 100, 0}}},
      {"empty size", {{"shape", "rect"}, {"size", json::array()}, {"width", 7}}, {Geometry::rect, {100, 100, 0}}},
      {"size not an array", {{"shape", "rect"}, {"size", "big"}, {"width", 30}, {"height", 20}},
       {Geometry::rect, {30, 20, 0}}},
      {"size element not a number", {{"shape", "rect"}, {"size", {"a", 40}}}, {Geometry::rect, {100, 40, 0}}},
      {"width as text", {{"shape", "rect"}, {"width", "30"}}, {Geometry::rect, {100, 100, 0}}},
      {"roundedRect", {{"shape", "roundedRect"}, {"width", 60}}, {Geometry::rounded_rect, {60, 100, 10}}},
      {"ellipse", {{"shape", "ellipse"}, {"ry", 12.5}}, {Geometry::ellipse, {50, 12.5f, 0}}},
      {"document fold from the size read", {{"shape", "document"}, {"size", {60, 200}}},
       {Geometry::document, {60, 200, 30}}},
      {"document default", {{"shape", "document"}}, {Geometry::document, {80, 100, 40}}},
      {"arrow_right", {{"shape", "arrow_right"}}, {Geometry::arrow_right, {140, 80, 0}}},
      {"arrow-left", {{"shape", "arrow-left"}, {"width", 10}}, {Geometry::arrow_left, {10, 80, 0}}},
      {"double-arrow", {{"shape", "double-arrow"}}, {Geometry::arrow_both, {140, 80, 0}}},
      {"arrowBoth", {{"shape", "arrowBoth"}}, {Geometry::arrow_both, {140, 80, 0}}},
      {"callout", {{"shape", "callout"}}, {Geometry::speech_bubble, {160, 100, 0}}},
      {"database", {{"shape", "database"}}, {Geometry::db, {120, 80, 0}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(create(geometry_record(row.record)));
    EXPECT_EQ(geometry(), row.geometry);
  }
}

TEST_F(ShapeElementCodecs, GeometryBringsBoundsClipAndZIndex) {
  ASSERT_TRUE(create(geometry_record(json::object())));
  // Bounds are centred on the entity's own origin, half of the size to either side: radius 50
  // gives -50 to 50, and the default db of 120 x 80 gives -60 to 60 by -40 to 40.
  EXPECT_EQ(bounds(), (core::BoundingBox{{-50, -50}, {50, 50}}));
  EXPECT_TRUE(world.world.has<core::ClipChildren>(entity));
  EXPECT_EQ(z_index(), (core::ZIndex{1, core::ZIndex::normal_layer}));

  // Creating over an existing geometry has to compute the bounds afresh, or they would still
  // describe the circle.
  ASSERT_TRUE(create(geometry_record({{"shape", "ellipse"}, {"rx", 20}, {"ry", 10}})));
  EXPECT_EQ(bounds(), (core::BoundingBox{{-20, -10}, {20, 10}}));
  ASSERT_TRUE(create(geometry_record({{"shape", "db"}})));
  EXPECT_EQ(bounds(), (core::BoundingBox{{-60, -40}, {60, 40}}));
}

TEST_F(ShapeElementCodecs, UnknownShapeNamesFail) {
  // The first three are kinds the drawing tool can be set to, but this reader has no geometry for
  // them. "Rect" fails because names are case-sensitive.
  for (const char* name : {"triangle", "cloud", "cross", "Rect"}) {
    SCOPED_TRACE(name);
    const auto created = create(geometry_record({{"shape", name}}));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, std::string("Unknown shape type: ") + name);
    // The name is checked before anything is inserted, so a refused record leaves neither a
    // geometry nor bounds behind.
    EXPECT_FALSE(world.world.has<Geometry>(entity));
    EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
  }
}

TEST_F(ShapeElementCodecs, ZIndexFromRecord) {
  struct Case {
    const char* name;
    json record;
    std::int32_t z;
  };
  // Fractions are cut off towards zero and values beyond 32 bits stop at the limits. A "zIndex"
  // that is present but not a number gives the default 1 and still hides "z". The lowest value is
  // written as a subtraction because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {"truncated", {{"zIndex", 3.9}}, 3},
      {"negative truncated towards zero", {{"zIndex", -3.9}}, -3},
      {"saturated", {{"zIndex", 1e12}}, 2147483647},
      {"saturated low", {{"zIndex", -1e12}}, -2147483647 - 1},
      {"text", {{"zIndex", "5"}}, 1},
      {"z when zIndex is absent", {{"z", 7}}, 7},
      {"zIndex hides z", {{"zIndex", "x"}, {"z", 7}}, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(create(geometry_record(row.record)));
    EXPECT_EQ(z_index(), (core::ZIndex{row.z, core::ZIndex::normal_layer}));
  }
}

TEST_F(ShapeElementCodecs, GeometryMovesABackLayerEntityToTheNormalLayer) {
  ASSERT_TRUE(world.insert_component(entity, core::ZIndex{1, core::ZIndex::back_layer}));
  // Drops the mark left by the insertion above, so the check below sees only what create() marks.
  world.changes.clear();
  // The text "5" is not a number, so z stays 1 and the layer is the only part that changes. That
  // alone must count as a change.
  ASSERT_TRUE(create(geometry_record({{"zIndex", "5"}})));
  EXPECT_EQ(z_index(), (core::ZIndex{1, core::ZIndex::normal_layer}));
  EXPECT_TRUE(world.changes.changed_entities_of<core::ZIndex>().contains(entity));

  // An equal ZIndex is left alone, unmarked.
  world.changes.clear();
  ASSERT_TRUE(create(geometry_record(json::object())));
  EXPECT_FALSE(world.changes.changed_entities_of<core::ZIndex>().contains(entity));
}

TEST_F(ShapeElementCodecs, GeometryOnAGoneEntityReportsTheInsertion) {
  ASSERT_TRUE(world.despawn(entity));
  const auto created = create(geometry_record(json::object()));
  ASSERT_FALSE(created);
  // rfind with position 0 tests for a prefix. The rest of the message names the entity, so the
  // comparison stops before it.
  EXPECT_EQ(created.error().text.rfind("Failed to insert geometry: EntityNotFound(", 0), 0u) << created.error().text;
}

TEST_F(ShapeElementCodecs, GeometryRemoveTakesTheBoundsAlong) {
  ASSERT_TRUE(create(geometry_record(json::object())));
  ASSERT_TRUE(registry.remove_component(world, entity, "shape-element.geometry"));
  EXPECT_FALSE(world.world.has<Geometry>(entity));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
  // Removing a geometry that is already gone still succeeds.
  EXPECT_TRUE(registry.remove_component(world, entity, "shape-element.geometry"));
}

TEST_F(ShapeElementCodecs, FailedGeometryUpdateKeepsTheShape) {
  ASSERT_TRUE(create(geometry_record({{"shape", "rect"}, {"width", 30}, {"height", 20}})));
  // The replacement is refused before the old value is touched, so both the rect and the bounds
  // derived from it survive.
  const auto replaced = replace(geometry_record({{"shape", "cloud"}}));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().text, "Unknown shape type: cloud");
  EXPECT_EQ(geometry(), (Geometry{Geometry::rect, {30, 20, 0}}));
  EXPECT_EQ(bounds(), (core::BoundingBox{{-15, -10}, {15, 10}}));

  ASSERT_TRUE(replace(geometry_record({{"shape", "db"}})));
  EXPECT_EQ(geometry(), (Geometry{Geometry::db, {120, 80, 0}}));
}

struct FillCase {
  const char* name;
  json record;
  // The braces in the table follow the order start colour, end colour, angle, kind.
  Fill fill;
};

TEST_F(ShapeElementCodecs, FillReaderTable) {
  const utils::Color red{1, 0, 0, 1};
  const utils::Color blue{0, 0, 1, 1};
  // Opacity is a whole percentage that replaces the alpha of the start colour: 40 gives 0.4, 150
  // is capped at 1, and 0 overrides the 80 in "#FF000080". Fractional or negative values are
  // ignored. A gradient type that is null falls back to "color", while an unknown one such as
  // "conic" gives a solid fill of "colorStart". A missing end colour is white.
  const FillCase cases[] = {
      {"no colour is white", json::object(), Fill::solid_color(white_colour)},
      {"solid", {{"color", "#FF0000"}}, Fill::solid_color(red)},
      {"gradientType null reads color", {{"gradientType", nullptr}, {"color", "red"}, {"colorStart", "blue"}},
       Fill::solid_color(red)},
      {"conic is a solid colorStart", {{"gradientType", "conic"}, {"colorStart", "#FF0000"}, {"color", "blue"}},
       Fill::solid_color(red)},
      {"linear", {{"gradientType", "linear"}, {"colorStart", "red"}, {"colorEnd", "blue"}, {"angle", 1.5}},
       {red, blue, 1.5f, Fill::linear_gradient}},
      {"radial at 40 percent", {{"gradientType", "radial"}, {"colorStart", "red"}, {"colorEnd", "blue"}, {"opacity", 40}},
       {{1, 0, 0, 0.4f}, blue, 0, Fill::radial_gradient}},
      {"opacity capped", {{"gradientType", "linear"}, {"colorStart", "red"}, {"colorEnd", "blue"}, {"opacity", 150}},
       {red, blue, 0, Fill::linear_gradient}},
      {"fractional opacity ignored",
       {{"gradientType", "linear"}, {"colorStart", "red"}, {"colorEnd", "blue"}, {"opacity", 50.5}},
       {red, blue, 0, Fill::linear_gradient}},
      {"negative opacity ignored",
       {{"gradientType", "linear"}, {"colorStart", "red"}, {"colorEnd", "blue"}, {"opacity", -5}},
       {red, blue, 0, Fill::linear_gradient}},
      {"gradient start alpha replaced", {{"gradientType", "linear"}, {"colorStart", "#FF000080"}, {"opacity", 0}},
       {{1, 0, 0, 0}, white_colour, 0, Fill::linear_gradient}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    json record = row.record;
    record["type"] = "shape-element.fill";
    ASSERT_TRUE(create(record));
    EXPECT_EQ(*world.get<Fill>(entity), row.fill);
  }
}

TEST_F(ShapeElementCodecs, StrokeAndShadowReaders) {
  ASSERT_TRUE(create({{"type", "shape-element.stroke"}}));
  EXPECT_EQ(*world.get<core::Stroke>(entity), (core::Stroke{white_colour, 1}));
  ASSERT_TRUE(create({{"type", "shape-element.stroke"}, {"color", "black"}, {"width", 3}}));
  EXPECT_EQ(*world.get<core::Stroke>(entity), (core::Stroke{{0, 0, 0, 1}, 3}));

  ASSERT_TRUE(create({{"type", "shape-element.shadow"}}));
  EXPECT_EQ(*world.get<core::Shadow>(entity), (core::Shadow{white_colour, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(create({{"type", "shape-element.shadow"}, {"color", "#00000080"}}));
  // Alpha is kept when a colour is read here: 80 is 128, so the shadow gets 128 / 255.
  EXPECT_EQ(*world.get<core::Shadow>(entity), (core::Shadow{{0, 0, 0, 128.0f / 255}, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(create({{"type", "shape-element.shadow"}, {"offsetX", 2}, {"offsetY", -3}, {"blurRadius", 8},
                      {"topWidth", 0.5}, {"bottomWidth", 0.75}, {"color", "blue"}}));
  EXPECT_EQ(*world.get<core::Shadow>(entity), (core::Shadow{{0, 0, 1, 1}, 2, -3, 8, 0.5f, 0.75f}));
}

TEST_F(ShapeElementCodecs, ColourParserTextsPassThrough) {
  for (const char* key : {"shape-element.fill", "shape-element.stroke", "shape-element.shadow"}) {
    SCOPED_TRACE(key);
    // A colour that is null is an error, unlike one that is absent, which gives white.
    const auto created = create({{"type", key}, {"color", nullptr}});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, "Invalid color format");
  }
  // The end colour of a gradient is checked as well, and the parser's own message is passed on.
  const auto gradient = create({{"type", "shape-element.fill"}, {"gradientType", "linear"}, {"colorEnd", "#12"}});
  ASSERT_FALSE(gradient);
  EXPECT_EQ(gradient.error().text.rfind("Invalid hex color length: ", 0), 0u) << gradient.error().text;
}

TEST_F(ShapeElementCodecs, MalformedFillUpdateKeepsTheOldFill) {
  ASSERT_TRUE(create({{"type", "shape-element.fill"}, {"color", "#FF0000"}}));
  const json command = {{"type", "set_component"},
                        {"entity", (std::uint64_t{entity.generation} << 32) | entity.index},
                        {"component", {{"type", "shape-element.fill"}, {"color", "nope"}}}};
  const auto parsed = core::world_command_from_json(command);
  // Parsing the command succeeds because the colour inside the component is not looked at until
  // the command is applied.
  ASSERT_TRUE(parsed) << parsed.error();
  const auto applied = core::apply_world_command(world, registry, *parsed);
  ASSERT_FALSE(applied);
  // The expected message comes from the colour parser itself, so rewording it there does not break
  // this test.
  const auto expected = utils::parse_color(json("nope"));
  ASSERT_FALSE(expected);
  // Guards the dereference in the next line: the pointer is null when the error is of another
  // kind.
  ASSERT_NE(applied.error().as_component(), nullptr);
  EXPECT_EQ(applied.error().as_component()->text, expected.error());
  EXPECT_EQ(*world.get<Fill>(entity), Fill::solid_color({1, 0, 0, 1}));
}

struct FillWriteCase {
  const char* name;
  Fill fill;
  json expected;
};

TEST_F(ShapeElementCodecs, FillWriterTable) {
  // Channels are clamped and cut off: 0.5 gives 127.5 and so 7F, 0.999 gives 254.7 and so FE. A
  // solid fill loses its alpha, while a gradient writes the start alpha as a whole percentage,
  // 0.333 as 33 and 1.5 as 100. The long angle is the float 0.1 widened to a double.
  const FillWriteCase cases[] = {
      {"solid truncated, no alpha", Fill::solid_color({0, 1, 0.5f, 1}),
       {{"type", "shape-element.fill"}, {"color", "#00FF7F"}}},
      {"solid alpha dropped", Fill::solid_color({1, 0.5f, 0, 0.3f}),
       {{"type", "shape-element.fill"}, {"color", "#FF7F00"}}},
      {"out of range channels clamped", Fill::solid_color({2, -1, 0.999f, 1}),
       {{"type", "shape-element.fill"}, {"color", "#FF00FE"}}},
      {"radial gradient", {{1, 0, 0, 0.333f}, {0, 0, 1, 1}, 0.1f, Fill::radial_gradient},
       {{"type", "shape-element.fill"}, {"gradientType", "radial"}, {"colorStart", "#FF0000"},
        {"colorEnd", "#0000FF"}, {"angle", 0.10000000149011612}, {"opacity", 33}}},
      {"linear gradient opacity clamped", {{0, 0, 0, 1.5f}, {1, 1, 1, 1}, 0, Fill::linear_gradient},
       {{"type", "shape-element.fill"}, {"gradientType", "linear"}, {"colorStart", "#000000"},
        {"colorEnd", "#FFFFFF"}, {"angle", 0.0}, {"opacity", 100}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The fill goes straight into the world, past the reader, so channels such as 2 or -1 can
    // reach the writer.
    ASSERT_TRUE(world.insert_component(entity, row.fill));
    const auto written = registry.serialize_component(world, entity, "shape-element.fill");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, row.expected);
    EXPECT_EQ(registry.snapshot_component(world, entity, "shape-element.fill"), written);
    // What is written reads back (less what the text form drops).
    ASSERT_TRUE(replace(*written));
    // Compares the second record with the first and not the fills themselves, since 0.5 comes back
    // as 127 / 255.
    EXPECT_EQ(registry.serialize_component(world, entity, "shape-element.fill"), written);
  }
}

TEST_F(ShapeElementCodecs, OnlyTheFillIsWritten) {
  // The components have to exist first, otherwise the empty results below would merely show that
  // there was nothing to write.
  ASSERT_TRUE(create(geometry_record(json::object())));
  ASSERT_TRUE(create({{"type", "shape-element.stroke"}}));
  ASSERT_TRUE(create({{"type", "shape-element.shadow"}}));
  for (const char* key : {"shape-element.geometry", "shape-element.stroke", "shape-element.shadow"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(registry.serialize_component(world, entity, key));
    EXPECT_FALSE(registry.snapshot_component(world, entity, key));
  }
}

TEST_F(ShapeElementCodecs, PasteMovesPositionMembers) {
  for (const char* key : {"shape-element.geometry", "shape-element.fill", "shape-element.stroke",
                          "shape-element.shadow"}) {
    SCOPED_TRACE(key);
    const core::ComponentFactory* factory = registry.factory_for_name(key);
    ASSERT_NE(factory, nullptr);
    json component = {{"type", key}, {"x", 1}, {"y", 2}, {"position", {3, 4, 5}}};
    // The factory is asked with the component and the list of records of its element, here a list
    // holding just this one.
    const json element[] = {component};
    EXPECT_TRUE(factory->accepts_offset(component, element));
    // Shifts the record in place by (10, -1). "x", "y" and the first two elements of "position"
    // move, 3 to 13 and 4 to 3, while the third element keeps its 5.
    factory->offset_position(component, 10, -1);
    EXPECT_EQ(component, (json{{"type", key}, {"x", 11.0}, {"y", 1.0}, {"position", {13.0, 3.0, 5}}}));
  }
}

}  // namespace
}  // namespace quillmere::plugins::shape_element
