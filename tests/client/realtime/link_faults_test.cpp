// A board's connection under the link faults that used to lose or undo edits: echoes lost before a new
// connection, a silent link, a quit while the service is out of reach and a killed process.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"
#include "quillmere/client/realtime/commit_journal.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "realtime_harness.hpp"
#include "support/log_capture.hpp"
#include "ws_relay.hpp"

// Copied, without its GTEST_ entries, into the environment of the spawned child.
extern char** environ;

namespace {

using nlohmann::json;
using namespace quillmere::client;
using namespace std::chrono_literals;
using kavelo::testing::eventually;
using kavelo::testing::RunningLoop;
using kavelo::testing::WsRelay;

constexpr std::string_view faults_board = "demo-welcome";

// Builds a commit whose single action despawns one entity. The index is added to 2^32, so index 7
// names entity 4294967303, and different indexes give commits that differ in their payload as well
// as in their id.
RealtimeOutgoing despawn_commit(std::uint64_t index, std::string client_event_id) {
  const json despawn = {{"type", "despawn"}, {"entity", (1ULL << 32) + index}};
  json payload = {{"actions", json::array({{{"forward", json::array({despawn})}}})}};
  return {RealtimeOutgoing::Commit{"world_commit", std::move(client_event_id), std::move(payload)}};
}

// Adds up the commands inside the events, not the events themselves: one event with two commands
// and two events with one each both give 2. Events of other kinds are passed over.
std::size_t commands_received(std::vector<RealtimeEvent>& events) {
  std::size_t count = 0;
  for (const auto& event : events) {
    if (const auto* commands = std::get_if<RealtimeEvent::Commands>(&event.value)) count += commands->commands.size();
  }
  return count;
}

class RealtimeLinkFaults : public kavelo::testing::ClientServiceTest {
 protected:
  // remove_all accepts a folder that does not exist, so tests that never make a journal need no
  // special case.
  void TearDown() override {
    std::filesystem::remove_all(folder);
    ClientServiceTest::TearDown();
  }

  // A connection whose WebSocket goes through `relay` (the catch-up goes straight to the service).
  RealtimeConfig config(const std::string& ws_base, std::int64_t start_seq) const {
    // The journal path is not set here; a test that wants a journal sets it afterwards. user_id
    // matches the account that the discard test writes its leftover journal for.
    RealtimeConfig made;
    made.session_id = new_uuid_v4_string();
    made.display_name = "Тест";
    made.ws_url = realtime_ws_url(ws_base, faults_board, made.session_id, made.display_name);
    made.api_base = service->api_base();
    made.board_id = std::string(faults_board);
    made.token = owner_token;
    made.start_seq = start_seq;
    made.user_id = "demo-user";
    return made;
  }

  // Dereferences the result unchecked, so the board has to exist in the service.
  std::int64_t seq() const { return *service->board_seq(faults_board); }

  // Asks the service itself, not the client's status, and keeps the order in which the events come
  // back. Events whose id is not a string are left out, so the exact comparisons in the tests
  // cover commits that were sent with an id.
  std::vector<std::string> stored_ids(std::int64_t since) const {
    auto fetched = kavelo::testing::run_awaitable(fetch_events(signed_in_client(), std::string(faults_board), since));
    EXPECT_TRUE(fetched) << fetched.error();
    std::vector<std::string> ids;
    for (const auto& event : fetched->events) {
      if (event["client_event_id"].is_string()) ids.push_back(event["client_event_id"]);
    }
    return ids;
  }

  // A journal that cannot be read counts as 0, the same as an empty one. Waiting for a count above
  // 0 is therefore possible before the file exists, but a 0 does not tell whether there is a file.
  std::size_t journaled() const {
    const auto contents = read_commit_journal(journal);
    return contents ? contents->entries.size() : 0;
  }

  // Has to be declared before `journal`, whose initialiser reads it.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kavelo-link-" + new_uuid_v4_string());
  const std::filesystem::path journal = folder / "board.journal";
};

TEST_F(RealtimeLinkFaults, TheCatchUpNeverReappliesTheClientsOwnCommits) {
  WsRelay relay(service->port());
  const std::int64_t start = seq();
  RealtimeConfig made = config(relay.api_base(), start);
  // Set before the config is moved into the loop, because the session id is read from it, and
  // before start(), so no echo can slip past.
  relay.drop_echoes(made.session_id, 1.0, 1);
  RunningLoop loop(std::move(made));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  loop.send(despawn_commit(1, "own-1"));
  loop.send(despawn_commit(2, "own-2"));
  // The service's record is the sign to go on: both commits are stored while the client, without
  // its echoes, still counts them as unconfirmed.
  ASSERT_TRUE(eventually([&] { return stored_ids(start).size() == 2; }));
  EXPECT_EQ(loop.status->unconfirmed.load(), 2u) << "the relay was to swallow both echoes";

  // The new connection's catch-up brings both back: they confirm, and reach the board host no more.
  relay.drop_echoes({}, 0, 0);
  // Cut after the dropping is lifted, so that the new connection gets everything the service
  // sends.
  relay.cut();
  // Right after the cut, `live` may still be true for the old connection; asking for a second
  // connection rules that reading out.
  ASSERT_TRUE(eventually([&] { return loop.status->connections.load() >= 2 && loop.status->live.load(); }));
  // last_seq reaching the service's seq shows that the catch-up ran past both commits, so the
  // count of 0 commands below is not just a look taken too early.
  EXPECT_TRUE(eventually([&] { return loop.status->unconfirmed.load() == 0 && loop.status->last_seq.load() == seq(); }));
  EXPECT_EQ(commands_received(loop.events()), 0u) << "the client's own commits were handed back to it";
  EXPECT_EQ(stored_ids(start), (std::vector<std::string>{"own-1", "own-2"}));
}

TEST_F(RealtimeLinkFaults, ASilentLinkIsDroppedWithinTheDeadlineAndReplacedAfterTheRetry) {
  WsRelay relay(service->port());
  RealtimeConfig made = config(relay.api_base(), seq());
  // The link is given up after twice this interval without traffic, 2 x 500 ms = 1000 ms, which is
  // the figure in the log line expected at the end.
  made.ping_after = 500ms;
  RunningLoop loop(std::move(made));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));

  // Starts once the link is live, so warnings from connecting are not captured.
  kavelo::testing::LogCapture capture{"warn"};
  const auto stalled_at = std::chrono::steady_clock::now();
  relay.set_stalled(true);
  ASSERT_TRUE(eventually([&] { return !loop.status->live.load(); }, 5s)) << "the stalled link still counts as live";
  const auto dropped_at = std::chrono::steady_clock::now();
  // Lifted as soon as the drop is seen, so the first retry can succeed. If it stalled as well, a
  // second wait would break the bound on `live_at`.
  relay.set_stalled(false);
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }, 6s));
  const auto live_at = std::chrono::steady_clock::now();
  // Nothing for twice the ping interval (1 s), then the fixed 2 s wait; generous slack for a loaded machine.
  EXPECT_GE(dropped_at - stalled_at, 900ms);
  // The lower bound sits 100 ms under the 1 s deadline because the last frame may have come
  // shortly before the stall. The bound on `live_at` adds up to 1 s + 2 s + 2.5 s = 5.5 s.
  EXPECT_LT(dropped_at - stalled_at, 2500ms);
  EXPECT_LT(live_at - stalled_at, 1s + realtime_retry_delay + 2500ms);
  EXPECT_GE(loop.status->connections.load(), 2u);
  const auto messages = capture.messages();
  EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& m) { return m.starts_with("realtime: nothing from the service for 1000 ms"); }));
}

TEST_F(RealtimeLinkFaults, CommitsMadeWhileTheServiceIsUnreachableAreJournaledAndSentOnceAtTheNextStart) {
  WsRelay relay(service->port());
  relay.set_stalled(true);  // every handshake stalls: the link is down from the start
  const std::int64_t start = seq();
  {
    // The inner scope destroys the first loop, and with it its hold on the journal, before the
    // second one opens the same file.
    RealtimeConfig made = config(relay.api_base(), start);
    made.journal_path = journal;
    // Short times let connection attempts fail and repeat quickly while the commits wait.
    made.ping_after = 100ms;
    made.retry_delay = 100ms;
    RunningLoop first(std::move(made));
    first.start();
    first.send(despawn_commit(7, "offline-7"));
    first.send(despawn_commit(8, "offline-8"));
    // Read from the file while the loop is still running, so the commits are shown to be on disk
    // before stop() gets a chance to write them.
    ASSERT_TRUE(eventually([&] { return journaled() == 2; })) << "the commits are only in memory";
    first.stop();  // the program ends with the link still down
  }
  // Shows that the first run delivered nothing, so what is stored later comes from the second
  // run's reading of the journal.
  EXPECT_TRUE(stored_ids(start).empty());

  RealtimeConfig made = config(service->api_base(), start);
  made.journal_path = journal;
  RunningLoop second(std::move(made));
  second.start();
  ASSERT_TRUE(eventually([&] { return second.status->live.load() && second.status->unconfirmed.load() == 0; }));
  // Checks the order as well as the number: journaled commits go out in the order they were made.
  EXPECT_EQ(stored_ids(start), (std::vector<std::string>{"offline-7", "offline-8"}));
  // The board was built without them: the journal hands them to it as well.
  EXPECT_TRUE(eventually([&] { return commands_received(second.events()) == 2; }));
  second.stop();  // confirmations reach the file with the next write or when the journal closes
  EXPECT_EQ(journaled(), 0u);
}

TEST_F(RealtimeLinkFaults, AJournalOfAnotherAccountOrOfAViewedBoardIsDiscarded) {
  const std::int64_t start = seq();
  // `user_id` and `read_only` describe the loop that finds the journal; the journal itself is
  // written for "demo-user" in both rows. `log_start` is the beginning of the warning that the row
  // must produce.
  struct Case {
    const char* name;
    std::string user_id;
    bool read_only;
    const char* log_start;
  };
  const Case cases[] = {
      {"another account", "guest-user", false, "realtime: discarding 1 unconfirmed commits of board demo-welcome kept for another"},
      {"viewed board", "demo-user", true, "realtime: discarding 1 unconfirmed commits of board demo-welcome: the board is only viewed"},
  };
  for (const auto& c : cases) {
    {
      // Leaves behind what an earlier run would: one commit kept under the session "earlier". The
      // scope closes the journal before the loop opens the same file.
      auto left = CommitJournal::start(journal, {"demo-user", std::string(faults_board)});
      ASSERT_TRUE(left);
      left->keep("left-" + std::string(c.name), "earlier", R"({"client_event_id":"x","event_type":"world_commit","payload":{},"session_id":"earlier","type":"commit"})");
    }
    kavelo::testing::LogCapture capture{"warn"};
    RealtimeConfig made = config(service->api_base(), start);
    made.journal_path = journal;
    made.user_id = c.user_id;
    made.read_only = c.read_only;
    RunningLoop loop(std::move(made));
    loop.start();
    ASSERT_TRUE(eventually([&] { return loop.status->live.load(); })) << c.name;
    EXPECT_EQ(loop.status->unconfirmed.load(), 0u) << c.name;
    EXPECT_EQ(journaled(), 0u) << c.name;
    // The two cases end differently on disk. For another account the file is there but holds no
    // entries; for a viewed board there must be no file, which journaled() alone cannot tell
    // apart.
    EXPECT_EQ(std::filesystem::exists(journal), !c.read_only) << c.name;
    const auto messages = capture.messages();
    EXPECT_TRUE(std::ranges::any_of(messages, [&](const std::string& m) { return m.starts_with(c.log_start); })) << c.name;
  }
  // Discarded means not sent either: neither case may have added an event to the board.
  EXPECT_TRUE(stored_ids(start).empty());
}

// The child half of the next test, run as a process of its own: it connects through a relay that swallows
// its echoes, sends one commit and waits to be killed.
TEST(RealtimeKilledProcess, ChildSendsAndWaits) {
  // In an ordinary run of the test program the variable is not set and the test skips itself. The
  // parent sets it together with the other four, which are read below without a check.
  const char* api = std::getenv("KAVELO_TEST_CHILD_API");
  if (api == nullptr) GTEST_SKIP() << "run by the killed-process test only";
  const std::uint16_t service_port = static_cast<std::uint16_t>(std::stoi(std::getenv("KAVELO_TEST_CHILD_PORT")));
  // The relay lives in the child, so the kill takes it down together with the connection.
  WsRelay relay(service_port);
  RealtimeConfig made;
  made.session_id = new_uuid_v4_string();
  made.display_name = "Kill";
  made.ws_url = realtime_ws_url(relay.api_base(), faults_board, made.session_id, made.display_name);
  made.api_base = api;
  made.board_id = std::string(faults_board);
  made.token = std::getenv("KAVELO_TEST_CHILD_TOKEN");
  made.start_seq = std::stoll(std::getenv("KAVELO_TEST_CHILD_SEQ"));
  made.journal_path = std::getenv("KAVELO_TEST_CHILD_JOURNAL");
  made.user_id = "demo-user";
  relay.drop_echoes(made.session_id, 1.0, 1);
  RunningLoop loop(std::move(made));
  loop.start();
  loop.send(despawn_commit(9, "killed-9"));
  std::this_thread::sleep_for(60s);  // killed long before
}

TEST_F(RealtimeLinkFaults, AnEditWhoseEchoHadNotComeWhenTheProcessWasKilledReachesTheServiceOnce) {
  const std::int64_t start = seq();
  std::filesystem::create_directories(folder);
  // The link resolves to the running test binary, so parent and child are the same build.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The child runs its one test whatever shard this process is.
    if (!std::string_view(*entry).starts_with("GTEST_")) environment.emplace_back(*entry);
  }
  environment.push_back("KAVELO_TEST_CHILD_API=" + service->api_base());
  environment.push_back("KAVELO_TEST_CHILD_PORT=" + std::to_string(service->port()));
  environment.push_back("KAVELO_TEST_CHILD_TOKEN=" + owner_token);
  environment.push_back("KAVELO_TEST_CHILD_SEQ=" + std::to_string(start));
  environment.push_back("KAVELO_TEST_CHILD_JOURNAL=" + journal.string());
  std::vector<char*> env_pointers;
  // Taken after the last push_back, since growing the vector would move the strings and leave
  // earlier pointers dangling.
  for (auto& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  std::string filter = "--gtest_filter=RealtimeKilledProcess.ChildSendsAndWaits";
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
  pid_t child = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Hides the child's own test report; its standard error stays visible.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), env_pointers.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Killed once the commit is stored and journaled, its echo swallowed: nothing confirmed it.
  const bool sent = eventually([&] { return journaled() == 1 && stored_ids(start).size() == 1; }, 20s);
  ::kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Checked after the kill and the waitpid, so a failure here leaves no child running.
  ASSERT_TRUE(sent) << "the child never sent its commit";
  // A child that had ended by itself, for example on a failed check, would have exited normally
  // and would not have tested a kill.
  ASSERT_TRUE(WIFSIGNALED(status));

  // A new session without the relay: the resent commit is answered directly, and that answer
  // clears it.
  RealtimeConfig made = config(service->api_base(), start);
  made.journal_path = journal;
  RunningLoop next(std::move(made));
  next.start();
  ASSERT_TRUE(eventually([&] { return next.status->live.load() && next.status->unconfirmed.load() == 0; }));
  // The commit was already stored before the kill, so sending it again must not add a second
  // event.
  EXPECT_EQ(stored_ids(start), std::vector<std::string>{"killed-9"});
  next.stop();
  EXPECT_EQ(journaled(), 0u);
}

}  // namespace
