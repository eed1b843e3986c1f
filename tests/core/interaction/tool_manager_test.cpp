#include "quillmere/core/interaction/tool_manager.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere::core;

// Records every call it receives into a shared journal, and what it saw of the interaction state.
class JournalTool : public Tool {
 public:
  // The journal is held by reference and must outlive the tool's last activate or deactivate.
  JournalTool(std::string id, std::vector<std::string>& journal, std::optional<std::string> shortcut = std::nullopt)
      : id_(std::move(id)), journal_(journal), shortcut_(std::move(shortcut)) {}

  // The view points into id_, so it is valid only while the tool lives; replacing a tool ends it.
  std::string_view id() const override { return id_; }
  std::string_view icon() const override { return id_; }
  // Events and updates leave no journal entry, so the tests can compare the whole journal with the
  // switch steps they expect.
  ToolResponse handle_event(const ToolEvent&, ToolCallContext&) override { return ToolResponse::handled(); }
  ToolResponse update(ToolCallContext&) override { return ToolResponse::ignored(); }
  void activate(ToolCallContext& context) override {
    // The selection size is read at the moment of the call, which shows whether the reset has
    // already happened.
    journal_.push_back("activate " + id_ + " selection " + std::to_string(context.interaction.selection.size()));
    // Tools leave state behind that the next switch must clear.
    context.interaction.set_tool_state(id_ + ".state", 1);
  }
  void deactivate(ToolCallContext& context) override {
    journal_.push_back("deactivate " + id_ + " selection " + std::to_string(context.interaction.selection.size()));
  }
  std::optional<std::string_view> shortcut() const override {
    if (!shortcut_) return std::nullopt;
    return std::string_view(*shortcut_);
  }
  void configure(const nlohmann::json&) override {}

 private:
  std::string id_;
  std::vector<std::string>& journal_;
  std::optional<std::string> shortcut_;
};

struct ToolManagerTest : ::testing::Test {
  WorldContext world;
  InputState input;
  ElementBehaviors behaviors;
  // Members are destroyed in reverse order, so the journal outlives the manager that owns the
  // tools referring to it.
  std::vector<std::string> journal;
  ToolManager manager;

  void add(std::string id, std::optional<std::string> shortcut = std::nullopt) {
    manager.register_tool(std::make_unique<JournalTool>(std::move(id), journal, std::move(shortcut)));
  }
  bool activate(std::string_view id) { return manager.activate_tool(id, world, input, behaviors); }

  // Fills every field a switch resets.
  void dirty_state() {
    // This write borrow lasts to the end of the function and is released before the caller
    // switches tools.
    auto state = manager.interaction().borrow_mut();
    const Entity e = Entity::from_parts(3, 1);
    state->selection = {e};
    state->push_preview_item(preview::Marquee{0, 0, 5, 5});
    state->set_transform_override(e, Transform{});
    state->set_tool_state("select.state", 5);
    state->push_editing_entity(e);
    state->raise_entity(e);
    state->set_cursor(CursorKind::custom("zoom-in"));
    state->dragging = true;
    // Lowered last, because the calls above raise it; a raised flag after the switch then comes
    // from the switch.
    state->needs_redraw = false;
  }
};

TEST_F(ToolManagerTest, UnknownIdChangesNothing) {
  add("select");
  ASSERT_TRUE(activate("select"));
  dirty_state();
  journal.clear();
  // An unknown id is turned down before any step runs: the active tool is not even deactivated,
  // and the selection and preview stay.
  EXPECT_FALSE(activate("lasso"));
  EXPECT_EQ(manager.active(), "select");
  EXPECT_TRUE(journal.empty());
  const auto state = manager.interaction().borrow();
  EXPECT_EQ(state->selection.size(), 1u);
  EXPECT_EQ(state->preview_items.size(), 1u);
}

TEST_F(ToolManagerTest, NoToolsAnswersNo) { EXPECT_FALSE(activate("select")); }

TEST_F(ToolManagerTest, SwitchResetsTheInteractionStateBetweenDeactivateAndActivate) {
  add("select");
  add("laser");
  ASSERT_TRUE(activate("select"));
  dirty_state();
  journal.clear();
  ASSERT_TRUE(activate("laser"));
  // The old tool still sees the one selected entity and the new tool sees none, so the reset lies
  // between the two calls.
  EXPECT_EQ(journal, (std::vector<std::string>{"deactivate select selection 1", "activate laser selection 0"}));
  EXPECT_EQ(manager.active(), "laser");
  const auto state = manager.interaction().borrow();
  EXPECT_TRUE(state->selection.empty());
  EXPECT_TRUE(state->preview_items.empty());
  EXPECT_TRUE(state->transform_overrides.empty());
  EXPECT_TRUE(state->editing_entities.empty());
  EXPECT_TRUE(state->raised_entities.empty());
  // Only the state the new tool stored on activation is left.
  EXPECT_EQ(state->tool_states.size(), 1u);
  // Both the first activation of select and dirty_state wrote this key, and neither value survives
  // the switch.
  EXPECT_EQ(state->tool_state<int>("select.state"), nullptr);
  EXPECT_EQ(state->cursor, CursorKind(CursorKind::Named::Default));
  // The reset emptied the overlay, so it must be drawn again.
  EXPECT_TRUE(state->needs_redraw);
  EXPECT_FALSE(state->dragging);
}

TEST_F(ToolManagerTest, ActivatingTheActiveToolRunsEveryStep) {
  add("select");
  ASSERT_TRUE(activate("select"));
  dirty_state();
  journal.clear();
  // Choosing the active tool again is not skipped: it is deactivated, the state is reset, and it
  // is activated anew.
  ASSERT_TRUE(activate("select"));
  EXPECT_EQ(journal, (std::vector<std::string>{"deactivate select selection 1", "activate select selection 0"}));
  EXPECT_TRUE(manager.interaction().borrow()->selection.empty());
}

TEST_F(ToolManagerTest, SecondToolWithAnIdReplacesTheFirst) {
  std::vector<std::string> other_journal;
  add("shape");
  // The later registration takes over the id, so the tool count stays at one. The first tool's
  // journal stays empty because it is never activated.
  manager.register_tool(std::make_unique<JournalTool>("shape", other_journal));
  EXPECT_EQ(manager.tools().size(), 1u);
  ASSERT_TRUE(activate("shape"));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(other_journal.size(), 1u);
}

TEST_F(ToolManagerTest, ShortcutGoesToTheFirstRegisteredAndTheClashIsLoggedOnce) {
  // The capture starts before the tools are added, because the clash is logged during
  // registration.
  kavelo::testing::LogCapture capture;
  add("select", "KeyV");
  add("frame", "KeyF");
  add("viewer", "KeyV");
  add("vector", "KeyV");
  const auto messages = capture.messages();
  // Three tools ask for KeyV, which makes two clashes, yet only one message may name the key.
  ASSERT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find("KeyV") != std::string::npos; }),
            1);
  // With frame active, no holder of KeyV is passed over, so the lookup shows plain registration
  // order.
  ASSERT_TRUE(activate("frame"));
  ASSERT_NE(manager.tool_for_shortcut("KeyV"), nullptr);
  EXPECT_EQ(manager.tool_for_shortcut("KeyV")->id(), "select");
  // The active tool is passed over.
  ASSERT_TRUE(activate("select"));
  // With select skipped, the next holder in registration order is viewer, not vector.
  EXPECT_EQ(manager.tool_for_shortcut("KeyV")->id(), "viewer");
  EXPECT_EQ(manager.tool_for_shortcut("KeyQ"), nullptr);
}

TEST_F(ToolManagerTest, SharesTheInteractionStateWithTheHost) {
  SharedInteractionState host_handle;
  // The manager works on the host's state rather than a copy, so the selection set through
  // host_handle is cleared by the switch.
  ToolManager shared(host_handle);
  shared.register_tool(std::make_unique<JournalTool>("select", journal));
  host_handle.borrow_mut()->selection = {Entity::from_parts(1, 1)};
  ASSERT_TRUE(shared.activate_tool("select", world, input, behaviors));
  EXPECT_TRUE(host_handle.borrow()->selection.empty());
  // The switch must leave no borrow behind, or the host's next write would stop the program.
  EXPECT_FALSE(host_handle.is_borrowed());
}

TEST(ToolResponse, IgnoredAndHandledDifferOnlyInTheHandledFlag) {
  const auto ignored = ToolResponse::ignored();
  const auto handled = ToolResponse::handled();
  EXPECT_FALSE(ignored.is_handled);
  EXPECT_TRUE(handled.is_handled);
  // Apart from the flag, both answers are empty: they ask for no cursor, command, spawn or tool
  // change.
  for (const ToolResponse* r : {&ignored, &handled}) {
    EXPECT_FALSE(r->cursor);
    EXPECT_TRUE(r->commands.empty());
    EXPECT_TRUE(r->spawn_requests.empty());
    EXPECT_TRUE(r->groups.empty());
    EXPECT_TRUE(r->events.empty());
    EXPECT_FALSE(r->activate_tool);
    EXPECT_FALSE(r->zoom_rect);
    EXPECT_FALSE(r->secondary_flag);
  }
}

}  // namespace
