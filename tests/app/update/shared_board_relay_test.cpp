// Two clients on one board of the local service double, each with its own dispatcher, sending their timer
// and playback records through the double's real-time relay.
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/shared_board_fixture.hpp"
#include "client/realtime/realtime_harness.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "support/quick_service.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
namespace client = quillmere::client;

// The seed's sequence lookup, both real-time configs and both open tabs use this one id, so the
// relay sees two sessions on the same board.
constexpr std::string_view board_id = "demo-welcome";

// One simulated app: a real-time loop, a dispatcher and its state around a single board. The
// board's outbox captures `this`, so a Client must stay at one address; the fixture therefore
// holds it by unique_ptr.
struct Client {
  Client(const kavelo::local_service::Service& service, std::string token, std::int64_t start_seq, std::string name,
         const quillmere::utils::Clock& clock, FileDialogs& dialogs)
      : loop(config(service, std::move(token), start_seq, std::move(name), session_id)), dispatcher(clock, dialogs) {
    auto board = std::make_unique<BoardInstance>(std::string(board_id));
    board->session_id = session_id;
    // What the handlers put out for the board leaves as a preview on this client's loop and turns
    // up in the other client's `previews()`.
    board->realtime_outbox = [this](const json& payload) {
      loop.send(client::RealtimeOutgoing{client::RealtimeOutgoing::Preview{payload}});
    };
    dispatcher.slots().board_registry.emplace(std::string(board_id), std::move(board));
    dispatcher.slots().active_board_id = std::string(board_id);
    state.session.tabs.push_back(OpenTab{std::string(board_id), "Welcome"});
    // Index 1 is the tab pushed just above, which relies on a fresh AppState already holding one
    // tab in front of it.
    state.session.active_tab = 1;
    loop.start();
  }
  ~Client() {
    // The board goes before the loop stops, because its outbox sends into that loop.
    dispatcher.slots().board_registry.clear();
    loop.stop();
  }

  static client::RealtimeConfig config(const kavelo::local_service::Service& service, std::string token,
                                       std::int64_t start_seq, std::string name, const std::string& session_id) {
    client::RealtimeConfig made;
    made.session_id = session_id;
    made.display_name = std::move(name);
    made.ws_url = client::realtime_ws_url(service.api_base(), board_id, made.session_id, made.display_name);
    made.api_base = service.api_base();
    made.board_id = std::string(board_id);
    made.token = std::move(token);
    made.start_seq = start_seq;
    return made;
  }

  // What the board's frame hands the dispatcher of the others' presence: their timer and playback records.
  std::size_t take_presence() {
    // Counts records, not previews: a payload with both a timer and a playback record adds 2, one
    // with neither adds 0.
    std::size_t taken = 0;
    for (const client::RemotePreview& preview : loop.previews()) {
      if (!preview.payload.is_object()) continue;
      if (const auto timer = preview.payload.find("timer"); timer != preview.payload.end()) {
        dispatcher.slots().remote_timer_queue.emplace_back(*timer);
        ++taken;
      }
      if (const auto playback = preview.payload.find("mediaPlayback"); playback != preview.payload.end()) {
        dispatcher.slots().media_playback_events.emplace_back(*playback);
        ++taken;
      }
    }
    // Emptied so that a later call does not hand the same records to the dispatcher twice.
    loop.previews().clear();
    return taken;
  }

  template <typename Variant, typename... Args>
  Task send(Args&&... args) {
    // Only the handler runs here. The jobs in the returned task are left to the caller, so a test
    // sends a job's answer itself where it needs one.
    MessagePtr message = make_message<Variant>(std::forward<Args>(args)...);
    return dispatcher.update(state, std::move(*message));
  }

  // Declared first because members are initialised in declaration order and the loop's config
  // reads the id; the board gets the same id in the constructor body.
  std::string session_id = client::new_uuid_v4_string();
  kavelo::testing::RunningLoop loop;
  Dispatcher dispatcher;
  AppState state;
};

class SharedBoardRelay : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    auto started = kavelo::local_service::Service::start(kavelo::testing::quick_service_options());
    ASSERT_TRUE(started) << started.error();
    service = std::move(*started);
    std::ifstream seed(KAVELO_DEMO_SEED);
    ASSERT_TRUE(service->seed(json::parse(seed)));
    // Read after seeding, so both loops start from the sequence number the seeded board has
    // reached.
    const std::int64_t start = *service->board_seq(board_id);
    // Two different users share the fixture's one clock, which is what lets the tests compare
    // times across clients exactly.
    a = std::make_unique<Client>(*service, *service->issue_token("demo-user"), start, "A", clock, dialogs);
    b = std::make_unique<Client>(*service, *service->issue_token("demo-guest"), start, "B", clock, dialogs);
    a->dispatcher.slots().local_user_id = "demo-user";
    b->dispatcher.slots().local_user_id = "demo-guest";
    // No test body runs until both connections are live, so nothing is announced while the other
    // side is still connecting.
    ASSERT_TRUE(kavelo::testing::eventually([&] { return a->loop.status->live.load() && b->loop.status->live.load(); }));
  }
  void TearDown() override {
    // The clients' loops are connected to the service and their dispatchers were given the base
    // fixture's clock and dialogs, so the clients go first.
    a.reset();
    b.reset();
    service.reset();
    UpdateTest::TearDown();
  }

  std::unique_ptr<kavelo::local_service::Service> service;
  std::unique_ptr<Client> a;
  std::unique_ptr<Client> b;
};

TEST_F(SharedBoardRelay, ATimerStartedOnOneClientRunsOnTheOtherWithTheSameEnd) {
  a->send<msg::TimerSetDuration>(std::int64_t{180});
  a->send<msg::TimerStartPause>();
  // Setting the duration and starting the timer announce one record each, hence two previews
  // before they are taken.
  ASSERT_TRUE(kavelo::testing::eventually([&] { return b->loop.previews().size() >= 2; }));
  EXPECT_EQ(b->take_presence(), 2u);
  // Taking the records only queues them; the tick applies them to the state.
  b->send<msg::Tick>();
  EXPECT_EQ(b->state.timer.status, TimerStatus::Running);
  ASSERT_TRUE(b->state.timer.ends_at);
  // The end is compared as a point in time, so a receiver that began its own 180 seconds on
  // arrival would fail once the clock had moved.
  EXPECT_EQ(*b->state.timer.ends_at, *a->state.timer.ends_at);
  EXPECT_EQ(b->state.timer.duration_sec, 180);
  EXPECT_EQ(b->state.timer.rev, a->state.timer.rev);
  EXPECT_TRUE(b->state.timer.panel_open);
}

TEST_F(SharedBoardRelay, SharedAudioStartsOnTheOtherClient700MsAfterTheAnnouncement) {
  // The test keeps its own share of the recorder to read the plays and seeks after the dispatcher
  // has used it.
  auto audio_b = std::make_shared<RecordingAudio>();
  b->dispatcher.slots().media_players->audio = audio_b;
  a->send<msg::ToggleSharedPlayback>(std::uint64_t{5});
  // The event names the same element, 5, that was switched to shared playback, so the next tick
  // loads the audio locally and also announces it.
  a->dispatcher.slots().media_events.push_back(
      NamedEvent{"audio_play", json{{"entity", 5}, {"url", "https://cdn.example/a.mp3"}, {"duration", 30.0}}});
  EXPECT_EQ(job_names(a->send<msg::Tick>()), std::vector<std::string>{"load_audio_bytes"});

  ASSERT_TRUE(kavelo::testing::eventually([&] { return !b->loop.previews().empty(); }));
  ASSERT_EQ(b->take_presence(), 1u);
  EXPECT_EQ(job_names(b->send<msg::Tick>()), std::vector<std::string>{"load_audio_bytes"});
  const std::optional<PendingPlayback> pending = b->state.board.pending_playback;
  ASSERT_TRUE(pending);
  // The receiver schedules the start 700 ms after its current time instead of playing on arrival.
  EXPECT_EQ(pending->start_at, static_cast<double>(clock.now_unix_ms()) + 700.0);
  b->send<msg::AudioBytesLoaded>(Bytes{1, 2, 3}, std::uint64_t{5}, 30.0F);  // what the job answers
  // 699 ms is one short of the start, so the loaded audio still waits; the further 1 ms below
  // reaches exactly 700, and the tick at that moment plays it.
  clock.advance(std::chrono::milliseconds(699));
  b->send<msg::Tick>();
  EXPECT_TRUE(audio_b->plays.empty());
  clock.advance(std::chrono::milliseconds(1));
  b->send<msg::Tick>();
  ASSERT_EQ(audio_b->plays.size(), 1u);
  EXPECT_EQ(audio_b->plays[0].element, 5u);
  EXPECT_TRUE(audio_b->seeks.empty()) << "announced at 0 s";
}

}  // namespace
}  // namespace kavelo::app::test
