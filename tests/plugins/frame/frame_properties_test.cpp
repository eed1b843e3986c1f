/*
 * Checks the property object that the plug-in builds from a frame for the panels. Each test makes
 * a frame through the fixture, sometimes alters its components directly, and compares the
 * resulting JSON. Colours and opacities are split into separate keys, and invisible paint is
 * written as "none". The title takes one of two forms: when idle, its entity id is part of the
 * frame object; while edited, a separate text object takes its place. If a needed component is
 * missing there are no properties at all.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/frame/frame_plugin.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;

class FrameProperties : public testing::FrameWorld {
 protected:
  json properties_of(Entity entity) const {
    const auto properties = plugin.properties(world, entity);
    // The string "none" stands for an empty answer, so tests can compare it like any other JSON
    // value.
    return properties ? *properties : json("none");
  }

  void set_editing(Entity title, bool editing) {
    world.get_mut<core::text::TextBoxContent>(title)->is_editing = editing;
  }

  FramePlugin plugin;
};

TEST_F(FrameProperties, AnIdleTitleIsNamedInTheFrameObject) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Plan"}, {"notes", "n"}, {"width", 200},
                                    {"height", 100}, {"fillColor", "#112233"}, {"fillOpacity", 40},
                                    {"strokeColor", "#445566"}, {"strokeWidth", 3}, {"strokeStyle", "dotted"},
                                    {"titleColor", "#010203"}, {"titleFillColor", "#FF000080"}});
  // The local size, whatever the element's scale.
  world.get_mut<core::Transform>(entity)->scale = {2.0f, 3.0f};
  const Entity title = title_of(entity);

  // The title fill #FF000080 is split in two: the colour loses its alpha digits, and 0x80 is 128,
  // with 128 / 255 about 0.502, hence 50 percent. The stroke opacity was not given and comes out
  // as 100.
  const json expected_shape = json::parse(R"({
    "fillColor": "#112233", "fillOpacity": 40, "fillType": "solid", "isFrame": true,
    "strokeColor": "#445566", "strokeOpacity": 100, "strokeWidth": 3.0, "strokeStyle": "dotted",
    "titleColor": "#010203", "titleFillColor": "#FF0000", "titleFillOpacity": 50
  })");
  // With the scale of 2 by 3 applied the size would read 400 by 300; the expected 200 by 100 shows
  // that scale is left out.
  json expected_frame = json::parse(R"({
    "title": "Plan", "notes": "n", "width": 200.0, "height": 100.0,
    "fillColor": "#112233", "fillOpacity": 40,
    "strokeColor": "#445566", "strokeOpacity": 100, "strokeWidth": 3.0, "strokeStyle": "dotted"
  })");
  // The id is known only at run time, so it is added here, in its local form and not as a wire id.
  expected_frame["titleTextEntityId"] = title.to_bits();
  EXPECT_EQ(properties_of(entity), (json{{"frame", expected_frame}, {"shape", expected_shape}}));
}

TEST_F(FrameProperties, InvisiblePaintIsWrittenAsNoneWithItsOpacity) {
  struct Case {
    const char* name;
    json record;
    const char* key;
    json color;
    const char* opacity_key;
    int opacity;
  };
  // Either zero alpha or zero width hides a stroke. With width 0 the opacity still reads 50, so
  // the panel keeps the real value, while zero alpha reads 0.
  const Case cases[] = {
      {"fill alpha 0", {{"fillOpacity", 0}}, "fillColor", "none", "fillOpacity", 0},
      {"stroke width 0 at alpha 0.5", {{"strokeOpacity", 50}, {"strokeWidth", 0}}, "strokeColor", "none",
       "strokeOpacity", 50},
      {"stroke alpha 0", {{"strokeOpacity", 0}}, "strokeColor", "none", "strokeOpacity", 0},
      {"title fill alpha 0", {{"titleFillColor", "#FF000000"}}, "titleFillColor", "none", "titleFillOpacity", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the type is added to a copy.
    json record = c.record;
    record["type"] = "frame";
    const json shape = properties_of(create(record))["shape"];
    EXPECT_EQ(shape[c.key], c.color);
    EXPECT_EQ(shape[c.opacity_key], c.opacity);
  }
  // The loop looks at the shape object; this repeats the zero-width case for the frame object,
  // which has stroke keys of its own.
  const json zero_width = properties_of(create(json{{"type", "frame"}, {"strokeOpacity", 50}, {"strokeWidth", 0}}));
  EXPECT_EQ(zero_width["frame"]["strokeWidth"], 0.0);
  EXPECT_EQ(zero_width["frame"]["strokeColor"], "none");
}

TEST_F(FrameProperties, AnAlphaOfAnEighthIsThirteenPercent) {
  const Entity entity = create(json{{"type", "frame"}});
  world.get_mut<Frame>(entity)->fill_color.a = 0.125f;
  // 0.125 is exact in a float and gives 12.5 percent. Rounding the half up gives 13, where
  // truncating or rounding half to even would give 12.
  EXPECT_EQ(properties_of(entity)["frame"]["fillOpacity"], 13);
}

TEST_F(FrameProperties, AnEditedTitleGivesTheEditorsObjectInsteadOfTheEntityId) {
  // The position is the frame's centre: the left edge is 100 - 200 / 2 = 0 and the top edge 50 -
  // 100 / 2 = 0. The expected title bounds, from y -40 to 0, follow from that.
  const Entity entity = create(json{{"type", "frame"}, {"x", 100}, {"y", 50}, {"width", 200}, {"height", 100}});
  const Entity title = title_of(entity);
  set_editing(title, true);
  // Gives 30064771114, a value set by hand so that it can be told apart from the title's local id.
  constexpr std::uint64_t wire = (std::uint64_t{7} << 32) + 42;
  // The mapping is kept in two tables, one for each direction, and both are filled so that they
  // agree.
  world.wire_id_by_entity.insert_or_assign(title, wire);
  world.entity_by_wire_id[wire] = title;

  const json properties = properties_of(entity);
  ASSERT_TRUE(properties.contains("frameText")) << properties.dump();
  // The two forms exclude each other: once the text object is there, the frame object no longer
  // names the title.
  EXPECT_FALSE(properties["frame"].contains("titleTextEntityId"));
  const json& text = properties["frameText"];
  EXPECT_EQ(text["textEntityId"], wire);
  EXPECT_EQ(text["fixedScreenSize"], true);
  // The title's box (200 × 40) sits above the frame's top edge, placed relative to the frame's centre.
  EXPECT_EQ(text["textWorldBounds"], json::parse(R"({"min": {"x": 0.0, "y": -40.0}, "max": {"x": 200.0, "y": 0.0}})"));
  EXPECT_EQ(text["isEditing"], true) << "the text box's own properties are the base";
}

TEST_F(FrameProperties, AnUnmappedEditedTitleIsNamedByItsLocalId) {
  const Entity entity = create(json{{"type", "frame"}});
  const Entity title = title_of(entity);
  set_editing(title, true);
  // Without a wire id the text object falls back to the local id bits instead of leaving the key
  // out.
  EXPECT_EQ(properties_of(entity)["frameText"]["textEntityId"], title.to_bits());
}

TEST_F(FrameProperties, NoPropertiesWithoutEveryPartTheyComeFrom) {
  const Entity no_title = create(json{{"type", "frame"}});
  // Clears the frame's record of its title while the title entity itself lives on, so the record
  // is what counts.
  world.get_mut<Frame>(no_title)->title_entity.reset();
  const Entity no_text_box = create(json{{"type", "frame"}});
  (void)world.remove_component<core::text::TextBoxContent>(title_of(no_text_box));
  const Entity no_bounds = create(json{{"type", "frame"}});
  (void)world.remove_component<core::BoundingBox>(no_bounds);
  const Entity not_a_frame = world.spawn();
  // Each entity lacks one part: the recorded title, the title's text box, the frame's bounds, or
  // the Frame itself.
  for (const Entity entity : {no_title, no_text_box, no_bounds, not_a_frame}) {
    EXPECT_EQ(properties_of(entity), "none");
  }
}

TEST_F(FrameProperties, TypeTagsNameAFrameAndAShape) {
  const Entity entity = create(json{{"type", "frame"}});
  // The order is part of the check, with the frame tag ahead of the shape tag.
  EXPECT_EQ(plugin.type_tags(world, entity), (std::vector<std::string>{"frame", "shape"}));
  EXPECT_TRUE(plugin.type_tags(world, world.spawn()).empty());
  EXPECT_TRUE(plugin.owns(world, entity));
}

}  // namespace
}  // namespace quillmere::plugins::frame
