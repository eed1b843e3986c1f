// The atlases the svg renderer asks for on its first frame (the system emoji atlas for a world with text,
// the atlases that element code listed), the system emoji names it gives the world, and its readiness.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/text_present.hpp"
#include "quillmere/core/interaction/icon_atlas_requests.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/svg/svg_plugin.hpp"
#include "quillmere/plugins/text/layout/emoji_map.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "svg_board.hpp"

namespace quillmere::plugins::svg::testing {
namespace {

using ::testing::ElementsAre;

using SvgRequests = SvgBoard;

// Gives null while the world has no names resource, which is how the tests tell "not published
// yet" from an empty list. The pointer belongs to the resource in the world, so it is fetched anew
// after each change.
const std::vector<std::string>* emoji_names(const core::WorldContext& world) {
  const auto* names = world.resource<text::EmojiAtlasGlyphNames>();
  return names ? &names->names() : nullptr;
}

TEST_F(SvgRequests, ABoardWithoutTextNotesOrIconsAsksForNothingAndIsReadyAtOnce) {
  EXPECT_TRUE(renderer_->is_world_ready(world_));
  renderer_->init_world(world_);
  EXPECT_EQ(0u, renderer_->loads_started());
  EXPECT_TRUE(renderer_->is_world_ready(world_));
  EXPECT_FALSE(renderer_->keep_animating());
  EXPECT_EQ(0u, renderer_->resource_count());
}

// The text marker in the world is enough for init_world to load the system emoji atlas. Frames
// take in the finished load, and update_world then puts the glyph names into the world.
TEST_F(SvgRequests, TextAloneLoadsTheSystemEmojiAtlasAndItsNamesArePublishedOnce) {
  world_.insert_resource(core::TextPresent{});
  renderer_->init_world(world_);
  EXPECT_EQ(1u, renderer_->loads_started());
  EXPECT_TRUE(renderer_->atlases().contains(system_url));
  // Ready although the load has only just started: the emoji atlas for text does not hold the
  // world back.
  EXPECT_TRUE(renderer_->is_world_ready(world_));
  renderer_->update_world(world_, {});
  EXPECT_EQ(nullptr, emoji_names(world_));

  ASSERT_TRUE(kavelo::test::eventually([&] {
    frame();
    // Called after frame() in the same turn, so that names from a load that this frame completed
    // are published before the wait ends.
    renderer_->update_world(world_, {});
    return !renderer_->keep_animating();
  }));
  ASSERT_NE(nullptr, emoji_names(world_));
  EXPECT_THAT(*emoji_names(world_), ElementsAre("1f600", "2764-fe0f"));
  // The four bytes are the UTF-8 form of U+1F600, which must lead to the glyph named "1f600".
  EXPECT_NE(nullptr, world_.resource<text::EmojiAtlasGlyphNames>()->map().find("\xF0\x9F\x98\x80"));

  // Names already in the world are never replaced.
  world_.insert_resource(text::EmojiAtlasGlyphNames({"other"}));
  renderer_->update_world(world_, {});
  EXPECT_THAT(*emoji_names(world_), ElementsAre("other"));
  EXPECT_EQ(1u, requests_for(system_url));
}

// A text laid out before the emoji names were known has to be laid out again, so publishing the
// names must set layout_dirty on text boxes already in the world.
TEST_F(SvgRequests, NamesArrivingAfterATextWasLaidOutLayItOutAgain) {
  const core::Entity text_box = world_.spawn();
  core::text::TextBoxContent content(100.0f);
  // Starts out clean, so a true value at the end can only have been set after the box was
  // inserted.
  content.layout_dirty = false;
  ASSERT_TRUE(core::text::insert_text_box_content(world_, text_box, std::move(content)));
  world_.insert_resource(core::TextPresent{});
  renderer_->init_world(world_);
  world_.changes.clear();
  ASSERT_TRUE(kavelo::test::eventually([&] {
    frame();
    renderer_->update_world(world_, {});
    return emoji_names(world_) != nullptr;
  }));
  EXPECT_TRUE(core::text::text_box_content(world_, text_box)->layout_dirty);
}

// The file is removed before init_world so that the load fails. The failure ends the wait, and no
// empty names resource may appear in the world, neither at once nor after further updates.
TEST_F(SvgRequests, AFailedSystemEmojiAtlasGivesNoNames) {
  std::filesystem::remove(folder_ / "assets" / "emoji" / "system_emoji.atlas");
  world_.insert_resource(core::TextPresent{});
  renderer_->init_world(world_);
  ASSERT_TRUE(kavelo::test::eventually([&] {
    frame();
    renderer_->update_world(world_, {});
    return !renderer_->keep_animating();
  }));
  EXPECT_TRUE(std::holds_alternative<AtlasFailed>(renderer_->atlases().at(system_url).state));
  for (int i = 0; i < 3; ++i) renderer_->update_world(world_, {});
  EXPECT_EQ(nullptr, emoji_names(world_));
}

// Creating a note with a reaction adds the atlases it needs to a list in the world. The second
// note needs the same two, and the list must keep one entry for each, in the order first added.
TEST_F(SvgRequests, TwoNotesWithReactionsListBothAtlasesOnceAndEachLoadsOnce) {
  scene::PluginSet set = builtin::build_plugin_set();
  const core::ComponentFactory* notes = set.components.factory_for_name("sticker");
  ASSERT_NE(nullptr, notes);
  for (const float x : {0.0f, 300.0f}) {
    const nlohmann::json note = {{"type", "sticker"},
                                 {"x", x},
                                 {"y", 0.0},
                                 {"text", "Идея"},
                                 {"reactions", nlohmann::json::array({nlohmann::json{{"emoji", "👍"}, {"userId", "u1"}, {"displayName", "U"}}})}};
    ASSERT_TRUE(notes->create(world_, world_.spawn(), note));
  }
  const auto* listed = world_.resource<core::IconAtlasRequests>();
  ASSERT_NE(nullptr, listed);
  EXPECT_THAT(listed->urls, ElementsAre(icons_url, smiles_url));

  renderer_->init_world(world_);
  // The empty list names no changed entity, so the loads can only come from the list that
  // init_world read.
  ASSERT_TRUE(settle(std::vector<core::Entity>{}));
  EXPECT_EQ(1u, requests_for(icons_url));
  EXPECT_EQ(1u, requests_for(smiles_url));
  EXPECT_TRUE(std::holds_alternative<IconAtlas>(renderer_->atlases().at(icons_url).state));
  EXPECT_TRUE(std::holds_alternative<IconAtlas>(renderer_->atlases().at(smiles_url).state));
  // Reading the requests does not use them up; the list is the same after the loads.
  EXPECT_THAT(world_.resource<core::IconAtlasRequests>()->urls, ElementsAre(icons_url, smiles_url));
}

// Readiness waits for the atlases named by the first batch of changed icons. init_world alone
// starts no load here, yet the world already counts as not ready because it holds icons.
TEST_F(SvgRequests, ABoardWithIconsIsReadyOnceTheAtlasesItsIconsNamedHaveLoaded) {
  const core::Entity star = icon("star", icons_url);
  icon("Heart", smiles_url);
  renderer_->init_world(world_);
  EXPECT_FALSE(renderer_->is_world_ready(world_));
  EXPECT_EQ(0u, renderer_->loads_started());
  renderer_->entities_changed(world_, icons_);
  EXPECT_EQ(2u, renderer_->loads_started());
  EXPECT_FALSE(renderer_->is_world_ready(world_));
  // Counts loaded atlases, not started ones: 0 while both are on the way, and 2 at the end
  // although a third load was started and failed.
  EXPECT_EQ(0u, renderer_->resource_count());
  // A later preload asks for its atlases but does not change what readiness waits for.
  const core::Entity late = icon("star", missing_url);
  // Passes just the late icon. Its atlas brings the load count to 3, but its outcome has no say in
  // whether the world is ready.
  renderer_->entities_changed(world_, std::vector<core::Entity>{late});
  EXPECT_EQ(3u, renderer_->loads_started());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(renderer_->is_world_ready(world_));
  EXPECT_EQ(2u, renderer_->resource_count());
  EXPECT_TRUE(any_icon_entity(world_));
  (void)star;
}

}  // namespace
}  // namespace quillmere::plugins::svg::testing
