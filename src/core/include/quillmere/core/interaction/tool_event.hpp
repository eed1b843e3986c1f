#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <variant>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  friend constexpr bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// One input event as the active tool receives it. Positions are canvas pixels; tools convert them through
// the host's InputState. Buttons: 0 left, 1 middle, 2 right; `buttons` is a bit set of those held (bit 0 left,
// bit 1 right, bit 2 middle).
namespace tool_event {

struct PointerDown {
  std::uint8_t click_count = 1;
  std::uint16_t button = 0;
  std::uint16_t buttons = 0;
  std::uint32_t pointer_id = 1;
  float pressure = 0.5f;
  KeyModifiers modifiers;
  float x = 0, y = 0;
  std::string pointer_type = "mouse";
  friend bool operator==(const PointerDown&, const PointerDown&) = default;
};
struct PointerUp {
  std::uint16_t button = 0;
  std::uint32_t pointer_id = 1;
  KeyModifiers modifiers;
  float x = 0, y = 0;
  std::string pointer_type = "mouse";
  friend bool operator==(const PointerUp&, const PointerUp&) = default;
};
struct PointerMove {
  std::uint16_t buttons = 0;
  std::uint32_t pointer_id = 1;
  float pressure = 0.5f;
  KeyModifiers modifiers;
  float x = 0, y = 0;
  std::string pointer_type = "mouse";
  friend bool operator==(const PointerMove&, const PointerMove&) = default;
};
struct PointerLeave {
  std::uint32_t pointer_id = 1;
  friend bool operator==(const PointerLeave&, const PointerLeave&) = default;
};
struct Wheel {
  float x = 0, y = 0;
  float dx = 0, dy = 0;  // pixels; dy < 0 when the wheel turns away from the user
  KeyModifiers modifiers;
  friend bool operator==(const Wheel&, const Wheel&) = default;
};
struct KeyDown {
  bool repeat = false;
  KeyModifiers modifiers;
  std::string code;  // physical key: "KeyV", "Escape", "ArrowLeft"
  std::string key;   // the typed text, or the key's name for named keys
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};
struct KeyUp {
  KeyModifiers modifiers;
  std::string code;
  std::string key;
  friend bool operator==(const KeyUp&, const KeyUp&) = default;
};
// Committed text from an input method; the host does not produce it yet.
struct TextInput {
  std::string text;
  friend bool operator==(const TextInput&, const TextInput&) = default;
};

// The left button as `button` names it and as its bit in `buttons`.
inline constexpr std::uint16_t primary_button = 0;
inline constexpr std::uint16_t primary_button_bit = 1;

// Escape, named by its physical key or by its key name.
inline bool is_escape(const KeyDown& key) { return key.code == "Escape" || key.key == "Escape"; }

}  // namespace tool_event

// The alternatives' positions are the kinds' tags (0 PointerDown ... 7 TextInput).
using ToolEvent = std::variant<tool_event::PointerDown, tool_event::PointerUp, tool_event::PointerMove,
                               tool_event::PointerLeave, tool_event::Wheel, tool_event::KeyDown, tool_event::KeyUp,
                               tool_event::TextInput>;

// The host's snapshot of pointer, keyboard and view, current at every tool call.
struct InputState {
  std::string pointer_type = "mouse";
  std::set<std::uint8_t> pressed_buttons;  // 0 to 4
  std::set<std::string> pressed_keys;      // key codes
  Vec2 screen_position;                    // canvas pixels
  Vec2 world_position;
  Vec2 view_center;
  Vec2 viewport_size;
  KeyModifiers modifiers;
  float pressure = 0.5f;
  float zoom = 1.0f;
  // True while some entity is being edited in place.
  bool editing = false;
};

}  // namespace quillmere::core
