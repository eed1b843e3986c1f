/*
 * Checks the component helpers of sticky notes: toggling and grouping reactions, the default stack
 * title, the test for the plug-in's own entities and the list of watched types. Reaction lists,
 * groups and type lists are compared as whole vectors, so a change of order fails as surely as a
 * change of content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {
namespace {

using Reactions = std::vector<StickerReaction>;

// Emoji and user id together are the key. A toggle that finds the pair removes that entry, and one
// that doesn't appends at the end. So 👍 from u1 stored as "Аня" is taken away by a toggle under
// another display name, while U1 or an emoji with a trailing space adds a second entry.
TEST(StickerReactionToggle, MatchesOnEmojiAndUserOnly) {
  struct Case {
    const char* name;
    Reactions before;
    StickerReaction toggled;
    Reactions after;
  };
  const std::vector<Case> cases = {
      {"an empty list gains the entry", {}, {"👍", "u1", "Аня"}, {{"👍", "u1", "Аня"}}},
      {"the display name plays no part", {{"👍", "u1", "Аня"}}, {"👍", "u1", "другое имя"}, {}},
      {"another user is appended after the first",
       {{"👍", "u1", "Аня"}},
       {"👍", "u2", "Борис"},
       {{"👍", "u1", "Аня"}, {"👍", "u2", "Борис"}}},
      {"the middle entry goes, the others keep their order",
       {{"👍", "u1", ""}, {"🎉", "u1", ""}, {"🔥", "u1", ""}},
       {"🎉", "u1", ""},
       {{"👍", "u1", ""}, {"🔥", "u1", ""}}},
      {"user ids differing in case are different users",
       {{"👍", "u1", ""}},
       {"👍", "U1", ""},
       {{"👍", "u1", ""}, {"👍", "U1", ""}}},
      {"a trailing space makes another emoji",
       {{"👍", "u1", ""}},
       {"👍 ", "u1", ""},
       {{"👍", "u1", ""}, {"👍 ", "u1", ""}}},
  };
  for (const Case& c : cases) {
    // Toggling works in place, so it runs on a copy and the table's own list stays as written.
    StickerReactions reactions{c.before};
    reactions.toggle(c.toggled.emoji, c.toggled.user_id, c.toggled.display_name);
    EXPECT_EQ(reactions.reactions, c.after) << c.name;
  }
}

// A group takes its place from the first entry with its emoji, and later entries raise the count
// there: 👍, 🎉, 👍 gives 👍 2, then 🎉 1. Users play no part in the grouping.
TEST(StickerReactionGrouping, CountsEachEmojiInOrderOfFirstAppearance) {
  struct Case {
    const char* name;
    Reactions reactions;
    std::vector<ReactionGroup> groups;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"repeated emoji counted under its first place",
       {{"👍", "u1", ""}, {"🎉", "u2", ""}, {"👍", "u2", ""}},
       {{"👍", 2}, {"🎉", 1}}},
      {"emoji compare byte for byte", {{"👍", "u1", ""}, {"👍 ", "u1", ""}}, {{"👍", 1}, {"👍 ", 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(group_reactions_by_emoji(c.reactions), c.groups) << c.name;
}

TEST(StickerStackTitle, IsOneParagraphReadingStickyStack) {
  const core::text::Blocks blocks = default_stack_title_blocks();
  ASSERT_EQ(blocks.size(), 1u);
  // Comparing blocks pins their structure as well, which the plain text below would not show.
  EXPECT_EQ(blocks, core::text::blocks_from_plain_text("Sticky stack"));
  EXPECT_EQ(core::text::blocks_to_plain_text(blocks), "Sticky stack");
}

// The markers alone decide: an entity with just a StickerAuthor is not the plug-in's.
TEST(StickerOwnership, EitherMarkerMakesAnEntityThePluginsOwn) {
  core::WorldContext world;
  const core::Entity note = world.spawn();
  const core::Entity stack = world.spawn();
  const core::Entity other = world.spawn();
  (void)world.insert_component(note, StickerMarker{});
  (void)world.insert_component(stack, StickerStackMarker{});
  (void)world.insert_component(other, StickerAuthor{"u1", "Аня"});

  EXPECT_TRUE(sticker_plugin_owns(world, note));
  EXPECT_TRUE(sticker_plugin_owns(world, stack));
  EXPECT_FALSE(sticker_plugin_owns(world, other));
  (void)world.despawn(note);
  // The handle is stale after the despawn, and the question must still be answered with no rather
  // than fail.
  EXPECT_FALSE(sticker_plugin_owns(world, note));
}

TEST(StickerWatchedTypes, AreTheMarkersAndStackRecordsInOrder) {
  const std::vector<core::TypeId> expected{core::TypeId::of<StickerMarker>(), core::TypeId::of<StickerStackMarker>(),
                                           core::TypeId::of<StickerStack>(), core::TypeId::of<StickerStackAnimation>(),
                                           core::TypeId::of<StickerStackVisualLink>()};
  const auto watched = watched_sticker_types();
  EXPECT_EQ(std::vector<core::TypeId>(watched.begin(), watched.end()), expected);
  // Equal data pointers show that both calls hand out the same storage, so the list isn't rebuilt
  // per call.
  EXPECT_EQ(watched_sticker_types().data(), watched.data()) << "built once and kept";
}

}  // namespace
}  // namespace quillmere::plugins::sticker
