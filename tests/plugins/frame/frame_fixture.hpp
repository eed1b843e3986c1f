/*
 * Builds frames from JSON in a world and reads their state back, as a shared base for tests of
 * frames. The creating helper spawns an entity and passes it to the factory, and the other helpers
 * look their answers up again in that same world, so nothing is cached between calls. Checks
 * inside the helpers are non-fatal: after a failure they go on and return a fallback value.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/frame_factory.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/frame/components.hpp"
#include "quillmere/plugins/frame/frame_world.hpp"

namespace quillmere::plugins::frame::testing {

// Whether the world's change tracker recorded a change of T on the entity.
template <typename T>
bool marked_changed(const core::WorldContext& world, core::Entity entity) {
  // Marks pile up until the tracker is cleared, so a test that wants the marks of one call clears
  // world.changes after its setup.
  return world.changes.changed_entities_of<T>().contains(entity);
}

// A world and the "frame" factory, with helpers to make frames from JSON and read them back.
class FrameWorld : public ::testing::Test {
 protected:
  core::Entity create(const nlohmann::json& record) {
    const core::Entity entity = world.spawn();
    create_on(entity, record);
    return entity;
  }

  void create_on(core::Entity entity, const nlohmann::json& record) {
    const auto created = factory.create(world, entity, record);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
  }

  void update(core::Entity entity, const nlohmann::json& record) {
    const auto updated = factory.replace(world, entity, record);
    EXPECT_TRUE(updated) << (updated ? "" : updated.error().text);
  }

  nlohmann::json written(core::Entity entity) const {
    const auto record = factory.serialize(world, entity);
    // A frame that can't be written becomes the JSON string "none", which equals no frame object.
    return record ? *record : nlohmann::json("none");
  }

  Frame frame_of(core::Entity entity) const {
    const auto frame = world_get_frame(world, entity);
    EXPECT_TRUE(frame) << "no Frame";
    return frame ? *frame : Frame{};
  }

  core::Entity title_of(core::Entity entity) const {
    const auto title = frame_of(entity).title_entity;
    EXPECT_TRUE(title) << "no title entity recorded";
    return title.value_or(core::Entity{});
  }

  std::string title_text(core::Entity title) const {
    const auto content = world.get<core::text::TextBoxContent>(title);
    return content ? core::text::blocks_to_plain_text(content->blocks) : "<no text box>";
  }

  // How many live entities show a title of the frame.
  int titles_of(core::Entity entity) const {
    // Counted from the links on the titles, not from Frame::title_entity, so a leftover second
    // title shows up as 2.
    int count = 0;
    world.query<const FrameTitleLink>().for_each([&](core::Entity, const FrameTitleLink& link) {
      if (link.frame == entity) ++count;
    });
    return count;
  }

  core::WorldContext world;
  FrameFactory factory;
};

}  // namespace quillmere::plugins::frame::testing
