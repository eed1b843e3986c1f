// What the panels read of a card and how their property changes reach it, directly and through the host.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panel/task_card_panel.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/task_card/task_card_plugin.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "support/host_harness.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using nlohmann::json;
using testing::CardWorld;
using testing::example_card;

// The title box of the worked example: 312.8 wide, 98.3 high, offset (1.7, −22.95).
core::text::TextBoxContent example_title_box() {
  core::text::TextBoxContent box(312.8f);
  box.height = 98.3f;
  box.origin = {1.7f, -22.95f};
  box.centered = true;
  box.font_size = 17.0f;
  return box;
}

// Asks the plugin directly, without a host. A new TaskCardPlugin is made for each call, so the
// answer cannot depend on anything kept from an earlier one.
class TaskCardProperties : public CardWorld {
 protected:
  std::optional<json> properties(core::Entity entity) const { return TaskCardPlugin{}.properties(world, entity); }
};

// The text key comes with a title box only; the card's own fields do not need one.
TEST_F(TaskCardProperties, ACardWithoutATitleBoxHasNoText) {
  const auto props = properties(place(example_card()));
  ASSERT_TRUE(props);
  EXPECT_FALSE(props->contains("text"));
  EXPECT_EQ((*props)["title"], "Ship it");
  EXPECT_EQ((*props)["status"], "s1");
}

TEST_F(TaskCardProperties, ATitleBoxWithoutATransformGivesTextWithoutWorldBounds) {
  const core::Entity entity = world.spawn();
  // Inserted directly, since this entity must have no Transform. The text object is still given,
  // and only the world rectangle, which needs a placement, is left out.
  ASSERT_TRUE(world.insert_component(entity, example_card()));
  give_box(entity, example_title_box());
  const auto props = properties(entity);
  ASSERT_TRUE(props);
  ASSERT_TRUE(props->contains("text"));
  EXPECT_TRUE((*props)["text"].is_object());
  EXPECT_FALSE((*props)["text"].contains("textWorldBounds"));
}

// The rectangle is centred on the card's position plus the box offset. In x the centre is 100 +
// 1.7 = 101.7 and half the width is 156.4, which gives -54.7 to 258.1. In y the centre is 50 −
// 22.95 = 27.05 and half the height is 49.15, which gives -22.1 to 76.2.
TEST_F(TaskCardProperties, TheTitleBoxRectangleIsPlacedInWorldCoordinates) {
  const core::Entity entity = place(example_card(), core::Transform{{100.0f, 50.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
  give_box(entity, example_title_box());
  const auto props = properties(entity);
  ASSERT_TRUE(props);
  const json& bounds = (*props)["text"]["textWorldBounds"];
  EXPECT_NEAR(bounds["min"]["x"].get<double>(), -54.7, 1e-3);
  EXPECT_NEAR(bounds["min"]["y"].get<double>(), -22.1, 1e-3);
  EXPECT_NEAR(bounds["max"]["x"].get<double>(), 258.1, 1e-3);
  EXPECT_NEAR(bounds["max"]["y"].get<double>(), 76.2, 1e-3);
}

// Each axis scales on its own. In x the offset becomes 10 × 2 = 20 and half the width 100 × 2 / 2
// = 100. In y the offset becomes 20 × 0.5 = 10 and half the height 16 × 0.5 / 2 = 4.
TEST_F(TaskCardProperties, AScaledCardScalesTheOffsetAndTheSize) {
  const core::Entity entity = place(example_card(), core::Transform{{0.0f, 0.0f}, {2.0f, 0.5f}, 0.0f, 0.0f});
  core::text::TextBoxContent box(100.0f);
  box.origin = {10.0f, 20.0f};
  box.font_size = 16.0f;  // no fixed height: the font size stands for it
  give_box(entity, box);
  const json bounds = (*properties(entity))["text"]["textWorldBounds"];
  EXPECT_NEAR(bounds["min"]["x"].get<double>(), 20.0 - 100.0, 1e-4);
  EXPECT_NEAR(bounds["max"]["x"].get<double>(), 20.0 + 100.0, 1e-4);
  EXPECT_NEAR(bounds["min"]["y"].get<double>(), 10.0 - 4.0, 1e-4);
  EXPECT_NEAR(bounds["max"]["y"].get<double>(), 10.0 + 4.0, 1e-4);
}

// An unset field is present with null, so a panel can tell it from a key the card does not have.
// Sizes are left out altogether, even though the card holds them.
TEST_F(TaskCardProperties, AbsentFieldsAreNullAndNoSizesAreShown) {
  TaskCard card;
  card.title = "T";
  const auto props = properties(place(card));
  ASSERT_TRUE(props);
  for (const char* key : {"status", "statusLabel", "statusColor", "assignee", "assigneeName", "assigneeColor",
                          "startDate", "endDate"}) {
    ASSERT_TRUE(props->contains(key)) << key;
    EXPECT_TRUE((*props)[key].is_null()) << key;
  }
  EXPECT_EQ((*props)["tagIds"], json::array());
  EXPECT_EQ((*props)["tags"], json::array());
  for (const char* key : {"width", "height", "collapsedHeight", "titleFontSize"}) {
    EXPECT_FALSE(props->contains(key)) << key;
  }
}

// A title box alone does not make the entity a card, so the result is empty and not an object with
// text only.
TEST_F(TaskCardProperties, AnEntityWithoutACardHasNone) {
  const core::Entity entity = world.spawn();
  give_box(entity, example_title_box());
  EXPECT_FALSE(properties(entity));
}

// ---- Property changes ----

struct ChangeCase {
  const char* name;
  json change;
  std::function<void(TaskCard&)> expect;  // turns the example card into the expected one
  // The result wanted from apply_task_card_change(): false when the change holds no key with a
  // value it can use.
  bool applied = true;
};

// Keys differ in how they take an odd value. A status that is null, empty or a number is cleared,
// while a number for the title, an empty colour or a lone string for tagIds is ignored. Setting
// tags also rewrites the tag ids from the tags that were kept, even over tagIds in the same
// change: "x" gives way to "t1". Null for tags empties both lists.
TEST(TaskCardChange, EachKeyAppliesOrFallsBackAsThePanelsExpect) {
  const std::vector<ChangeCase> cases = {
      {"status null clears", json{{"status", nullptr}}, [](TaskCard& c) { c.status.reset(); }},
      {"status empty clears", json{{"status", ""}}, [](TaskCard& c) { c.status.reset(); }},
      {"status a number clears", json{{"status", 3}}, [](TaskCard& c) { c.status.reset(); }},
      {"status missing leaves it", json{{"assignee", "u1"}}, [](TaskCard& c) { c.assignee = "u1"; }},
      {"title empty empties", json{{"title", ""}}, [](TaskCard& c) { c.title.clear(); }},
      {"title a number changes nothing", json{{"title", 5}}, [](TaskCard&) {}, false},
      {"color empty changes nothing", json{{"color", ""}}, [](TaskCard&) {}, false},
      {"color set", json{{"color", "#112233"}}, [](TaskCard& c) { c.color = "#112233"; }},
      {"tagIds keeps the strings", json{{"tagIds", {"a", "b", 3}}},
       [](TaskCard& c) { c.tag_ids = {"a", "b"}; }},
      {"tagIds a single string changes nothing", json{{"tagIds", "a"}}, [](TaskCard&) {}, false},
      {"tags null empties tags and ids", json{{"tags", nullptr}},
       [](TaskCard& c) {
         c.tags.clear();
         c.tag_ids.clear();
       }},
      {"tags replace what tagIds set", json{{"tagIds", {"x"}}, {"tags", {{{"id", "t1"}, {"label", "Design"}}}}},
       [](TaskCard& c) {
         c.tags = {TaskLabel{"t1", "Design", "#64748B"}};
         c.tag_ids = {"t1"};
       }},
      {"tags without id or label are dropped",
       json{{"tags", {{{"id", ""}, {"label", "A"}}, {{"id", "b"}}, {{"id", "c"}, {"label", "C"}, {"color", "#FF0000"}}}}},
       [](TaskCard& c) {
         c.tags = {TaskLabel{"c", "C", "#FF0000"}};
         c.tag_ids = {"c"};
       }},
      {"dates set and clear", json{{"startDate", "2026-01-02"}, {"endDate", nullptr}},
       [](TaskCard& c) {
         c.start_date = "2026-01-02";
         c.end_date.reset();
       }},
      {"an empty object", json::object(), [](TaskCard&) {}, false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TaskCard card = example_card();
    // Filled in beforehand so that clearing the end date or replacing the ids makes a visible
    // difference.
    card.end_date = "2026-02-01";
    card.tag_ids = {"old"};
    TaskCard expected = card;
    c.expect(expected);
    EXPECT_EQ(apply_task_card_change(card, c.change), c.applied);
    // Comparing whole cards also catches a key that alters a field it should leave alone.
    EXPECT_EQ(card, expected);
  }
}

// Applies changes to cards in a world, where the effects beyond the changed field can be checked:
// height, shape, change record and title box.
class TaskCardApply : public CardWorld {
 protected:
  void apply(core::Entity entity, const json& change) {
    const std::vector<core::Entity> entities{entity};
    TaskCardPlugin{}.apply_property(world, entities, change);
  }
};

TEST_F(TaskCardApply, TheFirstTagMakesAnUnpinnedCardTallerByTheTagRow) {
  TaskCard plain = example_card();
  plain.tags.clear();
  const core::Entity entity = place(plain);
  apply(entity, json{{"statusLabel", "Doing"}});  // fits the card without touching its rows
  // Taken after the first change, which has already fitted the height. Measured from the initial
  // height, the difference would include that fitting as well as the tag row.
  const float before = card(entity).height;
  apply(entity, json{{"tags", {{{"id", "t1"}, {"label", "Design"}}}}});
  // The tag row is 1.3 times the font size: 1.3 × 17 = 22.1.
  EXPECT_NEAR(card(entity).height - before, 1.3f * 17.0f, 1e-3);
  expect_shaped(entity, 340.0f, card(entity).height);
}

// When nothing is applied the card is not refitted either: all of it, height included, must still
// equal the example.
TEST_F(TaskCardApply, AnEmptyChangeRecordsNothing) {
  const core::Entity entity = place(example_card());
  world.changes.clear();
  apply(entity, json::object());
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(card(entity), example_card());
}

// The entity without a card stands between two cards, so skipping it must not end the walk through
// the list.
TEST_F(TaskCardApply, OtherEntitiesAreSkippedAndEveryCardOfTheListChanges) {
  const core::Entity first = place(example_card());
  const core::Entity other = world.spawn();
  const core::Entity second = place(example_card());
  const std::vector<core::Entity> entities{first, other, second};
  TaskCardPlugin{}.apply_property(world, entities, json{{"color", "#000000"}});
  EXPECT_EQ(card(first).color, "#000000");
  EXPECT_EQ(card(second).color, "#000000");
}

// The codec stores the title box's text, so a title changed from a panel must reach the box or the next save
// would write the old one back.
TEST_F(TaskCardApply, ATitleChangeReachesTheTitleBoxUnlessItIsBeingEdited) {
  const core::Entity entity = place(example_card());
  core::text::TextBoxContent box(100.0f);
  give_box(entity, text::with_plain_text(std::move(box), "Ship it"));
  apply(entity, json{{"title", "Renamed"}});
  EXPECT_EQ(core::text::blocks_to_plain_text(world.get<core::text::TextBoxContent>(entity)->blocks), "Renamed");

  // The box holds "Renamed" when editing starts. From then on its text belongs to the running
  // edit, so the next title from the panel must not replace it.
  world.get_mut<core::text::TextBoxContent>(entity)->is_editing = true;
  apply(entity, json{{"title", "Again"}});
  EXPECT_EQ(core::text::blocks_to_plain_text(world.get<core::text::TextBoxContent>(entity)->blocks), "Renamed");
}

// ---- Through the host ----

TEST(TaskCardOnHost, APropertyChangeIsOneUndoableCommit) {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<TaskCardPlugin>());
  kavelo::test::TestHost host(std::move(options));
  host->set_id_ordinal(3);  // wire ids of this client, so the undo finds the card
  core::WorldContext& world = host->world;
  const core::Entity entity = world.spawn();
  // The card is built through the component registry from a JSON record, so the host has to find
  // the plugin's factory by the type key.
  ASSERT_TRUE(host->component_registry->apply_components(
      world, entity, std::vector<json>{json{{"type", "task-card"}, {"title", "A"}, {"status", "s1"}}}));
  host->wire_id_for_entity(entity);
  // Events from the setup are flushed first and dropped afterwards. In the other order they could
  // still reach the recorder later and be counted with the commit under test.
  host->flush_events();
  host.recorder.clear();

  host->apply_plugin_property("task-card", std::vector<core::Entity>{entity}, json{{"status", nullptr}});
  host->flush_events();
  const auto commits = host.recorder.named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  // A single entry also shows that building the card left nothing to undo, so the undo below
  // reverts the property change itself.
  EXPECT_EQ(host->history().undo_list().size(), 1u);
  EXPECT_FALSE(world.get<TaskCard>(entity)->status);

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(world.get<TaskCard>(entity)->status, "s1");
}

}  // namespace
}  // namespace quillmere::plugins::task_card
