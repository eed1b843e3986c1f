#pragma once

#include <string_view>

#include "kavelo/app/board/element_rules.hpp"

namespace kavelo::app {

// The kind whose elements the player plays, as the shared playback record names it: the first kind whose
// rules give that player; empty when none does. A look through the rules' flags, cheap enough for the tick.
inline std::string_view kind_played_by(const ElementRules& rules, MediaPlayer player) {
  for (const ElementKindRules& kind : rules.kinds()) {
    if (kind.player == player) return kind.kind;
  }
  return {};
}

}  // namespace kavelo::app
