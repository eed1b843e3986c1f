// Sticky notes on the board engine host: loaded from the demo board's snapshot through the built-in plug-in
// table, saved back, and given reactions through the application's reaction command.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/interaction/icon_atlas_requests.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/sticker_plugin.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using nlohmann::json;

// The demo board's free-standing entities whose element is of this kind, as the seed stores them. Members
// of a layout container are left out: their "layout-item" needs the layout plug-in, which these hosts
// don't load.
std::vector<json> seeded_elements(std::string_view kind) {
  // A missing file or key makes parse or at throw, which fails the test. A board or kind that
  // isn't found gives an empty list instead, so the callers check the count.
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  std::vector<json> notes;
  for (const json& board : seed.at("boards")) {
    if (board.at("id") != "demo-welcome") continue;
    for (const json& entity : board.at("snapshot").at("state").at("entities")) {
      const json& components = entity.at("components");
      // value gives "" for a component without a type, where at would throw.
      const bool in_layout = std::ranges::any_of(components, [](const json& c) { return c.value("type", "") == "layout-item"; });
      // The first component names the element's kind, so its place in the array matters.
      if (components.at(0).at("type") == kind && !in_layout) notes.push_back(entity);
    }
  }
  return notes;
}

std::vector<json> seeded_notes() { return seeded_elements("sticker"); }

kavelo::test::TestHostOptions sticker_options() {
  kavelo::test::TestHostOptions options;
  // The options own their plug-ins through unique_ptr, so each host gets new options with a
  // StickerPlugin of its own.
  options.plugins.push_back(std::make_unique<StickerPlugin>());
  return options;
}

// Sends the entities through the path for remote commands and looks each one up again by its wire
// id. The result follows the order of the input, which lets callers pair loaded[i] with
// entities[i]. An id that isn't found is skipped and would shift the later pairs, so callers
// assert the count before they index.
std::vector<Entity> load(renderer::Host& host, const std::vector<json>& entities) {
  auto commands = scene::snapshot_to_commands(json{{"entities", entities}}, *host.component_registry);
  EXPECT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
  // EXPECT_TRUE doesn't leave the function, so this return keeps the failed result from being
  // dereferenced below.
  if (!commands) return {};
  const auto report = core::apply_remote_commands(host.world, *host.component_registry, std::move(*commands));
  EXPECT_EQ(report.failed, 0u);
  std::vector<Entity> loaded;
  for (const json& entity : entities) {
    if (const auto local = host.world.entity_for_wire_id(entity.at("id").get<std::uint64_t>())) loaded.push_back(*local);
  }
  EXPECT_EQ(loaded.size(), entities.size());
  return loaded;
}

TEST(StickerPluginTable, TheBuiltInTableRegistersTheStickerCodecForItsKind) {
  auto plugins = builtin::load_plugins();
  ASSERT_TRUE(plugins) << plugins.error();
  const auto& registry = plugins->components;
  EXPECT_EQ(registry.key_for_kind("sticker"), "sticker");
  // The cast matters as well as the kind: another plug-in that answered "sticker" would pass on
  // the name alone.
  const bool plugin_listed = std::ranges::any_of(plugins->plugins, [](const core::ElementPlugin& plugin) {
    return plugin.kind() == "sticker" && dynamic_cast<const StickerPlugin*>(&plugin) != nullptr;
  });
  EXPECT_TRUE(plugin_listed);
  // Asserted, because the next line dereferences the pointer.
  ASSERT_NE(registry.factory_for_name("sticker"), nullptr);
  EXPECT_EQ(registry.factory_for_name("sticker")->element_kind(), "sticker");
}

TEST(StickerSeed, TheDemoBoardsNotesLoadAndSaveAsSeeded) {
  const std::vector<json> notes = seeded_notes();
  // The indexes below rely on the order of the seed: the second note has an author and two
  // reactions, the third a gradient, the fourth the votes. Reordering the demo board's notes
  // breaks these checks even if loading still works.
  ASSERT_EQ(notes.size(), 4u);
  kavelo::test::TestHost host(sticker_options());
  const auto loaded = load(*host, notes);
  ASSERT_EQ(loaded.size(), 4u);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(notes[i].at("id").dump());
    EXPECT_TRUE(sticker_plugin_owns(host->world, loaded[i]));
    // The whole component array is compared, order included, so a load and save may neither add,
    // drop nor rearrange anything.
    EXPECT_EQ(json(host->component_registry->serialize_entity(host->world, loaded[i])), notes[i].at("components"));
  }
  const auto pink = host->world.get<StickerReactions>(loaded[1]);
  ASSERT_TRUE(pink);
  EXPECT_EQ(pink->reactions.size(), 2u);
  EXPECT_EQ(host->world.get<StickerAuthor>(loaded[1])->author_display_name, "Демо");
  EXPECT_TRUE(host->world.get<core::Fill>(loaded[2])->is_gradient());
  const auto voted = host->world.get<StickerReactions>(loaded[3]);
  ASSERT_TRUE(voted);
  EXPECT_EQ(group_reactions_by_emoji(voted->reactions),
            (std::vector<ReactionGroup>{{"Thumbs up", 2}, {"Heart", 1}})) << "two users' reactions";
  const auto* atlases = host->world.resource<core::IconAtlasRequests>();
  ASSERT_NE(atlases, nullptr);
  // Two addresses for four notes: loading more notes must not repeat a request.
  EXPECT_EQ(atlases->urls, (std::vector<std::string>{"/assets/svg/icons.atlas", "/assets/emoji/smiles/emoji.atlas"}));
}

TEST(StickerSeed, TheDemoBoardsStackLoadsWithItsTitleAndSavesAsSeeded) {
  const std::vector<json> stacks = seeded_elements("sticker-stack");
  ASSERT_EQ(stacks.size(), 1u);
  kavelo::test::TestHost host(sticker_options());
  const auto loaded = load(*host, stacks);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_TRUE(sticker_plugin_owns(host->world, loaded[0]));
  EXPECT_EQ(json(host->component_registry->serialize_entity(host->world, loaded[0])), stacks[0].at("components"));
  const auto link = host->world.get<StickerStackVisualLink>(loaded[0]);
  // The title label is an entity of its own. The link being set isn't enough, so the next line
  // checks that the entity it names is in the world.
  ASSERT_TRUE(link && link->title_label);
  EXPECT_TRUE(host->world.world.contains(*link->title_label));
}

// A board registered with the application, its engine the harness's host with the sticky-note plug-in.
struct StickerBoard {
  // Ownership moves twice: the engine goes from the harness to the board instance, and the
  // instance into the registry. host is read in between, while instance still points at something;
  // it stays valid afterwards because moving the unique_ptr leaves the BoardInstance where it is.
  // From then on harness.host is empty and tests must go through host.
  StickerBoard() : harness(sticker_options()) {
    auto instance = std::make_unique<kavelo::app::BoardInstance>("b1");
    instance->engine = std::move(harness.host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    host = instance->engine.get();
    slots.board_registry.emplace("b1", std::move(instance));
    kavelo::app::set_active_board(slots, "b1");
  }

  // Declared before slots and so destroyed after it: the harness outlives the engine it gave away.
  kavelo::test::TestHost harness;
  kavelo::app::UiThreadSlots slots;
  // Not owned; it points to the engine held by the registry.
  renderer::Host* host = nullptr;
};

TEST(StickerReactionCommand, TogglingOnASeededNoteIsOneUndoStep) {
  StickerBoard board;
  renderer::Host& host = *board.host;
  const auto notes = seeded_notes();
  const auto loaded = load(host, notes);
  ASSERT_EQ(loaded.size(), 4u);
  const Entity pink = loaded[1];
  // The command names the note by its wire id, not by the local entity.
  const std::uint64_t pink_id = host.world.wire_id(pink);
  const json saved = host.component_registry->serialize_entity(host.world, pink);
  // Counted after the load, so whatever history the load leaves is not taken for the toggle's
  // step.
  const std::size_t steps = host.history().undo_list().size();

  kavelo::app::toggle_sticker_reaction(board.slots, pink_id, "🔥", "demo-guest", "Гость");
  host.flush_events();

  ASSERT_EQ(host.history().undo_list().size(), steps + 1);
  const auto after = host.world.get<StickerReactions>(pink)->reactions;
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after.back(), (StickerReaction{"🔥", "demo-guest", "Гость"}));
  const json changed = host.component_registry->serialize_entity(host.world, pink);
  // One entry means that the changed note still saves as a single component, with the reactions
  // inside it.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].at("reactions").size(), 3u) << "the note's own JSON carries the new reaction";

  ASSERT_TRUE(host.undo());
  // Undo must bring back the exact JSON from before the toggle, not just the number of reactions.
  EXPECT_EQ(json(host.component_registry->serialize_entity(host.world, pink)), saved);
  EXPECT_EQ(host.world.get<StickerReactions>(pink)->reactions.size(), 2u);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
