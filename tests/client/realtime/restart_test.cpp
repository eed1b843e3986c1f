#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/client/rest/sign_in.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "realtime_harness.hpp"

extern char** environ;

namespace {

using nlohmann::json;
using namespace quillmere::client;
using namespace std::chrono_literals;
using kavelo::testing::eventually;
using kavelo::testing::RunningLoop;

constexpr std::string_view restart_board = "demo-welcome";

// The service's executable as a child process on a fixed port and state folder.
class ServiceProcess {
 public:
  ServiceProcess(std::uint16_t port, std::filesystem::path state) : port_(port), state_(std::move(state)) {}
  ~ServiceProcess() {
    kill();
  }

  bool start() {
    const std::string port = std::to_string(port_);
    const std::string state = state_.string();
    std::vector<std::string> arguments = {KAVELO_LOCAL_SERVICE_EXE, "--port", port, "--state", state, "--seed", KAVELO_DEMO_SEED,
                                          "--password-rounds", "1000"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    output_ = output[0];
    if (spawned != 0) return false;
    return ready();
  }

  // The service prints its "listening on" line once it is seeded and serving.
  bool ready() const {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (seen.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd wanted{output_, POLLIN, 0};
      if (poll(&wanted, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(output_, chunk, sizeof chunk);
      if (got <= 0) return false;
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    return seen.starts_with("listening on");
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(output_);
    output_ = -1;
  }

  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

 private:
  std::uint16_t port_;
  std::filesystem::path state_;
  pid_t pid_ = -1;
  int output_ = -1;  // kept open while the child lives, so that its writes never meet a closed pipe
};

RealtimeConfig loop_config(const std::string& api_base, std::string token, std::int64_t start_seq, std::string name) {
  RealtimeConfig config;
  config.session_id = new_uuid_v4_string();
  config.display_name = std::move(name);
  config.ws_url = realtime_ws_url(api_base, restart_board, config.session_id, config.display_name);
  config.api_base = api_base;
  config.board_id = std::string(restart_board);
  config.token = std::move(token);
  config.start_seq = start_seq;
  return config;
}

RealtimeOutgoing numbered_commit(std::uint64_t index, std::string client_event_id) {
  const json despawn = {{"type", "despawn"}, {"entity", (1ULL << 32) + index}};
  json payload = {{"actions", json::array({{{"forward", json::array({despawn})}}})}};
  return {RealtimeOutgoing::Commit{"world_commit", std::move(client_event_id), std::move(payload)}};
}

// How often B's board host was handed each of A's commits, by number.
std::map<std::uint64_t, int> received_numbers(std::vector<RealtimeEvent>& events) {
  std::map<std::uint64_t, int> seen;
  for (const auto& event : events) {
    const auto* commands = std::get_if<RealtimeEvent::Commands>(&event.value);
    if (commands == nullptr) continue;
    for (const auto& command : commands->commands) ++seen[command.entity().to_bits() - (1ULL << 32)];
  }
  return seen;
}

TEST(RealtimeRestart, ACommitStreamSurvivesAKilledAndRestartedService) {
  const auto state = std::filesystem::temp_directory_path() / ("kavelo-realtime-restart-" + new_uuid_v4_string());
  std::filesystem::create_directories(state);
  ServiceProcess service(kavelo::testing::closed_port(), state);
  ASSERT_TRUE(service.start());

  auto token_a = kavelo::testing::run_awaitable(sign_in_with_password(service.api_base(), "demo@kavelo.local", "demo"));
  auto token_b = kavelo::testing::run_awaitable(sign_in_with_password(service.api_base(), "guest@kavelo.local", "guest"));
  ASSERT_TRUE(token_a) << token_a.error();
  ASSERT_TRUE(token_b) << token_b.error();
  auto rest = RestClient::with_token(service.api_base(), *token_a);
  ASSERT_TRUE(rest);
  const auto before = kavelo::testing::run_awaitable(fetch_events(*rest, std::string(restart_board), 0));
  ASSERT_TRUE(before) << before.error();
  const std::int64_t start = before->max_seq;

  RunningLoop a(loop_config(service.api_base(), *token_a, start, "A"));
  RunningLoop b(loop_config(service.api_base(), *token_b, start, "B"));
  a.start();
  b.start();
  ASSERT_TRUE(eventually([&] { return a.status->live.load() && b.status->live.load(); }));

  constexpr std::uint64_t total = 500;
  std::vector<std::string> ids;
  for (std::uint64_t index = 0; index < total; ++index) {
    ids.push_back("a-" + std::to_string(index) + "-" + new_uuid_v4_string());
    a.send(numbered_commit(index, ids.back()));
    if (index == total / 2) {
      service.kill();
      ASSERT_TRUE(service.start());
    }
    std::this_thread::sleep_for(6ms);
  }

  ASSERT_TRUE(eventually(
      [&] {
        return received_numbers(b.events()).size() == total && a.status->unconfirmed.load() == 0 && a.status->live.load() &&
               b.status->live.load();
      },
      12s))
      << "B has " << received_numbers(b.events()).size() << ", A waits for " << a.status->unconfirmed.load();
  EXPECT_GE(a.status->connections.load(), 2u);

  const auto after = kavelo::testing::run_awaitable(fetch_events(*rest, std::string(restart_board), start));
  ASSERT_TRUE(after) << after.error();
  std::vector<std::string> stored;
  for (const auto& event : after->events) {
    if (event["client_event_id"].is_string()) stored.push_back(event["client_event_id"]);
  }
  EXPECT_EQ(stored, ids) << "each of A's ids once, in A's order";

  const auto seen = received_numbers(b.events());
  for (std::uint64_t index = 0; index < total; ++index) EXPECT_EQ(seen.count(index) ? seen.at(index) : 0, 1) << index;

  EXPECT_TRUE(eventually([&] { return a.status->last_seq.load() == after->max_seq && b.status->last_seq.load() == after->max_seq; }, 3s))
      << a.status->last_seq.load() << " " << b.status->last_seq.load() << " " << after->max_seq;

  a.stop();
  b.stop();
  service.kill();
  std::filesystem::remove_all(state);
}

}  // namespace
