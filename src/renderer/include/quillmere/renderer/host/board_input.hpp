#pragma once

// What the application's canvas widget hands the host for each window event over the board.

#include <cstdint>
#include <string>
#include <variant>

#include "quillmere/core/interaction/tool_event.hpp"

namespace quillmere::renderer {

enum class PointerPhase : std::uint8_t { down = 0, up = 1, move = 2, leave = 3 };

namespace board_input {

// The button of a move: none.
inline constexpr std::uint16_t no_button = 0xFFFF;

// Buttons: 0 left, 1 middle, 2 right; `buttons` is the bit set of those held (bit 0 left, bit 1 right,
// bit 2 middle). Positions are logical pixels within the canvas.
struct Pointer {
  float x = 0.0f;
  float y = 0.0f;
  float pressure = 0.5f;
  std::uint32_t pointer_id = 1;
  std::uint16_t button = no_button;
  std::uint16_t buttons = 0;
  std::uint8_t click_count = 1;
  PointerPhase phase = PointerPhase::move;
  core::KeyModifiers modifiers;
  friend bool operator==(const Pointer&, const Pointer&) = default;
};

// dy is negative when the wheel turns away from the user; both deltas in pixels.
struct Wheel {
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  core::KeyModifiers modifiers;
  friend bool operator==(const Wheel&, const Wheel&) = default;
};

// `code` is the physical key ("KeyA", "Escape"); `key` the typed text, or the name of a named key.
struct Key {
  std::string code;
  std::string key;
  bool released = false;
  bool repeat = false;
  core::KeyModifiers modifiers;
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace board_input

using BoardInput = std::variant<board_input::Pointer, board_input::Wheel, board_input::Key>;

// The presets the zoom buttons step through, ascending.
inline constexpr float zoom_presets[] = {0.02f, 0.05f, 0.1f, 0.15f, 0.2f, 0.33f, 0.5f, 0.75f,
                                         1.0f,  1.25f, 1.5f, 2.0f,  2.5f, 3.0f,  4.0f};

// The next preset above (direction >= 0) or below (direction < 0) the zoom, with a margin of 0.001 so that a
// zoom a hair below a preset does not stop on it; the zoom itself when no preset lies that way.
float next_zoom_step(float zoom, std::int32_t direction);

}  // namespace quillmere::renderer
