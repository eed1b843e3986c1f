/*
 * Checks the type names and defaults of the button components and the helper that puts config and
 * marker on an entity together. `insert_button_bundle` replaces the config when called again but
 * writes the marker just when it is absent, and the world's change sets show which of the two was
 * written. On a despawned entity it reports failure and leaves no component behind.
 */
#include "quillmere/core/components/button.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {
namespace {

TEST(ButtonComponents, NameThemselvesUnderTheButtonPluginsPaths) {
  // The names are compared as exact text, so renaming or moving the C++ types must leave them as
  // they are.
  EXPECT_EQ(TypeId::of<ButtonMarker>().name(), "quillmere_plugin_button::components::ButtonMarker");
  EXPECT_EQ(TypeId::of<ButtonConfig>().name(), "quillmere_plugin_button::components::ButtonConfig");
}

TEST(ButtonComponents, ConfigDefaultsToTheLightGreyHoverAndNoChildren) {
  const ButtonConfig config;
  EXPECT_EQ(config.hover_color, (utils::Color{0.941f, 0.941f, 0.941f, 1.0f}));
  EXPECT_FALSE(config.icon_entity);
  EXPECT_FALSE(config.label_entity);
  EXPECT_FALSE(config.base_color);
}

TEST(ButtonComponents, BundleStoresTheConfigAndMarksItAndTheMarkerChanged) {
  WorldContext world;
  const Entity button = world.spawn();
  const Entity label = world.spawn();
  // Drops what the spawns may have recorded, so that the marks seen below come from the bundle.
  world.changes.clear();

  ButtonConfig config;
  config.label = "Старт";
  config.label_entity = label;
  config.base_color = utils::Color{0.0f, 0.5f, 1.0f, 1.0f};
  ASSERT_TRUE(insert_button_bundle(world, button, config));

  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(world.get<ButtonConfig>(button));
  EXPECT_EQ(*world.get<ButtonConfig>(button), config);
  EXPECT_TRUE(world.world.has<ButtonMarker>(button));
  EXPECT_TRUE(world.changes.changed_entities_of<ButtonConfig>().contains(button));
  EXPECT_TRUE(world.changes.changed_entities_of<ButtonMarker>().contains(button));

  // A second bundle replaces the config; the marker, already there, is not written again.
  world.changes.clear();
  config.label = "Стоп";
  ASSERT_TRUE(insert_button_bundle(world, button, config));
  EXPECT_EQ(world.get<ButtonConfig>(button)->label, "Стоп");
  EXPECT_TRUE(world.changes.changed_entities_of<ButtonConfig>().contains(button));
  EXPECT_FALSE(world.changes.changed_entities_of<ButtonMarker>().contains(button));
}

TEST(ButtonComponents, BundleOnADespawnedEntityFailsAndAddsNothing) {
  WorldContext world;
  const Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));
  // The handle is still a value that can be passed in after its entity is gone, so the call has to
  // refuse it.
  EXPECT_FALSE(insert_button_bundle(world, gone, ButtonConfig{}));
  EXPECT_FALSE(world.get_mut<ButtonConfig>(gone)) << "exclusive get of a missing config is empty";
  // Counts over the whole world, so a marker placed on another entity would show as well.
  EXPECT_EQ(world.query<ButtonMarker>().count(), 0u);
}

}  // namespace
}  // namespace quillmere::core
