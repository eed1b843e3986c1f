/*
 * Base for tests that call StickerFactory directly, with no plug-in or host between. A test builds
 * a note with create, inspects or changes world, and reads the outcome through written or box;
 * googletest makes a new fixture, and so a new world, for each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "model/sticker_factory.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::sticker::testing {

// A world and the "sticker" codec, with helpers to make notes from their JSON and read them back.
class StickerWorld : public ::testing::Test {
 protected:
  // A failed create is reported but doesn't stop the test, and the entity is returned all the
  // same.
  core::Entity create(const nlohmann::json& record) {
    const core::Entity entity = world.spawn();
    const auto created = factory.create(world, entity, record);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    return entity;
  }

  nlohmann::json written(core::Entity entity) const {
    const auto record = factory.serialize(world, entity);
    // The text "none" makes a failed serialization show up as a mismatch instead of dereferencing
    // an empty result.
    return record ? *record : nlohmann::json("none");
  }

  core::text::TextBoxContent box(core::Entity entity) const {
    const auto content = world.get<core::text::TextBoxContent>(entity);
    EXPECT_TRUE(content) << "the note has no text box";
    return content ? *content : core::text::TextBoxContent{};
  }

  core::WorldContext world;
  StickerFactory factory;
};

}  // namespace quillmere::plugins::sticker::testing
