// The only visit of the whole Message in the program: it instantiates a handler call for every kind, so it
// stays in this file.
#include <variant>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"
#include "update/handlers.hpp"

namespace kavelo::app {

void warn_update_failed(std::string_view what, const std::string& error) {
  quillmere::utils::logger(update_log_target).warn("{}: {}", what, error);
}

const ElementRules& kind_rules(const UiThreadSlots& slots) {
  return slots.element_rules ? *slots.element_rules : *builtin_element_rules();
}

void with_active_board(UiThreadSlots& slots, const std::function<void(BoardInstance&)>& f) {
  const std::optional<std::string> board_id = slots.active_board_id;
  if (!board_id) return;
  const auto found = slots.board_registry.find(*board_id);
  if (found == slots.board_registry.end() || !found->second) return;
  f(*found->second);
}

namespace {

// The periodic tick and pointer movement happen without the user doing anything.
bool counts_as_activity(const Message& message) {
  return !holds_alternative<msg::Tick>(message) && !holds_alternative<msg::CursorMoved>(message);
}

}  // namespace

Task Dispatcher::update(AppState& state, Message&& message) {
  if (counts_as_activity(message)) slots_.last_input_ms = static_cast<double>(clock_.now_unix_ms());
  HandlerContext context{state, slots_, clock_, dialogs_, open_url_};
  // No default branch: overload resolution picks each kind's own handler or fails to compile.
  return visit([&context](auto&& payload) -> Task { return handle(context, std::move(payload)); },
                    std::move(message));
}

}  // namespace kavelo::app
