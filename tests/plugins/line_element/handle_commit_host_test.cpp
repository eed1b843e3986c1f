// A connector end dragged onto a shape through the select tool of a host built from the built-in plug-ins:
// the drag records its snap, the release writes the geometry, bounds, transform and binding, the select
// tool's commit and the host's next-frame commit carry them, another world applying those commands ends
// equal, and undo gives every component back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// Both ids lie above the 32-bit range: 2^32 + 901 is 4294968197, and a step that narrowed it would
// turn it into 901. The test looks entities up by these wire ids, so they must come through
// loading, commits and replay at full width.
constexpr std::uint64_t shape_id = (std::uint64_t{1} << 32) + 901;
constexpr std::uint64_t connector_id = (std::uint64_t{1} << 32) + 902;

// A rectangle 100 × 60 centred at (400, 20), its left side's middle at (350, 20); a straight connector moved
// by (10, 20) whose end is shown at (210, 20).
json board_entities() {
  // A braced list of pairs that each start with a string becomes a JSON object, while {400.0,
  // 20.0} becomes an array because its first item is a number. The outer lists use json::array so
  // that they are arrays whatever they hold.
  return json::array(
      {json{{"id", shape_id},
            {"components", json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                                        json{{"type", "shape"},
                                             {"shape", "rect"},
                                             {"position", {400.0, 20.0}},
                                             {"size", {100.0, 60.0}},
                                             {"fill", "#E3F2FD"}}})}},
       json{{"id", connector_id},
            {"components",
             json::array({json{{"type", "transform"},
                               {"position", {10.0, 20.0}},
                               {"rotation", 0.0},
                               {"scale", {1.0, 1.0}}},
                          json{{"type", "line"},
                               {"startX", 0.0},
                               {"startY", 0.0},
                               {"endX", 200.0},
                               {"endY", 0.0},
                               {"thickness", 2.0},
                               {"arrow", "end"}}})}}});
}

// The ASSERT macros return only from this function, which is why it returns void and why callers
// wrap it in ASSERT_NO_FATAL_FAILURE; without the wrapper a test would go on with a half-loaded
// world.
void load(core::WorldContext& world, const core::ComponentRegistry& registry) {
  auto commands = scene::snapshot_to_commands(json{{"entities", board_entities()}}, registry);
  ASSERT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
  const auto report = core::apply_remote_commands(world, registry, std::move(*commands));
  ASSERT_EQ(report.failed, 0u);
}

// Runs a whole host without a window: time comes from a manual clock, drawing goes to a null
// device, and the events the host emits are collected by the recorder.
class ConnectorEndOnHost : public ::testing::Test {
 protected:
  ConnectorEndOnHost() {
    host = scene::build_host(builtin::builtin_plugin_constructors(),
                             scene::HostBuildOptions{{}, &clock, renderer::headless_gpu_state(device)});
    host->set_event_sink(recorder.sink());
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"line_commit_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    // If the texture or its view cannot be created, target stays null and frame() hands that null
    // to the host.
    if (texture) {
      if (auto view = (*texture)->create_view()) target = *view;
    }
  }

  // Time moves only here, by 20 ms a frame, so a test decides exactly how much time the host sees
  // between two steps.
  void frame() {
    clock.advance(std::chrono::milliseconds(20));
    (void)host->update(target, 64, 64);
  }

  // An id the world does not know gives a default Entity rather than a failure, so a wrong id
  // shows up only in the checks that follow.
  Entity local(std::uint64_t wire_id) const { return host->world.entity_for_wire_id(wire_id).value_or(Entity{}); }

  // The input driver takes screen points while the test thinks in board points; the conversion
  // uses the camera as it is at the moment of the call.
  Vec2 screen_of(Vec2 board) const {
    const auto at = host->camera().world_to_screen(board.x, board.y);
    return {at.x, at.y};
  }

  // Gives an entity's components in their saved JSON form, which can be compared between two
  // worlds or between two moments. An unknown wire id gives an empty list.
  std::vector<json> saved(const core::WorldContext& world, const core::ComponentRegistry& registry,
                          std::uint64_t wire_id) const {
    const auto entity = world.entity_for_wire_id(wire_id);
    if (!entity) return {};
    return registry.serialize_entity(world, *entity);
  }
  std::vector<json> saved(std::uint64_t wire_id) const {
    return saved(host->world, *host->component_registry, wire_id);
  }

  // The host gets a pointer to this clock, so the clock is declared before it: members are
  // destroyed in reverse order and the host goes first.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::shared_ptr<gpu::TextureView> target;
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
};

TEST_F(ConnectorEndOnHost, AnEndDroppedOnAShapeIsBoundByCommandsThatUndoAndReplayExactly) {
  ASSERT_NO_FATAL_FAILURE(load(host->world, *host->component_registry));
  const Entity shape = local(shape_id);
  const Entity connector = local(connector_id);
  frame();
  host->select_single(connector);
  frame();
  // The state is read after the frames that follow loading and selecting, so whatever those frames
  // write belongs to the state before the drag and the comparison after undo covers the drag
  // alone.
  const std::vector<json> shape_before = saved(shape_id);
  const std::vector<json> connector_before = saved(connector_id);
  // The undo list may already hold entries, so its length now marks where the drag's own steps
  // begin.
  const std::size_t steps = host->history().undo_list().size();
  recorder.clear();

  kavelo::test::InputDriver driver(*host);
  const Vec2 end = screen_of({210, 20});
  // The shape covers x from 350 to 450 and y from -10 to 50, so (352, 23) is inside it, a little
  // off the left side's middle. The end must later be found at (350, 20), which shows that the
  // snap and not the raw pointer decided.
  const Vec2 drop = screen_of({352, 23});
  driver.pointer_down(end.x, end.y);
  // The moves go a quarter of the way each time, through board x 245.5, 281, 316.5 and 352, so the
  // last one lies exactly on the drop point.
  for (int step = 1; step <= 4; ++step) {
    const float t = static_cast<float>(step) / 4.0f;
    driver.pointer_move(end.x + (drop.x - end.x) * t, end.y + (drop.y - end.y) * t);
  }
  {
    // The block gives the borrowed interaction state back before the pointer is released, when the
    // host needs that state again.
    const auto state = host->interaction.borrow();
    const LineSnap* snap = state->tool_state<LineSnap>(renderer::kLineSnapState);
    ASSERT_NE(snap, nullptr) << "the dragged end records its snap";
    EXPECT_EQ(snap->connector, connector);
    EXPECT_EQ(snap->target, shape);
    EXPECT_EQ(snap->anchor, static_cast<std::uint8_t>(BindingAnchor::AutoCenter));
    EXPECT_EQ(snap->side, BindingSide::Left);
  }
  driver.pointer_up(drop.x, drop.y);
  // The binding leaves with a frame's commit and not with the release itself, so frames have to
  // run before the recorded events are read.
  frame();
  frame();

  // The world holds the edit: the end on the side's middle, the points in board numbers, the binding.
  const core::LineGeometry line = *host->world.get<core::LineGeometry>(connector);
  // The start was not dragged, yet its numbers change from (0, 0) to (10, 20): the old position is
  // now part of the points, and the transform is back at its default. Only the end depends on the
  // snap, hence its wider tolerance.
  EXPECT_NEAR(line.start.x, 10.0f, 1e-3f);
  EXPECT_NEAR(line.start.y, 20.0f, 1e-3f);
  EXPECT_NEAR(line.end.x, 350.0f, 0.5f);
  EXPECT_NEAR(line.end.y, 20.0f, 0.5f);
  EXPECT_EQ(*host->world.get<core::Transform>(connector), core::Transform{});
  {
    const auto binding = host->world.get<LineBinding>(connector);
    ASSERT_TRUE(binding && binding->end);
    EXPECT_EQ(binding->end->target, shape);
    EXPECT_FALSE(binding->start);
  }

  // Two commits reached the application: the select tool's geometry and transform, then the binding.
  std::vector<core::WorldCommand> forward;
  bool binding_sent = false;
  bool transform_sent = false;
  // The commands are gathered in the order the commits arrived, the order in which the other host
  // applies them below.
  for (const core::UiEvent& commit : recorder.named("world_commit")) {
    ASSERT_TRUE(commit.payload);
    for (const json& action : commit.payload->at("actions")) {
      auto commands = core::world_commands_from_json(action.at("forward"));
      ASSERT_TRUE(commands) << commands.error();
      for (core::WorldCommand& command : *commands) {
        const json written = core::world_command_to_json(command);
        // The drop reads the shape but must not write it: each command names the connector.
        EXPECT_EQ(written.at("entity"), connector_id) << written.dump();
        // A command without a component, such as a removal, gets an empty object here, because
        // value() throws on JSON that is not an object.
        const json& component = written.contains("component") ? written["component"] : json::object();
        if (component.value("type", "") == "line.binding") binding_sent = true;
        if (component.value("type", "") == "transform") transform_sent = true;
        forward.push_back(std::move(command));
      }
    }
  }
  EXPECT_TRUE(binding_sent);
  EXPECT_TRUE(transform_sent) << "the baked transform travels with the edit";
  EXPECT_GT(host->history().undo_list().size(), steps);

  // Another user's engine that applies the same commands ends equal.
  const auto other = scene::build_host(builtin::builtin_plugin_constructors(),
                                       scene::HostBuildOptions{{}, &clock, renderer::headless_gpu_state(device)});
  // The second host starts from the same entities and has seen no drag, so any difference left
  // after the replay comes from the commands. Entities are compared by wire id, which both worlds
  // share.
  ASSERT_NO_FATAL_FAILURE(load(other->world, *other->component_registry));
  const auto report = core::apply_remote_commands(other->world, *other->component_registry, std::move(forward));
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(saved(other->world, *other->component_registry, connector_id), saved(connector_id));
  EXPECT_EQ(saved(other->world, *other->component_registry, shape_id), saved(shape_id));

  // Undo takes every step of the edit back and gives each component's JSON of before the press.
  while (host->history().undo_list().size() > steps) {
    // A refused undo ends the test here; with an EXPECT the list would never get shorter and the
    // loop would not end.
    ASSERT_TRUE(host->undo());
    frame();
  }
  EXPECT_EQ(saved(connector_id), connector_before);
  EXPECT_EQ(saved(shape_id), shape_before);
  EXPECT_FALSE(host->world.get<LineBinding>(connector));
}

}  // namespace
}  // namespace quillmere::plugins::line_element
