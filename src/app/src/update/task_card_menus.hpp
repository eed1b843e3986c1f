#pragma once

#include <string_view>

#include "update/handler_context.hpp"

namespace kavelo::app {

// What opening a popover of a task card adds: the date menu starts from the card's dates; the status, tags
// and assignee menus close the label forms and, the first time on a board, load its project's lists and
// its members. None for any other menu.
Task open_task_card_menu(HandlerContext& context, std::string_view menu);

}  // namespace kavelo::app
