// Which behaviour the engine's list gives sticky notes and stacks once every built-in plug-in registered.

#include <optional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sticker_element_behavior.hpp"
#include "sticker_stack_behavior.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "sticker_fixture.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;

class StickerBehaviorOrder : public testing::StickerWorld {
 protected:
  const core::ElementBehavior* behavior_of(Entity entity) const { return plugins.behaviors.find(world, entity); }

  scene::PluginSet plugins = builtin::build_plugin_set();
};

TEST_F(StickerBehaviorOrder, ANoteFromItsCodecGetsTheNoteBehaviourNotTheShapes) {
  const Entity note = create(nlohmann::json::object());
  ASSERT_TRUE(world.world.has<core::Geometry>(note));
  ASSERT_TRUE(world.world.has<core::text::TextBoxContent>(note));
  EXPECT_NE(dynamic_cast<const StickerElementBehavior*>(behavior_of(note)), nullptr);
}

TEST_F(StickerBehaviorOrder, AStackAndAnEntityWithBothMarkersGetTheStackBehaviour) {
  const Entity stack = world.spawn();
  (void)world.insert_component(stack, StickerStackMarker{});
  EXPECT_NE(dynamic_cast<const StickerStackElementBehavior*>(behavior_of(stack)), nullptr);

  const Entity both = create(nlohmann::json::object());
  (void)world.insert_component(both, StickerStackMarker{});
  EXPECT_NE(dynamic_cast<const StickerStackElementBehavior*>(behavior_of(both)), nullptr);
}

// Kinds registered after the notes may stand before them (their matchers claim other entities); what
// matters is that the stack pair answers just before the note pair, ahead of the shape behaviours that would
// otherwise claim a note's geometry (the codec test above shows that from the note's side).
TEST_F(StickerBehaviorOrder, TheStackPairStandsJustBeforeTheNotePair) {
  const auto& entries = plugins.behaviors.entries();
  std::optional<std::size_t> stack_at, note_at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!stack_at && dynamic_cast<const StickerStackElementBehavior*>(entries[i].behavior.get())) stack_at = i;
    if (!note_at && dynamic_cast<const StickerElementBehavior*>(entries[i].behavior.get())) note_at = i;
  }
  ASSERT_TRUE(stack_at && note_at);
  EXPECT_EQ(*stack_at + 1, *note_at);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
