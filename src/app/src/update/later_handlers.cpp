#include "update/handlers.hpp"

// The kinds whose handling later work fills in: each takes its message, changes nothing and starts
// nothing, so the dispatcher already records the activity it brings.
namespace kavelo::app {

#define KAVELO_LATER_HANDLER(Variant) \
  Task handle(HandlerContext&, msg::Variant&&) { return Task::none(); }


#undef KAVELO_LATER_HANDLER

}  // namespace kavelo::app
