#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/records.hpp"

// The pure steps of the periodic tick, the pump between the board host and the application state.
namespace kavelo::app {

// The toolbar tool for a tool the board asks for: "sticker-stack" shows as "sticker"; the drawing tools,
// the laser and the toolbar's own tools stay as they are; anything else is "select".
std::string toolbar_tool_for_request(std::string_view tool_id);

struct TickSelection {
  std::vector<SelectionItem> items;
  ScreenRect bounds;
};

// The selection of a host selection payload: its "selection" must be a non-empty array and all four
// "screen_bounds" values (/min/x, /min/y, /max/x, /max/y) numbers; otherwise none.
std::optional<TickSelection> selection_from_payload(const nlohmann::json& payload);

// A window older than this (ms, strictly more) is saved by the tick.
inline constexpr double window_save_delay_ms = 500.0;

}  // namespace kavelo::app
