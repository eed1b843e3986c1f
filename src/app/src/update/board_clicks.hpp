#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/board_commands.hpp"

// The tick's steps for clicks on element controls (reactions, tables, mind maps), each given its queue
// whole: the handlers call into the host, which may queue new events meanwhile.
namespace kavelo::app {

void handle_reaction_events(AppState& state, UiThreadSlots& slots, std::vector<NamedEvent> events);
void handle_table_events(UiThreadSlots& slots, std::vector<NamedEvent> events);
void handle_mindmap_events(UiThreadSlots& slots, std::vector<NamedEvent> events);

}  // namespace kavelo::app
