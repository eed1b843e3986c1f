/*
 * Feeds single pointer, key and wheel events to the drawing gesture and checks which of its four
 * steps runs. The recorder passes callbacks that note their own name, and the caller states
 * whether a stroke is under way, since the recorder does not track it. An event that reaches no
 * step must come back as not handled.
 */
#include "quillmere/core/interaction/drawing_gesture.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

namespace te = tool_event;

// Runs one event through the gesture and notes which step it reached.
struct Recorder {
  std::vector<std::string> steps;

  ToolResponse feed(const ToolEvent& event, bool drawing) {
    return drawing_gesture(
        event, drawing, [this](const te::PointerDown&) { steps.push_back("start"); },
        [this](const te::PointerMove&) { steps.push_back("extend"); },
        [this] {
          // Finishing is the one step here that supplies its own response; it names a tool to
          // activate so that a test can recognise that response in the result.
          steps.push_back("finish");
          ToolResponse response = ToolResponse::handled();
          response.activate_tool = "select";
          return response;
        },
        [this] { steps.push_back("abandon"); });
  }
};

TEST(DrawingGesture, EachEventReachesItsStepOnlyWithThePrimaryButtonAndAStrokeUnderWay) {
  struct Case {
    const char* name;
    ToolEvent event;
    bool drawing;
    const char* step;  // empty: ignored
  };
  // Press and release name a single button, where 0 is the primary one. A move carries the held
  // buttons instead, where 1 means the primary and 2 the right button, so the same number means
  // different things in the two kinds of event.
  const Case cases[] = {
      {"a primary press starts", te::PointerDown{.button = 0, .modifiers = {}}, false, "start"},
      {"a right press does not", te::PointerDown{.button = 2, .modifiers = {}}, false, ""},
      {"a move with the button held extends", te::PointerMove{.buttons = 1, .modifiers = {}}, true, "extend"},
      {"a move with only the right button held does not", te::PointerMove{.buttons = 2, .modifiers = {}}, true, ""},
      {"a move without a stroke does not", te::PointerMove{.buttons = 1, .modifiers = {}}, false, ""},
      {"the primary release finishes", te::PointerUp{.button = 0, .modifiers = {}}, true, "finish"},
      {"another release does not", te::PointerUp{.button = 1, .modifiers = {}}, true, ""},
      {"a release without a stroke does not", te::PointerUp{.button = 0, .modifiers = {}}, false, ""},
      {"Escape by its code abandons", te::KeyDown{.modifiers = {}, .code = "Escape", .key = ""}, true, "abandon"},
      {"Escape by its name abandons", te::KeyDown{.modifiers = {}, .code = "", .key = "Escape"}, true, "abandon"},
      {"another key does not", te::KeyDown{.modifiers = {}, .code = "KeyA", .key = "a"}, true, ""},
      {"Escape without a stroke does not", te::KeyDown{.modifiers = {}, .code = "Escape", .key = "Escape"}, false, ""},
      {"a wheel is ignored", te::Wheel{}, true, ""},
  };
  for (const Case& c : cases) {
    // A new recorder for each case keeps steps of earlier cases out of the comparison.
    Recorder recorder;
    const ToolResponse response = recorder.feed(c.event, c.drawing);
    const std::string step(c.step);
    EXPECT_EQ(response.is_handled, !step.empty()) << c.name;
    // Comparing the whole list also catches a second step run by the same event.
    EXPECT_EQ(recorder.steps, step.empty() ? std::vector<std::string>{} : std::vector<std::string>{step}) << c.name;
  }
}

TEST(DrawingGesture, TheFinishStepsResponseIsTheTools) {
  Recorder recorder;
  const ToolResponse response = recorder.feed(te::PointerUp{.button = 0, .modifiers = {}}, true);
  EXPECT_EQ(response.activate_tool, std::optional<std::string>("select"));
}

}  // namespace
}  // namespace quillmere::core
