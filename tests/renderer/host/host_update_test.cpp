// The host's construction and per-frame update on the null back end, driven by the shared harness.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/host_harness.hpp"
#include "support/host_test_access.hpp"

namespace quillmere::renderer {
namespace {

using namespace std::chrono_literals;
using kavelo::test::FunctionSystem;
using kavelo::test::InputDriver;
using kavelo::test::ScriptedTool;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;

// Building the host activates the select tool, but its event waits in the queue until a flush.
// Nothing else may be queued by construction, since later tests count on this single leading
// event.
TEST(HostStart, FirstFlushDeliversOnlyTheSelectTool) {
  TestHost host;
  host->flush_events();
  ASSERT_EQ(host.recorder.events().size(), 1u);
  EXPECT_EQ(host.recorder.events()[0].name, "tool");
  EXPECT_EQ(host.recorder.events()[0].payload, (json{{"tool", "select"}}));
  EXPECT_EQ(host.select->calls, (std::vector<std::string>{"activate"}));
}

TEST(HostStart, ReportingTheSameToolTwiceQueuesOneEvent) {
  TestHostOptions options;
  options.extra_tools.push_back(std::make_unique<ScriptedTool>("laser"));
  TestHost host(std::move(options));
  host->flush_events();
  // Clearing the recorder drops the initial select event, so the names below contain just what the
  // two sync calls queued.
  host.recorder.clear();
  ASSERT_TRUE(host->tools.activate_tool("laser", host->world, host->input, host->plugin_registry->behaviors));
  host->sync_tool_event();
  host->sync_tool_event();
  host->flush_events();
  EXPECT_EQ(host.recorder.names(), (std::vector<std::string>{"tool"}));
  EXPECT_EQ(host.recorder.events()[0].payload, (json{{"tool", "laser"}}));
}

// The recorder is not cleared here, so the one tool event at the end is the initial select; a
// second would mean the failed activation was reported.
TEST(HostStart, ActivatingAnUnknownToolChangesNothing) {
  TestHost host;
  host->flush_events();
  (void)host->take_redraw_request();
  host->activate_tool("missing", json::object());
  host->flush_events();
  EXPECT_EQ(host->tools.active(), "select");
  // The pending redraw request was taken beforehand, so one seen here could come only from the
  // failed activation.
  EXPECT_FALSE(host->redraw_requested());
  EXPECT_EQ(host.recorder.names(), (std::vector<std::string>{"tool"}));
}

TEST(HostFrame, FrameDeltaIsClampedAtBothEnds) {
  TestHost host;
  // A pause of 2 s is cut to 0.05 s, while the 20 ms step below lies within the limits and passes
  // unchanged.
  host.frame_after(2s);
  EXPECT_FLOAT_EQ(host->world.resource<core::FrameDelta>()->seconds, 0.05f);
  host.frame_after(20ms);
  EXPECT_FLOAT_EQ(host->world.resource<core::FrameDelta>()->seconds, 0.02f);
  // The clock is set back five seconds, so the measured time is negative; the lower limit turns it
  // into 1/240 s instead of letting time run backwards.
  host.clock.set_unix_ms(host.clock.now_unix_ms() - 5'000);
  host.frame();
  EXPECT_FLOAT_EQ(host->world.resource<core::FrameDelta>()->seconds, 1.0f / 240.0f);
}

TEST(HostFrame, PublishesZoomAndViewEachFrame) {
  TestHost host;
  host->place_view(10.0f, host->camera().y, 2.0f);
  host.frame();
  EXPECT_FLOAT_EQ(host->world.resource<core::ViewZoom>()->zoom, 2.0f);
  const auto* view = host->world.resource<ViewResource>();
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->x, 10.0f);
  // At zoom 2 the 1280 wide view shows 640 units of the board, half of which is 320.
  EXPECT_FLOAT_EQ(view->half_width, 1280.0f / 4.0f);
}

TEST(HostFrame, ViewAnimationEndsExactlyOnTargetAndGoesIdle) {
  TestHost host;
  // The requested zoom of 10 is beyond the limit, so the flight heads for 4.
  host->set_view(5000.0f, -300.0f, 10.0f);
  // The loop is bounded at 12 frames, 600 ms in all, so a flight that never ends fails the next
  // check instead of hanging. Longer steps would not help, as a frame counts for at most 50 ms.
  for (int frame = 0; frame < 12 && host->view().animation().animation.running(); ++frame) host.frame_after(50ms);
  EXPECT_FALSE(host->view().animation().animation.running());
  // Exact equality is intended: the last step must land on the target itself and not on an
  // interpolated value close to it.
  EXPECT_EQ(host->camera().x, 5000.0f);
  EXPECT_EQ(host->camera().y, -300.0f);
  EXPECT_EQ(host->camera().zoom, 4.0f);
  EXPECT_EQ(host->input.zoom, 4.0f);
  // A further frame after the end must not move the camera again.
  host.frame_after(50ms);
  EXPECT_EQ(host->camera().x, 5000.0f);
  EXPECT_EQ(host->camera().zoom, 4.0f);
}

TEST(HostFrame, ActiveToolUpdatesEveryFrameUnlessReadOnlyOrPanning) {
  TestHost host;
  host.frame();
  host->read_only = true;
  host.frame();
  host->read_only = false;
  quillmere::renderer::HostTestAccess::view(*host).set_panning(true);
  host.frame();
  // Three frames ran, but the second was read-only and the third was panning, so only the first
  // updated the tool. Calls are filtered by name because the list also holds the activation.
  int updates = 0;
  for (const auto& call : host.select->calls) updates += call == "update";
  EXPECT_EQ(updates, 1);
}

TEST(HostFrame, ToolResponseAppliesCommandsAndQueuesEvents) {
  TestHost host;
  // The ordinal is set before the frame because the spawned element needs a wire id when its
  // command is applied.
  host->set_id_ordinal(2);
  const core::Entity created = core::Entity::from_parts(900, 1);
  core::ToolResponse response;
  response.commands.push_back(core::WorldCommand::Spawn{
      created, {json{{"type", "bounds"}, {"size", {10.0f, 10.0f}}}}});
  response.events.push_back(core::UiEvent{"audio_play", json{{"id", 1}}});
  // The scripted tool hands this response back from its update during the next frame, so it takes
  // the same path as a real tool's response.
  host.select->update_responses.push_back(std::move(response));
  (void)host->take_redraw_request();
  host.frame();
  EXPECT_TRUE(host->world.world.contains(created));
  EXPECT_TRUE(host->world.mapped_wire_id(created).has_value()) << "spawned elements get a wire id first";
  EXPECT_TRUE(host->redraw_requested());
  // The response's own events first, then its one commit.
  EXPECT_EQ(host.recorder.names(), (std::vector<std::string>{"tool", "audio_play", "world_commit"}));
}

TEST(HostFrame, InputDriverReachesTheActiveTool) {
  TestHost host;
  InputDriver input(*host);
  input.drag(10, 10, 50, 30, 2);
  input.key_down("KeyA", "a");
  // The drag and the key press together make five events. No release follows the key, so it still
  // counts as pressed below.
  EXPECT_EQ(host.select->events.size(), 5u);
  EXPECT_EQ(host->input.screen_position.x, 50.0f);
  EXPECT_TRUE(host->input.pressed_keys.contains("KeyA"));
}

TEST(HostFrame, PreviewsOfSystemsLastOneFrame) {
  TestHostOptions options;
  options.systems.push_back(std::make_unique<FunctionSystem>([](core::WorldContext&, core::InteractionState* state) {
    state->push_preview_item(core::preview::Marquee{0, 0, 5, 5});
  }));
  TestHost host(std::move(options));
  // This preview is placed before the frame and must be gone after it, while the one the system
  // pushes during the frame stays. Items are therefore cleared before the systems run.
  host->interaction.borrow_mut()->preview_items.push_back(core::preview::FaintRect{1, 1, 2, 2});
  host.frame();
  const auto state = host->interaction.borrow();
  ASSERT_EQ(state->preview_items.size(), 1u);
  EXPECT_EQ(core::preview_tag(state->preview_items[0]), 2u);
}

TEST(HostFrame, SystemsCommitsAndEventsReachTheSinkInFlushOrder) {
  TestHostOptions options;
  // The commit is pushed before the event but arrives after it: the order of delivery is set by
  // the flush, not by the order of the pushes.
  options.systems.push_back(std::make_unique<FunctionSystem>([](core::WorldContext& world, core::InteractionState*) {
    core::push_commit_action(world, json{{"forward", json::array({json{{"type", "set_component"}, {"entity", 7}, {"component", {{"type", "locked"}}}}})},
                                         {"inverse", json::array()}});
    core::push_ui_event(world, "vote_cast", json{{"vote", 1}});
  }));
  TestHost host(std::move(options));
  host.frame();
  EXPECT_EQ(host.recorder.names(), (std::vector<std::string>{"tool", "vote_cast", "world_commit"}));
  // Both queues must be empty after the frame; otherwise the next flush would deliver the same
  // entries again.
  EXPECT_TRUE(host->world.resource<core::PendingCommitActions>()->actions.empty());
  EXPECT_TRUE(host->world.resource<core::PendingUiEvents>()->events.empty());
  // A commit pushed by a system also enters the undo history, just as one from a tool does.
  EXPECT_EQ(host->history().undo_list().size(), 1u);
}

// Levels count overlaps and are not the stacking values: the upper box has value 3 but level 2, as
// it covers one box. The distant box overlaps nothing and starts at 1 again.
TEST(HostFrame, OverlappingElementsGetStackedDrawLevels) {
  TestHost host;
  const core::Entity below = kavelo::test::spawn_box(host->world, 0, 0, 100, 100);
  const core::Entity above = kavelo::test::spawn_box(host->world, 50, 50, 100, 100);
  const core::Entity apart = kavelo::test::spawn_box(host->world, 500, 500, 10, 10);
  set_z_index(host->world, above, 3);
  host.frame();
  EXPECT_EQ(host->world.get<core::ZOrder>(below)->level, 1u);
  EXPECT_EQ(host->world.get<core::ZOrder>(above)->level, 2u);
  EXPECT_EQ(host->world.get<core::ZOrder>(apart)->level, 1u);
  EXPECT_TRUE(host->world.changes.is_clean()) << "the frame with GPU state cleared the tracker";
}

TEST(HostOperations, RenderRequestsOnlyWhileRenderingIsEnabled) {
  TestHost host;
  (void)host->take_redraw_request();
  host->rendering_enabled = false;
  // Requests made while rendering is off leave no redraw pending, with or without a time.
  host->request_render();
  host->request_render_at(350.0);
  EXPECT_FALSE(host->redraw_requested());
  host->rendering_enabled = true;
  host->request_render_at(350.0);
  EXPECT_TRUE(host->redraw_requested());
}

TEST(HostOperations, ResizeKeepsThePhysicalSizeAtLeastOne) {
  TestHost host;
  // The physical size of 0 × 0 is raised to 1 × 1, while the logical 300 × 200 reaches the camera
  // and the view's animation unchanged.
  host->resize(300, 200, 2.0f, 0, 0);
  EXPECT_EQ(host->physical_width, 1u);
  EXPECT_EQ(host->physical_height, 1u);
  EXPECT_EQ(host->camera().width, 300.0f);
  EXPECT_EQ(host->view().animation().height, 200.0f);
  EXPECT_EQ(host->scale_factor, 2.0f);
}

}  // namespace
}  // namespace quillmere::renderer
