/*
 * Checks how a component's state before and after a change becomes two command lists, one to apply
 * the change and one to undo it, and how a transform is written as JSON. Each case gives the two
 * states with the commands expected in both directions. The lists are passed in already holding a
 * command, because the function adds to lists that collect the changes of several components.
 */
#include "quillmere/renderer/tools/select_commands.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "quillmere/core/components/core_component_json.hpp"

namespace quillmere::renderer {
namespace {

using core::WorldCommand;
using json = nlohmann::json;

TEST(PushComponentChangeCommands, EveryCase) {
  const core::Entity e{4, 2};
  const json old_fill{{"type", "fill"}, {"color", {{"r", 1}}}};
  const json new_fill{{"type", "fill"}, {"color", {{"r", 0.5}}}};  // a nested field changed
  const json stroke{{"type", "stroke"}, {"width", 2}};
  // A state is either empty, for an absent component, or a key with its whole JSON value.
  const auto fill_before = ComponentState{{"fill", old_fill}};
  const auto fill_after = ComponentState{{"fill", new_fill}};
  const auto stroke_after = ComponentState{{"stroke", stroke}};
  struct Case {
    const char* name;
    ComponentState before, after;
    std::vector<WorldCommand> forward, inverse;
  };
  // The same key with different JSON gives one SetComponent. A different key gives a removal and
  // then an addition, and the inverse undoes the last step first: it removes the stroke, then adds
  // the old fill. Equal JSON gives no commands.
  const Case cases[] = {
      {"both absent", std::nullopt, std::nullopt, {}, {}},
      {"appeared", std::nullopt, fill_after,
       {WorldCommand::AddComponent{e, new_fill}}, {WorldCommand::RemoveComponent{e, "fill"}}},
      {"went", fill_before, std::nullopt,
       {WorldCommand::RemoveComponent{e, "fill"}}, {WorldCommand::AddComponent{e, old_fill}}},
      {"equal JSON", fill_before, ComponentState{{"fill", json::parse(old_fill.dump())}}, {}, {}},
      {"nested change", fill_before, fill_after,
       {WorldCommand::SetComponent{e, new_fill}}, {WorldCommand::SetComponent{e, old_fill}}},
      {"key changed", fill_before, stroke_after,
       {WorldCommand::RemoveComponent{e, "fill"}, WorldCommand::AddComponent{e, stroke}},
       {WorldCommand::RemoveComponent{e, "stroke"}, WorldCommand::AddComponent{e, old_fill}}},
      {"key changed back", stroke_after, fill_before,
       {WorldCommand::RemoveComponent{e, "stroke"}, WorldCommand::AddComponent{e, old_fill}},
       {WorldCommand::RemoveComponent{e, "fill"}, WorldCommand::AddComponent{e, stroke}}},
  };
  for (const Case& c : cases) {
    // Appends after what the lists already hold.
    const WorldCommand earlier = WorldCommand::Despawn{core::Entity{9, 1}};
    std::vector<WorldCommand> forward{earlier};
    std::vector<WorldCommand> inverse{earlier};
    push_component_change_commands(forward, inverse, e, c.before, c.after);
    // The expected lists start with the same earlier command, so clearing the list or inserting at
    // its front would fail.
    std::vector<WorldCommand> expected_forward{earlier};
    expected_forward.insert(expected_forward.end(), c.forward.begin(), c.forward.end());
    std::vector<WorldCommand> expected_inverse{earlier};
    expected_inverse.insert(expected_inverse.end(), c.inverse.begin(), c.inverse.end());
    EXPECT_EQ(forward, expected_forward) << c.name;
    EXPECT_EQ(inverse, expected_inverse) << c.name;
  }
}

TEST(TransformJson, NonFiniteNumbersAreNullAndTheSixthValueIsNotWritten) {
  const float inf = std::numeric_limits<float>::infinity();
  // JSON has no NaN or infinity, so both are written as null. 0.1f prints as 0.10000000149011612
  // because it is widened to double, and the 7 appears nowhere in the output.
  const core::Transform transform{{std::numeric_limits<float>::quiet_NaN(), 0.1f}, {inf, 2}, 0.5f, 7};
  EXPECT_EQ(core::transform_to_json(transform).dump(),
            R"({"position":[null,0.10000000149011612],"rotation":0.5,"scale":[null,2.0],"type":"transform"})");
}

}  // namespace
}  // namespace quillmere::renderer
