#include "update/board_clicks.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/event_fields.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "update/handlers.hpp"

// Clicks on the controls that elements draw themselves: a sticky note's reaction button and badges here,
// every other kind's controls (a table's row and column buttons, a mind-map node's add and collapse
// buttons) through the rules of its kind. The element's plug-in only reports the click; what it does is
// decided in queue order. A field that is missing or of the wrong type drops its event without a word.
namespace kavelo::app {

void handle_reaction_events(AppState& state, UiThreadSlots& slots, std::vector<NamedEvent> events) {
  for (const NamedEvent& event : events) {
    const nlohmann::json& payload = event.payload.get();
    const auto sticker = event_element_id(payload, "sticker_id");
    if (!sticker) continue;
    if (event.name == "reaction_click") {
      state.board.reaction_target =
          ReactionTarget{*sticker, Point{event_number_or_zero(payload, "x"), event_number_or_zero(payload, "y")}};
    } else if (event.name == "reaction_badge_click") {
      if (const std::string* emoji = event_string(payload, "emoji")) {
        const std::optional<UserProfile>& profile = state.session.profile;
        toggle_sticker_reaction(slots, *sticker, *emoji, profile ? profile->id : std::string(),
                                profile ? profile->username : std::string());
      }
      state.board.reaction_target.reset();
    }
  }
}

void handle_element_events(UiThreadSlots& slots, ElementEventQueues queues) {
  // The rules are held for the run: an action may replace the slots' rules, never the ones running.
  const std::shared_ptr<const ElementRules> rules = slots.element_rules;
  if (!rules) return;
  for (const ElementKindRules& kind : rules->kinds()) {
    const auto queue = queues.find(kind.kind);
    if (queue == queues.end() || !kind.on_event) continue;
    for (const NamedEvent& event : queue->second) kind.on_event(slots, event.name, event.payload.get());
  }
}

}  // namespace kavelo::app
