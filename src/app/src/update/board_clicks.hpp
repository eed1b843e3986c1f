#pragma once

#include <vector>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/app_state.hpp"

// The tick's steps for clicks on element controls, each given its queues whole: the handlers call into
// the host, which may queue new events meanwhile.
namespace kavelo::app {

void handle_reaction_events(AppState& state, UiThreadSlots& slots, std::vector<NamedEvent> events);
// Each kind's events to the kind's action, kind by kind in the rules' order, each kind's in queue order;
// the events of a kind without rules are dropped.
void handle_element_events(UiThreadSlots& slots, ElementEventQueues queues);

}  // namespace kavelo::app
