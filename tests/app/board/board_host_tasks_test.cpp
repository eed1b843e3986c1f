/*
 * Drives the board's frame task and its one-off tool tasks with a null GPU device and a clock that
 * moves only when a test advances it, so timing is exact. The frame tests build one engine, let it
 * go idle, then change a single input and read the returned bool, which tells whether the frame
 * was drawn. The remaining tests use a host with two scripted tools that record the settings they
 * receive, or call the PDF layout parser directly. Frame state persists between calls in the
 * fixture's slots and host, so each frame test settles first when it needs a quiet start.
 */
#include "kavelo/app/board/board_host_tasks.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/host_harness.hpp"
#include "support/host_test_access.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using quillmere::client::RealtimeEvent;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

// Sets the upper 32 bits to 1 and adds the index below them: wire_id(3) is 4294967296 + 3 =
// 4294967299.
constexpr std::uint64_t wire_id(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }

// The result of from_bits is dereferenced unchecked, so the id must be one it accepts; callers
// here pass wire_id values.
WorldCommand spawn_shape(std::uint64_t id) {
  return WorldCommand::Spawn{*Entity::from_bits(id),
                             {json{{"type", "entity_type"}, {"entity_type", "shape"}},
                              json{{"type", "transform"}, {"position", {0, 0}}, {"rotation", 0}, {"scale", {1, 1}}},
                              json{{"type", "bounds"}, {"size", {10, 10}}}}};
}

class BoardFrameTask : public ::testing::Test {
 protected:
  // Engine and render target share one device. The engine gets a pointer to clock_ rather than its
  // own clock, which is what lets advance() move the board's time.
  BoardFrameTask() {
    std::vector<WorldCommand> commands;
    BoardEngineOptions options;
    options.device = device_;
    options.clock = &clock_;
    engine_ = build_board_engine(commands, "dots", "#ffffff", std::nullopt, std::move(options));
    using namespace quillmere::gpu;
    auto texture = device_->create_texture({"frame_task_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                            TextureFormat::rgba8unorm,
                                            TextureUsage::render_attachment | TextureUsage::copy_src});
    // If the texture or its view can't be created, target_ stays null and the frames run with a
    // null target.
    if (texture) {
      if (auto view = (*texture)->create_view()) target_ = *view;
    }
  }

  // Inputs for a quiet frame: resize, recent input, events and presence keep their defaults, so a
  // test adds just the trigger it examines. The 64 by 64 size matches the texture made in the
  // constructor.
  BoardFrameInputs inputs() {
    BoardFrameInputs frame;
    frame.board_id = "board-1";
    frame.registry = engine_.registry;
    frame.target = target_;
    frame.width = 64;
    frame.height = 64;
    return frame;
  }

  bool frame(BoardFrameInputs frame_inputs) {
    return board_frame_task(slots_, local_tasks_, *engine_.host, std::move(frame_inputs));
  }
  bool idle_frame() { return frame(inputs()); }

  // Runs frames 16 ms apart until the board stops drawing; the time since its last activity then.
  void settle() {
    // The clock moves only after a drawn frame, so it stops at the moment the board was found
    // idle. The cap of 200 frames, 3200 ms in all, keeps a board that never idles from hanging the
    // run; tests therefore assert idleness afterwards.
    for (int i = 0; i < 200 && idle_frame(); ++i) clock_.advance(std::chrono::milliseconds(16));
  }

  // Declared ahead of engine_ so that it is destroyed later: the engine holds a raw pointer to it.
  quillmere::utils::ManualClock clock_{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::null::NullDevice> device_ = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::shared_ptr<quillmere::gpu::TextureView> target_;
  boost::asio::io_context local_tasks_;
  UiThreadSlots slots_;
  BoardEngine engine_;
};

TEST_F(BoardFrameTask, DrawsUntil350MsAfterTheLastActivity) {
  settle();
  ASSERT_FALSE(idle_frame()) << "the board never went idle";
  BoardFrameInputs input = inputs();
  input.recent_input = true;
  ASSERT_TRUE(frame(std::move(input)));
  // At 349 ms the frame still draws, but drawing must not count as activity: if it renewed the
  // window, the frame 1 ms later would draw too.
  clock_.advance(std::chrono::milliseconds(349));
  EXPECT_TRUE(idle_frame());
  clock_.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(idle_frame());
}

TEST_F(BoardFrameTask, AResizeOrARemoteChangeDrawsAgain) {
  settle();
  ASSERT_FALSE(idle_frame());
  BoardFrameInputs resized = inputs();
  resized.resized = true;
  EXPECT_TRUE(frame(std::move(resized)));

  // 400 ms outlasts the 350 ms window opened by the resize, so the next drawn frame can be put
  // down to the remote event alone.
  clock_.advance(std::chrono::milliseconds(400));
  ASSERT_FALSE(idle_frame());
  std::vector<RealtimeEvent> events;
  events.push_back(RealtimeEvent{RealtimeEvent::Commands{{spawn_shape(wire_id(3))}}});
  BoardFrameInputs remote = inputs();
  remote.events = events;
  EXPECT_TRUE(frame(std::move(remote)));
  EXPECT_TRUE(engine_.host->world.entity_for_wire_id(wire_id(3)).has_value());
}

TEST_F(BoardFrameTask, ResyncEndsTheFrameAtOnce) {
  settle();
  const double activity = slots_.frame_activity_ms;
  const double last_frame = engine_.host->last_frame_ms;
  // Moves time on so that a frame which wrongly stamped its activity or last-frame time would
  // leave a different value.
  clock_.advance(std::chrono::milliseconds(5));
  std::vector<RealtimeEvent> events;
  // The spawn comes before the resync in the same batch, yet must not reach the world: a resync
  // anywhere in the batch discards its commands as well.
  events.push_back(RealtimeEvent{RealtimeEvent::Commands{{spawn_shape(wire_id(4))}}});
  events.push_back(RealtimeEvent{RealtimeEvent::Resync{}});
  BoardFrameInputs input = inputs();
  input.events = events;
  // Input and presence would each make an ordinary frame active; here the resync wins, and the
  // board id is queued for reload instead.
  input.recent_input = true;
  input.presence.push_back({"ann", json{{"cursor", {{"x", 1}, {"y", 1}}}}});
  EXPECT_FALSE(frame(std::move(input)));
  EXPECT_EQ(slots_.frame_activity_ms, activity);
  EXPECT_EQ(engine_.host->last_frame_ms, last_frame);
  EXPECT_TRUE(engine_.host->remote_presence().entries().empty());
  EXPECT_FALSE(engine_.host->world.entity_for_wire_id(wire_id(4)).has_value());
  EXPECT_EQ(slots_.reload_queue, (std::vector<std::string>{"board-1"}));
}

TEST_F(BoardFrameTask, ARedrawRequestIsTakenOnlyWhenNothingElseMadeTheFrameActive) {
  settle();
  auto& host = *engine_.host;
  quillmere::renderer::HostTestAccess::redraw_needed(host) = true;
  BoardFrameInputs input = inputs();
  // Input already makes this frame active, so the redraw request is left pending rather than
  // consumed.
  input.recent_input = true;
  EXPECT_TRUE(frame(std::move(input)));
  EXPECT_TRUE(host.redraw_requested());

  clock_.advance(std::chrono::milliseconds(400));
  // With the input window expired, the pending request is the one reason left to draw, and using
  // it clears the flag.
  EXPECT_TRUE(idle_frame());
  EXPECT_FALSE(host.redraw_requested());
}

TEST_F(BoardFrameTask, PresenceMakesTheFrameActive) {
  settle();
  BoardFrameInputs input = inputs();
  input.presence.push_back({"ann", json{{"cursor", {{"x", 1}, {"y", 1}}}}});
  EXPECT_TRUE(frame(std::move(input)));
  EXPECT_TRUE(engine_.host->remote_presence().entries().contains("ann"));
}

TEST_F(BoardFrameTask, ReadyLocalTasksRunAtTheYield) {
  int ran = 0;
  // Posting only queues the handler; it runs when the frame task polls the context, within the
  // single call below.
  boost::asio::post(local_tasks_, [&] { ++ran; });
  (void)idle_frame();
  EXPECT_EQ(ran, 1);
}

class BoardHostTasks : public ::testing::Test {
 protected:
  // Static because it runs in the initializer of host, before the fixture is fully built.
  static kavelo::test::TestHostOptions with_tools() {
    kavelo::test::TestHostOptions options;
    options.extra_tools.push_back(std::make_unique<kavelo::test::ScriptedTool>("pdf"));
    options.extra_tools.push_back(std::make_unique<kavelo::test::ScriptedTool>("svg"));
    return options;
  }
  // The cast is unchecked, so the name must be "pdf" or "svg", the tools registered as
  // ScriptedTool above.
  kavelo::test::ScriptedTool& tool(std::string_view name) {
    return *static_cast<kavelo::test::ScriptedTool*>(host->tools.tool(name));
  }

  kavelo::test::TestHost host{with_tools()};
};

TEST_F(BoardHostTasks, PdfPagesAfterTheFirstGoInRowsOfTen) {
  PdfPagesLayout three{3, 0, 0, 120, 220, "doc", 100, 200, "https://files/p{n}.svg?x={n}", "key", "a.pdf"};
  spawn_pdf_pages(*host, three);
  // Three pages give two entries, for indexes 1 and 2; page 0 is not spawned. Each {n} in the
  // template becomes the zero-based index, while urlTemplate keeps the placeholder.
  const auto& settings = tool("pdf").settings;
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0], (json{{"docId", "doc"}, {"pageIndex", 1}, {"pageCount", 3}, {"width", 100.0}, {"height", 200.0},
                               {"svgUrl", "https://files/p1.svg?x=1"}, {"urlTemplate", "https://files/p{n}.svg?x={n}"},
                               {"sourceObjectKey", "key"}, {"sourceName", "a.pdf"}, {"x", 120.0}, {"y", 0.0},
                               {"spawn", true}}));
  EXPECT_EQ(settings[1]["x"], 240.0);
  EXPECT_EQ(settings[1]["y"], 0.0);
  EXPECT_EQ(host->tools.active(), "pdf");
}

TEST_F(BoardHostTasks, PdfPageGridPositions) {
  struct Case {
    std::int64_t index;
    double x;
    double y;
  };
  const PdfPagesLayout twelve{12, 0, 0, 648, 848, "d", 600, 800, "u{n}", "", ""};
  // Column is index % 10 and row is index / 10. Index 9 ends the first row at 9 * 648 = 5832;
  // index 10 wraps to x 0, y 848.
  for (const Case& c : {Case{1, 648, 0}, Case{9, 5832, 0}, Case{10, 0, 848}, Case{11, 648, 848}}) {
    const json page = pdf_page_settings(twelve, c.index);
    EXPECT_EQ(page["x"], c.x) << c.index;
    EXPECT_EQ(page["y"], c.y) << c.index;
    EXPECT_EQ(page["svgUrl"], "u" + std::to_string(c.index));
  }
  // A single page leaves nothing after the first, so the tool gets no settings.
  spawn_pdf_pages(*host, PdfPagesLayout{1, 0, 0, 1, 1, "d", 1, 1, "u", "", ""});
  EXPECT_TRUE(tool("pdf").settings.empty());
}

TEST_F(BoardHostTasks, IconPickConfiguresTheAtlasThenActivatesTheIconTool) {
  const json icon = {{"iconName", "star"}, {"atlas", "/assets/emoji/smiles/emoji.atlas"}};
  preload_svg_atlas(*host, "/assets/emoji/smiles/emoji.atlas", icon);
  const auto* settings = host->world.resource<quillmere::core::PluginSettings>();
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(settings->get("svg"), nullptr);
  // The atlas path goes to the plugin settings under "svg", whereas the icon's own JSON goes to
  // the tool.
  EXPECT_EQ(*settings->get("svg"), (json{{"preloadAtlas", "/assets/emoji/smiles/emoji.atlas"}}));
  EXPECT_EQ(tool("svg").settings, (std::vector<json>{icon}));
  EXPECT_EQ(host->tools.active(), "svg");
}

TEST_F(BoardHostTasks, RunBoardTaskDrivesTheLocalSet) {
  boost::asio::io_context local_tasks;
  local_tasks.run();  // a set that ran dry is stopped: the task must restart it
  bool ran = false;
  // The lambda captures by reference, and ran is read straight after the call, so the task must
  // have finished by the time this returns.
  run_board_task(local_tasks, [&] {
    activate_board_tool(*host, "pdf", json{{"a", 1}});
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(tool("pdf").settings, (std::vector<json>{json{{"a", 1}}}));
}

}  // namespace
}  // namespace kavelo::app

namespace kavelo::app {
namespace {

TEST(PdfPagesLayoutRead, TakesThePageFieldsWithTheirDefaults) {
  const auto three = pdf_pages_layout(json{{"pageCount", 3}, {"urlTemplate", "p{n}"}, {"width", 100}, {"height", 200},
                                           {"docId", "doc"}, {"x", 0}, {"y", 0}});
  ASSERT_TRUE(three);
  // 6% of 100 would be a gap of only 6, so the minimum applies: 100 + 20 = 120. The row step
  // follows the same way, 200 + 20 = 220.
  EXPECT_EQ(three->column_step, 120.0);  // the gap is at least 20
  EXPECT_EQ(three->row_step, 220.0);
  EXPECT_EQ(pdf_page_settings(*three, 1)["x"], 120.0);
  EXPECT_EQ(pdf_page_settings(*three, 2)["x"], 240.0);
  EXPECT_EQ(pdf_page_settings(*three, 2)["y"], 0.0);

  // Missing sizes fall back to 595.5 by 842.25, and a docId that isn't a string reads as empty
  // instead of rejecting the page. The row gap here is 6% of the height, about 50.5, which exceeds
  // the minimum of 20.
  const auto defaults = pdf_pages_layout(json{{"pageCount", 2}, {"urlTemplate", "u"}, {"docId", 5}});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->page_width, 595.5);
  EXPECT_EQ(defaults->page_height, 842.25);
  EXPECT_DOUBLE_EQ(defaults->row_step, 842.25 * 1.06);
  EXPECT_EQ(defaults->doc_id, "");
}

TEST(PdfPagesLayoutRead, RefusesWhatCannotBeLaidOut) {
  struct Case {
    const char* label;
    json page;
  };
  // Each entry breaks one requirement: at least two pages, an integer count, a non-empty template,
  // and an object at the top level.
  const std::vector<Case> cases = {
      {"one page", json{{"pageCount", 1}, {"urlTemplate", "u"}}},
      {"count not an integer", json{{"pageCount", 2.5}, {"urlTemplate", "u"}}},
      {"empty template", json{{"pageCount", 4}, {"urlTemplate", ""}}},
      {"no template", json{{"pageCount", 4}}},
      {"not an object", json::array({4})},
  };
  for (const auto& c : cases) EXPECT_FALSE(pdf_pages_layout(c.page).has_value()) << c.label;
}

TEST_F(BoardHostTasks, IconPickUsesTheIconAtlas) {
  // Only a name is passed, so the atlas path comes from the task itself and the tool's settings
  // carry no "atlas" key.
  pick_board_icon(*host, "heart", false);
  EXPECT_EQ(*host->world.resource<quillmere::core::PluginSettings>()->get("svg"),
            (json{{"preloadAtlas", "/assets/svg/icons.atlas"}}));
  EXPECT_EQ(tool("svg").settings, (std::vector<json>{json{{"iconName", "heart"}}}));
}

}  // namespace
}  // namespace kavelo::app
