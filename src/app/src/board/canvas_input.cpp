/*
 * Turns window mouse and key events into input for the active board. `canvas_mouse_update` and
 * `canvas_key_update` only decide: they return a `CanvasAction` holding messages, a pointer
 * request or a ready input record. `send_canvas_input` then delivers the pointer and input parts
 * through `route_board_input`, which feeds the board's engine and keeps the record. Pointer events
 * take their modifiers from the shared state, so `note_keyboard_modifiers` has to run before the
 * events it should affect.
 */
#include "kavelo/app/board/canvas_input.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/utf8.hpp"

namespace kavelo::app {

namespace renderer = quillmere::renderer;
namespace board_input = quillmere::renderer::board_input;
using renderer::PointerPhase;
using nlohmann::json;

namespace {

bool is_key(const CanvasKeyEvent& event, NamedKey key) {
  return event.logical.kind == LogicalKey::Kind::named && event.logical.named == key;
}

bool is_board_navigation_key(const CanvasKeyEvent& event) {
  if (event.logical.kind != LogicalKey::Kind::named) return false;
  switch (event.logical.named) {
    case NamedKey::arrow_up:
    case NamedKey::arrow_down:
    case NamedKey::arrow_left:
    case NamedKey::arrow_right:
    case NamedKey::backspace:
    case NamedKey::delete_key: return true;
    default: return false;
  }
}

// "KeyC" and the like: the physical key, else the layout's character.
std::string shortcut_code(const CanvasKeyEvent& event) {
  const std::string_view logical =
      event.logical.kind == LogicalKey::Kind::character ? std::string_view(event.logical.character) : std::string_view();
  // A key without a code gives an empty string, which matches none of the shortcuts compared
  // against it.
  return physical_key_code(event.physical, logical).value_or("");
}

// Decodes text that is exactly one UTF-8 character; none for anything else.
std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = quillmere::utils::utf8_lead_length(lead);
  // The text must be exactly as long as its lead byte announces, which rejects both truncated
  // characters and longer strings.
  if (length == 0 || text.size() != length) return std::nullopt;
  // Strips the length marker from the lead byte. For "é" (C3 A9) the length is 2, the mask is 0xFF
  // >> 3 = 0x1F and the value starts as 3; the loop then makes it (3 << 6) | 0x29 = 0xE9.
  char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (!quillmere::utils::is_utf8_continuation(next)) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  return value;
}

// Covers the range below space, DEL, and the second control block from 128 to 159.
bool is_control_character(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

board_input::Key key_record(const CanvasKeyEvent& event, std::string_view typed, bool released) {
  auto [code, key] = key_event_names(event.logical, event.physical, typed);
  board_input::Key record;
  record.code = std::move(code);
  record.key = std::move(key);
  record.released = released;
  record.repeat = false;
  record.modifiers = to_host_modifiers(event.modifiers);
  return record;
}

CanvasAction send_key(board_input::Key record) {
  CanvasAction action;
  action.input = renderer::BoardInput(std::move(record));
  action.redraw = true;
  action.captured = true;
  return action;
}

// Builds an action that carries only messages, one for each type, in the order the types are
// listed. `captured` and `redraw` keep their defaults, unlike in `send_key`.
template <typename... Kinds>
CanvasAction publish() {
  CanvasAction action;
  (action.messages.push_back(make_message<Kinds>()), ...);
  return action;
}

CanvasAction key_pressed_while_editing(const CanvasKeyEvent& event) {
  if (event.modifiers.control) {
    const std::string code = shortcut_code(event);
    if (code == "KeyC") return publish<msg::CopyEditedText>();
    if (code == "KeyX") return publish<msg::CutEditedText>();
    if (code == "KeyV") return publish<msg::PasteTextRequested>();
  }
  // Ctrl combinations other than copy, cut and paste also arrive here and go to the board as plain
  // key records with the modifier set.
  return send_key(key_record(event, event.text, false));
}

CanvasAction typed_into_cell(const CanvasKeyEvent& event) {
  // Some events carry no text, so the logical character stands in for it. Named keys then yield an
  // empty string, which `single_code_point` refuses.
  const std::string text = !event.text.empty()                                ? event.text
                           : event.logical.kind == LogicalKey::Kind::character ? event.logical.character
                                                                               : std::string();
  const auto character = single_code_point(text);
  // Only one printable character may go to the cell; longer text and control characters return an
  // empty action, and nothing reaches the board.
  if (!character || is_control_character(*character)) return {};
  return send_key(key_record(event, text, false));
}

// Ctrl with "=" or "+", "-" and "0" zoom as the zoom control's "+", "−" and 100 % entries do; the
// zero goes by its physical key as well, for layouts whose digit row types other characters.
CanvasAction zoom_shortcut(const CanvasKeyEvent& event, std::string_view code) {
  const std::string_view typed = event.logical.kind == LogicalKey::Kind::character
                                     ? std::string_view(event.logical.character)
                                     : std::string_view();
  // The typed character is tested before the physical key. On a German layout Shift+0 types "=",
  // so Ctrl with it zooms in instead of resetting.
  if (typed == "=" || typed == "+") return publish<msg::ZoomIn>();
  if (typed == "-" || typed == "\u2212") return publish<msg::ZoomOut>();
  if (code == "Digit0" || typed == "0") return publish<msg::ZoomReset>();
  return {};
}

CanvasAction key_pressed_on_board(const CanvasKeyEvent& event, const CanvasKeyContext& context) {
  // Tested before Ctrl and the cell selection, so Escape closes overlays and returns to the
  // pointer tool in either case. The messages are queued in that order.
  if (is_key(event, NamedKey::escape)) return publish<msg::OverlaysClosed, msg::PointerToolSelected>();
  if (event.modifiers.control) {
    const std::string code = shortcut_code(event);
    if (code == "KeyZ") return event.modifiers.shift ? publish<msg::Redo>() : publish<msg::Undo>();
    if (code == "KeyY") return publish<msg::Redo>();
    if (code == "KeyC") return publish<msg::CopySelection>();
    if (code == "KeyV") {
      return context.table_cell_selected ? publish<msg::PasteTextRequested>() : publish<msg::PasteRequested>();
    }
    // Ends the Ctrl branch whatever the result, so a Ctrl combination without a shortcut, such as
    // Ctrl with an arrow, never reaches the board as a key press.
    return zoom_shortcut(event, code);
  }
  // Comes before the cell branch, which would otherwise drop arrows, Backspace and Delete with the
  // other named keys.
  if (is_board_navigation_key(event)) return send_key(key_record(event, {}, false));
  if (context.table_cell_selected) {
    // Tab moves on to the next cell (Shift+Tab back), so it stays on the board.
    if (is_key(event, NamedKey::enter) || is_key(event, NamedKey::space) || is_key(event, NamedKey::tab)) {
      return send_key(key_record(event, event.text, false));
    }
    if (event.logical.kind == LogicalKey::Kind::named) return {};
    return typed_into_cell(event);
  }
  // Tab keeps moving the focus between the window's controls.
  if (is_key(event, NamedKey::tab)) return {};
  // Everything else is the board's: the tools' own keys, Enter for the selection, and Space, which pans
  // while held.
  return send_key(key_record(event, event.text, false));
}

}  // namespace

PhysicalKey physical_key_from_x11_code(std::uint32_t x11_code) {
  // Rows of the Linux input codes: 2..11 the digits 1..9 and 0, 16..25 QWERTYUIOP, 30..38 ASDFGHJKL,
  // 44..50 ZXCVBNM.
  static constexpr std::string_view digits = "1234567890";
  static constexpr std::string_view top = "QWERTYUIOP";
  static constexpr std::string_view middle = "ASDFGHJKL";
  static constexpr std::string_view bottom = "ZXCVBNM";
  // X11 key codes are the Linux ones plus 8. Smaller values would wrap around in the unsigned
  // subtraction below. Code 38 becomes 30, the first of the middle row, and so gives 'A'.
  if (x11_code < 8) return {};
  const std::uint32_t code = x11_code - 8;
  const auto in_row = [code](std::string_view row, std::uint32_t first) -> char {
    // Zero means "not in this row", which works because no row contains a NUL character.
    return code >= first && code < first + row.size() ? row[code - first] : 0;
  };
  for (const auto& [row, first] : {std::pair{digits, 2u}, std::pair{top, 16u}, std::pair{middle, 30u}, std::pair{bottom, 44u}}) {
    if (const char symbol = in_row(row, first)) return PhysicalKey{symbol};
  }
  return {};
}

// Counts quick presses of button 0 that land close together, from 1 up to 3. Other phases and
// buttons return 1 and leave the stored click alone, so the moves and the release between two
// presses do not break a double click.
std::uint8_t ClickTracker::count(PointerPhase phase, std::uint16_t button, float x, float y, double now_ms) {
  if (phase != PointerPhase::down || button != 0) return 1;
  const std::lock_guard guard(lock_);
  // Each press is compared with the one before it, not with the first of the series. The distance
  // is checked on each axis separately, so the tolerance is a square.
  const bool near = std::fabs(x - last_x_) <= max_distance_px && std::fabs(y - last_y_) <= max_distance_px;
  const bool soon = now_ms - last_ms_ <= max_interval_ms;
  // Stays at 3 while the clicks keep coming: a fourth quick click is again 3. A press too late or
  // too far away starts over at 1.
  const std::uint8_t counted = near && soon ? static_cast<std::uint8_t>(std::min(last_count_ + 1, 3)) : 1;
  last_ms_ = now_ms;
  last_x_ = x;
  last_y_ = y;
  last_count_ = counted;
  return counted;
}

ClickTracker& board_click_tracker() {
  // One tracker serves all boards, since a click series has to survive from one event to the next.
  // It is created on the first call.
  static ClickTracker tracker;
  return tracker;
}

CanvasAction canvas_mouse_update(CanvasInputState& state, const CanvasMouseEvent& event) {
  CanvasAction action;
  switch (event.kind) {
    case CanvasMouseEvent::Kind::moved:
      // Moves are not limited to the canvas, so a drag goes on when the pointer leaves it.
      // `no_button` marks that no button changed, while `buttons_down` still tells which are held.
      if (!event.position) break;
      action.pointer = CanvasPointerRequest{PointerPhase::move, event.position->x, event.position->y,
                                            board_input::no_button, state.buttons_down};
      action.redraw = true;
      break;
    case CanvasMouseEvent::Kind::pressed: {
      const auto code = pointer_button_codes(event.button);
      // A refused press leaves `buttons_down` unchanged, so later moves do not report a button the
      // board never saw go down.
      if (!event.over_canvas || !event.position || !code) break;
      state.buttons_down = static_cast<std::uint16_t>(state.buttons_down | code->bit);
      action.pointer =
          CanvasPointerRequest{PointerPhase::down, event.position->x, event.position->y, code->button, state.buttons_down};
      action.messages.push_back(make_message<msg::OverlaysClosed>());
      break;
    }
    case CanvasMouseEvent::Kind::released: {
      const auto code = pointer_button_codes(event.button);
      if (!code) break;
      // Cleared before the position is checked and without asking for the canvas; otherwise a
      // button let go elsewhere would stay held. With bits 1 and 2 set, releasing 1 leaves 2, and
      // the `up` request carries that new value.
      state.buttons_down = static_cast<std::uint16_t>(state.buttons_down & ~code->bit);
      if (event.position) {
        action.pointer =
            CanvasPointerRequest{PointerPhase::up, event.position->x, event.position->y, code->button, state.buttons_down};
      }
      action.redraw = true;
      break;
    }
    case CanvasMouseEvent::Kind::wheel: {
      if (!event.over_canvas || !event.position) break;
      // Lines scroll 40 px each; both forms turn so that turning away from the user gives a negative delta.
      const float scale = event.wheel.lines ? -40.0f : -1.0f;
      board_input::Wheel wheel;
      wheel.x = event.position->x;
      wheel.y = event.position->y;
      wheel.dx = event.wheel.x * scale;
      wheel.dy = event.wheel.y * scale;
      wheel.modifiers = to_host_modifiers(event.modifiers);
      action.input = renderer::BoardInput(wheel);
      action.redraw = true;
      break;
    }
    case CanvasMouseEvent::Kind::entered:
    case CanvasMouseEvent::Kind::left: break;
  }
  return action;
}

CanvasAction canvas_key_update(const CanvasKeyEvent& event, const CanvasKeyContext& context) {
  if (event.pressed) {
    // Text editing takes precedence over a selected cell: the context's cell flag is not consulted
    // while text is being edited.
    return context.text_editing ? key_pressed_while_editing(event) : key_pressed_on_board(event, context);
  }
  // The board hears the release of every key it heard pressed; Space's always, so that a held Space ends
  // its pan.
  const bool board_key = !event.modifiers.control && !context.table_cell_selected &&
                         !is_key(event, NamedKey::escape) && !is_key(event, NamedKey::tab);
  const bool space = is_key(event, NamedKey::space) && !event.modifiers.control;
  // During text editing every release goes through, even with Ctrl held; the other cases all
  // require Ctrl to be up. Release records carry no typed text.
  if (context.text_editing || board_key || space || (is_board_navigation_key(event) && !event.modifiers.control)) {
    return send_key(key_record(event, {}, true));
  }
  return {};
}

board_input::Pointer pointer_record(const CanvasPointerRequest& request, KeyModifiers modifiers, ClickTracker& tracker,
                                    double now_ms) {
  board_input::Pointer record;
  record.x = request.x;
  record.y = request.y;
  record.pressure = 0.5f;
  record.pointer_id = 1;
  record.button = request.button;
  record.buttons = request.buttons;
  // `count` changes the tracker, so a record must be built once for each event; building it twice
  // for one press would turn a single click into a double.
  record.click_count = tracker.count(request.phase, request.button, request.x, request.y, now_ms);
  record.phase = request.phase;
  record.modifiers = to_host_modifiers(modifiers);
  return record;
}

quillmere::core::KeyModifiers to_host_modifiers(const KeyModifiers& modifiers) {
  quillmere::core::KeyModifiers host;
  host.ctrl = modifiers.control;
  host.shift = modifiers.shift;
  host.alt = modifiers.alt;
  host.meta = modifiers.logo;
  return host;
}

void note_keyboard_modifiers(UiThreadSlots& slots, SharedBoardState& shared, KeyModifiers modifiers) {
  // Stored even when no board is active, because `send_pointer_event` reads the modifiers from
  // here. The copy on the board instance is updated only for the active board.
  shared.set_keyboard_modifiers(modifiers);
  if (!slots.active_board_id) return;
  const auto found = slots.board_registry.find(*slots.active_board_id);
  if (found != slots.board_registry.end() && found->second) found->second->modifiers = modifiers;
}

void send_pointer_event(UiThreadSlots& slots, SharedBoardState& shared, const CanvasPointerRequest& request,
                        double now_ms) {
  // Every pointer event counts as user activity, plain moves included.
  slots.last_input_ms = now_ms;
  slots.last_canvas_input_ms = now_ms;
  auto record = pointer_record(request, shared.keyboard_modifiers(), board_click_tracker(), now_ms);
  route_board_input(slots, renderer::BoardInput(record));
}

void route_board_input(UiThreadSlots& slots, renderer::BoardInput record) {
  if (!slots.active_board_id) return;
  const auto found = slots.board_registry.find(*slots.active_board_id);
  // Input is dropped silently when the active board is not registered or has no engine yet.
  if (found == slots.board_registry.end() || !found->second || !found->second->engine) return;
  BoardInstance& board = *found->second;
  renderer::Host& host = *board.engine;
  // A copy, not a reference: the engine may move its camera while handling the input, and the
  // comparison below needs the old values.
  const auto before = host.camera();
  host.handle_pointer_input(record);
  const auto& after = host.camera();
  const bool view_moved = after.x != before.x || after.y != before.y || after.zoom != before.zoom;
  // Panning or zooming by hand ends following someone else's view. The null target in the outbox
  // tells the peers so. Input that leaves the camera still keeps the follow going.
  if (slots.follow_target && view_moved) {
    slots.follow_target.reset();
    slots.follow_flag = false;
    slots.presence_outbox.emplace_back(json{{"follow", {{"target", nullptr}}}});
  }
  // Done last because the record is moved away here, after the engine has used it.
  board.recent_input.push_back(std::move(record));
}

// Delivers the pointer request first, then the input record. `action.messages` is not touched and
// remains for the caller to handle.
void send_canvas_input(UiThreadSlots& slots, SharedBoardState& shared, CanvasAction& action, double now_ms) {
  if (action.pointer) send_pointer_event(slots, shared, *action.pointer, now_ms);
  if (!action.input) return;
  // A key is user activity; a wheel turn reaches the board without counting as one.
  if (std::holds_alternative<board_input::Key>(*action.input)) {
    slots.last_input_ms = now_ms;
    slots.last_canvas_input_ms = now_ms;
  }
  route_board_input(slots, std::move(*action.input));
  // Moving out of an optional leaves it engaged, so without the reset a second call would route a
  // moved-from record.
  action.input.reset();
}

}  // namespace kavelo::app
