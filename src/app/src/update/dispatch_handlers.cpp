#include "update/handlers.hpp"

namespace kavelo::app {

// The pointer position is kept for menus that open where the pointer is.
Task handle(HandlerContext& context, msg::CursorMoved&& message) {
  context.state.session.cursor_position = message.position;
  return Task::none();
}

}  // namespace kavelo::app
