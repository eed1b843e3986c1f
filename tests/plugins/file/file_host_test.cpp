// File cards on the board engine host: loaded and saved, selected, described to the application, recoloured
// from its panel, and placed by the file tool with the card system laying them out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/element_style_actions.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/plugins/file/file_plugin.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"
#include "system/file_card_system.hpp"
#include "tool/file_tool.hpp"

namespace quillmere::plugins::file {
namespace {

using core::Entity;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;

// The shape plug-in is needed beside the file plug-in because a card's fill is saved as a separate
// shape-element.fill record. FileCardSystem creates and lays out the badge and texts, and FileTool
// makes the "file" tool available to activate_tool.
TestHostOptions file_host_options() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<FilePlugin>());
  options.plugins.push_back(std::make_unique<shape_element::ShapeElementPlugin>());
  options.late_systems.push_back(std::make_unique<FileCardSystem>());
  options.extra_tools.push_back(std::make_unique<FileTool>());
  return options;
}

// Cards as the codec writes them, so that a saved card compares equal to the loaded one.
json plan_card() {
  // x and y are the card's centre, not its corner. Both have exact float values, so the round trip
  // can be compared without a tolerance.
  return json{{"type", "file"},        {"x", 100.0},
              {"y", -50.5},            {"width", 120.0},
              {"height", 140.0},       {"url", "/files/plan.pdf"},
              {"object_key", "k1"},    {"fileName", "План.pdf"},
              {"label", "PDF"},        {"sizeBytes", 52000},
              {"labelTextColor", json::array({1.0, 1.0, 1.0, 1.0})},
              {"labelFillColor", json::array({0.0, 0.0, 0.0, 1.0})},
              {"fillColor", "#FFFFFF"}, {"fillOpacity", 100},
              {"zIndex", 1}};
}

// Differs from the plan card in position, file, fill colour and opacity, and inherits the rest, so
// a change to plan_card reaches the tests that use this one too.
json notes_card() {
  json card = plan_card();
  card["x"] = 400.0;
  card["fileName"] = "notes.txt";
  card["label"] = "TXT";
  card["url"] = "/files/notes.txt";
  card["object_key"] = "k2";
  card["sizeBytes"] = 812;
  card["fillColor"] = "#9CA3AF";
  card["fillOpacity"] = 50;
  return card;
}

class FileOnHost : public ::testing::Test {
 protected:
  FileOnHost() {
    // The view is centred on (640, 360), half of the 1280 by 720 surface. The placement test
    // expects an uploaded file at exactly this point.
    host->place_view(640.0f, 360.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);
  }

  std::vector<Entity> load(const std::vector<json>& cards) { return kavelo::test::load_snapshot_elements(*host, cards); }

  // Selects the entity and returns what the application would receive, parsed from the latest
  // "selection" event. The recorder is cleared first so that an earlier selection can't be
  // mistaken for this one, and events are flushed before reading. Without an event or payload the
  // result is empty, so callers that index it must check the size first.
  std::vector<kavelo::app::SelectionItem> select(Entity entity) {
    host.recorder.clear();
    host->select_single(entity);
    host->flush_events();
    std::vector<kavelo::app::SelectionItem> items;
    const auto events = host.recorder.named("selection");
    if (events.empty() || !events.back().payload) return items;
    for (const json& entry : (*events.back().payload)["selection"]) {
      items.push_back(kavelo::app::selection_item_from_json(entry));
    }
    return items;
  }

  // Preview items are a variant of several kinds; get_if yields null for the others, so only
  // selection frames are copied out.
  std::vector<core::preview::SelectionFrame> frames() {
    std::vector<core::preview::SelectionFrame> out;
    for (const auto& item : host->interaction.borrow()->preview_items) {
      if (const auto* frame = std::get_if<core::preview::SelectionFrame>(&item)) out.push_back(*frame);
    }
    return out;
  }

  // Finds cards by their FileElement, so tests can reach a card the tool created without being
  // told its entity.
  std::vector<Entity> cards() {
    std::vector<Entity> out;
    for (auto [entity, file] : host->world.query<const FileElement>()) {
      (void)file;
      out.push_back(entity);
    }
    return out;
  }

  // The entity must carry a FileElement, since the result of get is dereferenced unchecked.
  // Returning a copy lets a test compare an earlier state with a later one.
  FileElement file_of(Entity entity) { return *host->world.get<FileElement>(entity); }

  // Initialised before the constructor's body runs, which already places the view on it.
  TestHost host{file_host_options()};
};

TEST_F(FileOnHost, CardsOfASnapshotLoadAndSaveBackEqual) {
  const std::vector<json> saved_cards = {plan_card(), notes_card()};
  const auto loaded = load(saved_cards);
  ASSERT_EQ(loaded.size(), 2u);
  // Runs the card system before saving, so the check covers cards that have been through a layout
  // and not just freshly loaded records.
  host.frame();
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<json> saved = host->component_registry->serialize_entity(host->world, loaded[i]);
    // Must stop the test on a mismatch, because both records are indexed below.
    ASSERT_EQ(saved.size(), 2u) << "the card's record and its fill; the children are never saved";
    EXPECT_EQ(saved[0], saved_cards[i]);
    EXPECT_EQ(saved[1]["type"], "shape-element.fill");
  }
}

TEST_F(FileOnHost, ASelectedCardShowsCornerHandlesAroundItsWholeFace) {
  const auto loaded = load({plan_card()});
  ASSERT_EQ(loaded.size(), 1u);
  host.frame();
  (void)select(loaded[0]);
  const auto shown = frames();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].handle_mode, 1) << "corners only";
  EXPECT_FALSE(shown[0].rotate_handle) << "a card carries NoRotation";
  // The 120 by 140 card is measured as 122 by 142, so its extent is the one from the behaviour
  // tests, moved to the card's centre: 124 to each side, 73 up and 145.29 down.
  EXPECT_FLOAT_EQ(shown[0].x0, 100.0f - 124.0f);
  EXPECT_FLOAT_EQ(shown[0].y0, -50.5f - 73.0f);
  EXPECT_FLOAT_EQ(shown[0].x1, 100.0f + 124.0f);
  EXPECT_NEAR(shown[0].y1, -50.5f + 145.29f, 1e-3f);
}

TEST_F(FileOnHost, ApplicationReadsTheCardsProperties) {
  const auto loaded = load({notes_card()});
  ASSERT_EQ(loaded.size(), 1u);
  host.frame();
  const auto items = select(loaded[0]);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity_type, "file");
  const kavelo::app::FileProps props = kavelo::app::read_file_props(items, "file");
  EXPECT_EQ(props.name, "notes.txt");
  EXPECT_EQ(props.url, "/files/notes.txt");
  EXPECT_EQ(props.object_key, "k2");
  // The panel's fileType is the card's label, and the opacity stays on the 0 to 100 scale of the
  // saved record.
  EXPECT_EQ(items[0].ui.get()["fileType"], "TXT");
  EXPECT_EQ(items[0].ui.get()["fillOpacity"], 50);
}

TEST_F(FileOnHost, ThePanelsFillChangeReachesTheCardAsOneUndoStep) {
  const auto loaded = load({plan_card()});
  ASSERT_EQ(loaded.size(), 1u);
  host.frame();
  kavelo::app::AppState state;
  // The application builds the change from its own copy of the selection, so the state has to be
  // filled before shape_property_change is asked.
  state.panel.selection = select(loaded[0]);
  const auto change = kavelo::app::shape_property_change(state, json{{"fillColor", "#FF0000"}});
  ASSERT_TRUE(change);
  EXPECT_EQ(change->kind, "file") << "a card's fill goes to its own plug-in";
  // Copied by value, because the component is about to change and undo is compared with this
  // state.
  const core::Fill before = *host->world.get<core::Fill>(loaded[0]);

  // Drops the events of loading and selecting, so that the commits counted below come from this
  // change alone.
  host.recorder.clear();
  host->apply_plugin_property(change->kind, loaded, change->properties.get());
  host->flush_events();
  // The card's opacity is 100, so the new colour arrives with alpha 1.
  EXPECT_EQ(host->world.get<core::Fill>(loaded[0])->start, (utils::Color{1, 0, 0, 1}));
  const auto commits = host.recorder.named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_NE(commits[0].payload->dump().find("shape-element.fill"), std::string::npos)
      << "the fill travels in the commit: an update of the card's record never overwrites a fill";

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(host->world.get<core::Fill>(loaded[0])->start, before.start);
  ASSERT_TRUE(host->redo());
  EXPECT_EQ(host->world.get<core::Fill>(loaded[0])->start, (utils::Color{1, 0, 0, 1}));
}

TEST_F(FileOnHost, AnUploadedFileIsPlacedAtTheViewCentreSelectedAndLaidOut) {
  // With spawn set, the tool needs no press: it places the card at the view's centre on the next
  // frame and hands over to the select tool.
  host->activate_tool("file", json{{"url", "/files/plan.pdf"}, {"object_key", "k1"}, {"fileName", "Plan.PDF"},
                                   {"sizeBytes", 52000}, {"spawn", true}});
  EXPECT_TRUE(cards().empty()) << "nothing happens before the next frame";
  host.frame();
  const auto placed = cards();
  ASSERT_EQ(placed.size(), 1u);
  const Entity card = placed[0];
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{card});
  EXPECT_EQ(host->world.get<core::Transform>(card)->position, (core::Vec2{640, 360}));
  // A second frame before the layout is checked, so that the card system has run with the placed
  // card in the world.
  host.frame();
  const FileElement file = file_of(card);
  EXPECT_EQ(file.label, "PDF");
  ASSERT_TRUE(file.badge_text && file.badge_shape && file.name_text && file.size_text);
  // 52000 / 1024 = 50.78, shown with one decimal.
  EXPECT_EQ(core::text::blocks_to_plain_text(host->world.get<core::text::TextBoxContent>(*file.size_text)->blocks),
            "50.8 KB");

  // Once laid out, a frame without changes leaves the card and its children as they are.
  host.frame();
  // The counter is read only after one more frame has let the layout settle. A system that wrote
  // equal values on every frame would still raise it and fail here.
  const std::uint64_t counter = host->world.change_counter;
  host.frame();
  EXPECT_EQ(host->world.change_counter, counter);
  EXPECT_EQ(file_of(card), file);
}

TEST_F(FileOnHost, APressPlacesTheConfiguredFileUnderThePointer) {
  kavelo::test::InputDriver driver(*host);
  // Without spawn the file waits for a press. The configuration has neither url nor size, and the
  // card is placed all the same.
  host->activate_tool("file", json{{"fileName", "notes"}});
  driver.pointer_down(50.0f, 60.0f);
  EXPECT_EQ(host->tools.active(), "select");
  const auto placed = cards();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(file_of(placed[0]).label, "DOC") << "a name without a type keeps the tool's label";
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{placed[0]});
}

}  // namespace
}  // namespace quillmere::plugins::file
