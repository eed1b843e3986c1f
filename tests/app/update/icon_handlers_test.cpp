/*
 * Drives the icon catalogue's handlers by sending messages, then checks both the state they leave
 * and the jobs in the returned task. A manifest answer fills a set's list of names and starts
 * picture requests, and each picture answer may start a waiting one. The boolean in these messages
 * chooses the set: true for the emoji catalogue, false for the icon catalogue, and the two are
 * kept apart. Picking an icon is tested with a real board registry entry, to see the settings
 * reach the tool, and also with no board at all.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/update/icon_catalogue.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "support/host_harness.hpp"
#include "update_fixture.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

// Builds "icon-0", "icon-1" and so on, so a test can rebuild any name from its index; a count of
// zero gives an empty list.
std::vector<std::string> names(std::size_t count) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back("icon-" + std::to_string(i));
  return list;
}

// Keeps the order of the task's jobs, because the tests compare it with manifest order. A job
// without a name input shows up as "?", which matches no "icon-N" and so fails the comparison
// readably.
std::vector<std::string> requested_names(const Task& task) {
  std::vector<std::string> found;
  for (const Job* job : task.jobs()) {
    EXPECT_EQ(job->name, "load_icon_svg");
    found.push_back(job->input("name").value_or("?"));
  }
  return found;
}

class IconHandlersTest : public test::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The manifest address expected further down is this base followed by the set's own path.
    state.session.asset_base = "https://assets.example";
  }
};

// With 20 names, 8 are requested at once and 12 wait. The checks pin 12 follow-up requests in
// manifest order over 20 answers, at most one per answer, without pinning which answers carry
// them.
TEST_F(IconHandlersTest, TwentyNamesLoadEightAtATimeInManifestOrder) {
  const std::vector<std::string> all = names(20);
  const Task first = send<msg::IconManifestLoaded>(all, false);
  const std::vector<std::string> expected_first(all.begin(), all.begin() + 8);
  EXPECT_EQ(requested_names(first), expected_first);
  EXPECT_EQ(state.board.icon_catalogue.names, names(20));
  EXPECT_EQ(state.board.icon_catalogue.pending.size(), 12u);

  std::vector<std::string> later;
  for (std::size_t answered = 0; answered < 20; ++answered) {
    // One byte of content is enough here, since only the number of stored pictures is checked.
    // Answers come back in the order the names were requested.
    const Task next = send<msg::IconSvgLoaded>("icon-" + std::to_string(answered), Bytes{'<'}, false);
    for (const std::string& name : requested_names(next)) later.push_back(name);
    EXPECT_LE(next.jobs().size(), 1u);
  }
  EXPECT_EQ(later, std::vector<std::string>(all.begin() + 8, all.end()));
  EXPECT_EQ(state.board.icon_catalogue.svgs.size(), 20u);
  EXPECT_TRUE(state.board.icon_catalogue.pending.empty());
  EXPECT_TRUE(state.board.emoji_catalogue.svgs.empty());
}

TEST_F(IconHandlersTest, ShortAndFailedManifests) {
  // Three names are below the limit of eight, so all of them are requested at once and nothing is
  // left waiting.
  EXPECT_EQ(send<msg::IconManifestLoaded>(names(3), true).jobs().size(), 3u);
  // With no name waiting, an answer has nothing to start, and a failed picture arrives as empty
  // bytes.
  EXPECT_TRUE(send<msg::IconSvgLoaded>("icon-0", Bytes{}, true).is_none());
  EXPECT_EQ(state.board.emoji_catalogue.svgs.at("icon-0"), Bytes{});  // a failed picture is kept empty
  EXPECT_TRUE(send<msg::IconManifestLoaded>(std::vector<std::string>{}, false).is_none());
  EXPECT_EQ(state.board.icon_catalogue.names, std::vector<std::string>{});
  EXPECT_TRUE(ensure_icon_catalogue(state, false).is_none());  // loaded, though empty: not asked again
}

TEST_F(IconHandlersTest, SwitchingSetsLoadsAManifestOnlyOnce) {
  const Task emoji = send<msg::IconSetSelected>(true);
  EXPECT_TRUE(state.board.icon_set_emoji);
  ASSERT_EQ(emoji.jobs().size(), 1u);
  EXPECT_EQ(emoji.jobs()[0]->name, "load_icon_manifest");
  EXPECT_EQ(emoji.jobs()[0]->input("url"), std::optional<std::string>("https://assets.example/assets/emoji/smiles/manifest.json"));
  // Not yet answered: asking again asks again.
  EXPECT_EQ(send<msg::IconSetSelected>(true).jobs().size(), 1u);

  // This answer is for the icon set, not the emoji set asked for above. It is what makes the
  // switch back to icons need no job.
  send<msg::IconManifestLoaded>(names(1), false);
  EXPECT_TRUE(send<msg::IconSetSelected>(false).is_none());
  EXPECT_FALSE(state.board.icon_set_emoji);

  // Editing the search only stores the text, here non-Latin, and requests nothing.
  EXPECT_TRUE(send<msg::IconSearchEdited>("стрел").is_none());
  EXPECT_EQ(state.board.icon_search, "стрел");
}

// The dispatcher's active board with a scripted icon tool.
TEST_F(IconHandlersTest, PickingArmsTheIconToolWithTheSetsAtlas) {
  kavelo::test::TestHostOptions options;
  auto svg_tool = std::make_unique<kavelo::test::ScriptedTool>("svg");
  // Taken before ownership moves into the options. The pointer stays usable as long as the engine
  // that ends up owning the tool does.
  kavelo::test::ScriptedTool* svg = svg_tool.get();
  options.extra_tools.push_back(std::move(svg_tool));
  kavelo::test::TestHost harness(std::move(options));
  auto instance = std::make_unique<BoardInstance>("b-1");
  instance->engine = std::move(harness.host);
  instance->board_runtime = std::make_unique<boost::asio::io_context>();
  // Bound before the instance moves into the registry. Moving a unique_ptr changes the owner but
  // not the object's address, so the reference stays valid.
  quillmere::renderer::Host& host = *instance->engine;
  slots().board_registry.emplace("b-1", std::move(instance));
  // The board's engine uses the harness's device and clock: it must go before the harness does.
  struct DropBoards {
    UiThreadSlots& slots;
    // Locals are destroyed in reverse order, so this guard, declared after the harness, runs
    // first, also when an ASSERT leaves the test early.
    ~DropBoards() { slots.board_registry.clear(); }
  } drop{slots()};
  set_active_board(slots(), "b-1");
  // Reads the "svg" entry of the world's plugin settings. A missing resource or entry gives a null
  // JSON value, so the comparison fails instead of dereferencing a null pointer.
  const auto preload = [&host] {
    const auto* settings = host.world.resource<quillmere::core::PluginSettings>();
    const json* stored = settings ? settings->get("svg") : nullptr;
    return stored ? *stored : json();
  };

  state.board.open_tool_menu = "svg";
  state.board.icon_set_emoji = true;
  EXPECT_TRUE(send<msg::IconPicked>("smile").is_none());
  // The emoji atlas has to arrive in two places: as "preloadAtlas" in the plugin settings, and as
  // "atlas" beside the icon's name in the tool's own settings.
  EXPECT_EQ(preload(), (json{{"preloadAtlas", "/assets/emoji/smiles/emoji.atlas"}}));
  ASSERT_FALSE(svg->settings.empty());
  EXPECT_EQ(svg->settings.back(), (json{{"iconName", "smile"}, {"atlas", "/assets/emoji/smiles/emoji.atlas"}}));
  EXPECT_EQ(state.board.current_tool, "svg");
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);

  // For the plain icon set the preload path changes, but the tool is given the icon's name alone,
  // without an "atlas" key.
  state.board.icon_set_emoji = false;
  send<msg::IconPicked>("arrow");
  EXPECT_EQ(preload(), (json{{"preloadAtlas", "/assets/svg/icons.atlas"}}));
  EXPECT_EQ(svg->settings.back(), (json{{"iconName", "arrow"}}));
}

// No board is registered here, so there is no engine to configure; the tool choice and the closed
// menu must not depend on one.
TEST_F(IconHandlersTest, PickingWithoutABoardStillChoosesTheTool) {
  state.board.open_tool_menu = "svg";
  EXPECT_TRUE(send<msg::IconPicked>("x").is_none());
  EXPECT_EQ(state.board.current_tool, "svg");
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
}

}  // namespace
}  // namespace kavelo::app
