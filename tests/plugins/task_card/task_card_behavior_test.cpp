// How a card resizes, folds a scale into its sizes and edits its title, directly and through the select tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "model/task_card_model.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/task_card/task_card_plugin.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"
#include "plugins/task_card/task_card_fixture.hpp"
#include "task_card_behavior.hpp"

namespace quillmere::plugins::task_card {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;
using testing::example_card;
using testing::laid_out_box;

// The worked example's title box: padding 1.36 and a title laid out 20.4 high, so the natural height is
// 92.82 and the least pinned height 89.42.
constexpr float example_natural = 92.82f;
// This lies 3.4 below the natural height. Together with the unpin limit at 91.82 it leaves a
// narrow band, 89.42 to 91.82, in which a dragged height is kept as it is.
constexpr float example_pinned_minimum = 89.42f;

// Centred on the origin, so the width and height are the full extents of the box.
core::Rect dragged_box(float width, float height) { return core::Rect{-width / 2.0f, -height / 2.0f, width / 2.0f, height / 2.0f}; }

class TaskCardResize : public testing::CardWorld {
 protected:
  // The title box is given a finished layout by hand, because the natural height cannot be worked
  // out without one.
  Entity example() {
    const Entity entity = place(example_card());
    give_box(entity, laid_out_box(1.36f, 20.4f));
    return entity;
  }
  bool resize(Entity entity, core::Rect rect, std::uint8_t mode) {
    return behavior.resize_to_rect(rect, mode, world, entity);
  }
  TaskCardBehavior behavior;
};

// A drag to 100 is raised to 231.2. The dragged height of 168 is ignored in this mode: the height
// comes from the content, 92.82, and no pin is set. The second drag starts from the narrowed card
// and shows that it can grow again.
TEST_F(TaskCardResize, AWidthResizeStopsAtTheLeastWidthAndFollowsTheContent) {
  const Entity entity = example();
  ASSERT_TRUE(resize(entity, dragged_box(100.0f, 168.0f), resize_width));
  const TaskCard resized = card(entity);
  EXPECT_NEAR(resized.width, 231.2f, 1e-3);
  EXPECT_NEAR(resized.height, example_natural, 1e-3);
  EXPECT_FALSE(resized.collapsed_height);
  expect_shaped(entity, 231.2f, example_natural);

  ASSERT_TRUE(resize(entity, dragged_box(500.0f, 10.0f), resize_width));
  EXPECT_NEAR(card(entity).width, 500.0f, 1e-3);
}

// The limit is 92.82 - 1 = 91.82. A drag to that height or above removes the pin and the card
// returns to 92.82 instead of stretching to 400. Below it the dragged height becomes the pin, so
// 90.5 stays, while 10 is raised to 89.42.
TEST_F(TaskCardResize, AHeightResizeUnpinsFromOneBelowTheNaturalHeightAndPinsBelowThat) {
  struct Case {
    const char* name;
    float dragged;
    float height;
    bool pinned;
  };
  const Case cases[] = {
      {"one below natural unpins", example_natural - 1.0f, example_natural, false},
      {"above natural unpins", 400.0f, example_natural, false},
      {"between minimum and natural pins", 90.5f, 90.5f, true},
      {"far below pins at the minimum", 10.0f, example_pinned_minimum, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new card for each row, since a pin set by one row would otherwise carry over into the
    // next.
    const Entity entity = example();
    ASSERT_TRUE(resize(entity, dragged_box(340.0f, c.dragged), resize_height));
    const TaskCard resized = card(entity);
    EXPECT_NEAR(resized.height, c.height, 1e-3);
    EXPECT_EQ(resized.collapsed_height.has_value(), c.pinned);
    // The pin is read only where one is expected; an unpinned card has no value to dereference.
    if (c.pinned) {
      EXPECT_NEAR(*resized.collapsed_height, c.height, 1e-3);
    }
    EXPECT_NEAR(resized.width, 340.0f, 1e-3) << "the width stays";
    expect_shaped(entity, 340.0f, c.height);
  }
}

TEST_F(TaskCardResize, ADerivedFontSizeIsStoredByEveryResize) {
  for (const std::uint8_t mode : {resize_width, resize_height}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const Entity entity = example();
    // The stored 0.5 stands for a size still to be derived, as the result of 17 below shows.
    ASSERT_EQ(card(entity).title_font_size, 0.5f);
    ASSERT_TRUE(resize(entity, dragged_box(600.0f, 300.0f), mode));
    // The size belongs to the old width of 340, not to the dragged 600. Storing it keeps the text
    // from changing size with a later width.
    EXPECT_EQ(card(entity).title_font_size, 17.0f) << "the size it had at width 340";
  }
}

TEST_F(TaskCardResize, CornersAndEntitiesWithoutACardAreNotResizedHere) {
  const Entity entity = example();
  // A corner drag is refused here. The select tool scales the card during the drag instead, and
  // the scale is folded into the sizes at the end.
  EXPECT_FALSE(resize(entity, dragged_box(600.0f, 300.0f), resize_proportional));
  // Comparing the whole card shows that a refused resize leaves no field half written.
  EXPECT_EQ(card(entity), example_card());
  EXPECT_FALSE(resize(world.spawn(), dragged_box(600.0f, 300.0f), resize_width));
  EXPECT_FALSE(behavior.uses_own_size_resize(resize_proportional));
  EXPECT_TRUE(behavior.uses_own_size_resize(resize_width));
  EXPECT_TRUE(behavior.uses_own_size_resize(resize_height));
}

TEST_F(TaskCardResize, ABoxThatIsNotFiniteChangesNothing) {
  const Entity entity = example();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One NaN edge is enough to make the width NaN, so the box has to be refused before a size is
  // stored.
  EXPECT_FALSE(resize(entity, core::Rect{nan, 0.0f, 10.0f, 10.0f}, resize_width));
  EXPECT_EQ(card(entity), example_card());
}

// ---- Editing ----

class TaskCardEditing : public testing::CardWorld {
 protected:
  // A card pinned at 120 whose title, laid out, wants 300.
  Entity pinned_tall_card() {
    TaskCard pinned = example_card();
    pinned.collapsed_height = 120.0f;
    pinned.height = 120.0f;
    const Entity entity = place(pinned);
    // 92.82 - 20.4 = 72.42 is what the card needs besides its title, so a title of 227.58 brings
    // the natural height to 300.
    core::text::TextBoxContent box = laid_out_box(1.36f, 300.0f - (example_natural - 20.4f));
    give_box(entity, text::with_plain_text(std::move(box), "Ship it"));
    return entity;
  }
  TaskCardBehavior behavior;
};

TEST_F(TaskCardEditing, EditingShowsTheWholeTitleAndEndingReturnsToThePinnedHeight) {
  const Entity entity = pinned_tall_card();
  behavior.begin_editing(world, entity, Vec2{});
  EXPECT_TRUE(world.get<core::text::TextBoxContent>(entity)->is_editing);
  // Editing lifts the pin's effect but must keep the pin itself, since the end of editing needs
  // 120 to return to.
  EXPECT_NEAR(card(entity).height, 300.0f, 1e-2);

  world.get_mut<core::text::TextBoxContent>(entity)->is_editing = true;
  // Changes the box directly, as typing would. The card's own title follows when editing ends.
  text::set_plain_text(*world.get_mut<core::text::TextBoxContent>(entity), "Ship it now");
  behavior.end_editing(world, entity);
  EXPECT_FALSE(world.get<core::text::TextBoxContent>(entity)->is_editing);
  EXPECT_EQ(card(entity).title, "Ship it now");
  // The height goes back to the pin even though the title was changed in between.
  EXPECT_NEAR(card(entity).height, 120.0f, 1e-3);
}

TEST_F(TaskCardEditing, BeginningMakesTheTitleBoxOfACardThatHasNone) {
  // No box is given, so beginning has to build one from the card's title before it can mark it as
  // being edited.
  const Entity entity = place(example_card());
  behavior.begin_editing(world, entity, Vec2{});
  const auto box = world.get<core::text::TextBoxContent>(entity);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->is_editing);
  EXPECT_EQ(core::text::blocks_to_plain_text(box->blocks), "Ship it");
}

TEST(TaskCardBehaviorAnswers, ResizesRecordTheCardAndEditsAreStoredAsTheCard) {
  const TaskCardBehavior behavior;
  // The name has to match the type under which the component is applied and committed, so that a
  // recorded resize refers to the card.
  EXPECT_EQ(behavior.resized_component_types(true), (std::vector<std::string>{"task-card"}));
  EXPECT_EQ(behavior.resized_component_types(false), std::vector<std::string>{});
  EXPECT_EQ(behavior.text_component_type(), "task-card");
}

// ---- Through the select tool ----

// The select tool on a world with the plug-in registered, as a board engine has it.
class CardGestures : public ::testing::Test {
 protected:
  // The registries are filled by the plug-in member, while the plug-in map owns a second instance
  // of its own.
  CardGestures() {
    plugin.register_components(components);
    plugin.register_behaviors(behaviors);
    plugins.insert(std::make_unique<TaskCardPlugin>());
  }

  // Builds the card from JSON through the component registry, so the fields left out take their
  // defaults, among them the width of 340. The extra components are applied after the card in the
  // same call.
  Entity card_at(float x, float y, std::vector<json> extra = {}) {
    const Entity entity = world.spawn();
    json component{{"type", "task-card"}, {"title", "Plan"}, {"x", x}, {"y", y}};
    std::vector<json> list{component};
    for (json& more : extra) list.push_back(std::move(more));
    EXPECT_TRUE(components.apply_components(world, entity, list));
    return entity;
  }

  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, &components, &plugins}; }

  // Starts the gesture on the tool directly, without a pointer press, so the two drag flags are
  // set by hand afterwards.
  void begin(renderer::DragMode mode, Vec2 pointer) {
    input.world_position = pointer;
    auto c = context();
    tool.begin_transform(c, state, mode, pointer);
    state.drag_active = true;
    interaction.dragging = true;
  }
  void to(Vec2 pointer) {
    // The update takes no pointer argument, so the new position has to be in the input before the
    // call.
    input.world_position = pointer;
    auto c = context();
    tool.update_transform_gesture(c, state);
    // Moves the manual clock on, so that successive steps of a gesture do not share one time.
    clock.advance(std::chrono::milliseconds(20));
  }
  core::ToolResponse finish() {
    auto c = context();
    return tool.finish_transform(c, state);
  }

  TaskCard card(Entity entity) const { return *world.get<TaskCard>(entity); }

  TaskCardPlugin plugin;
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ComponentRegistry components = core::ComponentRegistry::with_core_factories();
  core::ElementPluginMap plugins;
  // Declared before the tool, which is built from it; members are initialised in the order they
  // are declared.
  utils::ManualClock clock{1'765'000'000'000};
  renderer::SelectTool tool{clock};
  renderer::SelectState state;
};

// Walks the commit events down to the forward commands and returns the first component of the
// given type. An action without forward commands counts as having none, and the result is empty if
// nothing matches.
std::optional<json> commit_forward_component(const core::ToolResponse& response, std::string_view type) {
  for (const core::UiEvent& event : response.events) {
    if (event.name != "world_commit" || !event.payload) continue;
    for (const json& action : event.payload->at("actions")) {
      for (const json& command : action.value("forward", json::array())) {
        if (command.contains("component") && command["component"].value("type", "") == type) return command["component"];
      }
    }
  }
  return std::nullopt;
}

TEST_F(CardGestures, AnEdgeResizeCommitsTheCardsNewSize) {
  const Entity entity = card_at(0.0f, 0.0f);
  interaction.selection = {entity};
  // The card is 340 wide and centred on the origin, so its right edge is at 170. Moving the
  // pointer on to 270 adds 100 and gives 440.
  begin(renderer::drag_mode::Resize{3}, {170.0f, 0.0f});  // the right edge
  to({270.0f, 0.0f});
  const core::ToolResponse response = finish();
  EXPECT_NEAR(card(entity).width, 440.0f, 1e-2);
  const auto committed = commit_forward_component(response, "task-card");
  ASSERT_TRUE(committed);
  EXPECT_NEAR((*committed)["width"].get<double>(), 440.0, 1e-2);
  // An edge drag has to change the width itself. A scale other than 1 would mean the card had been
  // stretched.
  EXPECT_EQ(world.get<core::Transform>(entity)->scale, (Vec2{1.0f, 1.0f}));
}

TEST_F(CardGestures, ACornerDragScalesAndTheEndFoldsTheScaleIntoTheSizes) {
  const Entity entity = card_at(0.0f, 0.0f);
  // Copied before the drag, because the expected sizes are multiples of the starting ones.
  const TaskCard before = card(entity);
  interaction.selection = {entity};
  const Vec2 corner{before.width / 2.0f, before.height / 2.0f};
  begin(renderer::drag_mode::Resize{4}, corner);
  // The opposite corner is at minus half the size. For a width of 340 the pointer goes from 170 to
  // 510, which is 680 from that corner instead of 340, a factor of 2.
  to({corner.x + before.width, corner.y + before.height});  // twice the size about the opposite corner
  (void)finish();
  const TaskCard after = card(entity);
  // Once folded, the factor lives in the sizes. If the scale stayed at 2 as well, the card would
  // be drawn four times as wide.
  EXPECT_EQ(world.get<core::Transform>(entity)->scale, (Vec2{1.0f, 1.0f}));
  EXPECT_NEAR(after.width, 2.0f * before.width, 0.5f);
  EXPECT_NEAR(after.height, 2.0f * before.height, 0.5f);
  EXPECT_NEAR(after.title_font_size, 34.0f, 0.1f) << "the derived 17 doubled and stored";
}

TEST_F(CardGestures, TypedKeysChangeTheTitleAndAreRecordedAsTheCard) {
  kavelo::testing::publish_synthetic_store(world);
  const Entity entity = card_at(0.0f, 0.0f);
  const core::Entity before_box = entity;
  interaction.selection = {entity};
  core::behavior_begin_editing(behaviors, world, entity, Vec2{});
  // Editing was started directly and not by the tool, so the interaction state has to be told
  // which entity receives the keys.
  interaction.push_editing_entity(entity);

  std::string title_before = card(entity).title;
  for (const char* typed : {"x", "y"}) {
    SCOPED_TRACE(typed);
    core::tool_event::KeyDown key;
    key.key = typed;
    // Builds the key code from the letter: 'x' - 'a' + 'A' is 'X', which gives "KeyX".
    key.code = std::string("Key") + static_cast<char>(typed[0] - 'a' + 'A');
    auto c = context();
    const core::ToolResponse response = tool.handle_event(key, c);
    EXPECT_TRUE(response.is_handled);
    const std::string title = card(entity).title;
    EXPECT_NE(title, title_before);
    // Looks for the letter anywhere in the title, so the test does not depend on where the caret
    // starts.
    EXPECT_NE(title.find(typed), std::string::npos) << title;
    title_before = title;
  }
  const auto* pending = world.resource<core::PendingComponentEdits>();
  ASSERT_NE(pending, nullptr);
  const auto edit = pending->edits.find(before_box);
  // Has to be fatal, as the lines below read through the iterator.
  ASSERT_NE(edit, pending->edits.end());
  EXPECT_EQ(edit->second.before.value("type", ""), "task-card");
  // Both keys merge into one pending edit. It keeps the title from before the first key, takes the
  // title after the last one, and counts 2.
  EXPECT_EQ(edit->second.before.value("title", ""), "Plan");
  EXPECT_EQ(edit->second.after.value("title", ""), title_before);
  EXPECT_EQ(edit->second.count, 2u);
}

// A card also carries a shape Geometry and a text box, which the shape and text matchers accept too.
TEST(TaskCardLookup, TheCardBehaviourIsFoundAheadOfTheShapeAndTextMatchers) {
  // Loads the complete built-in set, since the order among the card, shape and text matchers is
  // what is being tested.
  auto set = builtin::load_plugins();
  ASSERT_TRUE(set) << set.error();
  core::WorldContext world;
  const Entity entity = world.spawn();
  ASSERT_TRUE(set->components.apply_components(world, entity, std::vector<json>{json{{"type", "task-card"}, {"title", "T"}}}));
  // The card as applied has no title box yet. It is made here, and the height is fitted
  // afterwards.
  sync_task_card_title_box(world, entity);
  fit_task_card_height(world, entity);
  // These two checks make sure the entity really carries what the other matchers look for;
  // otherwise finding the card behaviour would prove nothing about the order.
  ASSERT_TRUE(world.get<core::Geometry>(entity));
  ASSERT_TRUE(world.get<core::text::TextBoxContent>(entity));
  const core::ElementBehavior* found = set->behaviors.find(world, entity);
  // The cast gives null for a behaviour of another type and also when none was found, so both
  // cases fail here.
  EXPECT_NE(dynamic_cast<const TaskCardBehavior*>(found), nullptr);
  EXPECT_NE(set->plugins.get("task-card"), nullptr);
}

}  // namespace
}  // namespace quillmere::plugins::task_card
