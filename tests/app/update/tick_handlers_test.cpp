/*
 * Checks what one Tick message does with the input that has gathered since the last one. The tests
 * follow one path: put input into slots() or state, call tick(), then look at state, the slots,
 * files on disk, the log or the jobs in the returned Task. Input arrives as queues that are taken
 * once, as a published snapshot that stays in place between ticks, or through a real-time channel
 * feeding the board engine. Time comes from a clock moved by hand, so delays are exact. Several
 * tests tick again, because only a second tick shows whether work is repeated.
 */
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "kavelo/app/shell/updater.hpp"
#include "kavelo/app/update/tick.hpp"
#include "support/log_capture.hpp"
#include "app/update/update_fixture.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

// The nested braces become JSON objects because nlohmann reads a list of pairs that start with a
// string as an object; {"text"} has no such pairs and becomes an array.
json text_element(std::uint64_t id, double font_size, double line_height) {
  return {{"id", id},
          {"entity_type", "shape"},
          {"capabilities", {"text"}},
          {"ui", {{"text", {{"fontSize", font_size}, {"lineHeight", line_height}}}}}};
}

// The default bounds run from (1, 2) to (30.5, 40) and mix integers with a fraction, so a reader
// that accepts just one number type fails. Tests of malformed bounds pass their own.
json payload_with(json selection, json bounds = {{"min", {{"x", 1}, {"y", 2}}}, {"max", {{"x", 30.5}, {"y", 40}}}}) {
  return {{"selection", std::move(selection)}, {"screen_bounds", std::move(bounds)}};
}

class TickTest : public UpdateTest {
 protected:
  // Publishes a snapshot as the board host would after a frame.
  BoardSnapshot& publish() {
    // The reference is taken before the pointer is moved into the slots, and it stays valid until
    // the next publish() replaces the snapshot. Tests use it to change the snapshot between ticks
    // without publishing again.
    auto snapshot = std::make_shared<BoardSnapshot>();
    snapshot->board_titles = std::make_shared<const BoardTitles>();
    BoardSnapshot& kept = *snapshot;
    slots().board_snapshot = std::move(snapshot);
    return kept;
  }
  Task tick() { return send<msg::Tick>(); }
};

TEST_F(TickTest, AnIdleTickReturnsNone) {
  // Two kinds of idle are covered: no snapshot at all, and a snapshot with nothing but an empty
  // title map.
  EXPECT_TRUE(tick().is_none());
  publish();
  EXPECT_TRUE(tick().is_none());
}

// The updater library does not exist here: the process's first tick says so once, later ticks say nothing.
TEST_F(TickTest, TheFirstTickTriesTheUpdaterOnce) {
  // The updater belongs to the process, not to the fixture, so an earlier test in the same run may
  // already have ticked. The state is read before the first tick here, and it decides whether one
  // log line or none is expected.
  const bool untried = process_updater().state() == UpdaterState::NotTried;
  kavelo::testing::LogCapture log("info");
  tick();
  tick();
  EXPECT_NE(process_updater().state(), UpdaterState::NotTried);
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    if (line.find("kavelo::winsparkle") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), untried ? 1u : 0u);
  if (untried) {
    EXPECT_TRUE(lines[0].starts_with("warning kavelo::winsparkle: WinSparkle unavailable: WinSparkle.dll: ")) << lines[0];
  }
}

using quillmere::client::RealtimeEvent;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

// Puts 1 in the upper 32 bits and the index in the lower ones, so wire(2) is 4294967298. The same
// number serves as entity bits when spawning and as wire id when looking the entity up.
constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }

// Only x varies, so the x read back tells which command was applied last.
json transform_at(float x) {
  return {{"type", "transform"}, {"position", {x, 0.0f}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}};
}

RealtimeEvent commands(std::vector<WorldCommand> list) { return RealtimeEvent{RealtimeEvent::Commands{std::move(list)}}; }

// An active board with a built engine and a real-time channel the test sends into.
struct RealtimeBoard {
  // Builds a board without a window or graphics device and registers it as the active one. The
  // channel is split: the board owns the receiving end, the test keeps the sending end in events.
  explicit RealtimeBoard(UiThreadSlots& slots) {
    std::vector<WorldCommand> none;
    BoardEngineOptions options;
    options.device = std::make_shared<quillmere::gpu::null::NullDevice>();
    BoardEngine engine = build_board_engine(none, "dots", "#ffffff", std::nullopt, std::move(options));
    auto board = std::make_unique<BoardInstance>("b1");
    board->engine = std::move(engine.host);
    board->board_runtime = std::make_unique<boost::asio::io_context>();
    auto [sender, receiver] = quillmere::client::make_channel<RealtimeEvent>();
    board->events_rx = std::move(receiver);
    events = std::move(sender);
    // A plain pointer to the engine that the board owns. It is taken before the board moves into
    // the registry; the move passes on the unique_ptr and leaves the engine where it is. It
    // dangles once "b1" leaves the registry.
    host = board->engine.get();
    slots.board_registry.emplace("b1", std::move(board));
    slots.active_board_id = "b1";
  }
  // Gives nullopt both when the wire id is unknown and when the entity has no Transform, so an
  // empty result means "not applied yet".
  std::optional<float> x_of(std::uint64_t id) const {
    const auto entity = host->world.entity_for_wire_id(id);
    if (!entity) return std::nullopt;
    const auto transform = host->world.get<quillmere::core::Transform>(*entity);
    if (!transform) return std::nullopt;
    return transform->position.x;
  }
  quillmere::client::Sender<RealtimeEvent> events;
  quillmere::renderer::Host* host = nullptr;
};

TEST_F(TickTest, ARealtimeBurstIsAppliedInOneRunInOrder) {
  RealtimeBoard board(slots());
  const Entity shape = *Entity::from_bits(wire(1));
  // The spawn and the three moves are separate events, all queued before the single tick. If the
  // spawn were not applied first, the moves would have no entity to act on; x then goes 0, 5, 7,
  // 9.
  board.events.send(commands({WorldCommand::Spawn{shape, {{{"type", "entity_type"}, {"entity_type", "shape"}}, transform_at(0.0f),
                                                          {{"type", "bounds"}, {"size", {10.0f, 10.0f}}}}}}));
  for (float x : {5.0f, 7.0f, 9.0f}) board.events.send(commands({WorldCommand::SetComponent{shape, transform_at(x)}}));
  // A fixed time makes the activity stamp checkable: it must equal this clock value in
  // milliseconds.
  clock.set_unix_ms(1'700'000'123'000);
  EXPECT_TRUE(tick().is_none());
  EXPECT_EQ(board.x_of(wire(1)), 9.0f) << "the last of the burst wins: applied in arrival order";
  EXPECT_FALSE(slots().board_registry.at("b1")->events_rx->try_receive()) << "the whole burst was taken";
  EXPECT_EQ(shared_board_state().last_remote_activity_ms.load(), 1'700'000'123'000.0);
}

// The realtime loop reads its socket on the board's own task set; an untouched board runs that set only on
// ticks, so what a collaborator sent must reach the board within one tick, with no frame drawn.
TEST_F(TickTest, AnEventReadOnTheBoardsTasksIsAppliedByTheNextTick) {
  RealtimeBoard board(slots());
  const Entity shape = *Entity::from_bits(wire(2));
  boost::asio::io_context& runtime = *slots().board_registry.at("b1")->board_runtime;
  runtime.run();  // a set that has run dry is stopped, as after the frames before
  // A stopped io_context runs no handlers until it is restarted, so this one runs only if the tick
  // restarts the set. The tick must also run the set before it reads the channel, or the spawn
  // would wait for the following tick. Capturing by reference is fine because the handler runs
  // inside tick(), while the locals still exist.
  boost::asio::post(runtime, [&] {
    board.events.send(commands({WorldCommand::Spawn{shape, {{{"type", "entity_type"}, {"entity_type", "shape"}},
                                                            transform_at(4.0f),
                                                            {{"type", "bounds"}, {"size", {10.0f, 10.0f}}}}}}));
  });
  EXPECT_FALSE(board.x_of(wire(2)));
  tick();
  EXPECT_EQ(board.x_of(wire(2)), 4.0f);
}

TEST_F(TickTest, EveryBoardQueueIsTakenWholeByOneTick) {
  // The payloads are empty objects, since only the emptying of the queues is checked. The kind
  // "no-such-kind" shows that events nobody handles are removed too, and element_events must lose
  // its keys, not just the lists under them.
  UiThreadSlots& s = slots();
  s.media_events.push_back(NamedEvent{"audio_play", JsonValue(json::object())});
  s.reaction_events.push_back(NamedEvent{"reaction_click", JsonValue(json::object())});
  s.element_events["table"].push_back(NamedEvent{"table_add_row", JsonValue(json::object())});
  s.element_events["mindmap-node"].push_back(NamedEvent{"mindmap_add_child", JsonValue(json::object())});
  s.element_events["no-such-kind"].push_back(NamedEvent{"poke", JsonValue(json::object())});
  s.remote_timer_queue.emplace_back(json::object());
  s.voting_events.emplace_back(json::object());
  s.vote_cast_events.emplace_back(json::object());
  s.media_playback_events.emplace_back(json::object());
  tick();
  EXPECT_TRUE(s.media_events.empty() && s.reaction_events.empty() && s.element_events.empty() &&
              s.remote_timer_queue.empty() && s.voting_events.empty() &&
              s.vote_cast_events.empty() && s.media_playback_events.empty());
}

// A link badge click opens a web address once; a path within the service, a file and other schemes never reach
// the system's opener, and the queue is emptied either way.
TEST_F(TickTest, ALinkBadgeClickOpensOnlyWebAddresses) {
  std::vector<std::string> opened;
  // The replaced opener records addresses instead of starting a browser.
  dispatcher.set_url_opener([&](const std::string& url) {
    opened.push_back(url);
    return 0;
  });
  slots().link_clicks = {"https://kavelo.local/help", "/board/b1?entity_id=9", "file:///etc/passwd",
                         "javascript:alert(1)", "HTTP://EXAMPLE.ORG/", "mailto:a@example.org", ""};
  tick();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://kavelo.local/help", "HTTP://EXAMPLE.ORG/"}));
  EXPECT_TRUE(slots().link_clicks.empty());
  tick();
  EXPECT_EQ(opened.size(), 2u) << "each click opens once";
}

TEST_F(TickTest, ToolRequestsOfTheBoardPickTheToolbarTool) {
  struct Case {
    const char* requested;
    const char* shown;
  };
  // Most names pass through as they are, "sticker-stack" maps to the toolbar's "sticker", and an
  // unknown or empty name falls back to "select".
  for (const Case& c : {Case{"pen", "pen"}, Case{"task-card", "task-card"}, Case{"sticker-stack", "sticker"},
                        Case{"laser", "laser"}, Case{"mindmap", "mindmap"}, Case{"teleport", "select"},
                        Case{"", "select"}}) {
    // No case expects "text", so starting from it proves that the tick itself set the tool.
    state.board.current_tool = "text";
    slots().reported_tool = c.requested;
    tick();
    EXPECT_EQ(state.board.current_tool, c.shown) << c.requested;
    EXPECT_EQ(slots().reported_tool, std::nullopt) << "taken once";
  }
  state.board.current_tool = "line";
  tick();
  EXPECT_EQ(state.board.current_tool, "line") << "no request leaves the tool alone";
}

TEST_F(TickTest, AChangedTitleRenamesTheTabAndSavesTheSessionOnce) {
  // The default tab at index 0 is not among the saved boards, so boards[0] in the file is tabs[1].
  // The saved "active" still counts that tab and stays 2.
  state.session.tabs = {OpenTab{}, OpenTab{"b1", "Старое"}, OpenTab{"b2", "Вторая"}, OpenTab{"b3", "Третья"}};
  state.session.active_tab = 2;
  // The three boards cover the three outcomes: b1 has a new title, b2 the same one, and b3 is
  // absent.
  slots().board_titles = std::make_shared<const BoardTitles>(BoardTitles{{"b1", "Новое"}, {"b2", "Вторая"}});
  tick();
  EXPECT_EQ(state.session.tabs[1].title, "Новое");
  EXPECT_EQ(state.session.tabs[3].title, "Третья") << "a board the snapshot does not know keeps its title";
  const auto written = read_file(session_file());
  ASSERT_TRUE(written);
  EXPECT_EQ(json::parse(*written)["boards"][0]["title"], "Новое");
  EXPECT_EQ(json::parse(*written)["active"], 2);
  // With the file removed, a second save would be visible as a new file.
  fs::remove(session_file());
  tick();
  EXPECT_FALSE(fs::exists(session_file())) << "unchanged titles write nothing";
}

// A hidden board publishes no frames: its last one still holds the title from before a rename, and must not
// take the rename back.
TEST_F(TickTest, AnOldFrameOfAHiddenBoardDoesNotUndoARename) {
  state.session.tabs = {OpenTab{}, OpenTab{"b1", "Старое"}};
  state.session.active_tab = 0;
  // The order matters: the snapshot takes the title map between the two set_board_title calls, so
  // it stands for a frame drawn before the rename.
  set_board_title(slots(), "b1", "Старое");
  BoardSnapshot& snapshot = publish();
  snapshot.board_titles = slots().board_titles;
  set_board_title(slots(), "b1", "Новое");
  state.session.tabs[1].title = "Новое";
  tick();
  tick();
  EXPECT_EQ(state.session.tabs[1].title, "Новое");
}

TEST_F(TickTest, ASelectionIsBuiltWithItsBoundsAndTextFields) {
  BoardSnapshot& snapshot = publish();
  // The second element has neither text settings nor capabilities, and the first has no "locked"
  // member, so optional members are covered as well. The inputs are rounded for display: 18.4
  // becomes "18" and the tie 1.25 becomes "1.2", which half-up rounding would turn into "1.3".
  snapshot.selection_payload = std::make_shared<const json>(
      payload_with({text_element(7, 18.4, 1.25), {{"id", 8}, {"entity_type", "text"}, {"locked", true}}}));
  tick();
  ASSERT_TRUE(state.panel.selection);
  ASSERT_EQ(state.panel.selection->size(), 2u);
  EXPECT_EQ((*state.panel.selection)[0].id, 7u);
  EXPECT_TRUE((*state.panel.selection)[1].locked);
  EXPECT_EQ(state.panel.selection_bounds, (ScreenRect{1.0f, 2.0f, 30.5f, 40.0f}));
  EXPECT_EQ(state.panel.text_panel_key, (TextPanelKey{true, 7u}));
  EXPECT_EQ(state.panel.font_size_input, "18");
  EXPECT_EQ(state.panel.line_height_input, "1.2");
}

TEST_F(TickTest, APayloadOfTheWrongShapeGivesNoSelectionAndClosesTheEditors) {
  const json item = text_element(7, 16, 1.5);
  struct Case {
    const char* name;
    json payload;
  };
  // json::array is used for one-element lists because braces around a single json value may copy
  // it instead of wrapping it. The empty selection is well formed, yet must end like the broken
  // payloads.
  const std::vector<Case> cases{
      {"one bound missing", payload_with(json::array({item}), {{"min", {{"x", 1}, {"y", 2}}}, {"max", {{"x", 3}}}})},
      {"a bound that is text",
       payload_with(json::array({item}), {{"min", {{"x", 1}, {"y", 2}}}, {"max", {{"x", "3"}, {"y", 4}}}})},
      {"empty selection", payload_with(json::array())},
      {"selection not an array", payload_with(json::object())},
      {"not an object", json::array()},
  };
  for (const Case& c : cases) {
    // The panel is filled again before each case, so the checks below prove that this tick cleared
    // it and not an earlier one.
    state.panel.selection = std::vector<SelectionItem>{SelectionItem{}};
    state.panel.link_editor_open = true;
    state.panel.open_menu = "fill";
    publish().selection_payload = std::make_shared<const json>(c.payload);
    tick();
    EXPECT_EQ(state.panel.selection, std::nullopt) << c.name;
    EXPECT_FALSE(state.panel.link_editor_open) << c.name;
    EXPECT_EQ(state.panel.open_menu, std::nullopt) << c.name;
    EXPECT_EQ(state.panel.text_panel_key, TextPanelKey{}) << c.name;
  }
}

TEST_F(TickTest, AnUnchangedPayloadKeepsTheSelectionAsBuilt) {
  BoardSnapshot& snapshot = publish();
  snapshot.selection_payload = std::make_shared<const json>(payload_with(json::array({text_element(7, 16, 1.5)})));
  tick();
  // This edit and the open link editor act as markers: the payload still says 16, and the next
  // tick must leave both alone.
  state.panel.font_size_input = "30";  // typed by the user since
  state.panel.link_editor_open = true;
  tick();
  EXPECT_EQ(state.panel.font_size_input, "30");
  EXPECT_TRUE(state.panel.link_editor_open);
  snapshot.selection_payload = std::make_shared<const json>(payload_with(json::array({text_element(9, 24, 1.5)})));
  tick();
  EXPECT_EQ(state.panel.font_size_input, "24") << "a new first element refreshes the text fields";
}

TEST_F(TickTest, AGapReloadsTheBoardAndReturnsItsLoadingJob) {
  kavelo::testing::LogCapture log("warn");
  FixtureBoard board("b1");
  register_board(slots(), board);
  shared_board_state().mark_board_ready("b1");
  // One id is registered and the other is not; both must yield the same pair of jobs, in queue
  // order, with one warning each.
  slots().reload_queue = {"b1", "never-loaded"};
  state.session.auth_token = "tok";
  const Task task = tick();
  EXPECT_FALSE(slots().board_registry.contains("b1"));
  EXPECT_FALSE(shared_board_state().is_board_ready("b1"));
  EXPECT_TRUE(slots().reload_queue.empty());
  EXPECT_EQ(job_names(task), (std::vector<std::string>{"prefetch_board", "load_member_avatars", "prefetch_board",
                                                       "load_member_avatars"}));
  std::vector<std::string> update_lines;
  for (const std::string& line : log.lines()) {
    if (line.find("kavelo::update") != std::string::npos) update_lines.push_back(line);
  }
  EXPECT_EQ(update_lines, (std::vector<std::string>{
                              "warning kavelo::update: board b1: reloading after reconnect snapshot gap",
                              "warning kavelo::update: board never-loaded: reloading after reconnect snapshot gap"}));
}

TEST_F(TickTest, AParticipantPictureIsRequestedOnce) {
  BoardSnapshot& snapshot = publish();
  // Only u1 needs a fetch: u2 has no picture and the address of u3 is already a key in
  // avatar_images. The presence of the key counts, even with the null value used here.
  snapshot.participants = std::make_shared<const std::vector<Participant>>(std::vector<Participant>{
      {"u1", "Аня", "https://cdn.example/a.png"},
      {"u2", "Борис", std::nullopt},
      {"u3", "Вера", "https://cdn.example/v.png"}});
  state.board.avatar_images["https://cdn.example/v.png"] = nullptr;  // already shown
  const Task first = tick();
  ASSERT_EQ(job_names(first), (std::vector<std::string>{"fetch_avatar"}));
  EXPECT_EQ(first.jobs().front()->input("url"), "https://cdn.example/a.png");
  EXPECT_TRUE(state.board.avatar_requests.contains("https://cdn.example/a.png"));
  EXPECT_TRUE(tick().is_none()) << "a picture being fetched is not asked for again";
}

TEST_F(TickTest, AResizeBurstWritesTheWindowSizeOnce500MsAfterTheLastChange) {
  const fs::path window = beside("window.json");
  // Two seconds of drag, an event every 16 ms, a tick after each.
  for (int step = 0; step < 125; ++step) {
    // Widths run from 800 to 924. Each event comes 16 ms after the one before, far below the 500
    // ms wait, so the save keeps being put off.
    send<msg::WindowResized>(Size{800.0f + static_cast<float>(step), 600.0f});
    tick();
    clock.advance(std::chrono::milliseconds(16));
  }
  EXPECT_FALSE(fs::exists(window)) << "nothing while the size keeps changing";
  // The loop already moved the clock 16 ms past the last event, so adding 484 ms lands exactly on
  // 500; the next step makes it 501.
  clock.advance(std::chrono::milliseconds(500 - 16));
  tick();
  EXPECT_FALSE(fs::exists(window)) << "exactly 500 ms is not yet more than 500";
  clock.advance(std::chrono::milliseconds(1));
  tick();
  EXPECT_EQ(read_file(window), R"({"height":600.0,"width":924.0})");
  EXPECT_EQ(state.session.window_save_due, std::nullopt);
  fs::remove(window);
  // The cleared window_save_due is what prevents a second write, however much time passes.
  clock.advance(std::chrono::seconds(5));
  tick();
  EXPECT_FALSE(fs::exists(window)) << "written once";
}

}  // namespace
}  // namespace kavelo::app::test
