// Corner drags of frames through the select tool: preset frames keep their page's proportions, custom ones
// follow the pointer, and either way each frame resizes its own box instead of its scale. A frame selected
// alone shows no selection frame (its border polyline carries the no-selection marker), so the drags here
// take two frames side by side, whose common frame has the handles.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_behavior.hpp"
#include "model/frame_factory.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/frame/frame_plugin.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// The bottom-right corner handle: the top-left corner stays put.
constexpr std::uint8_t bottom_right_handle = 4;

// Drives one resize of a selection straight through SelectTool, without pointer events. The
// constructor registers the frame behaviour and factory, so both are in place before a frame is
// created or dragged.
struct FrameResizeGesture {
  FrameResizeGesture() {
    // Pushed to the front, so the frame behaviour comes ahead of those already in the list.
    f.behaviors.push_front(matches_frame, std::make_shared<const FrameBehavior>());
    f.components.register_factory(std::make_unique<FrameFactory>());
  }

  Entity frame(const json& record) {
    const Entity entity = f.world.spawn();
    const auto created = f.components.create_component(f.world, entity, record);
    EXPECT_TRUE(created) << (created ? "" : created.error().text);
    return entity;
  }

  // Runs a whole gesture in order: begin at the start point, update at the end point, finish. A
  // context is taken for each step once the pointer position is set, and the two drag flags are
  // set by hand because no pointer events do it here.
  core::ToolResponse drag_corner(std::vector<Entity> selection, Vec2 from, Vec2 to) {
    f.interaction.selection = std::move(selection);
    f.input.world_position = from;
    auto context = f.context();
    tool.begin_transform(context, state, renderer::drag_mode::Resize{bottom_right_handle}, from);
    state.drag_active = true;
    f.interaction.dragging = true;
    f.input.world_position = to;
    auto moving = f.context();
    tool.update_transform_gesture(moving, state);
    auto ending = f.context();
    return tool.finish_transform(ending, state);
  }

  // Measures the box in the frame's own units and leaves the scale out, so a drag that only scaled
  // a 200 × 100 frame would still read 200 × 100. An entity without a box gives zero.
  Vec2 size_of(Entity entity) const {
    const auto box = f.world.get<core::BoundingBox>(entity);
    return box ? Vec2{box->max.x - box->min.x, box->max.y - box->min.y} : Vec2{};
  }

  renderer::test::ToolFixture f;
  // Declared ahead of the tool, because members are built in declaration order and the tool's
  // initialiser uses the clock.
  utils::ManualClock clock{1'765'000'000'000};
  renderer::SelectTool tool{clock};
  renderer::SelectState state;
};

// The pointer leads into response.events, so the response must outlive it. Null means that nothing
// was committed.
const core::UiEvent* commit_of(const core::ToolResponse& response) {
  for (const core::UiEvent& event : response.events) {
    if (event.name == "world_commit") return &event;
  }
  return nullptr;
}

TEST(FrameCornerDrag, PresetFramesKeepTheirProportionsCustomOnesDoNot) {
  struct Case {
    const char* name;
    const char* preset;
    bool proportional;
  };
  for (const Case& c : {Case{"a4", "a4", true}, Case{"custom", "custom", false}}) {
    SCOPED_TRACE(c.name);
    FrameResizeGesture g;
    // Together 500 × 100, from (-100, -50) to (400, 50).
    const Entity left = g.frame(json{{"type", "frame"}, {"sizePreset", c.preset}, {"width", 200}, {"height", 100}});
    const Entity right = g.frame(
        json{{"type", "frame"}, {"sizePreset", c.preset}, {"x", 300}, {"width", 200}, {"height", 100}});
    (void)g.drag_corner({left, right}, {400, 50}, {900, 60});

    // The drag takes the common box from 500 × 100 to 1000 × 110, a factor of 2 across and 1.1
    // down.
    for (const Entity entity : {left, right}) {
      const Vec2 size = g.size_of(entity);
      if (c.proportional) {
        // The two uneven factors must become one for both axes to keep 200 / 100 = 2. The test
        // leaves open which factor that is and asks only for growth.
        EXPECT_NEAR(size.x / size.y, 2.0f, 0.001f) << size.x << " × " << size.y;
        EXPECT_GT(size.x, 200.0f) << "it did grow";
      } else {
        // Each axis takes its own factor: 200 × 2 = 400 and 100 × 1.1 = 110.
        EXPECT_FLOAT_EQ(size.x, 400.0f);
        EXPECT_FLOAT_EQ(size.y, 110.0f);
      }
      const auto box = *g.f.world.get<core::BoundingBox>(entity);
      EXPECT_EQ(box.min.x, -box.max.x) << "the frame's own resize keeps the box centred";
      EXPECT_EQ(box.min.y, -box.max.y);
      EXPECT_EQ(g.f.world.get<core::Transform>(entity)->scale, (Vec2{1, 1}));
    }
    const core::Transform moved = *g.f.world.get<core::Transform>(left);
    const Vec2 size = g.size_of(left);
    // The position is the frame's centre, so it has to move as the box grows: for the custom frame
    // to -100 + 200 = 100 and -50 + 55 = 5.
    EXPECT_FLOAT_EQ(moved.position.x, -100.0f + size.x / 2) << "the top-left corner stays";
    EXPECT_FLOAT_EQ(moved.position.y, -50.0f + size.y / 2);
  }
}

TEST(FrameCornerDrag, TheCommitCarriesTheFrameJsonAndItsInverseRestoresIt) {
  FrameResizeGesture g;
  const Entity entity = g.frame(json{{"type", "frame"}, {"width", 200}, {"height", 100}});
  const Entity other = g.frame(json{{"type", "frame"}, {"x", 300}, {"width", 200}, {"height", 100}});
  // Taken before the drag, as the state that the inverse commands must bring back.
  const auto before = g.f.components.serialize_entity(g.f.world, entity);
  const core::ToolResponse response = g.drag_corner({entity, other}, {400, 50}, {900, 60});

  const core::UiEvent* commit = commit_of(response);
  ASSERT_NE(commit, nullptr);
  const json& action = commit->payload->at("actions").at(0);
  bool frame_forward = false;
  for (const json& command : action.at("forward")) {
    // The command type is tested first: on a const json, operator[] needs the key to exist, and
    // the short circuit keeps other kinds of command away from the "component" lookup.
    if (command.value("type", "") == "set_component" && command["component"].value("type", "") == "frame" &&
        command["entity"] == entity.to_bits()) {
      frame_forward = true;
      EXPECT_EQ(command["component"]["width"], 400.0);
      EXPECT_EQ(command["component"]["height"], 110.0);
    }
  }
  EXPECT_TRUE(frame_forward) << action.dump();
  // The inverse goes through its JSON form and is applied in the listed order, so this covers
  // parsing as well as the values.
  for (const json& command_json : action.at("inverse")) {
    auto command = core::world_command_from_json(command_json);
    ASSERT_TRUE(command.has_value()) << command.error();
    ASSERT_TRUE(core::apply_world_command(g.f.world, g.f.components, *command).has_value()) << command_json.dump();
  }
  EXPECT_EQ(g.f.components.serialize_entity(g.f.world, entity), before);
}

}  // namespace
}  // namespace quillmere::plugins::frame
