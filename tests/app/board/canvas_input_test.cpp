/*
 * Follows canvas input from raw window events to the records a board receives. canvas_mouse_update
 * and canvas_key_update turn an event into a CanvasAction, which can hold a pointer request, a
 * board input record, application messages and the redraw and capture flags. send_canvas_input and
 * send_pointer_event then pass the result to the active board, stopping a follow or noting user
 * activity where that applies. Mouse handling carries the held buttons from one call to the next
 * in CanvasInputState, so events must arrive in order, while key handling depends only on the
 * event and its context.
 */
#include "kavelo/app/board/canvas_input.hpp"

#include <string>
#include <typeindex>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {
namespace {

namespace board_input = quillmere::renderer::board_input;
using quillmere::renderer::PointerPhase;

TEST(PhysicalKeys, X11CodesOfLettersAndDigits) {
  struct Case {
    std::uint32_t x11;
    char symbol;
  };
  // The codes form runs along the keyboard rows: 10 to 19 are the digits 1 to 9 and then 0, 24 to
  // 33 run from Q to P, 38 to 46 from A to L, and 52 to 58 from Z to M. Codes just outside a run,
  // such as 9, 20 and 34, must give 0, which means no symbol.
  const Case cases[] = {{10, '1'}, {18, '9'}, {19, '0'}, {24, 'Q'}, {33, 'P'}, {38, 'A'}, {46, 'L'},
                        {52, 'Z'}, {54, 'C'}, {58, 'M'}, {9, 0},    {20, 0},   {34, 0},   {0, 0},    {65, 0}};
  for (const auto& c : cases) EXPECT_EQ(physical_key_from_x11_code(c.x11).symbol, c.symbol) << c.x11;
}

// ---- Click counting

TEST(ClickTracker, CountsLeftPressesWithinTimeAndDistance) {
  struct Press {
    const char* name;
    double at_ms;
    float x;
    float y;
    std::uint8_t expected;
  };
  // The rows share one tracker, so their order matters. Each press is compared with the one before
  // it, not with the first: the fourth comes 900 ms after the first but 300 ms after the third.
  // Distance is measured per axis, since the step from (107, 104) to (101, 98) is 6 px each way,
  // about 8.5 px diagonally, and still counts. Both limits are inclusive: 450 ms continues the
  // series and 451 ms restarts it.
  const Press presses[] = {
      {"first press", 1000, 100, 100, 1},
      {"300 ms and 4 px later", 1300, 104, 100, 2},
      {"third", 1600, 104, 104, 3},
      {"fourth stays at three", 1900, 100, 104, 3},
      {"7 px away starts again", 2000, 107, 104, 1},
      {"exactly 6 px and 450 ms", 2450, 101, 98, 2},
      {"451 ms later starts again", 2901, 101, 98, 1},
  };
  ClickTracker tracker;
  for (const auto& press : presses) {
    EXPECT_EQ(tracker.count(PointerPhase::down, 0, press.x, press.y, press.at_ms), press.expected) << press.name;
  }
}

// The last left press comes 200 ms and 2 px per axis after the first, so it counts as a double
// click only if nothing in between touched the stored press. Had the release at (500, 500) been
// recorded as the latest position, the distance would have restarted the count at 1.
TEST(ClickTracker, OtherRecordsCountOneAndLeaveTheLeftTrackingAlone) {
  ClickTracker tracker;
  EXPECT_EQ(tracker.count(PointerPhase::down, 0, 10, 10, 0), 1);
  EXPECT_EQ(tracker.count(PointerPhase::down, 2, 10, 10, 50), 1) << "right press";
  EXPECT_EQ(tracker.count(PointerPhase::down, 2, 10, 10, 100), 1) << "right double press";
  EXPECT_EQ(tracker.count(PointerPhase::up, 0, 500, 500, 120), 1) << "release";
  EXPECT_EQ(tracker.count(PointerPhase::move, board_input::no_button, 500, 500, 130), 1);
  EXPECT_EQ(tracker.count(PointerPhase::down, 0, 12, 12, 200), 2) << "the left tracking survived";
}

// ---- Mouse events

CanvasMouseEvent mouse(CanvasMouseEvent::Kind kind, PointerButton button = PointerButton::left) {
  CanvasMouseEvent event;
  event.kind = kind;
  // A fixed position over the canvas. The wheel test later expects this x of 20 in its record, and
  // tests for a missing position reset it.
  event.position = Point{20.0f, 30.0f};
  event.button = button;
  return event;
}

// A null message yields false instead of being dereferenced, so a missing message shows up as a
// failed expectation and not as a crash.
template <typename Kind>
bool is(const MessagePtr& message) {
  return message && holds_alternative<Kind>(*message);
}

// Two numberings are in play. The button field uses 0 for left, 1 for middle and 2 for right,
// while the held set uses bits 1 for left, 2 for right and 4 for middle. Pressing left, right and
// middle therefore gives 1, 3 and 7, and releasing right leaves 5.
TEST(CanvasMouse, PressesAndReleasesTrackTheHeldButtons) {
  CanvasInputState state;
  auto left = canvas_mouse_update(state, mouse(CanvasMouseEvent::Kind::pressed));
  EXPECT_EQ(state.buttons_down, 1);
  ASSERT_TRUE(left.pointer);
  EXPECT_EQ(left.pointer->phase, PointerPhase::down);
  EXPECT_EQ(left.pointer->button, 0);
  EXPECT_EQ(left.pointer->buttons, 1);
  ASSERT_EQ(left.messages.size(), 1u);
  // A press on the canvas closes open overlays through a message, yet it still yields a pointer
  // record for the board and is not captured.
  EXPECT_TRUE(is<msg::OverlaysClosed>(left.messages[0]));
  EXPECT_FALSE(left.redraw);
  EXPECT_FALSE(left.captured);

  auto right = canvas_mouse_update(state, mouse(CanvasMouseEvent::Kind::pressed, PointerButton::right));
  EXPECT_EQ(state.buttons_down, 3);
  EXPECT_EQ(right.pointer->button, 2);

  auto middle = canvas_mouse_update(state, mouse(CanvasMouseEvent::Kind::pressed, PointerButton::middle));
  EXPECT_EQ(state.buttons_down, 7);
  EXPECT_EQ(middle.pointer->button, 1);

  auto moved = canvas_mouse_update(state, mouse(CanvasMouseEvent::Kind::moved));
  ASSERT_TRUE(moved.pointer);
  EXPECT_EQ(moved.pointer->phase, PointerPhase::move);
  // A move is caused by no button, so it carries the no_button marker, while the held set still
  // reports all three for dragging.
  EXPECT_EQ(moved.pointer->button, board_input::no_button);
  EXPECT_EQ(moved.pointer->buttons, 7);
  EXPECT_TRUE(moved.redraw);

  auto released = canvas_mouse_update(state, mouse(CanvasMouseEvent::Kind::released, PointerButton::right));
  EXPECT_EQ(state.buttons_down, 5);
  ASSERT_TRUE(released.pointer);
  EXPECT_EQ(released.pointer->phase, PointerPhase::up);
  // The record shows the buttons held after the release, so the bit has to be cleared before the
  // record is built.
  EXPECT_EQ(released.pointer->buttons, 5);
  EXPECT_TRUE(released.redraw);
  EXPECT_TRUE(released.messages.empty());
}

// The state starts with the left button held. Without a position there is nothing to send, but the
// bit must still be cleared, or later moves would report a drag with no button down.
TEST(CanvasMouse, ReleaseWithoutAPositionStillClearsItsBit) {
  CanvasInputState state{1};
  auto event = mouse(CanvasMouseEvent::Kind::released);
  event.position.reset();
  auto action = canvas_mouse_update(state, event);
  EXPECT_EQ(state.buttons_down, 0);
  EXPECT_FALSE(action.pointer);
}

// All these events share one state, and the check at the end that it is still 0 covers both
// ignored presses: neither one outside the canvas nor one with an unmapped button may leave a bit
// behind.
TEST(CanvasMouse, IgnoredEvents) {
  CanvasInputState state;
  auto outside = mouse(CanvasMouseEvent::Kind::pressed);
  outside.over_canvas = false;
  EXPECT_FALSE(canvas_mouse_update(state, outside).pointer) << "press outside";
  EXPECT_FALSE(canvas_mouse_update(state, mouse(CanvasMouseEvent::Kind::pressed, PointerButton::other)).pointer)
      << "a button without a bit";
  auto unknown = mouse(CanvasMouseEvent::Kind::moved);
  unknown.position.reset();
  EXPECT_FALSE(canvas_mouse_update(state, unknown).pointer) << "move without a position";
  for (auto kind : {CanvasMouseEvent::Kind::entered, CanvasMouseEvent::Kind::left}) {
    auto action = canvas_mouse_update(state, mouse(kind));
    EXPECT_FALSE(action.pointer);
    EXPECT_FALSE(action.redraw);
  }
  EXPECT_EQ(state.buttons_down, 0);
}

TEST(CanvasMouse, WheelDeltas) {
  struct Case {
    const char* name;
    bool lines;
    float x;
    float y;
    float dx;
    float dy;
  };
  const Case cases[] = {
      {"one line down", true, 0, 1, -0.0f, -40},
      {"two lines up", true, 0, -2, -0.0f, 80},
      {"pixels", false, 3, 12.5f, -3, -12.5f},
      {"horizontal lines", true, 1.5f, 0, -60, -0.0f},
  };
  for (const auto& c : cases) {
    CanvasInputState state;
    auto event = mouse(CanvasMouseEvent::Kind::wheel);
    event.wheel = CanvasWheelDelta{c.lines, c.x, c.y};
    event.modifiers.control = true;
    auto action = canvas_mouse_update(state, event);
    ASSERT_TRUE(action.input) << c.name;
    // A wheel turn travels in the action's input field, not in its pointer field, and takes along
    // the modifiers of the event, here Control.
    const auto& wheel = std::get<board_input::Wheel>(*action.input);
    EXPECT_FLOAT_EQ(wheel.dx, c.dx) << c.name;
    EXPECT_FLOAT_EQ(wheel.dy, c.dy) << c.name;
    EXPECT_EQ(wheel.x, 20.0f);
    EXPECT_TRUE(wheel.modifiers.ctrl);
    EXPECT_TRUE(action.redraw);
    EXPECT_FALSE(action.captured);
  }
}

// ---- Keys

CanvasKeyEvent letter(char upper, bool control = false, bool shift = false) {
  CanvasKeyEvent event;
  // The logical character stays lower case even with Shift, so Ctrl+Z and Ctrl+Shift+Z differ only
  // in the modifier flag.
  event.logical = LogicalKey::of(std::string(1, static_cast<char>(upper - 'A' + 'a')));
  event.physical = PhysicalKey{upper};
  // With Control held, the text is the matching control character: Z gives 26, which is the \x1a
  // that the editing case expects further down.
  event.text = control ? std::string(1, static_cast<char>(upper - 'A' + 1)) : event.logical.character;
  event.modifiers.control = control;
  event.modifiers.shift = shift;
  return event;
}

// Serves keys whose character is not a letter. Passing '\0' as the physical key leaves the
// character as the only way to recognise the shortcut, and Control leaves the text empty.
CanvasKeyEvent character_key(std::string character, char physical, bool control) {
  CanvasKeyEvent event;
  event.logical = LogicalKey::of(character);
  event.physical = PhysicalKey{physical};
  event.text = control ? std::string() : character;
  event.modifiers.control = control;
  return event;
}

CanvasKeyEvent named(NamedKey key, std::string text = {}) {
  CanvasKeyEvent event;
  event.logical = LogicalKey::of(key);
  event.text = std::move(text);
  return event;
}

enum class Expect { nothing, key_record };

// Reduces each message to the type it holds, in publishing order, so one comparison checks which
// messages were sent, how many and in what sequence.
std::vector<std::type_index> kinds(const CanvasAction& action) {
  std::vector<std::type_index> out;
  for (const auto& message : action.messages) {
    out.push_back(visit([](const auto& value) { return std::type_index(typeid(value)); }, *message));
  }
  return out;
}

TEST(CanvasKeys, ShortcutsPublishMessagesWithoutCapture) {
  using T = std::type_index;
  struct Case {
    const char* name;
    CanvasKeyEvent event;
    CanvasKeyContext context;
    std::vector<T> messages;
  };
  // The first flag stands for text being edited and the second for a selected cell. With both
  // false the key belongs to the board itself.
  const CanvasKeyContext board{false, false};
  const CanvasKeyContext editing{true, false};
  const CanvasKeyContext cell{false, true};
  // The same keys mean different things by context: Ctrl+V asks for a general paste on the board,
  // but for a text paste on a cell or while editing. Ctrl+C changes only while editing. Ctrl+0
  // must also work when the digit key types "à", so there the physical key decides. Zoom still
  // works on a cell.
  const std::vector<Case> cases = {
      {"Escape", named(NamedKey::escape), board, {T(typeid(msg::OverlaysClosed)), T(typeid(msg::PointerToolSelected))}},
      {"Ctrl+Z", letter('Z', true), board, {T(typeid(msg::Undo))}},
      {"Ctrl+Shift+Z", letter('Z', true, true), board, {T(typeid(msg::Redo))}},
      {"Ctrl+Y", letter('Y', true), board, {T(typeid(msg::Redo))}},
      {"Ctrl+C", letter('C', true), board, {T(typeid(msg::CopySelection))}},
      {"Ctrl+V", letter('V', true), board, {T(typeid(msg::PasteRequested))}},
      {"Ctrl+V on a cell", letter('V', true), cell, {T(typeid(msg::PasteTextRequested))}},
      {"Ctrl+C on a cell", letter('C', true), cell, {T(typeid(msg::CopySelection))}},
      {"Ctrl+C editing", letter('C', true), editing, {T(typeid(msg::CopyEditedText))}},
      {"Ctrl+X editing", letter('X', true), editing, {T(typeid(msg::CutEditedText))}},
      {"Ctrl+V editing", letter('V', true), editing, {T(typeid(msg::PasteTextRequested))}},
      {"Ctrl+=", character_key("=", '\0', true), board, {T(typeid(msg::ZoomIn))}},
      {"Ctrl++", character_key("+", '\0', true), board, {T(typeid(msg::ZoomIn))}},
      {"Ctrl+-", character_key("-", '\0', true), board, {T(typeid(msg::ZoomOut))}},
      {"Ctrl+0", character_key("0", '0', true), board, {T(typeid(msg::ZoomReset))}},
      {"Ctrl+0 where the digit row types a symbol", character_key("à", '0', true), board, {T(typeid(msg::ZoomReset))}},
      {"Ctrl+= on a cell", character_key("=", '\0', true), cell, {T(typeid(msg::ZoomIn))}},
  };
  for (const auto& c : cases) {
    const auto action = canvas_key_update(c.event, c.context);
    EXPECT_EQ(kinds(action), c.messages) << c.name;
    // A shortcut must not also reach the board as a key record, or one key press would act twice.
    EXPECT_FALSE(action.input) << c.name;
    EXPECT_FALSE(action.captured) << c.name;
    EXPECT_FALSE(action.redraw) << c.name;
  }
}

TEST(CanvasKeys, ShortcutFollowsThePhysicalKeyOnAnotherLayout) {
  // A Cyrillic layout types "я" on the Z key.
  CanvasKeyEvent event;
  // The character matches no Latin shortcut, so Undo can come only from the physical key.
  event.logical = LogicalKey::of(std::string("я"));
  event.physical = PhysicalKey{'Z'};
  event.modifiers.control = true;
  EXPECT_EQ(kinds(canvas_key_update(event, {})), (std::vector<std::type_index>{typeid(msg::Undo)}));
}

// The code field follows the physical key and the key field what was typed. Named keys send their
// name and not their text, so Enter gives "Enter" and not "\r", with Space as the exception that
// sends " ".
TEST(CanvasKeys, KeysThatReachTheBoard) {
  struct Case {
    const char* name;
    CanvasKeyEvent event;
    CanvasKeyContext context;
    Expect expect;
    std::string code;
    std::string key;
  };
  const CanvasKeyContext board{false, false};
  const CanvasKeyContext editing{true, false};
  const CanvasKeyContext cell{false, true};
  CanvasKeyEvent control_char = letter('A');
  // Text, character and physical key are all made unusable here, so nothing remains that could be
  // sent as a typed letter.
  control_char.text = "\x01";
  control_char.logical = LogicalKey::of(std::string("\x01"));
  control_char.physical = PhysicalKey{};
  CanvasKeyEvent two_chars = letter('A');
  two_chars.text = "ab";
  CanvasKeyEvent no_text = letter('B');
  // With empty text the record falls back to the logical character, which is why this case still
  // expects "b".
  no_text.text.clear();
  CanvasKeyEvent del_char = letter('A');
  // The logical and physical key still say A, yet nothing is sent: when there is text, the text
  // decides, and DEL is not printable.
  del_char.text = "\x7f";
  // Tab shows why the context matters: on the board it is left uncaptured for others to handle,
  // while on a cell or during editing it is captured and sent. Ctrl+Z while editing is sent as a
  // key and publishes no Undo, unlike the same key on the board.
  const std::vector<Case> cases = {
      {"Ctrl+Z while editing goes to the text", letter('Z', true), editing, Expect::key_record, "KeyZ", "\x1a"},
      {"a letter while editing", letter('Q'), editing, Expect::key_record, "KeyQ", "q"},
      {"Escape while editing", named(NamedKey::escape), editing, Expect::key_record, "Escape", "Escape"},
      {"arrow", named(NamedKey::arrow_left), board, Expect::key_record, "ArrowLeft", "ArrowLeft"},
      {"Delete", named(NamedKey::delete_key), board, Expect::key_record, "Delete", "Delete"},
      {"Backspace", named(NamedKey::backspace, "\b"), board, Expect::key_record, "Backspace", "Backspace"},
      {"a tool's key: select", letter('V'), board, Expect::key_record, "KeyV", "v"},
      {"a tool's key: text", letter('T'), board, Expect::key_record, "KeyT", "t"},
      {"a tool's key: laser", letter('L'), board, Expect::key_record, "KeyL", "l"},
      {"a tool's key with Shift", letter('S', false, true), board, Expect::key_record, "KeyS", "s"},
      {"a tool's key on a Cyrillic layout", [] {
         CanvasKeyEvent e;
         // This is the Cyrillic letter that looks like a Latin e, typed on the T key. The record
         // must keep it as typed while the code says KeyT.
         e.logical = LogicalKey::of(std::string("е"));
         e.physical = PhysicalKey{'T'};
         e.text = "е";
         return e;
       }(), board, Expect::key_record, "KeyT", "е"},
      {"Space on the board", named(NamedKey::space, " "), board, Expect::key_record, "Space", " "},
      {"Enter on the board", named(NamedKey::enter, "\r"), board, Expect::key_record, "Enter", "Enter"},
      {"Tab on the board", named(NamedKey::tab, "\t"), board, Expect::nothing, "", ""},
      {"Ctrl + another key", letter('K', true), board, Expect::nothing, "", ""},
      {"Enter on a cell", named(NamedKey::enter, "\r"), cell, Expect::key_record, "Enter", "Enter"},
      {"Space on a cell", named(NamedKey::space, " "), cell, Expect::key_record, "Space", " "},
      {"a letter on a cell", letter('A'), cell, Expect::key_record, "KeyA", "a"},
      {"a letter without text on a cell", no_text, cell, Expect::key_record, "KeyB", "b"},
      {"a Cyrillic letter on a cell", [] {
         CanvasKeyEvent e;
         e.logical = LogicalKey::of(std::string("ж"));
         e.physical = PhysicalKey{'X'};
         e.text = "ж";
         return e;
       }(), cell, Expect::key_record, "KeyX", "ж"},
      {"a control character on a cell", control_char, cell, Expect::nothing, "", ""},
      {"DEL on a cell", del_char, cell, Expect::nothing, "", ""},
      {"two characters on a cell", two_chars, cell, Expect::nothing, "", ""},
      {"Tab on a cell goes on to the next cell", named(NamedKey::tab, "\t"), cell, Expect::key_record, "Tab", "Tab"},
      {"Shift+Tab on a cell", [] {
         CanvasKeyEvent e = named(NamedKey::tab, "\t");
         e.modifiers.shift = true;
         return e;
       }(), cell, Expect::key_record, "Tab", "Tab"},
      {"Tab while editing", named(NamedKey::tab, "\t"), editing, Expect::key_record, "Tab", "Tab"},
  };
  for (const auto& c : cases) {
    const auto action = canvas_key_update(c.event, c.context);
    EXPECT_TRUE(action.messages.empty()) << c.name;
    if (c.expect == Expect::nothing) {
      EXPECT_FALSE(action.input) << c.name;
      EXPECT_FALSE(action.captured) << c.name;
      // Leaves before the record is read, because the optional is empty in these cases.
      continue;
    }
    // ASSERT ends the whole test here, since the next line would otherwise read an empty optional.
    ASSERT_TRUE(action.input) << c.name;
    const auto& key = std::get<board_input::Key>(*action.input);
    EXPECT_EQ(key.code, c.code) << c.name;
    EXPECT_EQ(key.key, c.key) << c.name;
    EXPECT_FALSE(key.released) << c.name;
    EXPECT_FALSE(key.repeat) << c.name;
    // A key that is sent is also captured, so it does not act a second time elsewhere in the
    // interface.
    EXPECT_TRUE(action.captured) << c.name;
    EXPECT_TRUE(action.redraw) << c.name;
  }
}

// Releases are filtered apart from presses. A letter's release on a cell is dropped although its
// press is sent, while Space is sent both ways. Tab, Escape and an arrow with Control held produce
// nothing on release.
TEST(CanvasKeys, Releases) {
  struct Case {
    const char* name;
    CanvasKeyEvent event;
    CanvasKeyContext context;
    bool sent;
  };
  // Takes the event by value, so control_arrow and the temporaries are copied and marked as
  // released without changing the original.
  auto up = [](CanvasKeyEvent event) {
    event.pressed = false;
    return event;
  };
  auto control_arrow = named(NamedKey::arrow_up);
  control_arrow.modifiers.control = true;
  const Case cases[] = {
      {"a letter while editing", up(letter('A')), {true, false}, true},
      {"a letter on the board", up(letter('A')), {false, false}, true},
      {"a letter on a cell", up(letter('A')), {false, true}, false},
      {"Space on a cell", up(named(NamedKey::space)), {false, true}, true},
      {"Tab", up(named(NamedKey::tab)), {false, false}, false},
      {"an arrow", up(named(NamedKey::arrow_up)), {false, false}, true},
      {"Ctrl + arrow", up(control_arrow), {false, false}, false},
      {"Escape", up(named(NamedKey::escape)), {false, false}, false},
  };
  for (const auto& c : cases) {
    const auto action = canvas_key_update(c.event, c.context);
    EXPECT_EQ(action.input.has_value(), c.sent) << c.name;
    // Capture follows sending exactly: a release that is not forwarded stays available to others.
    EXPECT_EQ(action.captured, c.sent) << c.name;
    if (action.input) {
      const auto& key = std::get<board_input::Key>(*action.input);
      EXPECT_TRUE(key.released) << c.name;
      // The releases of characters that get this far all come from letter('A'), so a single
      // expected value is enough.
      if (c.event.logical.kind == LogicalKey::Kind::character) { EXPECT_EQ(key.key, "a") << "no typed text"; }
    }
  }
}

// ---- Routing to the board

class CanvasRouting : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so slots and recorded input start empty.
  // shared_board_state() is not part of the fixture and carries over between tests.
  void SetUp() override {
    host_ = &test::register_board(slots_, board_);
    slots_.active_board_id = "b1";
  }
  UiThreadSlots slots_;
  test::FixtureBoard board_{"b1"};
  quillmere::renderer::Host* host_ = nullptr;
  // at() throws when the board is not registered, so a broken setup fails at once instead of
  // creating an empty entry.
  BoardInstance& instance() { return *slots_.board_registry.at("b1"); }
};

// Only the first of the three turns finds a follow to stop. It clears the target and the flag and
// queues one record with a null target. The later turns find none and queue nothing, but all three
// still reach the board's recent input.
TEST_F(CanvasRouting, MovingTheViewWhileFollowingQueuesOneStop) {
  slots_.follow_target = "u2";
  slots_.follow_flag = true;
  CanvasInputState state;
  for (int turn = 0; turn < 3; ++turn) {
    auto event = mouse(CanvasMouseEvent::Kind::wheel);
    event.wheel = CanvasWheelDelta{true, 0, 1};
    auto action = canvas_mouse_update(state, event);
    const double before = slots_.last_input_ms;
    send_canvas_input(slots_, shared_board_state(), action, 5000.0 + turn);
    // The time passed in grows with each turn, so an unchanged value proves that the wheel does
    // not write it.
    EXPECT_EQ(slots_.last_input_ms, before) << "a wheel turn is not user activity";
  }
  EXPECT_FALSE(slots_.follow_target);
  EXPECT_FALSE(slots_.follow_flag);
  ASSERT_EQ(slots_.presence_outbox.size(), 1u);
  EXPECT_EQ(slots_.presence_outbox[0].get(), (nlohmann::json{{"follow", {{"target", nullptr}}}}));
  ASSERT_EQ(instance().recent_input.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<board_input::Wheel>(instance().recent_input[0]));
}

// A plain move with no button held does not shift the view, so the follow stays and no presence
// record is queued. Unlike a wheel turn, it does count as user activity and stores the time 7000.
TEST_F(CanvasRouting, APointerThatLeavesTheViewKeepsTheFollow) {
  slots_.follow_target = "u2";
  send_pointer_event(slots_, shared_board_state(),
                     CanvasPointerRequest{PointerPhase::move, 10, 10, board_input::no_button, 0}, 7000.0);
  EXPECT_EQ(slots_.follow_target, "u2");
  EXPECT_TRUE(slots_.presence_outbox.empty());
  EXPECT_EQ(slots_.last_input_ms, 7000.0);
  ASSERT_EQ(instance().recent_input.size(), 1u);
  const auto* kept = std::get_if<board_input::Pointer>(&instance().recent_input[0]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->phase, PointerPhase::move);
  // A move always counts as one click, as in the ClickTracker tests.
  EXPECT_EQ(kept->click_count, 1);
}

// The pointer request is given no modifiers here. Shift can only come from what
// note_keyboard_modifiers stored on the board instance, so that call has to come before the
// pointer event.
TEST_F(CanvasRouting, PointerRecordsCarryTheStoredModifiers) {
  KeyModifiers modifiers;
  modifiers.shift = true;
  note_keyboard_modifiers(slots_, shared_board_state(), modifiers);
  EXPECT_EQ(instance().modifiers, modifiers);
  send_pointer_event(slots_, shared_board_state(),
                     CanvasPointerRequest{PointerPhase::move, 1, 2, board_input::no_button, 0}, 1.0);
  EXPECT_TRUE(std::get<board_input::Pointer>(instance().recent_input.back()).modifiers.shift);
  // Puts the modifiers back to none, because the shared board state outlives this test and a held
  // Shift could leak into the next one.
  note_keyboard_modifiers(slots_, shared_board_state(), {});
}

// The board stays registered and only the active id is cleared, which shows that routing goes by
// the active id and does not fall back to a board that happens to exist.
TEST_F(CanvasRouting, WithoutAnActiveBoardTheRecordIsDropped) {
  slots_.active_board_id.reset();
  route_board_input(slots_, quillmere::renderer::BoardInput(board_input::Wheel{}));
  EXPECT_TRUE(instance().recent_input.empty());
}

}  // namespace
}  // namespace kavelo::app
