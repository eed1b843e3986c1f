/*
 * Tests the shape plugin as the panel and the editor use it: properties read from a shape, changes
 * applied to a selection, type tags, registered behaviours, resizing, label editing and oriented
 * bounds. Shapes are made from records by the fixture's factory, changed through JSON properties
 * and then checked on their components. One change often touches several of these, as a stroke
 * also affects the outline, the database rings and their style. Many expectations concern what
 * must stay as it was.
 */
#include "quillmere/plugins/shape/shape_plugin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/shape_outline.hpp"
#include "model/shape_values.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"
#include "shape_behavior.hpp"
#include "shape_fixture.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::DbStrokeStyle;
using core::Entity;
using core::Fill;
using core::Geometry;
using core::PolylineGeometry;
using core::text::TextBoxContent;
using nlohmann::json;

class ShapePanel : public testing::ShapeWorld {
 protected:
  // Sends the change through apply_property with a selection of one, so it passes the same checks
  // for locked and foreign entities as a larger selection.
  void change(Entity entity, const char* property) {
    const std::vector<Entity> entities{entity};
    plugin.apply_property(world, entities, json::parse(property));
  }

  // Only for entities that are shapes: for others properties returns nothing, and the dereference
  // would be invalid.
  json shape_properties(Entity entity) const { return (*plugin.properties(world, entity))["shape"]; }

  ShapePlugin plugin;
};

// Without Fill and outline the keys are still there, with "none" and 0, while the gradient keys
// are left out. The dump lists keys in alphabetical order, which nlohmann's default object type
// guarantees, so a text comparison is stable.
TEST_F(ShapePanel, PropertiesOfAnUnstyledShape) {
  const Entity shape = create(json::parse(R"({"shape": "ellipse"})"));
  EXPECT_EQ(shape_properties(shape).dump(),
            R"({"fillColor":"none","fillOpacity":0,"fillType":"solid","kind":"ellipse","strokeColor":"none",)"
            R"("strokeOpacity":0,"strokeStyle":"solid","strokeWidth":0})");
  // An entity without any shape gives no properties at all, not an empty object.
  EXPECT_FALSE(plugin.properties(world, world.spawn()));
}

// Opacity is shown in percent and kept out of the colour text: the stroke's alpha 80 in hex is 128
// / 255 = 0.502, shown as 50 beside "#00FF00". The width appears as 3.0 because it is held as a
// float.
TEST_F(ShapePanel, PropertiesOfAGradientAndAStroke) {
  const Entity shape = create(json::parse(R"({
    "fill": {"type": "radial", "colorStart": "#ff8000", "colorEnd": "#0000ff", "angle": 0.5, "opacity": 40},
    "stroke": {"color": "#00ff0080", "width": 3, "style": "dashed"}})"));
  EXPECT_EQ(shape_properties(shape).dump(),
            R"({"fillAngle":0.5,"fillColor":"#FF8000","fillColorEnd":"#0000FF","fillOpacity":40,"fillType":"radial",)"
            R"("kind":"rect","strokeColor":"#00FF00","strokeOpacity":50,"strokeStyle":"dashed","strokeWidth":3.0})");

  change(shape, R"({"strokeWidth": 0})");
  // The colour is reported as "none" once the width is 0, whatever colour the stroke had before.
  EXPECT_EQ(shape_properties(shape)["strokeColor"], "none");
}

// The box is centred on the position: 100 with a width of 40 gives 80 to 120 in x. With the height
// reset, y still spans 40, from 30 to 70 around 50, and "contentTop" is left out.
TEST_F(ShapePanel, LabelPropertiesWithTheirWorldBounds) {
  const Entity shape = create(json::parse(R"({"position": [100, 50], "text": "a"})"));
  {
    auto label = world.get_mut<TextBoxContent>(shape);
    label->width = 40;
    label->height.reset();
  }
  const json text = (*plugin.properties(world, shape))["text"];
  EXPECT_FALSE(text.contains("contentTop"));
  EXPECT_EQ(text["textWorldBounds"].dump(), R"({"max":{"x":120.0,"y":70.0},"min":{"x":80.0,"y":30.0}})");

  const Entity plain = create(json::parse(R"({"text": "a"})"), /*plain=*/true);
  // A shape without a label has no "text" key, which differs from a label with empty text.
  EXPECT_FALSE(plugin.properties(world, plain)->contains("text"));
}

TEST_F(ShapePanel, FillChanges) {
  const Entity unfilled = create(json::object());
  // Choosing a gradient for an unfilled shape has to invent a whole Fill: opaque white to opaque
  // black at angle 0.
  change(unfilled, R"({"fillType": "radial"})");
  EXPECT_EQ(*world.get<Fill>(unfilled), (Fill{{1, 1, 1, 1}, {0, 0, 0, 1}, 0, Fill::radial_gradient}));

  const Entity translucent = create(json::parse(R"({"fill": "#00ff0080"})"));
  // A colour without alpha makes the fill opaque again; the earlier 80 in hex does not carry over.
  change(translucent, R"({"fillColor": "#FF0000"})");
  EXPECT_EQ(world.get<Fill>(translucent)->start, (utils::Color{1, 0, 0, 1}));
  change(translucent, R"({"fill": {"color": "#0000ff", "opacity": 25}})");
  EXPECT_EQ(world.get<Fill>(translucent)->start, (utils::Color{0, 0, 1, 0.25f}));
  // One unreadable colour cancels the fill change as a whole. The opacity of 10 beside it is valid
  // but is not applied either, so alpha stays 0.25.
  change(translucent, R"({"fillColor": "#zz", "fillOpacity": 10})");
  EXPECT_EQ(world.get<Fill>(translucent)->start, (utils::Color{0, 0, 1, 0.25f}));

  const Entity gradient = create(json::parse(R"({"fill": {"type": "linear", "colorEnd": "#ff0000", "angle": 1}})"));
  // Changing only the type keeps the end colour and angle of the existing gradient, in contrast to
  // the unfilled shape above.
  change(gradient, R"({"fillType": "radial"})");
  EXPECT_EQ(world.get<Fill>(gradient)->end, (utils::Color{1, 0, 0, 1}));
  EXPECT_EQ(world.get<Fill>(gradient)->angle, 1);
  change(gradient, R"({"fillAngle": 2, "fillColorEnd": "#00ff00"})");
  EXPECT_EQ(world.get<Fill>(gradient)->end, (utils::Color{0, 1, 0, 1}));
  EXPECT_EQ(world.get<Fill>(gradient)->angle, 2);

  // "none" removes the component instead of making it transparent, so the properties return to
  // those of a shape that never had a fill.
  change(gradient, R"({"fillColor": "none"})");
  EXPECT_FALSE(world.world.has<Fill>(gradient));
  EXPECT_EQ(shape_properties(gradient)["fillColor"], "none");
  EXPECT_EQ(shape_properties(gradient)["fillOpacity"], 0);
  EXPECT_EQ(shape_properties(gradient)["fillType"], "solid");
}

// Both width and alpha are 0, so a new colour alone would show nothing. The change therefore also
// sets the width to 2 and alpha to 1.
TEST_F(ShapePanel, StrokeColourRevivesAnInvisibleStroke) {
  const Entity shape = create(json::parse(R"({"stroke": {"width": 0, "color": "#00000000"}})"));
  change(shape, R"({"strokeColor": "#9CA3AF"})");
  const auto outline = world.get<PolylineGeometry>(shape);
  EXPECT_EQ(outline->thickness, 2);
  EXPECT_EQ(outline->color.a, 1);
  EXPECT_FLOAT_EQ(outline->color.r, 0x9C / 255.0f);
}

// Every case starts from width 4 and alpha 80 in hex, so an expected 4 or 0.5 means that this part
// was left alone. Opacity is limited to 100 percent and a negative width becomes 0. The flat
// "strokeWidth" wins over the nested "width": 3 and not 6.
TEST_F(ShapePanel, StrokeValues) {
  struct Case {
    const char* property;
    float thickness;
    float alpha;
  };
  const Case cases[] = {
      {R"({"strokeOpacity": 150})", 4, 1},
      {R"({"strokeOpacity": 50.5})", 4, 0.5f},  // not an integer: no change at all
      {R"({"strokeOpacity": 30})", 4, 0.3f},
      {R"({"stroke": {"width": 6}})", 6, 0.5f},
      {R"({"strokeWidth": 3, "stroke": {"width": 6}})", 3, 0.5f},
      {R"({"strokeWidth": -2})", 0, 0.5f},
      {R"({"strokeWidth": 1e39})", 4, 0.5f},  // beyond the float range: no number
  };
  for (const Case& c : cases) {
    // A new shape for each case keeps one change from carrying over into the next.
    const Entity shape = create(json::parse(R"({"stroke": {"width": 4, "color": "#00000080"}})"));
    change(shape, c.property);
    const auto outline = world.get<PolylineGeometry>(shape);
    EXPECT_EQ(outline->thickness, c.thickness) << c.property;
    // The untouched alpha is 128 / 255 = 0.50196, not exactly 0.5, and the tolerance of 0.002 just
    // covers that gap.
    EXPECT_NEAR(outline->color.a, c.alpha, 0.002) << c.property;
  }
}

// A style alone is enough to create the outline, with a width of 2. Its points must equal those
// shape_outline gives for the same geometry, width and pattern, so both ways of making an outline
// have to stay in step.
TEST_F(ShapePanel, StrokeOnAnUnstrokedShapeCreatesItsOutline) {
  const Entity shape = create(json::parse(R"({"size": [100, 60]})"));
  change(shape, R"({"strokeStyle": "dotted"})");
  const auto outline = world.get<PolylineGeometry>(shape);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->thickness, 2);
  EXPECT_EQ(outline->pattern, stroke_dotted);
  EXPECT_EQ(outline->dash_spacing, 6);
  EXPECT_TRUE(outline->closed);
  EXPECT_EQ(outline->points, shape_outline(*world.get<Geometry>(shape), 2, stroke_dotted, 1, 1).points);
  // The bounding box follows the geometry and leaves out the stroke: 100 by 60 gives 50 and 30 to
  // either side of the centre.
  EXPECT_EQ(*world.get<core::BoundingBox>(shape), (core::BoundingBox{{-50, -30}, {50, 30}}));
}

// A solid stroke is drawn inside the edge, its path moved in by half the width: 100 - 4 - 4 = 92.
// A wavy one runs on the edge itself, so switching the style has to recompute the points and not
// just the pattern.
TEST_F(ShapePanel, WavyStrokeRunsAlongTheEdge) {
  const Entity shape = create(json::parse(R"({"stroke": {"width": 8}})"));
  const auto solid_bounds = core::polyline_path_extent(*world.get<PolylineGeometry>(shape));
  EXPECT_NEAR(solid_bounds->width(), 92, 1e-3);
  change(shape, R"({"strokeStyle": "wavy"})");
  const auto wavy_bounds = core::polyline_path_extent(*world.get<PolylineGeometry>(shape));
  EXPECT_NEAR(wavy_bounds->width(), 100, 1e-3);
  EXPECT_NEAR(wavy_bounds->height(), 100, 1e-3);
}

// The outline component stays, with width and alpha 0, while the ring entities are removed. That
// is why a later colour and style can bring back both the stroke and its three rings.
TEST_F(ShapePanel, NoStrokeOnADatabaseRemovesItsRings) {
  const Entity db = create(json::parse(R"({"shape": "db", "stroke": {"width": 2}})"));
  ASSERT_EQ(ring_count(db), 3u);
  change(db, R"({"strokeColor": "none"})");
  EXPECT_EQ(ring_count(db), 0u);
  EXPECT_EQ(*world.get<DbStrokeStyle>(db), (DbStrokeStyle{3, 0}));
  {
    const auto outline = world.get<PolylineGeometry>(db);
    EXPECT_EQ(outline->thickness, 0);
    EXPECT_EQ(outline->color.a, 0);
  }

  change(db, R"({"strokeColor": "#ff0000", "strokeStyle": "dashed"})");
  EXPECT_EQ(ring_count(db), 3u);
  EXPECT_EQ(*world.get<DbStrokeStyle>(db), (DbStrokeStyle{DbStrokeStyle::dashed, 24}));
}

// The shape that may change comes last on purpose: it shows that a skipped entity does not end the
// loop. For the locked shape neither the fill changes nor a new outline appears.
TEST_F(ShapePanel, LockedShapesAndOtherEntitiesAreSkipped) {
  const Entity locked = create(json::parse(R"({"fill": "#ff0000"})"));
  ASSERT_TRUE(world.insert_component(locked, core::Locked{}));
  const Entity other = world.spawn();
  const Entity open = create(json::parse(R"({"fill": "#ff0000"})"));
  const std::vector<Entity> entities{locked, other, open};
  plugin.apply_property(world, entities, json::parse(R"({"fillColor": "#0000ff", "strokeWidth": 5})"));
  EXPECT_EQ(world.get<Fill>(locked)->start, (utils::Color{1, 0, 0, 1}));
  EXPECT_FALSE(world.world.has<PolylineGeometry>(locked));
  EXPECT_FALSE(world.world.has<Fill>(other));
  EXPECT_EQ(world.get<Fill>(open)->start, (utils::Color{0, 0, 1, 1}));
  EXPECT_EQ(world.get<PolylineGeometry>(open)->thickness, 5);
}

// The tags depend on the components and the entity type together. Geometry without any type still
// counts as a shape, but an entity that was a "sticker" before the factory ran gets no tags,
// although it carries a shape.
TEST_F(ShapePanel, TypeTags) {
  const Entity labelled = create(json::object());
  const Entity plain = create(json::object(), /*plain=*/true);
  const Entity sticker = world.spawn();
  ASSERT_TRUE(world.insert_component(sticker, core::EntityType{"sticker"}));
  ASSERT_TRUE(factory.create(world, sticker, json::object()));
  const Entity untyped = world.spawn();
  ASSERT_TRUE(world.insert_component(untyped, Geometry{}));

  EXPECT_EQ(plugin.type_tags(world, labelled), (std::vector<std::string>{"shape", "text"}));
  EXPECT_EQ(plugin.type_tags(world, plain), (std::vector<std::string>{"shape"}));
  EXPECT_EQ(plugin.type_tags(world, untyped), (std::vector<std::string>{"shape"}));
  EXPECT_TRUE(plugin.type_tags(world, sticker).empty());
  EXPECT_TRUE(plugin.type_tags(world, world.spawn()).empty());
}

// The entry added beforehand matches every entity. The lookup takes the first match, so the
// plugin's two entries have to go in front of it, or they would never be reached.
TEST_F(ShapePanel, BehavioursGoInFrontLabelledFirst) {
  core::ElementBehaviors behaviors;
  const auto earlier = std::make_shared<const core::ElementBehavior>();
  behaviors.push_back([](const core::WorldContext&, Entity) { return true; }, earlier);
  plugin.register_behaviors(behaviors);

  ASSERT_EQ(behaviors.size(), 3u);
  EXPECT_EQ(behaviors.entries()[2].behavior, earlier);
  const Entity labelled = create(json::object());
  const Entity plain = create(json::object(), /*plain=*/true);
  const Entity bare = world.spawn();
  ASSERT_TRUE(world.insert_component(bare, Geometry{}));

  const auto* text_behavior = behaviors.find(world, labelled);
  EXPECT_NE(dynamic_cast<const ShapeTextBehavior*>(text_behavior), nullptr);
  EXPECT_EQ(text_behavior->text_component_type(), "shape");
  const auto* plain_behavior = behaviors.find(world, plain);
  EXPECT_NE(dynamic_cast<const ShapeBehavior*>(plain_behavior), nullptr);
  // Guards the order of the plugin's own entries: a shape without a label must not be given the
  // text behaviour.
  EXPECT_EQ(dynamic_cast<const ShapeTextBehavior*>(plain_behavior), nullptr);
  EXPECT_EQ(plain_behavior->text_component_type(), std::nullopt);
  // Geometry alone does not select a shape behaviour, though it is enough for the "shape" tag, so
  // the lookup falls through to the earlier entry.
  EXPECT_EQ(behaviors.find(world, bare), earlier.get());
}

TEST_F(ShapePanel, SetSizeOfACircleTakesTheSmallerSide) {
  const Entity tiny = create(json::parse(R"({"shape": "circle"})"));
  // The smaller side 0.2 would give a radius of 0.1, which is raised to 0.5.
  EXPECT_TRUE(shape_set_size(0.2f, 500, world, tiny));
  EXPECT_EQ(world.get<Geometry>(tiny)->values[0], 0.5f);
  // The box keeps both requested sides and does not shrink to the circle: the width is raised to
  // 1, the height stays 500.
  EXPECT_EQ(*world.get<core::BoundingBox>(tiny), (core::BoundingBox{{-0.5f, -250}, {0.5f, 250}}));

  const Entity circle = create(json::parse(R"({"shape": "circle", "stroke": {"width": 2}})"));
  // The smaller side 80 gives a radius of 40. The outline and the label's width have to follow the
  // new geometry in the same call, or they would still fit the old circle.
  EXPECT_TRUE(shape_set_size(80, 500, world, circle));
  const Geometry geometry = *world.get<Geometry>(circle);
  EXPECT_EQ(geometry.values[0], 40);
  EXPECT_EQ(world.get<PolylineGeometry>(circle)->points, shape_outline(geometry, 2, stroke_solid, 1, 1).points);
  const auto label = world.get<TextBoxContent>(circle);
  EXPECT_EQ(label->width, shape_text_area(geometry).width);
  EXPECT_EQ(label->resize_mode, core::text::ResizeMode::FixedFont);
}

// Only the first two values take the new size; the third, the corner radius, stays 7. The scale
// returns to a magnitude of 1 but keeps its signs, so -2 becomes -1 and a mirrored layout stays
// mirrored.
TEST_F(ShapePanel, SetSizeKeepsCornerRadiusAndResetsALayoutsScale) {
  const Entity shape = world.spawn();
  ASSERT_TRUE(world.insert_component(shape, core::EntityType{"layout"}));
  ASSERT_TRUE(factory.create(world, shape, json::parse(R"({"shape": "roundedRect", "cornerRadius": 7})")));
  world.get_mut<core::Transform>(shape)->scale = {-2, 0.5f};
  shape_set_size(300, 200, world, shape);
  EXPECT_EQ(*world.get<Geometry>(shape), (Geometry{Geometry::rounded_rect, {300, 200, 7}}));
  EXPECT_EQ(world.get<core::Transform>(shape)->scale, (core::Vec2{-1, 1}));
}

TEST_F(ShapePanel, EditingPutsTheLabelBackIntoItsArea) {
  const Entity shape = create(json::parse(R"({"shape": "ellipse", "text": "a"})"));
  const TextArea area = shape_text_area(*world.get<Geometry>(shape));
  {
    // Puts the label out of step with its shape; the scope ends the mutable handle before editing
    // begins.
    auto label = world.get_mut<TextBoxContent>(shape);
    label->width = 10;
    label->single_line = true;
  }
  ShapeTextBehavior().begin_editing(world, shape, core::Vec2{0, 0});
  {
    const auto label = world.get<TextBoxContent>(shape);
    EXPECT_EQ(label->width, area.width);
    EXPECT_FALSE(label->single_line);
    EXPECT_TRUE(label->is_editing);
  }

  // Nothing differs now: the label is not marked again.
  world.changes.clear();
  sync_shape_text_box(world, shape);
  EXPECT_FALSE(world.changes.changed_entities_of<TextBoxContent>().contains(shape));
}

// The rectangle is scaled and moved but not turned: the rotation is returned separately as the
// angle. The negative x scale swaps the sides, so the left edge comes from the outline's right
// one; a max_x of 50 would land at 10 - 100 = -90.
TEST_F(ShapePanel, OrientedBoundsFollowTheOutlineOfTheKind) {
  const Entity star = create(json::parse(R"({"shape": "star", "position": [10, 0], "scale": [-2, 1], "rotation": 0.5})"));
  const core::Transform transform = *world.get<core::Transform>(star);
  // The box passed in is empty, so the result can only come from the entity's geometry.
  const core::OrientedRect frame = shape_oriented_bounds(core::BoundingBox{}, transform, world, star);
  const core::Rect own = core::geometry_local_bounds(*world.get<Geometry>(star));
  EXPECT_FLOAT_EQ(frame.rect.min_x, 10 - 2 * own.max_x);
  EXPECT_FLOAT_EQ(frame.rect.max_x, 10 - 2 * own.min_x);
  EXPECT_FLOAT_EQ(frame.rect.min_y, own.min_y);
  EXPECT_FLOAT_EQ(frame.angle, 0.5f);
}

}  // namespace
}  // namespace quillmere::plugins::shape
