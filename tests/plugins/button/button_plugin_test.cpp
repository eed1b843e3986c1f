// The plug-in's answers: what it owns and tags, that its behaviour stands in front of those registered
// before it, what a resize captures, and that the built-in set builds it with its renderer.

#include <gtest/gtest.h>

#include <memory>

#include "button_behavior.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/button/button_plugin.hpp"
#include "quillmere/plugins/button/components.hpp"
#include "render/button_renderer.hpp"

namespace quillmere::plugins::button {
namespace {

class AnyEntityBehavior final : public core::ElementBehavior {};

TEST(ButtonPluginAnswers, OwnsAndTagsWhatCarriesTheMarker) {
  core::WorldContext world;
  const core::Entity badge = world.spawn();
  const core::Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(badge, ButtonMarker{}));
  const ButtonPlugin plugin;
  EXPECT_EQ(plugin.kind(), "button");
  EXPECT_TRUE(plugin.owns(world, badge));
  EXPECT_FALSE(plugin.owns(world, other));
  EXPECT_EQ(plugin.type_tags(world, badge), std::vector<std::string>{"button"});
  EXPECT_TRUE(plugin.type_tags(world, other).empty());
}

// Both pairs match the badge, so only the order of registration decides. The catch-all must be
// pushed first; registered after the button's pair, it would prove nothing about precedence.
TEST(ButtonPluginAnswers, ItsBehaviourWinsOverEarlierPairs) {
  core::WorldContext world;
  const core::Entity badge = world.spawn();
  const core::Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(badge, ButtonMarker{}));
  core::ElementBehaviors behaviors;
  const auto earlier = std::make_shared<const AnyEntityBehavior>();
  behaviors.push_back([](const core::WorldContext&, core::Entity) { return true; }, earlier);
  ButtonPlugin{}.register_behaviors(behaviors);
  EXPECT_NE(dynamic_cast<const ButtonBehavior*>(behaviors.find(world, badge)), nullptr);
  // Without the marker the button's pair does not match and the search falls through to the
  // earlier one.
  EXPECT_EQ(behaviors.find(world, other), earlier.get());
}

TEST(ButtonPluginAnswers, AResizeCapturesTheButtonJson) {
  const ButtonBehavior behavior;
  EXPECT_EQ(behavior.resized_component_types(true), std::vector<std::string>{"button"});
  EXPECT_EQ(behavior.resized_component_types(false), std::vector<std::string>{});
}

TEST(ButtonPluginAnswers, TheBuiltInSetBuildsThePluginWithItsRenderer) {
  const scene::PluginSet set = builtin::build_plugin_set();
  EXPECT_NE(set.plugins.get("button"), nullptr);
  EXPECT_NE(set.components.factory_for_name("button"), nullptr);
  const ButtonElementRenderer* found = nullptr;
  for (const auto& renderer : set.renderers) {
    // The cast gives null when a renderer of another type has taken the name, so the assertion
    // below covers both name and type. The pointer is borrowed from the set and must not outlive
    // it.
    if (renderer->name() == "button") found = dynamic_cast<const ButtonElementRenderer*>(renderer.get());
  }
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->needs_full_scan);
  EXPECT_TRUE(found->updates_on_hover_change());
}

}  // namespace
}  // namespace quillmere::plugins::button
