#pragma once

#include <string>
#include <string_view>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/update/task.hpp"
#include "kavelo/app/update/url_opener.hpp"

namespace quillmere::utils {
class Clock;
}

namespace kavelo::app {

class ElementRules;

// What every handler is lent for the duration of one message.
struct HandlerContext {
  AppState& state;
  UiThreadSlots& slots;
  const quillmere::utils::Clock& clock;
  FileDialogs& dialogs;
  const UrlOpener& open_url;
};

// The element kinds' rules the handlers ask: the slots' (those the board host routes by), else the built-in
// kinds'.
const ElementRules& kind_rules(const UiThreadSlots& slots);

// The log the handlers write their failures to.
inline constexpr std::string_view update_log_target = "kavelo::update";

// One warning line "<what>: <error>" in the handlers' log.
void warn_update_failed(std::string_view what, const std::string& error);

}  // namespace kavelo::app
