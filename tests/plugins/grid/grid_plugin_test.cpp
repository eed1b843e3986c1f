#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/plugins/grid/components.hpp"
#include "quillmere/plugins/grid/grid_plugin.hpp"

namespace quillmere::plugins::grid {
namespace {

using nlohmann::json;

// The background entity as the engine spawns it when a board has none.
std::vector<json> background_components() {
  return {json{{"type", "grid"}}, json{{"type", "bounds"}, {"size", {10000000, 10000000}}},
          json{{"type", "layer.back"}}};
}

TEST(GridPlugin, RegistersOneFactoryAndNoBehaviour) {
  core::PluginRegistry registry;
  const auto factories_before = registry.components.factories().size();
  const auto behaviors_before = registry.behaviors.size();
  registry.register_plugin(std::make_unique<GridPlugin>());
  EXPECT_EQ(registry.components.factories().size(), factories_before + 1);
  EXPECT_NE(registry.components.factory_for_name("grid"), nullptr);
  EXPECT_EQ(registry.behaviors.size(), behaviors_before);
  ASSERT_NE(registry.get("grid"), nullptr);
  EXPECT_EQ(registry.get("grid")->kind(), "grid");
}

// The background is the engine's own entity: no plug-in claims it, so it never reaches the selection
// information or the property panel, and the marker never leaves the world.
TEST(GridPlugin, BackgroundEntityIsNobodysElementAndNeverSerialised) {
  core::PluginRegistry registry;
  registry.register_plugin(std::make_unique<GridPlugin>());
  core::WorldContext world;
  const auto background = world.spawn();
  const auto components = background_components();
  ASSERT_TRUE(registry.components.apply_components(world, background, components));
  ASSERT_TRUE(world.get<Grid>(background));

  EXPECT_EQ(registry.plugin_for_entity(world, background), nullptr);
  const auto* plugin = registry.get("grid");
  EXPECT_FALSE(plugin->owns(world, background));
  EXPECT_EQ(plugin->properties(world, background), std::nullopt);
  EXPECT_TRUE(registry.entity_tags(world, background).empty());

  const auto written = registry.components.serialize_entity(world, background);
  EXPECT_FALSE(written.empty());  // the bounds and the layer marker are written
  EXPECT_TRUE(std::ranges::none_of(written, [](const json& component) { return component.value("type", "") == "grid"; }));
}

}  // namespace
}  // namespace quillmere::plugins::grid
