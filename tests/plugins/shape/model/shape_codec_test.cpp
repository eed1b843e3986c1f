/*
 * Drives the shape factory against a world: JSON records go in through create and replace, become
 * components on an entity, and come out again through serialize. Most tests compare the written
 * JSON text, so they pin key names, number forms and defaults together. Others look at the
 * components directly, at the child rings of a db shape, or at what a failed call leaves behind.
 * The fixture supplies the world, the factory and the helpers create, written, written_json and
 * ring_count. Records created as plain get no label, which keeps the text keys out of the expected
 * output.
 */
#include "quillmere/plugins/shape/model/shape_codec.hpp"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "geometry/shape_outline.hpp"
#include "model/shape_values.hpp"
#include "plugins/shape/shape_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::DbStrokeStyle;
using core::Entity;
using core::Fill;
using core::Geometry;
using core::PolylineGeometry;
using core::text::TextBoxContent;
using nlohmann::json;

using ShapeCodec = testing::ShapeWorld;

TEST_F(ShapeCodec, BareRecordIsALabelledRectAndWritesBackItsKeys) {
  const Entity shape = create(json::parse(R"({"type": "shape"})"));

  // With no shape and no size in the record, the result is a rect of 100 by 100.
  EXPECT_EQ(*world.get<Geometry>(shape), (Geometry{Geometry::rect, {100, 100, 0}}));
  EXPECT_FALSE(world.world.has<Fill>(shape));
  EXPECT_FALSE(world.world.has<PolylineGeometry>(shape));
  EXPECT_EQ(*world.get<core::Transform>(shape), core::Transform{});
  EXPECT_EQ(*world.get<core::ZIndex>(shape), (core::ZIndex{1, core::ZIndex::normal_layer}));
  // The box is local and centred on the origin, so a size of 100 spans -50 to 50.
  EXPECT_EQ(*world.get<core::BoundingBox>(shape), (core::BoundingBox{{-50, -50}, {50, 50}}));
  EXPECT_EQ(world.get<core::EntityType>(shape)->name, "shape");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(shape));
  EXPECT_TRUE(world.world.has<core::Connectable>(shape));
  EXPECT_TRUE(world.world.has<core::ClipChildren>(shape));
  EXPECT_TRUE(world.world.has<core::text::TextBoxLinks>(shape));

  const auto label = world.get<TextBoxContent>(shape);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->font_size, 24);
  EXPECT_EQ(label->effective_font_size, 24);
  EXPECT_EQ(label->padding, 0);
  EXPECT_EQ(label->color, core::text::default_text_color);
  EXPECT_EQ(label->alignment, core::text::TextAlign::Center);
  EXPECT_EQ(label->vertical_align, core::text::VerticalAlign::Center);
  // An empty label still holds one block, which is written below as a paragraph with an empty
  // text.
  EXPECT_EQ(label->blocks.size(), 1u);
  // The rect's inscribed area, fixed, centred, clipped and with a fixed font.
  const TextArea area = shape_text_area(Geometry{Geometry::rect, {100, 100, 0}});
  // The expected size comes from the same function the text area tests pin down, so a change of
  // margin needs no edit here.
  EXPECT_EQ(label->width, area.width);
  EXPECT_EQ(label->height, area.height);
  EXPECT_TRUE(label->centered);
  EXPECT_TRUE(label->overflow_clip);
  EXPECT_EQ(label->resize_mode, core::text::ResizeMode::FixedFont);
  // Creation only marks the label for layout; the layout itself has not been run yet.
  EXPECT_TRUE(label->layout_dirty);

  // The keys are in alphabetical order because nlohmann::json keeps objects sorted. A missing fill
  // is written as null, while a missing stroke has no key at all. Sizes are floats and print as
  // 100.0, while zIndex is an integer and prints as 1.
  EXPECT_EQ(written(shape),
            R"({"alignment":"center","blocks":[{"spans":[{"text":""}],"type":"paragraph"}],"fill":null,)"
            R"("fontSize":24.0,"padding":0.0,"position":[0.0,0.0],"shape":"rect","size":[100.0,100.0],)"
            R"("textColor":"#191919","type":"shape","verticalAlign":"middle","zIndex":1})");
}

TEST_F(ShapeCodec, EveryKindWritesItsNameAndValues) {
  struct Case {
    // The record may use an alias or another spelling for the kind; the expected text carries the
    // one name that is written back.
    const char* record;
    const char* expected;
  };
  // Aliases such as rhombus, callout, database and plus are written back as diamond, speechBubble,
  // db and cross. A cornerRadius of the wrong type yields the default 10 and does not fall through
  // to corner_radius. The document's fold follows its size: a height of 50 gives 10 and a height
  // of 100 gives 20. A size with one number keeps the default for the other.
  const Case cases[] = {
      {R"({"shape": "circle"})",
       R"({"fill":null,"position":[0.0,0.0],"radius":50.0,"shape":"circle","type":"shape","zIndex":1})"},
      {R"({"size": [120, 60]})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"rect","size":[120.0,60.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "rounded_rect", "corner_radius": 6})",
       R"({"cornerRadius":6.0,"fill":null,"position":[0.0,0.0],"shape":"roundedRect","size":[100.0,100.0],)"
       R"("type":"shape","zIndex":1})"},
      {R"({"shape": "roundedRect", "cornerRadius": "6", "corner_radius": 3})",
       R"({"cornerRadius":10.0,"fill":null,"position":[0.0,0.0],"shape":"roundedRect","size":[100.0,100.0],)"
       R"("type":"shape","zIndex":1})"},
      {R"({"shape": "ellipse", "rx": 70})",
       R"({"fill":null,"position":[0.0,0.0],"rx":70.0,"ry":30.0,"shape":"ellipse","type":"shape","zIndex":1})"},
      {R"({"shape": "document", "size": [200, 50]})",
       R"({"fill":null,"foldSize":10.0,"position":[0.0,0.0],"shape":"document","size":[200.0,50.0],)"
       R"("type":"shape","zIndex":1})"},
      {R"({"shape": "document", "size": [200]})",
       R"({"fill":null,"foldSize":20.0,"position":[0.0,0.0],"shape":"document","size":[200.0,100.0],)"
       R"("type":"shape","zIndex":1})"},
      {R"({"shape": "triangle"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"triangle","size":[100.0,100.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "rhombus"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"diamond","size":[100.0,100.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "pentagon"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"pentagon","size":[100.0,100.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "hexagon"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"hexagon","size":[100.0,100.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "star"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"star","size":[100.0,100.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "octagon"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"octagon","size":[100.0,100.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "arrow-right"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"arrowRight","size":[140.0,80.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "arrow_left"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"arrowLeft","size":[140.0,80.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "doubleArrow"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"arrowBoth","size":[160.0,80.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "callout"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"speechBubble","size":[160.0,120.0],"type":"shape",)"
       R"("zIndex":1})"},
      {R"({"shape": "cloud"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"cloud","size":[120.0,80.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "database"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"db","size":[120.0,80.0],"type":"shape","zIndex":1})"},
      {R"({"shape": "plus"})",
       R"({"fill":null,"position":[0.0,0.0],"shape":"cross","size":[100.0,100.0],"type":"shape","zIndex":1})"},
  };
  for (const Case& c : cases) {
    // Plain creation leaves out the label, so the expected texts hold only the keys that depend on
    // the kind.
    const Entity shape = create(json::parse(c.record), /*plain=*/true);
    EXPECT_EQ(written(shape), c.expected) << c.record;
  }
}

TEST_F(ShapeCodec, StyledLabelledShapeWritesEveryKey) {
  const Entity shape = create(json::parse(R"({
    "type": "shape", "shape": "roundedRect", "size": [200, 100], "cornerRadius": 12,
    "position": [10, 20], "rotation": 1.1, "scale": [2, 1], "zIndex": 7,
    "fill": {"type": "linear", "colorStart": "#336699", "colorEnd": "#ffffff", "angle": 0.5, "opacity": 80},
    "stroke": {"color": "#ff000080", "width": 3, "style": "dotted"},
    "text": "Hi", "fontSize": 18, "padding": 4, "textColor": "#112233",
    "alignment": "left", "verticalAlign": "bottom"})"));
  // The fill's opacity of 80 is folded into the start colour as alpha, 0.8 · 255 = 204 = CC, and
  // is also written as its own key. Colours come back in upper case, with the alpha digits left
  // off when opaque. The rotation of 1.1 is stored as a float, so it prints as 1.100000023841858.
  EXPECT_EQ(written(shape),
            R"({"alignment":"left","blocks":[{"spans":[{"text":"Hi"}],"type":"paragraph"}],"cornerRadius":12.0,)"
            R"("fill":{"angle":0.5,"colorEnd":"#FFFFFF","colorStart":"#336699CC","opacity":80,"type":"linear"},)"
            R"("fontSize":18.0,"padding":4.0,"position":[10.0,20.0],"rotation":1.100000023841858,"scale":[2.0,1.0],)"
            R"("shape":"roundedRect","size":[200.0,100.0],"stroke":{"color":"#FF000080","style":"dotted","width":3.0},)"
            R"("textColor":"#112233","type":"shape","verticalAlign":"bottom","zIndex":7})");
}

TEST_F(ShapeCodec, UnknownKindFailsAndLeavesTheEntityEmpty) {
  // Neither a longer word that begins with a known name nor a known name in another case is
  // accepted.
  for (const char* name : {"hexagonal", "Rect"}) {
    const Entity entity = world.spawn();
    const auto created = factory.create(world, entity, json{{"shape", name}});
    ASSERT_FALSE(created) << name;
    EXPECT_EQ(created.error().text, std::string("Unknown shape type: ") + name);
    // The kind is checked before anything is inserted, so a failed create leaves no half-built
    // shape on the entity.
    EXPECT_FALSE(world.world.has<core::Transform>(entity));
    EXPECT_FALSE(world.world.has<Geometry>(entity));
  }
}

TEST_F(ShapeCodec, FillForms) {
  struct Case {
    const char* record;
    const char* written_fill;
  };
  // An explicit "none" in any case, or null, wins over fillColor, which counts only when fill is
  // absent. A channel of 0.5 becomes 127.5 and is rounded to 80 in hex. An unknown gradient type
  // falls back to a solid fill of its start colour. Opacity must be a whole number in range: 150,
  // 50.5 and -5 all become 100. The opacity replaces the start colour's own alpha, so #ff000040 at
  // 100 is written as #FF0000.
  const Case cases[] = {
      {R"({"fill": "none"})", "null"},
      {R"({"fill": "NONE", "fillColor": "#ff0000"})", "null"},
      {R"({"fill": null, "fillColor": "#ff0000"})", "null"},
      {R"({"fill": "#ff000080"})", R"("#FF000080")"},
      {R"({"fill": "#00ff00"})", R"("#00FF00")"},
      {R"({"fill": {"r": 1, "g": 0.5, "b": 0}})", R"("#FF8000")"},
      {R"({"fill": {"type": "conic", "colorStart": "#00ff00"}})", R"("#00FF00")"},
      {R"({"fillColor": "#123456"})", R"("#123456")"},
      {R"({"fill": {"type": "radial", "colorStart": "#ff0000", "colorEnd": "#0000ff", "opacity": 50}})",
       R"({"angle":0.0,"colorEnd":"#0000FF","colorStart":"#FF000080","opacity":50,"type":"radial"})"},
      {R"({"fill": {"type": "linear", "colorStart": "#ff000040", "opacity": 150}})",
       R"({"angle":0.0,"colorEnd":"#000000","colorStart":"#FF0000","opacity":100,"type":"linear"})"},
      {R"({"fill": {"type": "linear", "opacity": 50.5}})",
       R"({"angle":0.0,"colorEnd":"#000000","colorStart":"#000000","opacity":100,"type":"linear"})"},
      {R"({"fill": {"type": "linear", "opacity": -5}})",
       R"({"angle":0.0,"colorEnd":"#000000","colorStart":"#000000","opacity":100,"type":"linear"})"},
  };
  for (const Case& c : cases) {
    const Entity shape = create(json::parse(c.record), /*plain=*/true);
    EXPECT_EQ(written_json(shape)["fill"].dump(), c.written_fill) << c.record;
  }
}

TEST_F(ShapeCodec, StrokeForms) {
  struct Case {
    const char* record;
    const char* written_stroke;  // "none" without an outline
    // Expected only where an outline exists; for a record without one the value is not looked at.
    float dash_spacing;
  };
  // An empty stroke object, a width alone or a colour alone is enough for an outline, with black,
  // solid and width 2 filling the gaps. A style alone is not. The spacing follows the width: at
  // width 2, dashed gives 24 and dotted gives 6.
  const Case cases[] = {
      {R"({"stroke": {}})", R"({"color":"#000000","style":"solid","width":2.0})", 0},
      {R"({"strokeWidth": 3})", R"({"color":"#000000","style":"solid","width":3.0})", 0},
      {R"({"strokeStyle": "dashed"})", "none", 0},
      {R"({"stroke": "red"})", R"({"color":"#FF0000","style":"solid","width":2.0})", 0},
      {R"({"stroke": "None", "strokeColor": "#ff0000"})", "none", 0},
      {R"({"strokeColor": "#00ff00", "strokeStyle": "wavy"})", R"({"color":"#00FF00","style":"wavy","width":2.0})",
       0},
      {R"({"stroke": {"width": 2, "style": "dashed"}})", R"({"color":"#000000","style":"dashed","width":2.0})", 24},
      {R"({"stroke": {"width": 2, "style": "dotted"}})", R"({"color":"#000000","style":"dotted","width":2.0})", 6},
  };
  for (const Case& c : cases) {
    const Entity shape = create(json::parse(c.record), /*plain=*/true);
    const json record = written_json(shape);
    // Without an outline the key is absent, so the test puts the word none in its place to compare
    // both situations in one column.
    EXPECT_EQ(record.contains("stroke") ? record["stroke"].dump() : "none", c.written_stroke) << c.record;
    // Rows without a stroke have no outline component, and the checks on it are skipped for them.
    if (const auto outline = world.get<PolylineGeometry>(shape)) {
      EXPECT_EQ(outline->dash_spacing, c.dash_spacing) << c.record;
      EXPECT_TRUE(outline->closed) << c.record;
      EXPECT_EQ(world.get<core::LocalZ>(shape)->value, 1) << c.record;
      EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(shape)) << c.record;
    }
  }
}

TEST_F(ShapeCodec, RejectedColourFailsBeforeAnyChange) {
  const Entity fresh = world.spawn();
  // A colour that is present but null is an error, unlike a missing colour, which takes the
  // default black.
  const auto created = factory.create(world, fresh, json::parse(R"({"stroke": {"color": null}})"));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text, "Invalid color format");
  EXPECT_FALSE(world.world.has<core::Transform>(fresh));

  const Entity shape = create(json::parse(R"({"fill": "#ff0000", "stroke": {"width": 4}})"));
  const std::string before = written(shape);
  // The size in this record is valid, but the bad fill must stop it from being applied too. The
  // record therefore has to be read in full before the first component is written, and the text
  // before and after must match.
  EXPECT_FALSE(factory.replace(world, shape, json::parse(R"({"size": [10, 10], "fill": "#zz0000"})")));
  EXPECT_EQ(written(shape), before);
}

TEST_F(ShapeCodec, DeadEntityFailsWithTheStoreError) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  const auto created = factory.create(world, entity, json::parse(R"({"type": "shape"})"));
  ASSERT_FALSE(created);
  // The transform is the first component to be inserted, so its insertion is the one that reports
  // the dead entity. The store's own message is kept behind the prefix.
  EXPECT_EQ(created.error().text,
            "Failed to insert transform: " + core::to_string(core::WorldError::entity_not_found(entity)));
}

TEST_F(ShapeCodec, StackingValue) {
  struct Case {
    const char* record;
    std::int32_t z;
  };
  // Fractions are cut towards zero, so 2.7 gives 2 and -3.5 gives -3. A value beyond 32 bits is
  // held at the largest one, 2147483647. The short key z is used only when zIndex is absent: a
  // zIndex that is a string gives the default 1 even with z beside it.
  const Case cases[] = {
      {R"({"zIndex": 2.7})", 2},          {R"({"zIndex": -3.5})", -3}, {R"({"zIndex": 1e12})", 2147483647},
      {R"({"zIndex": "5", "z": 4})", 1}, {R"({"z": 4})", 4},          {R"({})", 1},
  };
  for (const Case& c : cases) {
    const Entity shape = create(json::parse(c.record), /*plain=*/true);
    EXPECT_EQ(world.get<core::ZIndex>(shape)->value, c.z) << c.record;
  }
}

TEST_F(ShapeCodec, InPlaceStackingChangeIsRecorded) {
  const Entity shape = create(json::parse(R"({"zIndex": 3})"), /*plain=*/true);
  // Creation has recorded changes of its own. Without this the check below would pass even if the
  // replacement recorded nothing.
  world.changes.clear();
  ASSERT_TRUE(factory.replace(world, shape, json::parse(R"({"zIndex": 5})")));
  EXPECT_EQ(world.get<core::ZIndex>(shape)->value, 5);
  // The component exists already and only its value changes, so the change has to be recorded for
  // that case as well as for an insertion.
  EXPECT_TRUE(world.changes.changed_entities_of<core::ZIndex>().contains(shape));
}

TEST_F(ShapeCodec, UpdateKeepsPlacementAndPreviousStyle) {
  const Entity shape = create(json::parse(R"({"position": [10, 20], "fill": "#ff0000", "stroke": {"width": 4}})"));
  {
    // The scale is set on the component, not through a record, so it can only survive the
    // replacement if replace leaves the transform alone. This access ends with the block, before
    // the factory works on the world again.
    auto transform = world.get_mut<core::Transform>(shape);
    transform->scale = {2, 1};
  }
  ASSERT_TRUE(factory.replace(world, shape,
                              json::parse(R"({"position": [99, 99], "rotation": 1, "size": [50, 40], "fill": "none",
                                              "textColor": "#ff0000"})")));
  const auto transform = world.get<core::Transform>(shape);
  // The record asks for (99, 99) and a rotation of 1, and both are ignored: placement belongs to
  // the entity once it exists.
  EXPECT_EQ(transform->position, (core::Vec2{10, 20}));
  EXPECT_EQ(transform->rotation, 0);
  // A fill of none does not clear the fill on replacement; the red from creation stays. The
  // stroke, which the record doesn't mention, stays too.
  EXPECT_EQ(world.get<Fill>(shape)->start, (utils::Color{1, 0, 0, 1}));
  EXPECT_EQ(world.get<PolylineGeometry>(shape)->thickness, 4);
  // The size, in contrast, is taken from the record: 50 by 40 gives half sizes of 25 and 20.
  EXPECT_EQ(*world.get<core::BoundingBox>(shape), (core::BoundingBox{{-25, -20}, {25, 20}}));

  // A stroke on update is built at the existing scale, not the record's.
  ASSERT_TRUE(factory.replace(world, shape, json::parse(R"({"scale": [1, 1], "stroke": {"width": 4, "style": "dashed"}})")));
  // This record has no size, so the rect is back at 100 by 100. At scale (2, 1) the dashed inset
  // is 2 / 2 = 1 across and 2 down, so the first corner is (-49, -48); the record's scale of 1
  // would give (-48, -48).
  const ShapeOutline expected = shape_outline(Geometry{Geometry::rect, {100, 100, 0}}, 4, stroke_dashed, 2, 1);
  EXPECT_EQ(world.get<PolylineGeometry>(shape)->points, expected.points);
}

TEST_F(ShapeCodec, DatabaseStrokeStyleAndRings) {
  const Entity db = create(json::parse(R"({"shape": "db", "stroke": {"width": 4, "style": "dotted"}})"));
  // Dotted spacing is three times the width, 3 · 4 = 12, which agrees with the 6 expected for
  // width 2 in the stroke table.
  EXPECT_EQ(*world.get<DbStrokeStyle>(db), (DbStrokeStyle{DbStrokeStyle::dotted, 12}));
  EXPECT_EQ(ring_count(db), 3u);

  ASSERT_TRUE(factory.replace(world, db, json::parse(R"({"shape": "db"})")));
  // A replacement without a stroke keeps the component but resets its spacing to 0, and the ring
  // children are removed.
  EXPECT_EQ(*world.get<DbStrokeStyle>(db), (DbStrokeStyle{3, 0}));
  EXPECT_EQ(ring_count(db), 0u);

  const Entity wavy = create(json::parse(R"({"shape": "db", "stroke": {"style": "wavy"}})"));
  // The db style has no wavy form of its own here, so wavy is stored as solid with no spacing.
  EXPECT_EQ(*world.get<DbStrokeStyle>(wavy), (DbStrokeStyle{DbStrokeStyle::solid, 0}));
}

TEST_F(ShapeCodec, DatabaseTurnedIntoAnotherKindLosesItsRings) {
  const Entity db = create(json::parse(R"({"shape": "db", "stroke": {"width": 2}})"));
  // A second db stands by to show that only the rings of the replaced entity are removed.
  const Entity other = create(json::parse(R"({"shape": "db", "stroke": {"width": 2}})"));
  ASSERT_EQ(ring_count(db), 3u);
  ASSERT_TRUE(factory.replace(world, db, json::parse(R"({"shape": "rect", "stroke": {"width": 2}})")));
  EXPECT_EQ(ring_count(db), 0u);
  EXPECT_EQ(ring_count(other), 3u);
  ASSERT_TRUE(factory.replace(world, db, json::parse(R"({"shape": "db", "stroke": {"width": 2}})")));
  // Exactly three again: rings are made afresh on the way back to db, without leftovers adding to
  // the count.
  EXPECT_EQ(ring_count(db), 3u);
}

TEST_F(ShapeCodec, LabelColourAndLayoutMode) {
  struct Case {
    const char* record;
    const char* text_color;
    bool bounds_mode;
  };
  // The label colour takes hex digits with or without the leading #, but not a name: red gives the
  // default here, though the same word is accepted as a stroke colour. The layout mode is matched
  // with its exact case, and the key is written only for bounds.
  const Case cases[] = {
      {R"({"textColor": "#FF8000"})", "#FF8000", false},
      {R"({"textColor": "ff8000"})", "#FF8000", false},
      {R"({"textColor": "red"})", "#191919", false},
      {R"({"textLayoutMode": "bounds"})", "#191919", true},
      {R"({"textLayoutMode": "bounds", "stroke": {"width": 6}})", "#191919", true},
      {R"({"textLayoutMode": "Bounds"})", "#191919", false},
  };
  for (const Case& c : cases) {
    // These shapes keep their label, since textColor is written only for a shape that has one.
    const Entity shape = create(json::parse(c.record));
    const json record = written_json(shape);
    EXPECT_EQ(record["textColor"], c.text_color) << c.record;
    EXPECT_EQ(record.contains("textLayoutMode"), c.bounds_mode) << c.record;
  }
}

TEST_F(ShapeCodec, DisabledTextGetsNoNewLabelButAnOldOneIsWritten) {
  const Entity plain = create(json::parse(R"({"text": "x"})"), /*plain=*/true);
  // Text in the record is not enough to make a label when text is disabled.
  EXPECT_FALSE(world.world.has<TextBoxContent>(plain));
  EXPECT_FALSE(written_json(plain).contains("fontSize"));

  const Entity labelled = create(json::parse(R"({"text": "x"})"));
  // The marker is added after the label was made, which gives the one combination where both exist
  // on an entity.
  ASSERT_TRUE(world.insert_component(labelled, core::DisableShapeText{}));
  ASSERT_TRUE(factory.replace(world, labelled, json::parse(R"({"text": "changed"})")));
  // The replacement leaves the existing label untouched, so the old text is still what gets
  // written.
  EXPECT_EQ(written_json(labelled)["blocks"][0]["spans"][0]["text"], "x");
}

TEST_F(ShapeCodec, StickyNotesHaveNoSnapshot) {
  for (const char* type : {"sticker", "Sticker"}) {
    const Entity entity = world.spawn();
    // The type is set before create, and the result depends on create leaving it in place.
    ASSERT_TRUE(world.insert_component(entity, core::EntityType{type}));
    ASSERT_TRUE(factory.create(world, entity, json::object()));
    EXPECT_TRUE(factory.serialize(world, entity)) << type;
    // Only the exact lower-case name is refused a snapshot. Plain serialization works for both
    // spellings.
    EXPECT_EQ(factory.snapshot(world, entity).has_value(), std::string(type) != "sticker") << type;
  }
}

TEST_F(ShapeCodec, RemoveTakesTheShapeAndItsChildrenAndKeepsKindMarkers) {
  const Entity db = create(json::parse(R"({"shape": "db", "stroke": {"width": 2}})"));
  // An ordinary child, not a ring, shows that removal covers whatever is parented to the shape.
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, core::Parent{db}));
  ASSERT_EQ(ring_count(db), 3u);

  // The children are despawned, but the shape's own entity is only stripped of components: it
  // stays alive with the markers checked at the end.
  ASSERT_TRUE(factory.remove(world, db));
  EXPECT_EQ(ring_count(db), 0u);
  EXPECT_FALSE(world.world.contains(child));
  for (const bool gone : {world.world.has<core::Transform>(db), world.world.has<Geometry>(db),
                          world.world.has<PolylineGeometry>(db), world.world.has<TextBoxContent>(db),
                          world.world.has<core::BoundingBox>(db), world.world.has<core::ZIndex>(db)}) {
    EXPECT_FALSE(gone);
  }
  EXPECT_TRUE(world.world.has<core::EntityType>(db));
  EXPECT_TRUE(world.world.has<core::Connectable>(db));
  EXPECT_TRUE(world.world.has<core::ClipChildren>(db));
  EXPECT_TRUE(world.world.has<DbStrokeStyle>(db));
  // With the geometry gone there is nothing left to describe, so serialization has to fail even
  // though the type marker is still there.
  EXPECT_FALSE(factory.serialize(world, db));
}

TEST_F(ShapeCodec, PasteOffsetShiftsPlacementNumbersOnly) {
  struct Case {
    const char* before;
    const char* after;
  };
  // Shifted numbers become floats, so 10 + 5 is written as 15.0, while the third position value is
  // not touched and stays the integer 3. A position with fewer than two values, a number given as
  // a string and a record that is not an object are all left as they were.
  const Case cases[] = {
      {R"({"x": 10, "y": 20, "position": [1, 2, 3]})", R"({"position":[6.0,-3.0,3],"x":15.0,"y":15.0})"},
      {R"({"position": [1]})", R"({"position":[1]})"},
      {R"({"x": "10"})", R"({"x":"10"})"},
      {R"([1, 2])", R"([1,2])"},
  };
  for (const Case& c : cases) {
    json component = json::parse(c.before);
    factory.offset_position(component, 5, -5);
    EXPECT_EQ(component.dump(), c.after) << c.before;
  }
}

}  // namespace
}  // namespace quillmere::plugins::shape

namespace quillmere::plugins::shape {
namespace {

TEST_F(ShapeCodec, ExtremeNumbersStillGiveAShape) {
  // The values sit at the limits of float: 1e39 is above its largest value of about 3.4e38, 1e-45
  // is near its smallest step above zero, and others are negative or zero. Sums and products made
  // from them can overflow to infinity, and later steps must cope with that.
  const char* records[] = {
      R"({"shape": "cloud", "size": [1e39, -5], "stroke": {"width": 1e30, "style": "dashed"}})",
      R"({"shape": "star", "size": [-100, 0], "stroke": {"width": -3}})",
      R"({"shape": "db", "size": [3.4e38, 3.4e38], "stroke": {"width": 2, "style": "dotted"}, "text": "x"})",
      R"({"shape": "circle", "radius": -1e38, "stroke": {}, "scale": [0, -1e-30]})",
      R"({"shape": "document", "size": [1e-45, 1e-45], "foldSize": 1e38, "stroke": {"style": "wavy"}})",
      R"({"shape": "speechBubble", "position": [1e39, -1e39], "rotation": 1e39, "fontSize": 1e39, "padding": -1})",
  };
  for (const char* record : records) {
    const Entity shape = create(nlohmann::json::parse(record));
    // Only success is required, not particular numbers, since what such sizes turn into is of no
    // interest here.
    EXPECT_TRUE(factory.serialize(world, shape)) << record;
    // Runs the follow-up step for an applied command on the same extreme shape. Nothing is
    // compared afterwards; the call just has to return.
    on_shape_command_applied(world, shape);
  }
}

}  // namespace
}  // namespace quillmere::plugins::shape
