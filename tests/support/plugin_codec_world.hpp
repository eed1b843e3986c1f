#pragma once

// A world with the core codecs and one element plug-in's registered beside them, for tests of that
// plug-in's codec: make elements from JSON, save them back, read the codec's error texts.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace kavelo::test {

template <typename Plugin>
class PluginCodecWorld : public ::testing::Test {
 protected:
  explicit PluginCodecWorld(std::string_view codec_key) : codec_key_(codec_key) {
    plugin.register_components(registry);
  }

  const quillmere::core::ComponentFactory& codec() const { return *registry.factory_for_name(codec_key_); }

  // A new entity made an element from the JSON; the test fails when the codec refuses it.
  quillmere::core::Entity create(const nlohmann::json& component) {
    const quillmere::core::Entity entity = world.spawn();
    const auto created = codec().create(world, entity, component);
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().text);
    return entity;
  }
  quillmere::core::Entity create(const char* component) { return create(nlohmann::json::parse(component)); }

  nlohmann::json saved(quillmere::core::Entity entity) const {
    return codec().serialize(world, entity).value_or(nullptr);
  }

  static std::string error_of(const quillmere::core::ComponentResult& result) {
    return result ? "" : result.error().text;
  }

  quillmere::core::WorldContext world;
  quillmere::core::ComponentRegistry registry = quillmere::core::ComponentRegistry::with_core_factories();
  Plugin plugin;

 private:
  std::string_view codec_key_;
};

}  // namespace kavelo::test
