// A client killed in any phase of its connection loses none of the commits it was handed: the next start
// on the same journal gets each of them stored exactly once.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/client_fixture.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "realtime_harness.hpp"

// Handed to posix_spawn below, so the child runs with this process's environment.
extern char** environ;

namespace {

using namespace quillmere::client;
using namespace std::chrono_literals;
using kavelo::testing::eventually;

constexpr std::string_view kill_board = "demo-welcome";

// A loopback port that takes connections and never answers: the kernel completes each TCP handshake into
// the backlog of a socket that is never accepted from, so a request sent there waits for ever.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the value-initialised address, so the kernel picks a free one;
    // getsockname then writes the chosen port back into `address`.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no silent listener";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The loop in a child process, killed once it has reported taking its three commits.
class LoopChild {
 public:
  // The executable's path becomes argv[0], ahead of the caller's arguments. If a pipe cannot be
  // made, the constructor returns with pid_ and output_ at -1: kill() then does nothing, and
  // report() polls a negative descriptor, which poll ignores, so it returns an empty string at its
  // limit.
  explicit LoopChild(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KAVELO_REALTIME_CHILD_EXE);
    // These pointers reach into the strings of `arguments`, so they are taken after the insert,
    // which moves those strings.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    int input[2];
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates do not carry O_CLOEXEC, so the child keeps its standard streams while the
    // original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // pid_ has no defined value after a failed spawn; -1 keeps kill() from signalling it.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    output_ = output[0];
    // Nothing is written to this end. Holding it open keeps the child's standard input from
    // reaching its end before the destructor runs.
    input_ = input[1];
  }
  ~LoopChild() {
    kill();
    if (output_ >= 0) ::close(output_);
    if (input_ >= 0) ::close(input_);
  }
  LoopChild(const LoopChild&) = delete;
  LoopChild& operator=(const LoopChild&) = delete;

  // The child's report line, or what it wrote before it ended or the time ran out.
  std::string report(std::chrono::milliseconds limit) const {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + limit;
    // Each poll waits at most 100 ms, so the deadline is looked at again even when the child stays
    // silent.
    while (seen.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd wanted{output_, POLLIN, 0};
      if (::poll(&wanted, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t got = ::read(output_, chunk, sizeof chunk);
      // A read of 0 means that the write end is closed, which a child that ends early also causes;
      // the partial text then shows up in the test's comparison.
      if (got <= 0) break;
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    return seen;
  }

  // SIGKILL gives the child no chance to flush or close anything. The waitpid returns once it is
  // gone, so the journal has no second writer when the next loop opens it. Resetting pid_ makes
  // the destructor's later call harmless: the number could by then belong to another process.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
};

struct Phase {
  std::string name;
  std::string ws_base;   // the API base whose WebSocket URL the child opens
  std::string api_base;  // the child's catch-up
  std::string wait_for;  // what the child waits for before it hands over its commits
  std::string report;    // the loop's state the child must report when it has taken them
};

class RealtimeHandOverTest : public kavelo::testing::ClientServiceTest {
 protected:
  // Fetches the board's events from seq 0 for their max_seq. A failed fetch is recorded as a test
  // failure and gives 0.
  std::int64_t current_seq() {
    const auto events = kavelo::testing::run_awaitable(fetch_events(signed_in_client(), std::string(kill_board), 0));
    EXPECT_TRUE(events) << events.error();
    return events ? events->max_seq : 0;
  }

  // Names the same board and the user "demo-user" that the child is started with, under a new
  // session id. `start_seq` is the seq from before the child ran, so the catch-up covers whatever
  // the child managed to store.
  RealtimeConfig fresh_config(const std::filesystem::path& journal, std::int64_t start_seq) const {
    RealtimeConfig config;
    config.session_id = new_uuid_v4_string();
    config.display_name = "Fresh";
    config.ws_url = realtime_ws_url(service->api_base(), kill_board, config.session_id, config.display_name);
    config.api_base = service->api_base();
    config.board_id = std::string(kill_board);
    config.token = owner_token;
    config.user_id = "demo-user";
    config.journal_path = journal;
    config.start_seq = start_seq;
    return config;
  }

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kavelo-kill-" + new_uuid_v4_string());
};

TEST_F(RealtimeHandOverTest, EveryCommitHandedOverIsStoredOnceAfterAKillInAnyPhase) {
  SilentListener silent;
  const std::string down = kavelo::testing::closed_api_base();
  const std::string up = service->api_base();
  // Each row aims the WebSocket and the catch-up separately. In the third, the socket opens at the
  // real service but the catch-up goes to the silent port, so the child reports connections=1 and
  // live=0.
  const std::vector<Phase> phases = {
      {"service down", down, down, "none", "taken connections=0 live=0\n"},
      {"socket opening, never answered", silent.api_base(), up, "none", "taken connections=0 live=0\n"},
      {"catch-up, never answered", up, silent.api_base(), "connected", "taken connections=1 live=0\n"},
      {"live", up, up, "live", "taken connections=1 live=1\n"},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    // The row's index names the file, so the third phase uses "2.journal" and no phase inherits
    // another's commits.
    const auto journal = folder / (std::to_string(&phase - phases.data()) + ".journal");
    // Taken before the child starts, so the fetch at the end of the phase leaves out the commits
    // of earlier phases.
    const std::int64_t start = current_seq();
    const std::vector<std::string> ids = {new_uuid_v4_string(), new_uuid_v4_string(), new_uuid_v4_string()};
    {
      LoopChild child({phase.ws_base, phase.api_base, std::string(kill_board),
                       owner_token, "demo-user", journal.string(), phase.wait_for, ids[0], ids[1], ids[2]});
      EXPECT_EQ(child.report(30s), phase.report);
      child.kill();
    }

    kavelo::testing::RunningLoop fresh(fresh_config(journal, start));
    fresh.start();
    EXPECT_TRUE(eventually([&] { return fresh.status->live.load() && fresh.status->unconfirmed.load() == 0; }, 15s));
    fresh.stop();

    const auto events = kavelo::testing::run_awaitable(fetch_events(signed_in_client(), std::string(kill_board), start));
    ASSERT_TRUE(events) << events.error();
    std::map<std::string, int> stored;
    for (const auto& event : events->events) {
      if (event.contains("client_event_id") && event["client_event_id"].is_string()) ++stored[event["client_event_id"]];
    }
    // A lost commit reads as 0, since operator[] inserts a zero count, and one stored twice reads
    // as 2; both fail.
    for (const auto& id : ids) EXPECT_EQ(stored[id], 1) << id;
  }
  std::filesystem::remove_all(folder);
}

TEST_F(RealtimeHandOverTest, ABurstOfCommitsIsFlushedToTheJournalOnce) {
  kavelo::testing::RunningLoop loop(fresh_config(folder / "burst.journal", current_seq()));
  // All hundred commits are queued before start(), so the loop finds them waiting together when it
  // first runs.
  for (int index = 0; index < 100; ++index) {
    const nlohmann::json despawn = {{"type", "despawn"}, {"entity", (1ULL << 32) + static_cast<std::uint64_t>(index)}};
    nlohmann::json payload = {{"actions", nlohmann::json::array({{{"forward", nlohmann::json::array({despawn})}}})}};
    loop.send({RealtimeOutgoing::Commit{"world_commit", new_uuid_v4_string(), std::move(payload)}});
  }
  loop.start();
  ASSERT_TRUE(eventually([&] {
    return loop.status->handled.load() == 100 && loop.status->unconfirmed.load() == 0 && loop.status->live.load();
  }));
  // Read before stop(), so that whatever closing the journal does stays out of the count.
  EXPECT_EQ(loop.status->journal_syncs.load(), 1u);
  loop.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
