#pragma once

// A world with the core codecs and the video plug-in's registered beside them.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/plugins/video_element/video_plugin.hpp"

namespace quillmere::plugins::video_element::testing {

class VideoWorld : public ::testing::Test {
 protected:
  VideoWorld() { plugin.register_components(registry); }

  const core::ComponentFactory& codec() const { return *registry.factory_for_name("video.source"); }

  // A new entity made a card from the JSON; the test fails when the codec refuses it.
  core::Entity create(const nlohmann::json& component) {
    const core::Entity entity = world.spawn();
    const auto created = codec().create(world, entity, component);
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().text);
    return entity;
  }

  core::Entity create(const char* component) { return create(nlohmann::json::parse(component)); }

  nlohmann::json saved(core::Entity entity) const { return codec().serialize(world, entity).value_or(nullptr); }

  std::string error_of(const core::ComponentResult& result) const { return result ? "" : result.error().text; }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  VideoPlugin plugin;
};

}  // namespace quillmere::plugins::video_element::testing
