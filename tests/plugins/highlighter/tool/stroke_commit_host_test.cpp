// A stroke's commit carried out by the board engine host: the release answers with one spawn command, and
// the board, the commit and the undo step come out as they did when the stroke was a new-element request.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/pen/tool/stroke_tool_host.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/highlighter/tool/highlighter_tool.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/tool/pen_tool.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Vec2;
using nlohmann::json;
using pen::testing::StrokeToolHost;

struct CommittingTool {
  const char* name;
  std::function<std::unique_ptr<core::Tool>()> make;
};

std::vector<std::unique_ptr<core::ElementPlugin>> with_highlighters() {
  std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
  plugins.push_back(std::make_unique<HighlighterPlugin>());
  return plugins;
}

const std::vector<Vec2> committed_gesture = {{0, 0}, {30, 4}, {60, 14}, {90, 10}, {120, 30}};

// What a host shows after the stroke: its strokes by wire id with their saved components, the selection,
// and the world commits it queued.
struct BoardAfter {
  json strokes = json::object();
  std::vector<core::Entity> selection;
  std::vector<json> commits;
};

BoardAfter board_after(StrokeToolHost& host) {
  BoardAfter after;
  auto& world = host.host()->world;
  const auto record = [&](core::Entity entity) {
    after.strokes[std::to_string(world.wire_id(entity))] =
        host.host()->component_registry->serialize_entity(world, entity);
  };
  for (auto [entity, stroke] : world.query<const pen::PenGeometry>()) {
    (void)stroke;
    record(entity);
  }
  for (auto [entity, stroke] : world.query<const pen::HighlighterGeometry>()) {
    (void)stroke;
    record(entity);
  }
  after.selection = host.host()->selected_entities();
  after.commits = host.commits();
  return after;
}

core::tool_event::PointerUp primary_up() {
  core::tool_event::PointerUp event;
  event.button = 0;
  return event;
}

class StrokeCommitOnHost : public ::testing::TestWithParam<CommittingTool> {
 protected:
  // Down and every move of the committed_gesture, through the host; the release is the caller's.
  void draw_to_release(StrokeToolHost& host) {
    host.down(committed_gesture.front());
    for (std::size_t i = 1; i < committed_gesture.size(); ++i) host.move(committed_gesture[i]);
    host.host()->input.world_position = committed_gesture.back();
  }

  StrokeToolHost host{GetParam().make(), with_highlighters()};
  StrokeToolHost before_host{GetParam().make(), with_highlighters()};
};

TEST_P(StrokeCommitOnHost, TheReleaseIsOneSpawnCommandWithTheStrokesComponent) {
  draw_to_release(host);
  const core::ToolResponse release = host.send(primary_up());
  EXPECT_TRUE(release.is_handled);
  const core::WorldCommand::Spawn* spawn = pen::testing::committed_spawn(release);
  ASSERT_NE(spawn, nullptr);
  ASSERT_EQ(spawn->components.size(), 1u);
  const std::string key = GetParam().name == std::string("pen") ? "pen.element.geometry" : "highlighter.element.geometry";
  EXPECT_EQ(spawn->components[0]["type"], key);
  EXPECT_FALSE(spawn->components[0].contains("position")) << "the codec places the stroke";
  EXPECT_TRUE(host.host()->world.world.contains(spawn->entity)) << "the host made the element under its id";
}

TEST_P(StrokeCommitOnHost, TheBoardEndsAsWhenTheStrokeWasANewElementRequest) {
  draw_to_release(host);
  const core::ToolResponse release = host.send(primary_up());
  const core::WorldCommand::Spawn* spawn = pen::testing::committed_spawn(release);
  ASSERT_NE(spawn, nullptr);

  // The same committed_gesture on a second host, its release carried out as a request for a new element holding the
  // same components, with the host choosing the entity.
  draw_to_release(before_host);
  core::ToolResponse request = before_host.answer(primary_up());
  ASSERT_EQ(request.commands.size(), 1u);
  core::SpawnRequest as_request;
  as_request.components = std::get<core::WorldCommand::Spawn>(request.commands[0].kind).components;
  request.commands.clear();
  request.spawn_requests.push_back(std::move(as_request));
  before_host.host()->apply_tool_response(std::move(request));

  const BoardAfter now = board_after(host);
  const BoardAfter before = board_after(before_host);
  ASSERT_EQ(now.strokes.size(), 1u);
  EXPECT_EQ(now.strokes, before.strokes);
  EXPECT_EQ(now.selection, before.selection);
  ASSERT_EQ(now.commits.size(), 1u);
  ASSERT_EQ(before.commits.size(), 1u);
  EXPECT_EQ(now.commits[0]["actions"], before.commits[0]["actions"]);

  ASSERT_TRUE(host.host()->undo());
  ASSERT_TRUE(before_host.host()->undo());
  EXPECT_EQ(board_after(host).strokes, board_after(before_host).strokes);
  EXPECT_TRUE(board_after(host).strokes.empty()) << "one undo step takes the stroke away";
}

INSTANTIATE_TEST_SUITE_P(BothTools, StrokeCommitOnHost,
                         ::testing::Values(CommittingTool{"pen", [] { return std::make_unique<pen::PenTool>(); }},
                                           CommittingTool{"highlighter",
                                                          [] { return std::make_unique<HighlighterTool>(); }}),
                         [](const ::testing::TestParamInfo<CommittingTool>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::plugins::highlighter
