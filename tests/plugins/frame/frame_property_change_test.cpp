/*
 * Checks how a change sent by the panels is applied to a frame and to the components that paint
 * it. The change first alters the Frame, whose fields are then the source for the fill and the
 * border outline; the border also needs the bounding box for its size. The title's text box is
 * restyled when the change has a title key. The tests therefore compare the Frame for the grammar
 * of the keys, and the painted components and change marks for the repainting.
 */
#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/plugins/frame/frame_plugin.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
using utils::Color;

// Turns a colour byte into the 0 to 1 range, so 0x80 gives 128 / 255, about 0.502. It matches
// colours read from hex digits, while percentages give round values such as 0.5.
constexpr float byte(int value) { return static_cast<float>(value) / 255.0f; }

// Fill 102030 at half opacity, a dotted 405060 border 4 wide at half opacity, title 010203 on no highlight.
const json base_record = json::parse(R"({
  "type": "frame", "width": 200, "height": 100, "fillColor": "#102030", "fillOpacity": 50,
  "strokeColor": "#405060", "strokeOpacity": 50, "strokeWidth": 4, "strokeStyle": "dotted",
  "titleColor": "#010203"
})");

class FramePanelChange : public testing::FrameWorld {
 protected:
  // Wraps one entity in the list that the plug-in takes; the test with several entities calls the
  // plug-in directly.
  void apply(Entity entity, const json& change) { plugin.apply_property(world, std::vector<Entity>{entity}, change); }

  FramePlugin plugin;
};

TEST_F(FramePanelChange, EachKeyChangesTheFrameAsItsGrammarSays) {
  struct Case {
    const char* name;
    json change;
    // A plain function pointer is enough because the lambdas capture nothing. Each one edits a
    // copy of the starting Frame into the expected one, and an empty body means that nothing may
    // change.
    void (*expect)(Frame&);
  };
  // The base has opacities of 0.5 and a dotted stroke, so a wrong reset is visible. Opacity 150 is
  // cut to 1, while 50.5 and -5 are ignored and leave 0.5. A width of -3 becomes 0. #F8FAFC40
  // alone gives alpha 64 / 255, but an opacity of 20 beside it wins with 0.2. An unknown style
  // name turns the stroke solid, and a style that is no text is ignored.
  const Case cases[] = {
      {"fill none keeps the colour", {{"fillColor", "NONE"}}, [](Frame& f) { f.fill_color.a = 0.0f; }},
      {"fill with alpha digits", {{"fillColor", "#F8FAFC40"}},
       [](Frame& f) { f.fill_color = {byte(0xF8), byte(0xFA), byte(0xFC), byte(0x40)}; }},
      {"fill opacity beats the colour's alpha", {{"fillColor", "#F8FAFC40"}, {"fillOpacity", 20}},
       [](Frame& f) { f.fill_color = {byte(0xF8), byte(0xFA), byte(0xFC), 0.2f}; }},
      {"unparsable fill changes nothing", {{"fillColor", "#GG0000"}}, [](Frame&) {}},
      {"unparsable fill leaves the opacity to its own key", {{"fillColor", "#GG0000"}, {"fillOpacity", 20}},
       [](Frame& f) { f.fill_color.a = 0.2f; }},
      {"fill object", {{"fill", {{"color", "#00FF00"}, {"opacity", 10}}}},
       [](Frame& f) { f.fill_color = {0, 1, 0, 0.1f}; }},
      {"stroke opacity above 100", {{"strokeOpacity", 150}}, [](Frame& f) { f.stroke_color.a = 1.0f; }},
      {"fractional stroke opacity", {{"strokeOpacity", 50.5}}, [](Frame&) {}},
      {"negative stroke opacity", {{"strokeOpacity", -5}}, [](Frame&) {}},
      {"stroke object when the flat keys are absent", {{"stroke", {{"color", "#000000"}, {"width", 3}}}},
       [](Frame& f) {
         // A colour without alpha digits makes the stroke opaque, so the base's 0.5 becomes 1.
         f.stroke_color = {0, 0, 0, 1};
         f.stroke_width = 3;
       }},
      {"flat keys beat the stroke object",
       {{"strokeColor", "#FF0000"}, {"strokeWidth", 5}, {"stroke", {{"color", "#000000"}, {"width", 3}}}},
       [](Frame& f) {
         // Both flat keys win, so nothing of the black colour or the width 3 in the stroke object
         // may show.
         f.stroke_color = {1, 0, 0, 1};
         f.stroke_width = 5;
       }},
      {"stroke none", {{"strokeColor", "none"}},
       [](Frame& f) {
         f.stroke_color.a = 0.0f;
         // Unlike a fill of none, which clears just the alpha, a stroke of none also sets the
         // width to 0 when no width is given.
         f.stroke_width = 0.0f;
       }},
      {"stroke none with a width", {{"strokeColor", "none"}, {"strokeWidth", 2}},
       [](Frame& f) {
         f.stroke_color.a = 0.0f;
         // A width given in the same change is kept, even though the stroke stays invisible
         // through its alpha.
         f.stroke_width = 2.0f;
       }},
      {"stroke colour keeps the width", {{"strokeColor", "#333333"}},
       [](Frame& f) { f.stroke_color = {byte(0x33), byte(0x33), byte(0x33), 1}; }},
      {"stroke colour with none under stroke drops the width",
       {{"strokeColor", "#333333"}, {"stroke", {{"color", "none"}}}},
       [](Frame& f) {
         f.stroke_color = {byte(0x33), byte(0x33), byte(0x33), 1};
         // The two places are read separately here: the flat colour sets the paint, yet the none
         // in the stroke object still brings the width down to 0.
         f.stroke_width = 0.0f;
       }},
      {"negative stroke width", {{"strokeWidth", -3}}, [](Frame& f) { f.stroke_width = 0.0f; }},
      {"style names match exactly", {{"strokeStyle", "Dashed"}},
       [](Frame& f) { f.stroke_style = frame_stroke_solid; }},
      {"a style that is no text", {{"strokeStyle", 3}}, [](Frame&) {}},
      {"style under stroke", {{"stroke", {{"style", "wavy"}}}}, [](Frame& f) { f.stroke_style = frame_stroke_wavy; }},
      {"notes", {{"notes", "later"}}, [](Frame& f) { f.notes = "later"; }},
      {"notes of another type", {{"notes", 5}}, [](Frame&) {}},
      {"title colour", {{"titleColor", "#FFFFFF80"}}, [](Frame& f) { f.title_color = {1, 1, 1, byte(0x80)}; }},
      {"title fill opacity", {{"titleFillOpacity", 30}}, [](Frame& f) { f.title_fill_color.a = 0.3f; }},
      {"title fill none", {{"titleFillColor", "none"}, {"titleFillOpacity", 30}},
       [](Frame& f) { f.title_fill_color.a = 0.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new frame for each case, so no case builds on the changes of the one before.
    const Entity entity = create(base_record);
    // Starting from the real Frame brings along fields the case doesn't name, such as the title
    // entity, so the whole-Frame comparison also catches unwanted changes.
    Frame expected = frame_of(entity);
    c.expect(expected);
    apply(entity, c.change);
    EXPECT_EQ(frame_of(entity), expected);
  }
}

TEST_F(FramePanelChange, AnEmptyChangeRepaintsTheFillAndBorderAndRecordsTheFrame) {
  const Entity entity = create(base_record);
  const Entity title = title_of(entity);
  const Frame before = frame_of(entity);
  // Drifted paint: a gradient fill and a border of another size; the box is the size that counts.
  (void)world.insert_component(entity, core::Fill{{1, 1, 1, 1}, {0, 0, 0, 1}, 0.5f, core::Fill::linear_gradient});
  (void)world.insert_component(entity, core::BoundingBox{{-60, -30}, {60, 30}});
  // The title box gets a fill it should not have and a clean layout flag. If both are unchanged
  // afterwards, no restyle took place.
  world.get_mut<core::text::TextBoxContent>(title)->fill_color = Color{1, 1, 1, 1};
  world.get_mut<core::text::TextBoxContent>(title)->layout_dirty = false;
  // Cleared after the setup, so the marks checked below come from the empty change alone.
  world.changes.clear();

  apply(entity, json::object());

  EXPECT_EQ(frame_of(entity), before);
  EXPECT_EQ(*world.get<core::Fill>(entity), core::Fill::solid_color(before.fill_color));
  const auto border = world.get<core::PolylineGeometry>(entity);
  ASSERT_TRUE(border);
  // Five points because the outline is closed by repeating the first corner. They follow the 120
  // by 60 box set above and not the 200 by 100 the frame was created with.
  EXPECT_EQ(border->points, (std::vector<core::Vec2>{{-60, -30}, {60, -30}, {60, 30}, {-60, 30}, {-60, -30}}));
  EXPECT_EQ(border->color, before.stroke_color);
  EXPECT_EQ(border->thickness, before.stroke_width);
  EXPECT_EQ(border->pattern, before.stroke_style);
  // The Frame is marked although its values are the same, so an empty change still counts as a
  // change of the frame.
  EXPECT_TRUE(testing::marked_changed<Frame>(world, entity));
  EXPECT_TRUE(testing::marked_changed<core::Fill>(world, entity));
  EXPECT_TRUE(testing::marked_changed<core::PolylineGeometry>(world, entity));
  EXPECT_FALSE(testing::marked_changed<core::text::TextBoxContent>(world, title)) << "no title key, no restyle";
  EXPECT_TRUE(world.get<core::text::TextBoxContent>(title)->fill_color);
  EXPECT_FALSE(world.get<core::text::TextBoxContent>(title)->layout_dirty);
}

TEST_F(FramePanelChange, TheBorderFollowsTheNewStroke) {
  const Entity entity = create(base_record);
  apply(entity, json{{"strokeColor", "#FF0000"}, {"strokeWidth", 7}, {"strokeStyle", "dashed"}});
  const auto border = world.get<core::PolylineGeometry>(entity);
  ASSERT_TRUE(border);
  EXPECT_EQ(border->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(border->thickness, 7.0f);
  EXPECT_EQ(border->pattern, frame_stroke_dashed);
  // Saving takes the stroke colour from the border component, so a border left unpainted would
  // save the old colour.
  EXPECT_EQ(written(entity)["strokeColor"], "#FF0000") << "the saved frame reads its border";
}

TEST_F(FramePanelChange, TitleKeysRestyleTheTitleBox) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Ab"}, {"titleFillColor", "#00FF00"}});
  const Entity title = title_of(entity);
  // A stray fill and a clean layout flag are set first, so the checks below can see the restyle
  // remove the one and raise the other.
  world.get_mut<core::text::TextBoxContent>(title)->fill_color = Color{1, 1, 1, 1};
  world.get_mut<core::text::TextBoxContent>(title)->layout_dirty = false;
  world.changes.clear();

  apply(entity, json{{"titleColor", "#0000FF"}});
  // Copied by value, because the second change below alters the text box again.
  const auto content = *world.get<core::text::TextBoxContent>(title);
  EXPECT_EQ(content.color, (Color{0, 0, 1, 1}));
  EXPECT_FALSE(content.fill_color) << "the title box has no fill of its own";
  EXPECT_TRUE(content.layout_dirty);
  EXPECT_TRUE(testing::marked_changed<core::text::TextBoxContent>(world, title));
  // The highlight is part of the text style, not a fill of the box. The change names just the
  // title colour, so the green from creation must come through the restyle.
  EXPECT_EQ(core::text::style_at_position(content.blocks, 1).bg_color, (std::optional<Color>{Color{0, 1, 0, 1}}));

  apply(entity, json{{"titleFillColor", "none"}});
  const auto cleared = *world.get<core::text::TextBoxContent>(title);
  // Clearing the highlight has to reach the whole text, so both positions of "Ab" are looked at.
  EXPECT_FALSE(core::text::style_at_position(cleared.blocks, 0).bg_color);
  EXPECT_FALSE(core::text::style_at_position(cleared.blocks, 1).bg_color);
  EXPECT_EQ(plugin.properties(world, entity).value()["shape"]["titleFillColor"], "none");
}

TEST_F(FramePanelChange, EntitiesWithoutAFrameAreSkippedAndTheOthersStillChange) {
  const Entity other = world.spawn();
  const Entity entity = create(base_record);
  // The entity without a Frame comes first, so stopping at it instead of skipping it would leave
  // the second one unchanged.
  plugin.apply_property(world, std::vector<Entity>{other, entity}, json{{"notes", "x"}});
  EXPECT_EQ(frame_of(entity).notes, "x");
  // Being skipped also means that no paint or Frame is added to the entity.
  EXPECT_FALSE(world.world.has<core::Fill>(other));
  EXPECT_FALSE(world.world.has<Frame>(other));
}

TEST_F(FramePanelChange, AFrameWithoutBoundsKeepsItsBorder) {
  const Entity entity = create(base_record);
  // A copy and not a handle, so it still holds the old border when the two are compared.
  const auto border = *world.get<core::PolylineGeometry>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  apply(entity, json{{"strokeWidth", 9}});
  // The outline is built from the bounding box, so without one the old border stays as it was,
  // thickness included. The Frame itself still takes the new width of 9.
  EXPECT_EQ(*world.get<core::PolylineGeometry>(entity), border);
  EXPECT_EQ(frame_of(entity).stroke_width, 9.0f);
}

}  // namespace
}  // namespace quillmere::plugins::frame
