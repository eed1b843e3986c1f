/*
 * Holds the program's one ElementActions, built on the first call.
 */
#include "kavelo/app/board/element_actions.hpp"

#include "quillmere/core/commands/world_command.hpp"

namespace kavelo::app {

ElementActions& element_actions() {
  static ElementActions actions;
  return actions;
}

}  // namespace kavelo::app
