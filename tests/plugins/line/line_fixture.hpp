#pragma once

// A world with the core codecs and the connector plug-in's beside them, with helpers to make connectors and
// label texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/line_plugin.hpp"

namespace quillmere::plugins::line::test {

class ConnectorWorld : public ::testing::Test {
 protected:
  ConnectorWorld() { plugin.register_components(registry); }

  const core::ComponentFactory& codec(std::string_view key) const { return *registry.factory_for_name(key); }

  // A connector made by the "line" codec.
  core::Entity connector(const nlohmann::json& object) {
    const core::Entity entity = world.spawn();
    const auto created = codec("line").create(world, entity, object);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    return entity;
  }
  core::Entity connector(const char* object) { return connector(nlohmann::json::parse(object)); }

  // An entity with a Transform away from every connector, as a label's text.
  core::Entity text_entity() {
    const core::Entity entity = world.spawn();
    core::Transform transform;
    transform.position = {-999, -999};
    (void)world.insert_component(entity, transform);
    return entity;
  }

  template <typename T>
  std::optional<T> component(core::Entity entity) const {
    if (const auto value = world.get<T>(entity)) return *value;
    return std::nullopt;
  }

  static std::string error_of(const core::ComponentResult& result) { return result ? "" : result.error().text; }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  LinePlugin plugin;
};

}  // namespace quillmere::plugins::line::test
