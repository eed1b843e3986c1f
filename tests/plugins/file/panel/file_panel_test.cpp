/*
 * Checks the two calls a property panel needs: properties, which describes a card as JSON, and
 * apply_property, which changes the fill of a list of entities. Cards come from JSON through the
 * fixture, and the resulting fill is read back from the world. The card system does not run, so
 * labels stay just as they were created.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/file/file_fixture.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/shape_style.hpp"

namespace quillmere::plugins::file {
namespace {

using core::Entity;
using nlohmann::json;

class FilePanel : public testing::FileWorld {
 protected:
  std::optional<core::Fill> fill_of(Entity entity) const {
    if (const auto fill = world.get<core::Fill>(entity)) return *fill;
    return std::nullopt;
  }
  // Applies one change to a single entity. The text must be valid JSON, because json::parse throws
  // otherwise.
  void apply(Entity entity, const char* property) {
    const Entity entities[] = {entity};
    plugin.apply_property(world, entities, json::parse(property));
  }
};

TEST_F(FilePanel, PropertiesDescribeTheCard) {
  const Entity card = create(R"({"url": "/f/1", "object_key": "k", "fileName": "plan.pdf", "sizeBytes": 52000,
                                 "fillColor": "#9CA3AF", "fillOpacity": 50})");
  EXPECT_EQ(plugin.properties(world, card), json::parse(R"({"url": "/f/1", "object_key": "k", "fileName": "plan.pdf",
      "sizeBytes": 52000, "fileType": "PDF", "fillColor": "#9CA3AF", "fillOpacity": 50})"));
  // An entity without a file record has no properties at all, which is distinct from an empty
  // object.
  EXPECT_EQ(plugin.properties(world, world.spawn()), std::nullopt);
}

TEST_F(FilePanel, FileTypeFromTheLabelTheNameOrFile) {
  struct Case {
    const char* name;
    const char* component;
    const char* type;
  };
  // A label with visible text is shown unchanged, so Slides keeps its small letters. A label that
  // is empty or only spaces gives way to the name's extension, and then to FILE, not to the
  // codec's DOC.
  const std::vector<Case> cases = {
      {"stored label", R"({"label": "Slides", "fileName": "a.pdf"})", "Slides"},
      {"blank label: the name's type", R"({"label": "  ", "fileName": "a.pdf"})", "PDF"},
      {"blank label and no type", R"({"label": "", "fileName": "README"})", "FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((*plugin.properties(world, create(c.component)))["fileType"], c.type);
  }
}

TEST_F(FilePanel, FillChangeReadsColourAndOpacity) {
  struct Case {
    const char* name;
    const char* property;
    std::optional<utils::Color> color;
  };
  const utils::Color grey{156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 0.5f};
  // Colour text is read as a hex number after its leading # signs: FFF is 0x000FFF, so red is 0,
  // green 0x0F = 15 and blue 255. Only the exact word none removes the fill. Other unreadable text
  // cancels the whole change, opacity included, so the card keeps its 0.5. Unlike on creation,
  // opacity alone does work here.
  const std::vector<Case> cases = {
      {"short text is not expanded", R"({"fillColor": "#FFF"})", utils::Color{0, 15 / 255.0f, 1, 1}},
      {"six digits are opaque", R"({"fillColor": "#FF0000"})", utils::Color{1, 0, 0, 1}},
      {"eight digits carry alpha", R"({"fillColor": "##00FF0080"})", utils::Color{0, 1, 0, 128 / 255.0f}},
      {"None leaves colour and alpha", R"({"fillColor": "None", "fillOpacity": 10})", grey},
      {"garbage leaves colour and alpha", R"({"fillColor": "#zz", "fillOpacity": 10})", grey},
      {"empty text leaves colour and alpha", R"({"fillColor": "#", "fillOpacity": 10})", grey},
      {"opacity above 100 is full", R"({"fillOpacity": 150})", utils::Color{grey.r, grey.g, grey.b, 1}},
      {"opacity alone", R"({"fillOpacity": 20})", utils::Color{grey.r, grey.g, grey.b, 0.2f}},
      {"fraction opacity is no opacity", R"({"fillOpacity": 20.5})", grey},
      {"fill object", R"({"fill": {"color": "#0000FF", "opacity": 30}})", utils::Color{0, 0, 1, 0.3f}},
      {"none removes the fill", R"({"fillColor": "none", "fillOpacity": 30})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity card = create(R"({"fillColor": "#9CA3AF", "fillOpacity": 50})");
    apply(card, c.property);
    const auto fill = fill_of(card);
    // A mismatch ends the test here, because the comparison below dereferences the expected
    // colour.
    ASSERT_EQ(fill.has_value(), c.color.has_value());
    if (fill) {
      EXPECT_EQ(fill->start, *c.color);
    }
  }
}

TEST_F(FilePanel, FillChangeKeepsAGradientsEndAndAngle) {
  const Entity card = create(json::object());
  core::Fill gradient{{1, 1, 1, 1}, {0, 1, 0, 1}, 0.75f, core::Fill::linear_gradient};
  (void)world.insert_component(card, gradient);
  apply(card, R"({"fillColor": "#FF0000"})");
  // Only the start colour may differ; the whole fill is compared, so the end, angle and kind are
  // checked too.
  gradient.start = {1, 0, 0, 1};
  EXPECT_EQ(fill_of(card), gradient);
}

TEST_F(FilePanel, FillChangeGivesACardWithoutFillOneAndRecordsIt) {
  const Entity card = create(R"({"fillColor": "none"})");
  // Creating the card has already recorded changes, so they are cleared to leave only those of the
  // panel.
  world.changes.clear();
  apply(card, R"({"fillColor": "#00FF00"})");
  ASSERT_TRUE(fill_of(card));
  EXPECT_EQ(fill_of(card)->start, (utils::Color{0, 1, 0, 1}));
  EXPECT_FALSE(fill_of(card)->is_gradient());
  EXPECT_TRUE(world.changes.changed_entities_of<core::Fill>().contains(card));
}

TEST_F(FilePanel, FillChangeSkipsLockedCardsOtherEntitiesAndEmptyChanges) {
  const Entity locked = create(R"({"fillColor": "#9CA3AF"})");
  (void)world.insert_component(locked, core::Locked{});
  const Entity shape = world.spawn();
  (void)world.insert_component(shape, core::Fill::solid_color({0, 0, 0, 1}));
  const Entity card = create(R"({"fillColor": "#9CA3AF"})");
  world.changes.clear();
  // The editable card comes last, so the test also shows that skipped entities do not stop the
  // loop.
  const Entity entities[] = {locked, shape, card};
  plugin.apply_property(world, entities, json::parse(R"({"strokeColor": "#FF0000"})"));
  EXPECT_TRUE(world.changes.is_clean()) << "no fill key: nothing to do";
  plugin.apply_property(world, entities, json::parse(R"({"fillColor": "#FF0000"})"));
  EXPECT_EQ(fill_of(locked)->start, (utils::Color{156 / 255.0f, 163 / 255.0f, 175 / 255.0f, 1}));
  EXPECT_EQ(fill_of(shape)->start, (utils::Color{0, 0, 0, 1}));
  EXPECT_EQ(fill_of(card)->start, (utils::Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace quillmere::plugins::file
