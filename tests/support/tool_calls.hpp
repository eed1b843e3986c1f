/*
 * A GoogleTest fixture that drives one tool without a host. Each call to event or frame builds a
 * new context from the same members, which last for one test, so a sequence of presses, keys and
 * frames works on one world and one interaction state. The next test starts with fresh ones.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

namespace kavelo::testing {

// A placement tool called directly, with a world, input and behaviours of its own, as the host would call it.
template <class Tool>
class ToolCalls : public ::testing::Test {
 protected:
  quillmere::core::ToolResponse event(const quillmere::core::ToolEvent& e) {
    quillmere::core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.handle_event(e, context);
  }
  quillmere::core::ToolResponse frame() {
    quillmere::core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.update(context);
  }
  // Only the button is set; a test that needs a position or modifiers fills them in on the
  // returned event.
  static quillmere::core::tool_event::PointerDown press(std::uint16_t button = 0) {
    quillmere::core::tool_event::PointerDown down;
    down.button = button;
    return down;
  }
  // Both fields get the same name, so the tool sees it whichever of the two it reads.
  static quillmere::core::tool_event::KeyDown key(std::string name) {
    quillmere::core::tool_event::KeyDown down;
    down.code = name;
    down.key = name;
    return down;
  }

  Tool tool;
  quillmere::core::WorldContext world;
  quillmere::core::InputState input;
  quillmere::core::ElementBehaviors behaviors;
  quillmere::core::InteractionState interaction;
};

}  // namespace kavelo::testing
