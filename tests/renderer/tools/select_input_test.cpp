// Scripts of input events through the select tool's one entry, with a manual clock: the drag threshold, the
// marquee, hover cursors and their throttle, the leave that cancels, the keys, and the collaboration
// preview that goes with every pointer event.

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "quillmere/renderer/tools/select_preview.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::KeyModifiers;
using core::Vec2;
using json = nlohmann::json;
using namespace std::chrono_literals;
namespace ev = core::tool_event;

// A text element: records the keys it is handed and takes those listed; a taken key moves its transform one
// unit right, so that the edited component ("transform") changes.
class TextBehavior final : public core::ElementBehavior {
 public:
  // A test fills takes in advance with the keys the element shall accept and reads the other
  // fields afterwards.
  struct Log {
    std::vector<std::string> keys;
    std::vector<std::optional<std::string>> typed;
    std::set<std::string> takes;
    int ended = 0;
  };
  explicit TextBehavior(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  bool has_text(const core::WorldContext&, Entity) const override { return true; }
  // Names the component that edit_key changes, so comparing it before and after a taken key shows
  // a difference.
  std::optional<std::string> text_component_type() const override { return "transform"; }
  bool edit_key(core::WorldContext& world, Entity entity, std::string_view text, std::string_view key,
                core::KeyModifiers modifiers) const override {
    // Logged before the decision, so refused keys appear too. The form is key, "+shift" if held, a
    // colon, then the text: "ArrowLeft+shift:ArrowLeft".
    log_->keys.push_back(std::string(key) + (modifiers.shift ? "+shift" : "") + ":" + std::string(text));
    if (!log_->takes.contains(std::string(key))) return false;
    if (auto transform = world.get_mut<core::Transform>(entity)) transform->position.x += 1.0f;
    return true;
  }
  bool edit_with_text(core::WorldContext&, Entity, std::optional<std::string> text) const override {
    log_->typed.push_back(std::move(text));
    return true;
  }
  void end_editing(core::WorldContext&, Entity) const override { ++log_->ended; }

 private:
  std::shared_ptr<Log> log_;
};

// An element that resizes its own geometry: its BoundingBox takes the target size.
class SelfSizingBehavior final : public core::ElementBehavior {
 public:
  bool resizes_by_size(const core::WorldContext&, Entity) const override { return true; }
  bool uses_own_size_resize(std::uint8_t) const override { return true; }
  // Changes the stored box during the gesture itself, not through an override. A cancel therefore
  // has to put the old box back; dropping overrides would not be enough.
  bool resize_to_rect(const core::Rect& rect, std::uint8_t, core::WorldContext& world, Entity entity) const override {
    (void)world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {rect.width(), rect.height()}});
    return true;
  }
  // For a resize it names the component that resize_to_rect rewrites. Otherwise the list is empty
  // but present, which is a different answer from nullopt.
  std::optional<std::vector<std::string>> resized_component_types(bool resize) const override {
    if (!resize) return std::vector<std::string>{};
    return std::vector<std::string>{"bounds"};
  }
};

struct DragLog {
  int cancels = 0;
  int starts = 0;
};
class DragPlugin final : public core::ElementPlugin {
 public:
  // With hands_out false the plugin just counts gesture starts and cancels. With true,
  // pointer_action also offers one component list, from which a drag off an element spawns a new
  // element.
  DragPlugin(std::shared_ptr<DragLog> log, bool hands_out) : log_(std::move(log)), hands_out_(hands_out) {}
  std::string_view kind() const override { return "sticker"; }
  void drag_start(core::ToolCallContext&, std::span<const Entity>) const override { ++log_->starts; }
  void drag_cancel(core::ToolCallContext&) const override { ++log_->cancels; }
  std::optional<std::vector<json>> pointer_action(core::ToolCallContext&, Entity, std::string_view,
                                                  std::string_view) const override {
    if (!hands_out_) return std::nullopt;
    return std::vector<json>{json{{"kind", "note"}}};
  }

 private:
  std::shared_ptr<DragLog> log_;
  bool hands_out_;
};

// Plays the host's part: it brings the input state up to date before each event, then passes the
// event through handle_event, so a test runs the same path as real input.
struct Driver {
  // The lambda copies the pointer to a string literal, which outlives the loop. The text log
  // already exists here, because member initialisers run before this body.
  Driver() {
    for (const char* type : {"text", "table-cell"}) {
      f.behaviors.push_front([type](const core::WorldContext& w, Entity e) { return test::has_type(w, e, type); },
                             std::make_shared<TextBehavior>(text));
    }
    // Starts well past the 33 ms and 80 ms throttles, so a test's first move is not held back by
    // times counted from the clock's initial value.
    clock.advance(10s);
  }

  // Screen points map to world points divided by the zoom.
  void place(float x, float y) {
    f.input.screen_position = Vec2{x, y};
    f.input.world_position = Vec2{x / f.input.zoom, y / f.input.zoom};
  }
  core::ToolResponse send(const core::ToolEvent& event) {
    auto context = f.context();
    return tool.handle_event(event, context);
  }
  core::ToolResponse down(float x, float y, KeyModifiers modifiers = {}) {
    place(x, y);
    // The button goes into the input state before the event is sent, and up() takes it out before
    // sending, so the tool sees the buttons as they are after the change.
    f.input.pressed_buttons.insert(0);
    ev::PointerDown event;
    event.x = x, event.y = y, event.modifiers = modifiers;
    return send(event);
  }
  // Leaves pressed_buttons alone: between down() and up() a move is a drag, otherwise it is a
  // hover.
  core::ToolResponse move(float x, float y, KeyModifiers modifiers = {}) {
    place(x, y);
    ev::PointerMove event;
    event.x = x, event.y = y, event.modifiers = modifiers;
    return send(event);
  }
  core::ToolResponse up(float x, float y) {
    place(x, y);
    f.input.pressed_buttons.erase(0);
    ev::PointerUp event;
    event.x = x, event.y = y;
    return send(event);
  }
  // The code is the name given, and the key is the text if there is one: key("KeyA", {}, "a") has
  // code KeyA and key a, while key("Escape") has Escape for both.
  core::ToolResponse key(std::string name, KeyModifiers modifiers = {}, std::string text = {}) {
    ev::KeyDown event;
    event.code = name;
    event.key = text.empty() ? name : text;
    event.modifiers = modifiers;
    return send(event);
  }
  // Drops the response of the selection change, so events from setting up do not mix with those of
  // the step under test.
  void select(std::vector<Entity> entities) {
    auto context = f.context();
    (void)set_selection(context, entities);
  }
  // Returns a value, not a view of the stored state; call it again after each event.
  SelectState state() const { return SelectState::load_or_default(f.interaction); }
  std::string cursor() const { return std::string(f.interaction.cursor.css_name()); }
  std::optional<core::preview::Marquee> marquee() const {
    for (const auto& item : f.interaction.preview_items) {
      if (const auto* box = std::get_if<core::preview::Marquee>(&item)) return *box;
    }
    return std::nullopt;
  }

  test::ToolFixture f;
  // Declared before the tool, which takes it on construction, since members are built in this
  // order.
  utils::ManualClock clock;
  SelectTool tool{clock};
  std::shared_ptr<TextBehavior::Log> text = std::make_shared<TextBehavior::Log>();
};

KeyModifiers shift_held() {
  KeyModifiers m;
  m.shift = true;
  return m;
}

std::vector<std::string> names(const core::ToolResponse& response) {
  std::vector<std::string> out;
  for (const core::UiEvent& event : response.events) out.push_back(event.name);
  return out;
}

// Searches from the back because a response can hold several events of one name. The pointer leads
// into the response, so when a temporary is passed, it may be used only within the same full
// expression.
const core::UiEvent* last_named(const core::ToolResponse& response, std::string_view name) {
  for (auto event = response.events.rbegin(); event != response.events.rend(); ++event) {
    if (event->name == name) return &*event;
  }
  return nullptr;
}

// ---- Thresholds and marquee ----

TEST(SelectInput, MarqueeAppearsAtSixScreenPixelsWhateverTheZoom) {
  Driver d;
  // At this zoom 5.9 screen pixels are 11.8 world units. That no marquee appears yet shows that
  // the threshold of 6 is measured on the screen and not in the world.
  d.f.input.zoom = 0.5f;
  (void)d.down(100, 100);
  (void)d.move(105.9f, 100);
  EXPECT_FALSE(d.marquee());
  EXPECT_FALSE(d.state().moved_past_threshold);
  (void)d.move(106, 100);
  ASSERT_TRUE(d.marquee());
  // Dragged up and to the left: min stays below max.
  (void)d.move(50, 40);
  // The corners are in screen pixels too: the press point would be (200, 200) in world units at
  // zoom 0.5.
  EXPECT_EQ(*d.marquee(), (core::preview::Marquee{50, 40, 100, 100}));
}

TEST(SelectInput, LassoPathStartsWithTheMovePassingTheThreshold) {
  Driver d;
  d.tool.configure(json{{"selectionMode", "lasso"}});
  (void)d.down(100, 100);
  // The offsets from the press are 3, 7 and 20 pixels. The first stays below 6 and is not
  // recorded, and the press point itself is not added to the path either.
  for (const float x : {103.0f, 107.0f, 120.0f}) (void)d.move(x, 100);
  EXPECT_EQ(d.state().lasso_screen_path, (std::vector<Vec2>{{107, 100}, {120, 100}}));
}

// ---- Hover ----

TEST(SelectInput, HoverWithoutSelectionIsThrottledAndHandledOnlyWithModifiers) {
  Driver d;
  (void)d.f.box(0, 0, 50, 50);
  // Over empty canvas with nothing selected, the same move is left unhandled without modifiers and
  // handled with shift.
  EXPECT_FALSE(d.move(200, 200).is_handled);
  EXPECT_TRUE(d.move(200, 200, shift_held()).is_handled);

  d.clock.advance(100ms);
  (void)d.move(10, 10);
  EXPECT_EQ(d.cursor(), "pointer");
  // The skipped move at 79 ms does not restart the interval: one more millisecond makes 80 since
  // the last real test, and the cursor is brought up to date.
  d.clock.advance(79ms);
  (void)d.move(200, 200);
  EXPECT_EQ(d.cursor(), "pointer") << "not retested before 80 ms";
  d.clock.advance(1ms);
  (void)d.move(200, 200);
  EXPECT_EQ(d.cursor(), "default");
}

TEST(SelectInput, HoverIsWrittenWhereTheWorldKeepsIt) {
  Driver d;
  const Entity a = d.f.box(0, 0, 50, 50);
  const Entity b = d.f.box(100, 0, 50, 50);
  // The hover is recorded in this resource, so it has to be in the world before the first move.
  d.f.world.insert_resource(HoverState{});
  (void)d.move(10, 10);
  ASSERT_TRUE(d.f.world.resource<HoverState>()->hovered_entity());
  EXPECT_EQ(*d.f.world.resource<HoverState>()->hovered_entity(), a);
  EXPECT_EQ(d.f.world.resource<HoverState>()->pointer, (Vec2{10, 10}));

  // With a selection every move is tested; only a change of the hovered element asks for a redraw.
  d.select({b});
  // Cleared after the selection change so that the moves alone decide it. The clock stands still
  // from here on, so the following moves also show that the hover throttle does not apply while
  // something is selected.
  d.f.interaction.needs_redraw = false;
  (void)d.move(20, 20);
  EXPECT_FALSE(d.f.interaction.needs_redraw);
  (void)d.move(110, 10);
  EXPECT_EQ(*d.f.world.resource<HoverState>()->hovered_entity(), b);
  EXPECT_TRUE(d.f.interaction.needs_redraw);
  (void)d.move(300, 300);
  EXPECT_FALSE(d.f.world.resource<HoverState>()->hovered_entity());
}

TEST(SelectInput, FrameHandleHoverIsUnhandledEvenWithModifiers) {
  Driver d;
  const Entity a = d.f.box(0, 0, 100, 50);
  d.select({a});
  // (100, 50) is the frame's bottom right corner. The handle hover is decided before the rule that
  // a hover with modifiers counts as handled, so shift makes no difference here.
  const core::ToolResponse response = d.move(100, 50, shift_held());
  EXPECT_FALSE(response.is_handled);
  EXPECT_EQ(d.cursor(), "nwse-resize");
}

// ---- Leave ----

TEST(SelectInput, LeaveDuringResizeCancelsAndCommitsNothing) {
  Driver d;
  auto log = std::make_shared<DragLog>();
  d.f.plugins.insert(std::make_unique<DragPlugin>(log, false));
  const Entity a = d.f.box(0, 0, 100, 50);
  // A copy of the stored value, compared after the cancel.
  const core::Transform start = *d.f.world.get<core::Transform>(a);
  d.select({a});
  (void)d.down(100, 50);
  ASSERT_TRUE(std::holds_alternative<drag_mode::Resize>(d.state().drag_mode));
  (void)d.move(130, 80);
  (void)d.move(150, 90);
  // During the resize this element's new shape exists as an override, with the stored transform
  // untouched. Cancelling can therefore drop the overrides and return no commands.
  EXPECT_FALSE(d.f.interaction.transform_overrides.empty());
  const core::ToolResponse left = d.send(ev::PointerLeave{});
  EXPECT_TRUE(left.is_handled);
  EXPECT_TRUE(left.events.empty());
  EXPECT_TRUE(left.commands.empty());
  EXPECT_TRUE(d.f.interaction.transform_overrides.empty());
  EXPECT_TRUE(std::holds_alternative<drag_mode::None>(d.state().drag_mode));
  // The plugins are told of the cancel once, so that they can end their own part of the gesture.
  EXPECT_EQ(log->cancels, 1);
  EXPECT_EQ(*d.f.world.get<core::Transform>(a), start);
  // The release after it commits nothing either.
  EXPECT_EQ(last_named(d.up(150, 90), "world_commit"), nullptr);
}

TEST(SelectInput, LeaveDuringResizeOfSelfSizingElementRestoresIt) {
  Driver d;
  auto log = std::make_shared<DragLog>();
  d.f.plugins.insert(std::make_unique<DragPlugin>(log, false));
  d.f.behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "selfsize"); },
                           std::make_shared<SelfSizingBehavior>());
  const Entity a = d.f.typed_box("selfsize", 0, 0, 100, 50);
  // Copied by value, since the element rewrites its stored box while the gesture runs and a
  // pointer into the world would show the changed one.
  const core::BoundingBox start = *d.f.world.get<core::BoundingBox>(a);
  d.select({a});
  (void)d.down(100, 50);
  (void)d.move(130, 80);
  (void)d.move(160, 90);
  ASSERT_NE(*d.f.world.get<core::BoundingBox>(a), start) << "the element resized itself during the gesture";
  const core::ToolResponse left = d.send(ev::PointerLeave{});
  EXPECT_TRUE(left.events.empty());
  // Here the cancel has to write the old box back, because the gesture changed the stored
  // component itself. It happens without an event, and the later release finds nothing to commit.
  EXPECT_EQ(*d.f.world.get<core::BoundingBox>(a), start);
  EXPECT_EQ(log->cancels, 1);
  EXPECT_EQ(last_named(d.up(160, 90), "world_commit"), nullptr);
}

TEST(SelectInput, LeaveDuringHandleEditDropsItsPreview) {
  Driver d;
  const Entity a = d.f.box(0, 0, 100, 50);
  SelectState state;
  // Puts the session straight into the state instead of dragging a handle. The session lives in
  // the select state and its preview in the interaction, so the leave has to clear both places.
  state.handle_edit = HandleEditSession{{}, a, Vec2{1, 1}, 7, true};
  set_select_state(d.f.interaction, state);
  set_handle_edit_preview(d.f.interaction, HandleEditPreview{a, 7, Vec2{3, 3}});
  (void)d.send(ev::PointerLeave{});
  EXPECT_EQ(handle_edit_preview(d.f.interaction), nullptr);
  EXPECT_FALSE(d.state().handle_edit);
}

TEST(SelectInput, HandOutSpawnsPastSixPixelsAndMovesOnTheNextMove) {
  Driver d;
  auto log = std::make_shared<DragLog>();
  d.f.plugins.insert(std::make_unique<DragPlugin>(log, true));
  (void)d.f.box(0, 0, 50, 50);
  (void)d.down(10, 10);
  // Five pixels from the press is too little; the next move, at exactly six, spawns.
  EXPECT_TRUE(d.move(15, 10).commands.empty());
  const core::ToolResponse spawning = d.move(16, 10);
  ASSERT_EQ(spawning.commands.size(), 1u);
  // The command already names the entity it will create. That lets the tool remember it as pending
  // before it exists in the world, and recognise it once the host has applied the command.
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&spawning.commands[0].kind);
  ASSERT_NE(spawn, nullptr);
  EXPECT_EQ(spawn->components, (std::vector<json>{json{{"kind", "note"}}}));
  ASSERT_TRUE(d.state().pending_spawn);
  EXPECT_EQ(d.state().pending_spawn->spawned, spawn->entity);

  // The host applies the spawn; the element gets its place.
  core::spawn_missing_command_entities(d.f.world, spawning.commands);
  (void)d.f.world.insert_component(spawn->entity, core::Transform{{10, 10}, {1, 1}, 0, 0});
  (void)d.f.world.insert_component(spawn->entity, core::BoundingBox{{0, 0}, {20, 20}});
  // The entity now exists with a place and a box, so this move turns the pending spawn into an
  // ordinary move of the new element and selects it.
  const core::ToolResponse moving = d.move(20, 10);
  EXPECT_TRUE(std::holds_alternative<drag_mode::Move>(d.state().drag_mode));
  EXPECT_FALSE(d.state().pending_spawn);
  EXPECT_EQ(d.f.interaction.selection, std::vector<Entity>{spawn->entity});
  EXPECT_EQ(d.state().press_world, (Vec2{10, 10})) << "measured from the press";
  EXPECT_EQ(log->starts, 1);
  EXPECT_EQ(d.cursor(), "grabbing");
}

TEST(SelectInput, ArmedClickDraggedPastThresholdMovesWithThePointerFromThePress) {
  Driver d;
  const Entity card = d.f.box(0, 0, 50, 50);
  (void)d.f.world.insert_component(card, core::ClickAction{"open_card", json::object()});
  d.select({card});
  (void)d.down(10, 10);
  // The element has a click action, so the press arms the click first, although the element is
  // already selected.
  ASSERT_TRUE(d.state().pending_click);
  // Eight pixels are past the threshold, so the gesture is a drag and no longer a click.
  const core::ToolResponse started = d.move(18, 10);
  EXPECT_FALSE(d.state().pending_click) << "the click is dropped";
  EXPECT_TRUE(std::holds_alternative<drag_mode::Move>(d.state().drag_mode));
  EXPECT_EQ(names(started).front(), "selection");
  // The first step already follows the pointer's whole travel from the press.
  const auto shown = effective_transform(d.f.world, d.f.interaction, card);
  ASSERT_TRUE(shown);
  // The offset is 18 - 10 = 8, counted from the press. Counting from where the threshold was
  // crossed would make the element lag behind the pointer by up to that distance.
  EXPECT_FLOAT_EQ(shown->position.x, 8.0f);
  const core::ToolResponse released = d.up(18, 10);
  // A click would have sent an event named after the action; after the drag the release commits
  // the move instead.
  EXPECT_EQ(last_named(released, "open_card"), nullptr);
  EXPECT_NE(last_named(released, "world_commit"), nullptr);
  EXPECT_FLOAT_EQ(d.f.world.get<core::Transform>(card)->position.x, 8.0f);
}

// ---- Keys ----

TEST(SelectKeys, ArrowsNudgeByScreenPixels) {
  struct Case {
    float zoom;
    KeyModifiers modifiers;
    float expected;
  };
  // The step is 1 screen pixel, or 10 with shift, divided by the zoom: 1 / 4 = 0.25 and 10 / 4 =
  // 2.5. At zoom 0.001 the division would give 1000, but the step is held at 100.
  const Case cases[] = {{4.0f, {}, 0.25f}, {4.0f, shift_held(), 2.5f}, {0.001f, {}, 100.0f}};
  for (const Case& c : cases) {
    Driver d;
    d.f.input.zoom = c.zoom;
    const Entity a = d.f.box(10, 10, 20, 20);
    d.select({a});
    const core::ToolResponse response = d.key("ArrowDown", c.modifiers);
    EXPECT_TRUE(response.is_handled);
    EXPECT_FLOAT_EQ(d.f.world.get<core::Transform>(a)->position.y, 10.0f + c.expected);
    // The commit comes before the selection event. The command list stays empty because the tool
    // has already changed the world itself; the commit reports that change.
    EXPECT_EQ(names(response), (std::vector<std::string>{"world_commit", "selection"}));
    EXPECT_TRUE(response.commands.empty());
  }
}

TEST(SelectKeys, NudgeOfOneGroupMovesItsMembers) {
  Driver d;
  const Entity a = d.f.box(0, 0, 10, 10);
  const Entity b = d.f.box(20, 0, 10, 10);
  const Entity group = d.f.group_of({a, b});
  (void)d.f.world.insert_component(group, core::Transform{{0, 0}, {1, 1}, 0, 0});
  d.select({group});
  (void)d.key("ArrowRight");
  EXPECT_EQ(d.f.world.get<core::Transform>(a)->position, (Vec2{1, 0}));
  EXPECT_EQ(d.f.world.get<core::Transform>(b)->position, (Vec2{21, 0}));
  // The group's own transform stays put although it has one; the movement goes to the members
  // alone.
  EXPECT_EQ(d.f.world.get<core::Transform>(group)->position, (Vec2{0, 0}));

  // Beside another element the group still moves through its members.
  const Entity c = d.f.box(100, 0, 10, 10);
  d.select({group, c});
  const core::ToolResponse response = d.key("ArrowDown");
  EXPECT_EQ(d.f.world.get<core::Transform>(a)->position, (Vec2{1, 1}));
  EXPECT_EQ(d.f.world.get<core::Transform>(c)->position, (Vec2{100, 1}));
  EXPECT_EQ(d.f.world.get<core::Transform>(group)->position, (Vec2{0, 0}));
  // Three forward commands: members a and b, and the separate element c. None is for the group.
  EXPECT_EQ((*response.events[0].payload)["actions"][0]["forward"].size(), 3u);
}

TEST(SelectKeys, NudgeWithLockedMemberIsHandledAndMovesNothing) {
  Driver d;
  const Entity a = d.f.box(0, 0, 10, 10);
  const Entity b = d.f.box(20, 0, 10, 10);
  (void)d.f.world.insert_component(b, core::Locked{});
  d.select({a, b});
  // One locked element stops the nudge for the whole selection, so a stays too and the elements
  // keep their distances. The key still counts as handled.
  const core::ToolResponse response = d.key("ArrowLeft");
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_EQ(d.f.world.get<core::Transform>(a)->position, (Vec2{0, 0}));
}

TEST(SelectKeys, NudgedChildOfRotatedParentMovesOnScreenAxesAndUndoesExactly) {
  Driver d;
  // With a parent turned by 0.7 and scaled by 2, a step of 10 to the right in the world has to
  // become a step of length 5 in the child's own coordinates, turned back by 0.7.
  const Entity parent = d.f.box(100, 100, 50, 50, 0.7f);
  (void)d.f.world.insert_component(parent, core::Transform{{100, 100}, {2, 2}, 0.7f, 0});
  const Entity child = d.f.box(3.3f, 7.1f, 10, 10, 0.2f);
  (void)d.f.world.insert_component(child, core::Parent{parent});
  const core::Transform before = *d.f.world.get<core::Transform>(child);
  const auto world_before = effective_transform(d.f.world, d.f.interaction, child);
  d.select({child});
  const core::ToolResponse response = d.key("ArrowRight", shift_held());
  const auto world_after = effective_transform(d.f.world, d.f.interaction, child);
  ASSERT_TRUE(world_before && world_after);
  EXPECT_NEAR(world_after->position.x - world_before->position.x, 10.0f, 1e-3f);
  EXPECT_NEAR(world_after->position.y - world_before->position.y, 0.0f, 1e-3f);
  // The nudge ends in the stored transform; an override left behind would go on hiding later
  // changes to it.
  EXPECT_TRUE(d.f.interaction.transform_overrides.empty());

  const core::UiEvent* commit = last_named(response, "world_commit");
  ASSERT_NE(commit, nullptr);
  const json& inverse = (*commit->payload)["actions"][0]["inverse"];
  ASSERT_EQ(inverse.size(), 1u);
  // Compared exactly: the undo command carries the transform as it was stored, not one worked back
  // from the new place, so no rounding creeps in.
  EXPECT_EQ(inverse[0]["component"], core::transform_to_json(before));
  EXPECT_EQ((*commit->payload)["actions"][0]["forward"].size(), 1u) << "the parent is not moved";
}

TEST(SelectKeys, NudgeThatChangesNothingEmitsNothing) {
  Driver d;
  // At 1e10 neighbouring floats are 1024 apart, so subtracting 1 gives the same number. The
  // transform does not change, and neither a commit nor a selection event is sent.
  const Entity far = d.f.box(1e10f, 1e10f, 10, 10);
  d.select({far});
  const core::ToolResponse response = d.key("ArrowUp");
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
}

TEST(SelectKeys, DeleteSkipsChildrenAndLockedElements) {
  Driver d;
  const Entity table = d.f.box(0, 0, 100, 100);
  const Entity cell = d.f.typed_box("table-cell", 0, 0, 10, 10);
  (void)d.f.world.insert_component(cell, core::Parent{table});
  d.select({cell});
  // A selected child is not despawned by itself: the key clears the selection and returns no
  // command.
  const core::ToolResponse cleared = d.key("Delete");
  EXPECT_TRUE(cleared.commands.empty());
  EXPECT_TRUE(d.f.interaction.selection.empty());
  EXPECT_EQ(names(cleared), std::vector<std::string>{"selection"});

  const Entity locked = d.f.box(200, 0, 10, 10);
  (void)d.f.world.insert_component(locked, core::Locked{});
  d.select({locked});
  // With nothing deletable but a lock in the way, the key is handled, yet the selection stays and
  // no event is sent, unlike the child above.
  const core::ToolResponse refused = d.key("Backspace");
  EXPECT_TRUE(refused.is_handled);
  EXPECT_TRUE(refused.commands.empty());
  EXPECT_TRUE(refused.events.empty());
  EXPECT_EQ(d.f.interaction.selection, std::vector<Entity>{locked});

  const Entity plain = d.f.box(300, 0, 10, 10);
  d.select({locked, plain});
  // In a mixed selection the locked element is passed over and the other deleted, where a nudge
  // would refuse altogether. The selection is cleared completely, including the locked element
  // that survives.
  const core::ToolResponse partly = d.key("Delete");
  ASSERT_EQ(partly.commands.size(), 1u);
  EXPECT_EQ(partly.commands[0].entity(), plain);
  EXPECT_TRUE(d.f.interaction.selection.empty());
}

TEST(SelectKeys, EscapeEndsOnlyTheInnermostEditing) {
  Driver d;
  // With nothing being edited or selected there is nothing to end, so the key is left unhandled.
  EXPECT_FALSE(d.key("Escape").is_handled);
  const Entity outer = d.f.typed_box("text", 0, 0, 100, 100);
  const Entity inner = d.f.typed_box("text", 10, 10, 20, 20);
  d.f.interaction.push_editing_entity(outer);
  // The list runs from the outermost to the innermost editing, and Escape takes off its last
  // entry.
  d.f.interaction.push_editing_entity(inner);
  EXPECT_TRUE(d.key("Escape").is_handled);
  EXPECT_EQ(d.f.interaction.editing_entities, std::vector<Entity>{outer});
}

TEST(SelectKeys, TypingIntoOneSelectedCellStartsItsEditing) {
  Driver d;
  const Entity c1 = d.f.typed_box("table-cell", 0, 0, 10, 10);
  const Entity c2 = d.f.typed_box("table-cell", 10, 0, 10, 10);
  d.select({c1, c2});
  // With two cells selected there is no single target for the text, so the key is left unhandled
  // and reaches neither cell.
  EXPECT_FALSE(d.key("KeyA", {}, "a").is_handled);
  EXPECT_TRUE(d.text->typed.empty());
  d.select({c1});
  EXPECT_TRUE(d.key("KeyA", {}, "a").is_handled);
  // The typed character is handed over as the cell's text in the same step that starts the
  // editing, so the first letter is not lost.
  EXPECT_EQ(d.text->typed, (std::vector<std::optional<std::string>>{"a"}));
  EXPECT_EQ(d.f.interaction.editing_entities, std::vector<Entity>{c1});
}

TEST(SelectKeys, WhileEditingKeysGoToTheTextAndEditsArePending) {
  Driver d;
  // A cell in editing: its edited component (the transform, for this double) has a snapshot.
  const Entity text = d.f.typed_box("table-cell", 0, 0, 100, 30);
  d.select({text});
  d.f.interaction.push_editing_entity(text);
  // The behaviour compares the key it is handed, not the code, so "b" has to be listed here and
  // not "KeyB".
  d.text->takes = {"ArrowLeft", "b"};
  const core::ToolResponse arrow = d.key("ArrowLeft", shift_held());
  EXPECT_TRUE(arrow.is_handled);
  EXPECT_TRUE(arrow.events.empty()) << "no nudge, no cell move";
  EXPECT_EQ(d.text->keys.front(), "ArrowLeft+shift:ArrowLeft");
  // An arrow is no typed text: nothing is recorded for it.
  EXPECT_EQ(d.f.world.resource<core::PendingComponentEdits>(), nullptr);

  EXPECT_TRUE(d.key("KeyB", {}, "b").is_handled);
  const auto* pending = d.f.world.resource<core::PendingComponentEdits>();
  ASSERT_NE(pending, nullptr);
  ASSERT_TRUE(pending->edits.contains(text));
  // The taken key moved the transform by one unit, so the two snapshots differ. The edit waits in
  // this resource, keyed by entity, with both values.
  EXPECT_NE(pending->edits.at(text).before, pending->edits.at(text).after);

  EXPECT_FALSE(d.key("KeyC", {}, "c").is_handled) << "an untaken key is ignored";
  EXPECT_EQ(d.f.interaction.editing_entities, std::vector<Entity>{text});
  // Enter is not in takes, so the element refuses it as it refused c. For Enter the refusal closes
  // the editing, while for a letter the editing goes on.
  EXPECT_TRUE(d.key("Enter").is_handled);
  EXPECT_TRUE(d.f.interaction.editing_entities.empty()) << "an untaken Enter ends the editing";
}

// ---- Collaboration preview ----

TEST(SelectPreview, ThrottledToOnePerThirtyThreeMilliseconds) {
  // The two gaps lie on either side of the limit: 32 ms after the first preview the second is held
  // back, at 33 ms it is sent.
  for (const auto gap : {32ms, 33ms}) {
    Driver d;
    int previews = 0;
    previews += last_named(d.move(10, 10), "preview") != nullptr;
    d.clock.advance(gap);
    previews += last_named(d.move(12, 10), "preview") != nullptr;
    EXPECT_EQ(previews, gap == 33ms ? 2 : 1);
  }
}

TEST(SelectPreview, HoverPayloadIsCursorAndModeOnly) {
  Driver d;
  const core::ToolResponse response = d.move(10, 20);
  const core::UiEvent* preview = last_named(response, "preview");
  ASSERT_NE(preview, nullptr);
  // With no gesture running, the payload has no transforms and no primary entities.
  EXPECT_EQ(*preview->payload, (json{{"cursor", {{"x", 10.0f}, {"y", 20.0f}}}, {"mode", "cursor"}}));
}

TEST(SelectPreview, AreaSelectionReportsSelectPastTheThreshold) {
  Driver d;
  (void)d.down(100, 100);
  // Waits out the 33 ms throttle; without it the move would carry no preview and last_named would
  // return null, which the next line dereferences.
  d.clock.advance(40ms);
  EXPECT_EQ((*last_named(d.move(103, 100), "preview")->payload)["mode"], "cursor");
  d.clock.advance(40ms);
  // Ten pixels from the press is past the threshold of six, so the mode changes; the move before
  // it, at three pixels, still reported a plain cursor.
  EXPECT_EQ((*last_named(d.move(110, 100), "preview")->payload)["mode"], "select");
}

TEST(SelectPreview, PayloadsOfGestures) {
  Driver d;
  const Entity top = d.f.box(0, 0, 10, 10);
  const Entity child = d.f.box(1, 1, 5, 5);
  (void)d.f.world.insert_component(child, core::Parent{top});
  const Entity sized = d.f.box(50, 0, 30, 40);
  // Three overrides for two expected entries: the child's is left out because it belongs to top.
  // The NaN rotation of the third must arrive as null, since JSON cannot hold it.
  d.f.interaction.set_transform_override(top, core::Transform{{5, 6}, {2, 3}, 0.5f, 0});
  d.f.interaction.set_transform_override(child, core::Transform{{1, 1}, {1, 1}, 0, 0});
  d.f.interaction.set_transform_override(sized, core::Transform{{50, 0}, {1, 1}, std::nanf(""), 0});
  auto context = d.f.context();

  SelectState resize;
  resize.drag_mode = drag_mode::Resize{2};
  // An entry gets a width and height when the state holds a start size for its entity. Here the
  // scale is 1, so 30 x 40 comes out unchanged; top has no start size and gets neither.
  resize.start_sizes[sized] = Vec2{30, 40};
  // The drag start records decide which entities are listed as primary.
  resize.drag_start_records.push_back(DragStartRecord{sized, {}, {}, {}});
  const json payload = collaboration_preview_payload(context, resize);
  EXPECT_EQ(payload["mode"], "resize");
  EXPECT_EQ(payload["primary"], json::array({d.f.world.wire_id(sized)}));
  ASSERT_EQ(payload["transforms"].size(), 2u) << "the child's override is left out";
  // Entries are told apart by their entity, so the check does not depend on the order in which the
  // overrides are listed.
  for (const json& entry : payload["transforms"]) {
    if (entry["entity"] == d.f.world.wire_id(sized)) {
      EXPECT_EQ(entry["width"], 30.0f);
      EXPECT_EQ(entry["height"], 40.0f);
      EXPECT_TRUE(entry["rotation"].is_null());
    } else {
      EXPECT_EQ(entry["entity"], d.f.world.wire_id(top));
      EXPECT_FALSE(entry.contains("width"));
      EXPECT_EQ(entry["scale"], json::array({2.0f, 3.0f}));
      EXPECT_EQ(entry["rotation"], 0.5f);
    }
  }

  SelectState rotate;
  rotate.drag_mode = drag_mode::Rotate{};
  // The rotation is taken from the selection, so with nothing selected the field is missing. Once
  // top is selected, its override supplies 0.5.
  EXPECT_FALSE(collaboration_preview_payload(context, rotate).contains("editor_rotation"));
  d.select({top});
  EXPECT_EQ(collaboration_preview_payload(context, rotate)["editor_rotation"], 0.5f);

  SelectState handle;
  handle.handle_edit = HandleEditSession{{}, top, Vec2{}, 0x01000002u, true};
  set_handle_edit_preview(d.f.interaction, HandleEditPreview{top, 0x01000002u, Vec2{4, 5}});
  const json handle_payload = collaboration_preview_payload(context, handle);
  EXPECT_EQ(handle_payload["mode"], "handle");
  // The overrides set above are still there, but a handle edit reports its own entity, handle and
  // position in their place.
  EXPECT_FALSE(handle_payload.contains("transforms"));
  ASSERT_TRUE(handle_payload.contains("handle_edit"));
  EXPECT_EQ(handle_payload.at("handle_edit"),
            (json{{"entity", d.f.world.wire_id(top)}, {"handle_id", 0x01000002u}, {"position", {4.0f, 5.0f}}}));
}

TEST(SelectPreview, OnlyTheLastPreviewIsMarkedDragEnd) {
  core::ToolResponse response;
  response.events.push_back(core::UiEvent{"preview", json::object()});
  response.events.push_back(core::UiEvent{"selection", json::object()});
  response.events.push_back(core::UiEvent{"preview", json::object()});
  // The last preview sits behind an event of another name, so the search has to go by name and
  // stop at the first match from the back.
  mark_drag_end(response);
  EXPECT_FALSE(response.events[0].payload->contains("drag_end"));
  EXPECT_EQ((*response.events[2].payload)["drag_end"], true);

  core::ToolResponse odd;
  odd.events.push_back(core::UiEvent{"preview", json::object()});
  // An array payload cannot take the drag_end key. It is left as it is, and the mark does not move
  // on to the earlier preview, which would then look like the end.
  odd.events.push_back(core::UiEvent{"preview", json::array({1})});
  mark_drag_end(odd);
  EXPECT_EQ(*odd.events[1].payload, json::array({1}));
  EXPECT_FALSE(odd.events[0].payload->contains("drag_end"));
}

TEST(SelectPreview, ReleaseAfterMoveCarriesDragEndAndPlainClickDoesNot) {
  Driver d;
  const Entity a = d.f.box(0, 0, 50, 50);
  (void)d.down(10, 10);
  (void)d.move(30, 10);
  // Five milliseconds is inside the 33 ms throttle, yet the release must still carry its preview:
  // it is the one that tells the other side that the drag is over.
  d.clock.advance(5ms);
  const core::ToolResponse released = d.up(30, 10);
  const core::UiEvent* preview = last_named(released, "preview");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ((*preview->payload)["drag_end"], true);
  EXPECT_EQ(d.f.interaction.selection, std::vector<Entity>{a});

  d.clock.advance(5ms);
  (void)d.down(300, 300);
  // A press and release on empty canvas without movement also sends a preview, but no drag took
  // place, so the mark is missing.
  const core::ToolResponse clicked = d.up(300, 300);
  const core::UiEvent* click = last_named(clicked, "preview");
  ASSERT_NE(click, nullptr);
  EXPECT_FALSE(click->payload->contains("drag_end"));
}

}  // namespace
}  // namespace quillmere::renderer
