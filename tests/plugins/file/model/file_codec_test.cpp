/*
 * Checks how JSON becomes a file card in the entity world and how a card turns back into JSON.
 * Tests make an entity, pass it through the codec and read its components back from the world. The
 * early ones cover reading, with fallbacks for missing or unusable values, the middle ones cover
 * create on occupied entities, replace and remove, and the last ones cover saving and loading
 * again. The card system does not run here, so a card has no child entities unless a test assigns
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/file/file_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"

namespace quillmere::plugins::file {
namespace {

using core::Entity;
using nlohmann::json;

// Channels are red, green, blue and alpha from 0 to 1. White is the default fill and label text,
// black the default stroke and label fill.
constexpr utils::Color white{1, 1, 1, 1};
constexpr utils::Color black{0, 0, 0, 1};

class FileCodec : public testing::FileWorld {
 protected:
  // Returns a copy, or nullopt for an entity without a Fill, so one EXPECT_EQ can compare both a
  // colour and the absence of a fill.
  std::optional<core::Fill> fill_of(Entity entity) const {
    if (const auto fill = world.get<core::Fill>(entity)) return *fill;
    return std::nullopt;
  }
};

TEST_F(FileCodec, EmptyObjectMakesTheDefaultCard) {
  const Entity card = create(json::object());
  EXPECT_EQ(*world.get<core::Transform>(card), (core::Transform{{0, 0}, {1, 1}, 0, 0}));
  // Bounds are half the size plus half the stroke width: 120 / 2 + 2 / 2 = 61 and 140 / 2 + 2 / 2
  // = 71.
  EXPECT_EQ(*world.get<core::BoundingBox>(card), (core::BoundingBox{{-61, -71}, {61, 71}}));
  EXPECT_EQ(*world.get<core::Geometry>(card), (core::Geometry{core::Geometry::document, {120, 140, 60}}));
  EXPECT_EQ(fill_of(card), core::Fill::solid_color(white));
  EXPECT_EQ(*world.get<core::Stroke>(card), (core::Stroke{black, 2}));
  EXPECT_EQ(*world.get<core::ZIndex>(card), (core::ZIndex{1, core::ZIndex::normal_layer}));
  EXPECT_TRUE(world.world.has<core::NoRotation>(card));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(card));
  EXPECT_EQ(world.get<core::EntityType>(card)->name, "file");
  const FileElement file = file_of(card);
  EXPECT_EQ(file, (FileElement{.label = "DOC"}));
  // The comparison above would still hold if the record's own default colours changed, so their
  // values are pinned here.
  EXPECT_EQ(file.label_text_color, white);
  EXPECT_EQ(file.label_fill_color, black);
  EXPECT_TRUE(world.changes.changed_entities_of<FileElement>().contains(card)) << "the card system reacts to it";
}

TEST_F(FileCodec, TextFieldsLabelAndSize) {
  struct Case {
    const char* name;
    const char* component;
    const char* label;
    std::uint64_t size_bytes;
  };
  // A label of type string is taken as it is, even when empty. Otherwise the text after the last
  // dot is put in capitals, and a name that only starts with a dot, ends with one or has none
  // gives DOC. A size counts only as a non-negative JSON integer, so 1024.0 reads as 0 although
  // its value is whole.
  const std::vector<Case> cases = {
      {"label from a capital extension", R"({"fileName": "Report.final.PDF"})", "PDF", 0},
      {"last extension", R"({"fileName": "archive.tar.gz"})", "GZ", 0},
      {"hidden file", R"({"fileName": ".bashrc"})", "DOC", 0},
      {"no extension", R"({"fileName": "README"})", "DOC", 0},
      {"trailing dot", R"({"fileName": "a."})", "DOC", 0},
      {"cyrillic", R"({"fileName": "отчёт.docx"})", "DOCX", 0},
      {"an empty label stays empty", R"({"fileName": "x.zip", "label": ""})", "", 0},
      {"a label of another type derives", R"({"fileName": "x.zip", "label": 5})", "ZIP", 0},
      {"integer size", R"({"sizeBytes": 2048})", "DOC", 2048},
      {"fractional size", R"({"sizeBytes": 2048.5})", "DOC", 0},
      {"negative size", R"({"sizeBytes": -1})", "DOC", 0},
      {"size as a string", R"({"sizeBytes": "2048"})", "DOC", 0},
      {"size written with a fraction", R"({"sizeBytes": 1024.0})", "DOC", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileElement file = file_of(create(c.component));
    EXPECT_EQ(file.label, c.label);
    EXPECT_EQ(file.size_bytes, c.size_bytes);
  }
  const FileElement file = file_of(create(R"({"url": "/files/a", "object_key": "k1", "fileName": "a.txt"})"));
  EXPECT_EQ(file.url, "/files/a");
  EXPECT_EQ(file.object_key, "k1");
  EXPECT_EQ(file.file_name, "a.txt");
}

TEST_F(FileCodec, FillFromColourOpacityOrTheFillObject) {
  struct Case {
    const char* name;
    const char* component;
    std::optional<core::Fill> fill;
  };
  const auto solid = [](float r, float g, float b, float a) { return core::Fill::solid_color({r, g, b, a}); };
  // A string fillColor wins over the fill object, and opacity is a whole percentage: 50 gives 0.5,
  // while 50.0 and 0.5 are ignored because JSON reads them as floats. Opacity needs a colour
  // beside it, so alone it leaves the default white opaque. An unreadable colour still counts as
  // given: it turns white and takes the opacity. Hex pairs divide by 255, so 9C is 156 / 255.
  const std::vector<Case> cases = {
      {"none", R"({"fillColor": "none"})", std::nullopt},
      {"colour with opacity", R"({"fillColor": "#9CA3AF", "fillOpacity": 50})",
       solid(156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 0.5f)},
      {"opacity with a fraction is ignored", R"({"fillColor": "#9CA3AF", "fillOpacity": 50.0})",
       solid(156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 1)},
      {"opacity as a fraction of one is ignored", R"({"fillColor": "#9CA3AF", "fillOpacity": 0.5})",
       solid(156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 1)},
      {"alpha digits", R"({"fillColor": "#9CA3AF80"})", solid(156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 128 / 255.0f)},
      {"opacity alone keeps white opaque", R"({"fillOpacity": 40})", solid(1, 1, 1, 1)},
      {"fill object", R"({"fill": {"color": "#FF0000", "opacity": 25}})", solid(1, 0, 0, 0.25f)},
      {"fillColor before the fill object", R"({"fillColor": "#00FF00", "fill": {"color": "#FF0000"}})",
       solid(0, 1, 0, 1)},
      {"an unreadable colour is white", R"({"fillColor": "chartreuse-ish", "fillOpacity": 30})", solid(1, 1, 1, 0.3f)},
      {"opacity above 100 is clamped", R"({"fillColor": "#000000", "fillOpacity": 250})", solid(0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fill_of(create(c.component)), c.fill);
  }
}

TEST_F(FileCodec, LabelColoursParseWithTheirFallbacks) {
  struct Case {
    const char* name;
    const char* component;
    utils::Color text;
    utils::Color fill;
  };
  // Null and unreadable values differ: null gives black for both colours, while an unreadable
  // value gives each its own fallback, white for text and black for fill. An array needs exactly
  // four numbers, so one string among them spoils it.
  const std::vector<Case> cases = {
      {"both given", R"({"labelTextColor": "#FF0000", "labelFillColor": [0, 0, 1, 0.5]})", {1, 0, 0, 1},
       {0, 0, 1, 0.5f}},
      {"null reads as a missing colour: black", R"({"labelTextColor": null, "labelFillColor": null})", black, black},
      {"unreadable takes the fallbacks", R"({"labelTextColor": "???", "labelFillColor": true})", white, black},
      {"an array of three is no colour", R"({"labelTextColor": [0, 0, 0], "labelFillColor": [1, 1, "1", 1]})", white,
       black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileElement file = file_of(create(c.component));
    EXPECT_EQ(file.label_text_color, c.text);
    EXPECT_EQ(file.label_fill_color, c.fill);
  }
}

TEST_F(FileCodec, PlacementAndSizeFromTheJson) {
  const Entity card = create(R"({"x": 10.5, "y": -4, "width": 300, "height": 100, "zIndex": 9})");
  EXPECT_EQ(world.get<core::Transform>(card)->position, (core::Vec2{10.5f, -4}));
  // With the default stroke of 2 this is (300 + 2) / 2 = 151 by (100 + 2) / 2 = 51.
  EXPECT_EQ(*world.get<core::BoundingBox>(card), (core::BoundingBox{{-151, -51}, {151, 51}}));
  EXPECT_EQ(*world.get<core::Geometry>(card), (core::Geometry{core::Geometry::document, {300, 100, 50}}));
  EXPECT_EQ(world.get<core::ZIndex>(card)->value, 1) << "the JSON's zIndex is not read";
}

TEST_F(FileCodec, ExistingComponentsAreNeverOverwritten) {
  const Entity card = world.spawn();
  // These values differ from the defaults and from the JSON below, so an overwrite from either
  // source would show.
  const core::Transform placed{{5, 6}, {2, 2}, 0.5f, 0};
  const core::Geometry geometry{core::Geometry::document, {50, 60, 25}};
  const core::Fill fill = core::Fill::solid_color({0, 0, 1, 1});
  (void)world.insert_component(card, placed);
  (void)world.insert_component(card, geometry);
  (void)world.insert_component(card, fill);
  ASSERT_TRUE(codec().create(world, card, json::parse(R"({"x": 99, "width": 999, "fillColor": "#FF0000"})")));
  EXPECT_EQ(*world.get<core::Transform>(card), placed);
  EXPECT_EQ(*world.get<core::Geometry>(card), geometry);
  EXPECT_EQ(fill_of(card), fill);
  // The box was the missing part, so it is worked out from the JSON and not from the 50 by 60
  // geometry already there: (999 + 2) / 2 = 500.5, and the absent height falls back to 140, giving
  // 71.
  EXPECT_EQ(*world.get<core::BoundingBox>(card), (core::BoundingBox{{-500.5f, -71}, {500.5f, 71}}))
      << "only what was missing comes from the JSON";
}

TEST_F(FileCodec, UpdateKeepsTheCardsSizeAndReplacesTheRecord) {
  const Entity card = create(R"({"fileName": "a.pdf"})");
  // The outline stays on the entity during a replace and create does not overwrite it, so the new
  // width of 300 has no effect. The file record is built afresh, which is why the label follows
  // the new name.
  ASSERT_TRUE(codec().replace(world, card, json::parse(R"({"width": 300, "fileName": "b.txt"})")));
  EXPECT_EQ(*world.get<core::Geometry>(card), (core::Geometry{core::Geometry::document, {120, 140, 60}}));
  EXPECT_EQ(*world.get<core::BoundingBox>(card), (core::BoundingBox{{-61, -71}, {61, 71}}));
  EXPECT_EQ(file_of(card).file_name, "b.txt");
  EXPECT_EQ(file_of(card).label, "TXT");
}

TEST_F(FileCodec, RemoveDespawnsTheChildrenAndKeepsTheOutline) {
  const Entity card = create(R"({"fileName": "a.pdf"})");
  std::vector<Entity> children;
  for (int i = 0; i < 4; ++i) children.push_back(world.spawn());
  {
    // The block ends the mutable access to the record before the codec reads it.
    auto file = world.get_mut<FileElement>(card);
    file->badge_text = children[0];
    file->badge_shape = children[1];
    file->name_text = children[2];
    file->size_text = children[3];
  }
  // The vectors compare element by element, so the order badge text, badge shape, name, size is
  // part of the check.
  EXPECT_EQ(codec().dependent_entities(world, card), children);
  ASSERT_TRUE(codec().remove(world, card));
  for (const Entity child : children) EXPECT_FALSE(world.world.contains(child));
  EXPECT_FALSE(world.world.has<FileElement>(card));
  EXPECT_FALSE(world.world.has<core::NoRotation>(card));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(card));
  // These stay so that a later create on the same entity finds its place, size and style;
  // UpdateKeepsTheCardsSizeAndReplacesTheRecord depends on that.
  for (const bool kept : {world.world.has<core::Geometry>(card), world.world.has<core::Fill>(card),
                          world.world.has<core::Stroke>(card), world.world.has<core::Transform>(card),
                          world.world.has<core::EntityType>(card)}) {
    EXPECT_TRUE(kept);
  }
  EXPECT_TRUE(codec().dependent_entities(world, card).empty());

  const Entity other = world.spawn();
  const Entity bystander = world.spawn();
  // Removing from an entity that never was a card succeeds and touches nothing else.
  EXPECT_TRUE(codec().remove(world, other));
  EXPECT_TRUE(world.world.contains(bystander));
}

TEST_F(FileCodec, ADeadEntityFailsWithTheFirstInsert) {
  const Entity dead = world.spawn();
  ASSERT_TRUE(world.despawn(dead));
  const auto created = codec().create(world, dead, json::object());
  // Transform is inserted first, so its failure is the one reported. Only the start is compared
  // because the rest names the entity.
  EXPECT_TRUE(error_of(created).starts_with("Failed to insert transform: EntityNotFound(")) << error_of(created);
}

TEST_F(FileCodec, DefaultCardSavesAndLoadsBackTheSame) {
  const Entity card = create(json::object());
  // The local variable hides the fixture's method of the same name, even in its own initialiser,
  // hence this->.
  const json saved = this->saved(card);
  EXPECT_EQ(saved, json::parse(R"({"type": "file", "x": 0.0, "y": 0.0, "width": 120.0, "height": 140.0,
      "url": "", "object_key": "", "fileName": "", "label": "DOC", "sizeBytes": 0,
      "labelTextColor": [1.0, 1.0, 1.0, 1.0], "labelFillColor": [0.0, 0.0, 0.0, 1.0],
      "fillColor": "#FFFFFF", "fillOpacity": 100, "zIndex": 1})"));
  const Entity again = create(saved);
  EXPECT_EQ(this->saved(again), saved);
  EXPECT_EQ(*world.get<core::Geometry>(again), *world.get<core::Geometry>(card));
}

TEST_F(FileCodec, ACardWithItsOwnBadgeColoursSavesAndLoadsBackTheSame) {
  // Colours are given as hex text here but saved as arrays of four channels, so the reload reads
  // them in the other form.
  const Entity card = create(R"({"fileName": "plan.pdf", "labelTextColor": "#FFEE00", "labelFillColor": "#DC2626"})");
  const Entity again = create(saved(card));
  EXPECT_EQ(file_of(again), file_of(card));
  EXPECT_EQ(saved(again), saved(card));
}

TEST_F(FileCodec, SavedFillColourAndOpacity) {
  struct Case {
    const char* name;
    const char* component;
    const char* color;
    int opacity;
  };
  // Saving rounds alpha to a whole percentage: 128 / 255 is about 0.502 and becomes 50. The colour
  // is written with six digits, so alpha is carried by fillOpacity alone.
  const std::vector<Case> cases = {
      {"no fill", R"({"fillColor": "none"})", "none", 0},
      {"colour and half opacity", R"({"fillColor": "#9CA3AF", "fillOpacity": 50})", "#9CA3AF", 50},
      {"alpha byte 128 is 50 percent", R"({"fillColor": "#9CA3AF80"})", "#9CA3AF", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json saved = this->saved(create(c.component));
    EXPECT_EQ(saved["fillColor"], c.color);
    EXPECT_EQ(saved["fillOpacity"], c.opacity);
  }
}

TEST_F(FileCodec, AFillThatIsNoNumberSavesAsZeroChannels) {
  // A Fill from another client may carry anything; rounding it must not be undefined behaviour.
  const Entity card = create(json::object());
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  (void)world.insert_component(card, core::Fill::solid_color({nan, inf, -inf, nan}));
  // The inserted fill has replaced the default white one. Infinity also ends up as 0 and is not
  // clamped to a full channel.
  const json saved = this->saved(card);
  EXPECT_EQ(saved["fillColor"], "#000000");
  EXPECT_EQ(saved["fillOpacity"], 0);
}

TEST_F(FileCodec, NothingIsSavedForAnEntityThatIsNoCard) {
  const Entity plain = world.spawn();
  (void)world.insert_component(plain, core::Transform{});
  EXPECT_EQ(saved(plain), nullptr);
  EXPECT_EQ(codec().element_kind(), "file");
}

}  // namespace
}  // namespace quillmere::plugins::file
