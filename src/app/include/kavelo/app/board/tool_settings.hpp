#pragma once

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/app_state.hpp"

// The current tool's settings handed to the active board, and the property writer of the auto-layout
// panel.
namespace kavelo::app {

// The settings object of `state.current_tool` built from the tool presets; an empty object for a tool
// without settings. Percent values go out as their 32-bit fraction.
nlohmann::json tool_preset_settings(const AppState& state);
// Activates the current tool with its settings on the active board.
void apply_tool_preset(const AppState& state, UiThreadSlots& slots);
// The property object to the selected auto-layout containers, as one edit through the layout plug-in.
void set_selected_layout_property(const AppState& state, UiThreadSlots& slots, const nlohmann::json& props);

}  // namespace kavelo::app
