/*
 * Covers the factory that turns a frame's JSON record into components and back. A test creates an
 * entity from a record, reads its components or its written JSON, and compares them with defaults,
 * presets, colours and limits. Creation also spawns a title as a second entity linked to the
 * frame, so the later tests check that repeated creation keeps a single title and that reserved
 * storage has room for both. Writing does not rely on the Frame component alone: stroke values
 * come from the border, and the fill comes from the frame's own colour when the Fill is a
 * gradient.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
using utils::Color;

using FrameCreate = testing::FrameWorld;

TEST_F(FrameCreate, BareFrameWritesTheDefaults) {
  const Entity entity = create(json{{"type", "frame"}});

  const json expected = json::parse(R"({
    "type": "frame", "x": 0.0, "y": 0.0, "width": 400.0, "height": 300.0, "title": "Frame", "notes": "",
    "sizePreset": "custom", "orientation": "portrait",
    "fillColor": "#FAFAFA", "fillOpacity": 30,
    "strokeColor": "#404040", "strokeOpacity": 100, "strokeWidth": 2.0, "strokeStyle": "solid",
    "titleColor": "#666666", "titleFillColor": "none", "titleFillOpacity": 0
  })");
  // The whole object is compared, so an extra or missing key fails as well as a wrong value.
  // nlohmann::json compares numbers by value, so 400 and 400.0 would be equal.
  EXPECT_EQ(written(entity), expected);
}

TEST_F(FrameCreate, BuildsTheElementsComponents) {
  const Entity entity = create(json{{"type", "frame"}, {"x", 10}, {"y", -20}, {"width", 200}, {"height", 100},
                                    {"strokeColor", "#112233"}, {"strokeWidth", 4}, {"strokeStyle", "dashed"}});

  core::Transform transform;
  transform.position = {10.0f, -20.0f};
  EXPECT_EQ(*world.get<core::Transform>(entity), transform);
  // The record's x and y go to the transform, and the size is spread around the local origin: 200
  // by 100 gives half sides of 100 and 50.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-100, -50}, {100, 50}}));
  EXPECT_TRUE(world.world.has<core::NoRotation>(entity));
  EXPECT_EQ(*world.get<core::Geometry>(entity), (core::Geometry{core::Geometry::rect, {200.0f, 100.0f, 0.0f}}));
  EXPECT_EQ(*world.get<core::Fill>(entity), core::Fill::solid_color(Frame::default_fill_color));
  EXPECT_EQ(world.get<core::LocalZ>(entity)->value, 1);
  // The border is a polyline, so it would otherwise be open to the selection handling of line
  // elements; the frame carries this marker along with it.
  EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(entity));
  // The negative index and the back layer put a new frame behind the elements it holds.
  EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{-1000, core::ZIndex::back_layer}));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "frame");

  core::PolylineGeometry border;
  // The path is in the frame's local coordinates, so the position (10, -20) does not appear in it.
  // It names five points for four corners, because the first is repeated to bring the line back to
  // its start.
  border.points = {{-100, -50}, {100, -50}, {100, 50}, {-100, 50}, {-100, -50}};
  border.color = Color{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1.0f};
  border.thickness = 4.0f;
  border.pattern = core::PolylineGeometry::dashed;
  border.closed = true;
  EXPECT_EQ(*world.get<core::PolylineGeometry>(entity), border);

  // Systems that work from change marks would miss the new frame if creation inserted these
  // components without marking them.
  for (const core::TypeId type : {core::TypeId::of<core::Transform>(), core::TypeId::of<Frame>(),
                                  core::TypeId::of<core::PolylineGeometry>(), core::TypeId::of<core::Fill>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(entity)) << type.name();
  }
}

TEST_F(FrameCreate, KeepsAnElementMarkerAndKindItAlreadyHas) {
  const Entity entity = world.spawn();
  // The kind is set before creation, so the test can tell a kept value from one that creation
  // wrote.
  ASSERT_TRUE(world.insert_component(entity, core::EntityType{"other"}));
  // Creation adds the ElementMarker that is absent here, but it must not overwrite the kind that
  // is present.
  create_on(entity, json{{"type", "frame"}});
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "other");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
}

// A preset gives the size unless both the width and the height key are present. Each preset has a
// natural orientation, used when the record names none, and asking for the other one swaps the two
// sides.
TEST_F(FrameCreate, PresetsSizeTheFrameUnlessBothSizesAreGiven) {
  struct Case {
    const char* name;
    json keys;
    float width;
    float height;
    const char* preset;
    const char* orientation;
  };
  // With "a4" and a width of 100 alone, the preset wins and gives 595 by 842. With "a3", a width
  // of "wide" and a height of 50, both keys are present, so the preset is set aside; "wide" is
  // unreadable and falls back to 400, giving 400 by 50. "A4" matches no preset, so the frame is
  // custom and takes the width 120 with the default height 300.
  const std::vector<Case> cases = {
      {"a4 is portrait", {{"sizePreset", "a4"}}, 595, 842, "a4", "portrait"},
      {"a4 landscape", {{"sizePreset", "a4"}, {"orientation", "landscape"}}, 842, 595, "a4", "landscape"},
      {"16:9 is landscape", {{"sizePreset", "16:9"}}, 960, 540, "16:9", "landscape"},
      {"16:9 portrait", {{"sizePreset", "16:9"}, {"orientation", "portrait"}}, 540, 960, "16:9", "portrait"},
      {"4:3 is landscape", {{"sizePreset", "4:3"}}, 800, 600, "4:3", "landscape"},
      {"1:1 either way", {{"sizePreset", "1:1"}, {"orientation", "landscape"}}, 600, 600, "1:1", "landscape"},
      {"a2 landscape", {{"sizePreset", "a2"}, {"orientation", "landscape"}}, 1684, 1191, "a2", "landscape"},
      {"unknown orientation", {{"sizePreset", "letter"}, {"orientation", "sideways"}}, 612, 792, "letter", "portrait"},
      {"one size key is not enough", {{"sizePreset", "a4"}, {"width", 100}}, 595, 842, "a4", "portrait"},
      {"both size keys win", {{"sizePreset", "a4"}, {"width", 100}, {"height", 50}}, 100, 50, "a4", "portrait"},
      {"a key counts whatever its value", {{"sizePreset", "a3"}, {"width", "wide"}, {"height", 50}}, 400, 50, "a3",
       "portrait"},
      {"names are exact", {{"sizePreset", "A4"}, {"width", 120}}, 120, 300, "custom", "portrait"},
      {"a number names no preset", {{"sizePreset", 4}}, 400, 300, "custom", "portrait"},
      {"custom uses the sizes", {{"sizePreset", "custom"}, {"width", 10}, {"height", 20}}, 10, 20, "custom",
       "portrait"},
  };
  for (const Case& c : cases) {
    // Rows hold just the keys under test. The type is added to a copy, because the cases are
    // const.
    json record = c.keys;
    record["type"] = "frame";
    const json out = written(create(record));
    EXPECT_EQ(out["width"], c.width) << c.name;
    EXPECT_EQ(out["height"], c.height) << c.name;
    EXPECT_EQ(out["sizePreset"], c.preset) << c.name;
    EXPECT_EQ(out["orientation"], c.orientation) << c.name;
  }
}

TEST_F(FrameCreate, FillColourAndOpacity) {
  // This colour includes the default alpha, so a row that expects it shows that an ignored opacity
  // left the alpha alone too.
  const Color default_rgb = Frame::default_fill_color;
  struct Case {
    const char* name;
    json keys;
    Color fill;
  };
  // An opacity counts only as a JSON integer that is not negative, so 50.0 is ignored although its
  // value is whole, and 150 is limited to 100. For "#FF000080" the last two digits are the alpha,
  // 0x80 = 128, giving 128 / 255; an explicit opacity of 100 replaces that with 1. "none" forces
  // alpha 0 even beside an opacity of 80.
  const std::vector<Case> cases = {
      {"fractional opacity ignored", {{"fillOpacity", 50.5}}, default_rgb},
      {"text opacity ignored", {{"fillOpacity", "50"}}, default_rgb},
      {"negative opacity ignored", {{"fillOpacity", -5}}, default_rgb},
      {"integral float ignored", {{"fillOpacity", 50.0}}, default_rgb},
      {"opacity above 100", {{"fillOpacity", 150}}, {0.98f, 0.98f, 0.98f, 1.0f}},
      {"none beats an opacity", {{"fillColor", "none"}, {"fillOpacity", 80}}, {0.98f, 0.98f, 0.98f, 0.0f}},
      {"colour's own alpha", {{"fillColor", "#FF000080"}}, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}},
      {"opacity beats the colour's alpha", {{"fillColor", "#FF000080"}, {"fillOpacity", 100}}, {1, 0, 0, 1}},
      {"unreadable colour keeps the opacity", {{"fillColor", "red"}, {"fillOpacity", 40}}, {0.98f, 0.98f, 0.98f, 0.4f}},
      {"colour of another type", {{"fillColor", 255}}, default_rgb},
  };
  for (const Case& c : cases) {
    json record = c.keys;
    record["type"] = "frame";
    const Entity entity = create(record);
    EXPECT_EQ(frame_of(entity).fill_color, c.fill) << c.name;
    // The colour is held in both Frame and Fill. Creation must give them the same value, or the
    // drawn fill and the frame's record would differ.
    EXPECT_EQ(world.get<core::Fill>(entity)->start, c.fill) << c.name;
  }
}

TEST_F(FrameCreate, StrokeColourWidthAndStyle) {
  struct Case {
    const char* name;
    json keys;
    float alpha;
    float width;
    std::uint32_t style;
    const char* written_color;
  };
  // "none" is matched in any letter case and, with no width given, sets the width to 0 as well. A
  // negative width becomes 0 while the alpha stays 1, and the stroke is then written as "none". A
  // width of 3 beside "NONE" is kept but also written as "none", so either a zero alpha or a zero
  // width is enough.
  const std::vector<Case> cases = {
      {"none takes the width too", {{"strokeColor", "NONE"}}, 0.0f, 0.0f, 0, "none"},
      {"none with a width", {{"strokeColor", "NONE"}, {"strokeWidth", 3}}, 0.0f, 3.0f, 0, "none"},
      {"negative width", {{"strokeWidth", -5}}, 1.0f, 0.0f, 0, "none"},
      {"colour keeps the width", {{"strokeColor", "#333333"}}, 1.0f, 2.0f, 0, "#333333"},
      {"opacity", {{"strokeOpacity", 50}}, 0.5f, 2.0f, 0, "#404040"},
      {"style as a number is ignored", {{"strokeStyle", 2}}, 1.0f, 2.0f, 0, "#404040"},
      {"style names are exact", {{"strokeStyle", "Dashed"}}, 1.0f, 2.0f, 0, "#404040"},
      {"dotted", {{"strokeStyle", "dotted"}}, 1.0f, 2.0f, 2, "#404040"},
  };
  for (const Case& c : cases) {
    json record = c.keys;
    record["type"] = "frame";
    const Entity entity = create(record);
    const Frame frame = frame_of(entity);
    EXPECT_EQ(frame.stroke_color.a, c.alpha) << c.name;
    EXPECT_EQ(frame.stroke_width, c.width) << c.name;
    EXPECT_EQ(frame.stroke_style, c.style) << c.name;
    // The border is a separate component that must carry the same width and style as the frame,
    // since writing reads the stroke from it.
    const auto border = world.get<core::PolylineGeometry>(entity);
    EXPECT_EQ(border->thickness, c.width) << c.name;
    EXPECT_EQ(border->pattern, c.style) << c.name;
    EXPECT_EQ(written(entity)["strokeColor"], c.written_color) << c.name;
  }
}

TEST_F(FrameCreate, TitleColourKeywordKeepsTheDefault) {
  // "none" makes a fill transparent, but a title in that colour could not be read, so here the
  // keyword leaves the default. The title's fill takes an eight-digit colour with its own alpha,
  // 0x80 giving 128 / 255.
  const Entity entity = create(json{{"type", "frame"}, {"titleColor", "none"}, {"titleFillColor", "#FFEE0080"}});
  EXPECT_EQ(frame_of(entity).title_color, Frame::default_title_color);
  EXPECT_EQ(frame_of(entity).title_fill_color, (Color{1.0f, 0xEE / 255.0f, 0.0f, 128.0f / 255.0f}));
}

TEST_F(FrameCreate, NumbersBeyondAFloatTakeTheDefault) {
  // A float ends near 3.4e38, so 1e39 would become infinity if it were converted. Such a number
  // counts as unreadable and takes the key's default: 0 for x, 400 for the width and 2 for the
  // stroke.
  const Entity entity = create(json{{"type", "frame"}, {"x", 1e39}, {"width", -1e39}, {"strokeWidth", 1e39}});
  const json out = written(entity);
  EXPECT_EQ(out["x"], 0.0);
  EXPECT_EQ(out["width"], 400.0);
  EXPECT_EQ(out["strokeWidth"], 2.0);
}

TEST_F(FrameCreate, WritesTheBorderAsTheStroke) {
  const Entity entity = create(json{{"type", "frame"}});
  {
    // This changes the border and leaves the Frame component alone. The braces release the mutable
    // access before the entity is written.
    auto border = world.get_mut<core::PolylineGeometry>(entity);
    border->pattern = core::PolylineGeometry::dotted;
    border->thickness = 7.0f;
    border->color = Color{1.0f, 0.0f, 0.0f, 0.5f};
  }
  const json out = written(entity);
  EXPECT_EQ(out["strokeStyle"], "dotted");
  EXPECT_EQ(out["strokeWidth"], 7.0);
  EXPECT_EQ(out["strokeColor"], "#FF0000");
  // The alpha of 0.5 is written as a whole percentage, while the colour keeps its six digits
  // without an alpha.
  EXPECT_EQ(out["strokeOpacity"], 50);
  // The frame still says solid, so the "dotted" written above can have come only from the border.
  // Code that restyles the border therefore changes what is saved.
  EXPECT_EQ(frame_of(entity).stroke_style, frame_stroke_solid);
}

TEST_F(FrameCreate, WritesTheFrameFillWhenTheFillIsAGradient) {
  const Entity entity = create(json{{"type", "frame"}, {"fillColor", "#123456"}});
  world.get_mut<core::Fill>(entity)->gradient_kind = core::Fill::linear_gradient;
  // The gradient starts at white, so writing from the Fill would give "#FFFFFF". A frame's JSON
  // has a single fill colour and cannot describe a gradient, so the frame's own colour is written.
  world.get_mut<core::Fill>(entity)->start = Color{1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(written(entity)["fillColor"], "#123456");
}

TEST_F(FrameCreate, EveryPresetAndOrientationReadsBackAsWritten) {
  // The list names each preset along with "custom", and both orientations run for each, so a
  // preset whose size or orientation did not survive writing would show up by name.
  const std::vector<const char*> presets = {"custom", "a4", "letter", "16:9", "4:3", "1:1", "a3", "a2"};
  for (const char* preset : presets) {
    for (const char* orientation : {"landscape", "portrait"}) {
      // The record mixes values that are changed on the way in or out. The fill's alpha 0x40 is 64
      // / 255, about 25.1 percent, and is written as a whole percentage; "wavy" is no known stroke
      // style. After the first writing, a second reading and writing must change nothing more.
      const json first = written(create(json{{"type", "frame"},
                                             {"sizePreset", preset},
                                             {"orientation", orientation},
                                             {"x", 12.5},
                                             {"y", -3},
                                             {"title", "Plan\nB"},
                                             {"notes", "n"},
                                             {"fillColor", "#F8FAFC40"},
                                             {"strokeColor", "#000000"},
                                             {"strokeOpacity", 25},
                                             {"strokeStyle", "wavy"},
                                             {"titleFillColor", "#FFEE00"}}));
      // The record is read into a new world, so nothing left by the first frame, such as its
      // title, can help it come out equal.
      core::WorldContext fresh;
      const Entity entity = fresh.spawn();
      // Going through text and back checks the numbers as a saved board would hold them, not as
      // the values in memory.
      ASSERT_TRUE(factory.create(fresh, entity, json::parse(first.dump())));
      EXPECT_EQ(factory.serialize(fresh, entity), first) << preset << ' ' << orientation;
    }
  }
}

TEST_F(FrameCreate, TransparentFillReturnsAtTheDefaultColour) {
  // At opacity 0 the fill is written as "none", and the red is lost with it. Reading that back
  // gives the default colour with alpha 0, so raising the opacity later shows the default and not
  // red.
  const json out = written(create(json{{"type", "frame"}, {"fillColor", "#FF0000"}, {"fillOpacity", 0}}));
  EXPECT_EQ(out["fillColor"], "none");
  EXPECT_EQ(out["fillOpacity"], 0);
  const Entity again = create(out);
  EXPECT_EQ(frame_of(again).fill_color, (Color{0.98f, 0.98f, 0.98f, 0.0f}));
}

TEST_F(FrameCreate, FailsOnAnEntityThatIsGone) {
  const Entity entity = world.spawn();
  // The handle is still held after the entity is gone, which is what creation receives when an
  // element was deleted before its record arrived.
  ASSERT_TRUE(world.despawn(entity));
  // Counted after the despawn. A title spawned before the failure was noticed would raise the
  // count and stay behind with no frame.
  const std::size_t live = world.world.size();

  const auto created = factory.create(world, entity, json{{"type", "frame"}});

  ASSERT_FALSE(created);
  // The transform is the first insertion to fail, and its name in the text shows that creation
  // stopped there.
  EXPECT_EQ(created.error().text,
            "Failed to insert transform: " + core::to_string(core::WorldError::entity_not_found(entity)));
  EXPECT_EQ(world.world.size(), live);
}

TEST_F(FrameCreate, RemoveIsRefusedAndTheFrameStays) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Keep"}});
  const json before = written(entity);

  const auto removed = factory.remove(world, entity);

  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text, "remove not supported");
  // A refusal must leave no partial removal, so the frame writes the same JSON as before.
  EXPECT_EQ(written(entity), before);
}

TEST_F(FrameCreate, SerializeNeedsFrameTransformAndBounds) {
  const Entity plain = world.spawn();
  // The fixture's written() gives the text "none" when the factory has nothing to write. That is a
  // whole answer and not the "none" of a colour key.
  EXPECT_EQ(written(plain), "none");
  const Entity entity = create(json{{"type", "frame"}});
  ASSERT_TRUE(world.remove_component<core::Transform>(entity));
  EXPECT_EQ(written(entity), "none");
  // A second frame is needed because the first already lacks its transform, which would hide the
  // effect of missing bounds.
  const Entity unbounded = create(json{{"type", "frame"}});
  ASSERT_TRUE(world.remove_component<core::BoundingBox>(unbounded));
  EXPECT_EQ(written(unbounded), "none");
}

TEST_F(FrameCreate, RepeatedCreateKeepsOneTitle) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "First"}});
  // The title's entity is noted before the second creation, to show that it is updated in place
  // and not replaced by a look-alike.
  const Entity title = title_of(entity);

  create_on(entity, json{{"type", "frame"}, {"title", "Second"}, {"titleColor", "#FF0000"}});

  EXPECT_EQ(titles_of(entity), 1);
  // Keeping the same entity means that links to the title, from the frame or elsewhere, stay valid
  // when a record is applied again. Its text and colour are still brought up to the new record.
  EXPECT_EQ(title_of(entity), title);
  EXPECT_EQ(title_text(title), "Second");
  EXPECT_EQ(world.get<core::text::TextBoxContent>(title)->color, (Color{1, 0, 0, 1}));
}

TEST_F(FrameCreate, RepeatedCreateReplacesATitleThatIsGone) {
  const Entity entity = create(json{{"type", "frame"}});
  // The frame still names the title that was removed here. Creation has to check that the entity
  // is alive, or it would write the new text to one that no longer exists.
  ASSERT_TRUE(world.despawn(title_of(entity)));

  create_on(entity, json{{"type", "frame"}, {"title", "Back"}});

  // Exactly one title belongs to the frame, and it is the one the frame now names.
  EXPECT_EQ(titles_of(entity), 1);
  EXPECT_EQ(title_text(title_of(entity)), "Back");
}

// A board's batch sizes the storages for its frames before creating them: each frame spawns its title
// too, so the room must cover the titles' parts, or the storages (the text boxes' above all) move mid-batch.
TEST_F(FrameCreate, ABatchSizedForItsFramesMovesNoneOfTheirOrTheirTitlesParts) {
  // Forty frames bring forty titles, so storages used by both, such as Transform, need room for 80
  // entries and not 40.
  constexpr std::size_t frames = 40;
  world.world.begin_reserve_requests(frames);
  // The room is asked for after the batch is opened and before the first creation, because the
  // addresses noted below hold only if no storage grows after that.
  factory.reserve_storage(world, frames);
  const Entity first = create(json{{"type", "frame"}, {"title", "First"}});
  const Entity first_title = title_of(first);
  // Called once before the rest of the batch and once after it, this looks the components up
  // afresh each time. The results are compared as addresses and never dereferenced.
  const auto parts_of = [&] {
    return std::vector<const void*>{world.get<core::Transform>(first).get(),
                                    world.get<core::Transform>(first_title).get(),
                                    world.get<core::BoundingBox>(first_title).get(),
                                    world.get<core::ZIndex>(first_title).get(),
                                    world.get<core::PolylineGeometry>(first).get(),
                                    world.get<core::Parent>(first_title).get(),
                                    world.get<core::text::TextBoxContent>(first_title).get(),
                                    world.get<FrameTitleLink>(first_title).get()};
  };
  const std::vector<const void*> parts = parts_of();
  // Starts at 1 because the first frame is already there, which leaves 39 to create. A storage
  // that was too small would have to grow during this loop and move the first frame's parts.
  for (std::size_t index = 1; index < frames; ++index) create(json{{"type", "frame"}, {"x", index * 500}});
  world.world.forget_reserve_requests();

  const std::vector<const void*> after = parts_of();
  for (std::size_t part = 0; part < parts.size(); ++part) {
    // Two null pointers would compare equal, so a missing component has to be caught separately or
    // it would pass as one that did not move.
    EXPECT_NE(parts[part], nullptr) << "part " << part;
    EXPECT_EQ(parts[part], after[part]) << "part " << part << " moved";
  }
  EXPECT_EQ(title_text(first_title), "First");
}

}  // namespace
}  // namespace quillmere::plugins::frame
