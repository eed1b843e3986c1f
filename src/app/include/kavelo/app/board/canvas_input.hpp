#pragma once

// What the board canvas makes of the toolkit's mouse and keyboard events, without the toolkit: board input
// records for the active board's engine, shortcut messages for the dispatcher, and whether the event is
// redrawn for and kept from other widgets. The widget translates its events into these records.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/input_helpers.hpp"
#include "kavelo/app/update/task.hpp"
#include "quillmere/renderer/host/board_input.hpp"

namespace kavelo::app {

// The letter or digit key at an X11 key code (the Linux input code plus 8); symbol 0 for any other key, so
// that the layout's character names it.
PhysicalKey physical_key_from_x11_code(std::uint32_t x11_code);

// Widget state of the canvas: the bit mask of the mouse buttons held. It is not cleared when the cursor
// leaves, so a release outside the canvas still clears its bit.
struct CanvasInputState {
  std::uint16_t buttons_down = 0;
};

// Multi-click detection over left presses: a press within 6 px on both axes and 450 ms of the previous one
// counts one more, up to 3.
class ClickTracker {
 public:
  static constexpr double max_interval_ms = 450.0;
  static constexpr float max_distance_px = 6.0f;

  // The click count of a pointer record; only a left press (phase down, button 0) reads and moves the
  // tracking, every other record counts 1.
  std::uint8_t count(quillmere::renderer::PointerPhase phase, std::uint16_t button, float x, float y, double now_ms);

 private:
  std::mutex lock_;
  double last_ms_ = -1.0e18;
  float last_x_ = 0.0f;
  float last_y_ = 0.0f;
  std::uint8_t last_count_ = 0;
};

// The process's one tracker: it is never reset.
ClickTracker& board_click_tracker();

struct CanvasWheelDelta {
  bool lines = true;  // line steps (a wheel's notches) rather than pixels (a touchpad)
  float x = 0.0f;
  float y = 0.0f;
};

struct CanvasMouseEvent {
  enum class Kind : std::uint8_t { moved, pressed, released, wheel, entered, left };
  Kind kind = Kind::moved;
  // The cursor relative to the canvas's top-left corner in logical pixels; none when it is not known.
  std::optional<Point> position;
  bool over_canvas = true;
  PointerButton button = PointerButton::left;
  CanvasWheelDelta wheel;
  KeyModifiers modifiers;
};

struct CanvasKeyEvent {
  bool pressed = true;
  LogicalKey logical;
  PhysicalKey physical;
  std::string text;  // what the key typed, empty when nothing
  KeyModifiers modifiers;
};

// What the board reads about itself when it maps a key.
struct CanvasKeyContext {
  bool text_editing = false;
  bool table_cell_selected = false;
};

// A pointer event that is still to get its click count and time (`send_pointer_event`).
struct CanvasPointerRequest {
  quillmere::renderer::PointerPhase phase = quillmere::renderer::PointerPhase::move;
  float x = 0.0f;
  float y = 0.0f;
  std::uint16_t button = quillmere::renderer::board_input::no_button;
  std::uint16_t buttons = 0;
};

struct CanvasAction {
  std::vector<MessagePtr> messages;  // in the order they are dispatched
  std::optional<CanvasPointerRequest> pointer;
  // Wheel and key records go to the board as they are.
  std::optional<quillmere::renderer::BoardInput> input;
  bool redraw = false;
  bool captured = false;
};

CanvasAction canvas_mouse_update(CanvasInputState& state, const CanvasMouseEvent& event);
CanvasAction canvas_key_update(const CanvasKeyEvent& event, const CanvasKeyContext& context);

// The board input record of a pointer request: click count from the tracker at `now_ms`, pressure 0.5,
// pointer 1, the modifiers given.
quillmere::renderer::board_input::Pointer pointer_record(const CanvasPointerRequest& request, KeyModifiers modifiers,
                                                         ClickTracker& tracker, double now_ms);

quillmere::core::KeyModifiers to_host_modifiers(const KeyModifiers& modifiers);

// Stores the modifiers for every reader and on the active board.
void note_keyboard_modifiers(UiThreadSlots& slots, SharedBoardState& shared, KeyModifiers modifiers);

// Records the input time, builds the pointer record (modifiers from `shared`, click count from the
// process's tracker) and routes it.
void send_pointer_event(UiThreadSlots& slots, SharedBoardState& shared, const CanvasPointerRequest& request,
                        double now_ms);

// Hands the record to the active board's engine. When the view moved while following a collaborator, the
// follow ends and one stop is queued for the collaborators. The record is kept in the board's
// `recent_input` for its next frame. Dropped without an active board.
void route_board_input(UiThreadSlots& slots, quillmere::renderer::BoardInput record);

// Sends the action's board input: a pointer request through `send_pointer_event`, a key record noted as
// user activity, a wheel record as it is. The messages stay for the caller to dispatch.
void send_canvas_input(UiThreadSlots& slots, SharedBoardState& shared, CanvasAction& action, double now_ms);

}  // namespace kavelo::app
