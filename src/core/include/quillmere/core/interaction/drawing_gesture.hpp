#pragma once

#include <variant>

#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_response.hpp"

namespace quillmere::core {

// The gesture of a tool that draws one stroke per press of the primary button: the press starts the stroke
// (`start(down)`), a move with the button held extends it (`extend(move)`), the release finishes it
// (`finish()`, whose response is the tool's) and Escape abandons it (`abandon()`). Every step but the start
// needs a stroke being drawn (`drawing`); each answers handled, and whatever else comes is ignored.
template <typename Start, typename Extend, typename Finish, typename Abandon>
ToolResponse drawing_gesture(const ToolEvent& event, bool drawing, Start&& start, Extend&& extend, Finish&& finish,
                             Abandon&& abandon) {
  namespace te = tool_event;
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != te::primary_button) return ToolResponse::ignored();
    start(*down);
    return ToolResponse::handled();
  }
  if (const auto* move = std::get_if<te::PointerMove>(&event)) {
    if (!drawing || (move->buttons & te::primary_button_bit) == 0) return ToolResponse::ignored();
    extend(*move);
    return ToolResponse::handled();
  }
  if (const auto* up = std::get_if<te::PointerUp>(&event)) {
    if (!drawing || up->button != te::primary_button) return ToolResponse::ignored();
    return finish();
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (!drawing || !te::is_escape(*key)) return ToolResponse::ignored();
    abandon();
    return ToolResponse::handled();
  }
  return ToolResponse::ignored();
}

}  // namespace quillmere::core
