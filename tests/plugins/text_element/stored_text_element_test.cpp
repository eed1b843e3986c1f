// A text element that a board stored as a bare glyph run ("text-element.content" on an element of kind
// "text-element") is read as the editable text box that draws the same run.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/text_content_factory.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"

namespace {

using namespace quillmere;
using nlohmann::json;
namespace ct = core::text;

struct StoredElement {
  core::WorldContext world;
  core::Entity entity = world.spawn();

  explicit StoredElement(const char* kind = "text-element") {
    if (kind != nullptr) {
      EXPECT_TRUE(world.insert_component(entity, core::EntityType{kind}).has_value());
    }
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{-120.0f, -200.0f}, {1.0f, 1.0f}, 0.0f, 0.0f})
                    .has_value());
  }
  core::ComponentResult read(json record) {
    record["type"] = "text-element.content";
    return plugins::text_element::TextContentFactory{}.create(world, entity, record);
  }
  json written() const {
    return quillmere::plugins::text::TextBoxContentFactory{}.serialize(world, entity).value_or(json());
  }
};

TEST(StoredTextElement, ReadsAsATextBoxWithTheRunsLooksAtTheSamePlace) {
  StoredElement stored;
  ASSERT_TRUE(stored.read({{"text", "Первая\nвторая"}, {"fontSize", 20.0}, {"fontId", "serif"}, {"color", "#ff8000"},
                           {"italic", true}, {"z", 7}})
                  .has_value());
  EXPECT_FALSE(stored.world.world.has<ct::TextContent>(stored.entity));
  EXPECT_EQ(stored.world.get<core::EntityType>(stored.entity)->name, "text");
  const json record = stored.written();
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["x"], -120.0);
  EXPECT_EQ(record["y"], -216.0);  // the run's ascent, 0.8 of its size, above its baseline
  EXPECT_EQ(record["fontSize"], 20.0);
  EXPECT_EQ(record["fontId"], "serif");
  EXPECT_EQ(record["color"], "#FF8000");
  EXPECT_EQ(record["padding"], 0.0);
  EXPECT_EQ(record["zIndex"], 7);
  ASSERT_EQ(record["blocks"].size(), 2u);
  EXPECT_EQ(record["blocks"][0]["spans"][0], (json{{"text", "Первая"}, {"italic", true}}));
  EXPECT_EQ(record["blocks"][1]["spans"][0], (json{{"text", "вторая"}, {"italic", true}}));
  // Wide enough for the longest line's six letters at any advance of the default fonts.
  EXPECT_GE(record["width"].get<double>(), 6 * 0.65 * 20.0);
}

TEST(StoredTextElement, AnEmptyRunGivesAnEmptyBoxAndTheDefaultStackingValue) {
  StoredElement stored;
  ASSERT_TRUE(stored.read(json::object()).has_value());
  const json record = stored.written();
  EXPECT_EQ(record["fontSize"], 24.0);
  EXPECT_EQ(record["color"], "#000000");
  EXPECT_EQ(record["zIndex"], 1);
  const auto box = stored.world.get<ct::TextBoxContent>(stored.entity);
  ASSERT_TRUE(box);
  EXPECT_EQ(ct::blocks_to_plain_text(box->blocks), "");
}

// Glyph runs that other kinds attach to their own entities stay runs: an entity of another kind, one
// without a kind, and a child.
TEST(StoredTextElement, OnlyATopLevelElementOfTheKindIsRead) {
  StoredElement other("button");
  ASSERT_TRUE(other.read({{"text", "x"}}).has_value());
  EXPECT_TRUE(other.world.world.has<ct::TextContent>(other.entity));
  EXPECT_FALSE(other.world.world.has<ct::TextBoxContent>(other.entity));

  StoredElement bare(nullptr);
  ASSERT_TRUE(bare.read({{"text", "x"}}).has_value());
  EXPECT_TRUE(bare.world.world.has<ct::TextContent>(bare.entity));

  StoredElement child;
  const core::Entity parent = child.world.spawn();
  ASSERT_TRUE(child.world.insert_component(child.entity, core::Parent{parent}).has_value());
  ASSERT_TRUE(child.read({{"text", "x"}}).has_value());
  EXPECT_TRUE(child.world.world.has<ct::TextContent>(child.entity));
  EXPECT_FALSE(child.world.world.has<ct::TextBoxContent>(child.entity));
}

}  // namespace
