/*
 * Runs the service executable as a child process, kills it right after it has echoed a hundred
 * commits, and starts it again on the same port and state folder to check that no echoed commit is
 * lost. launch() forks, executes and reads the child's first output line to learn its port; the
 * test then talks to that port over HTTP and WebSocket. The second process has to accept the token
 * that the first one issued.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/wire_client.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;

// The executable as `make run` starts it, with its output line read from a pipe.
struct RunningService {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string first_line;
};

RunningService launch(const std::filesystem::path& state, std::uint16_t port) {
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    const std::string port_text = std::to_string(port);
    execl(KAVELO_LOCAL_SERVICE_EXE, KAVELO_LOCAL_SERVICE_EXE, "--port", port_text.c_str(), "--state", state.c_str(), "--seed",
          KAVELO_DEMO_SEED, "--password-rounds", "1000", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves without running the exit handlers or flushing
    // the stdio buffers copied from the test process.
    _exit(127);
  }
  // While the parent holds a write end, a child that dies before printing a newline would leave
  // the read below waiting forever.
  close(output[1]);
  RunningService running{pid, 0, {}};
  char character = 0;
  while (read(output[0], &character, 1) == 1 && character != '\n') running.first_line.push_back(character);
  close(output[0]);
  const std::string prefix = "listening on http://127.0.0.1:";
  if (running.first_line.starts_with(prefix)) {
    // stoi stops at the first character that is no digit, so "8123/api/v1" gives 8123.
    running.port = static_cast<std::uint16_t>(std::stoi(running.first_line.substr(prefix.size())));
  }
  return running;
}

TEST(LocalServiceExecutable, KeepsEveryEchoedCommitOverAKill) {
  const auto state = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service_restart";
  std::filesystem::remove_all(state);
  auto first = launch(state, 0);
  // Port 0 stands for every failed launch. Stopping here also keeps a pid of -1 from reaching
  // kill(), which would then signal every process it may.
  ASSERT_NE(first.port, 0) << first.first_line;
  EXPECT_EQ(first.first_line, "listening on http://127.0.0.1:" + std::to_string(first.port) + "/api/v1");

  const auto login = http_request(first.port, "POST", "/api/v1/login", {{"Content-Type", "application/json"}},
                                  R"({"email":"demo@kavelo.local","password":"demo"})");
  ASSERT_EQ(login.status, 200);
  const std::string token = json::parse(login.body)["access_token"];
  auto socket = WireSocket::connect(first.port, "/api/v1/boards/demo-welcome/ws?session_id=s1", token);
  ASSERT_TRUE(socket);
  std::map<std::string, std::int64_t> echoed;
  for (int index = 0; index < 100; ++index) {
    const std::string id = "s1:" + std::to_string(index);
    socket->send_text(json{{"type", "commit"}, {"event_type", "world_commit"}, {"client_event_id", id},
                           {"payload", {{"actions", json::array()}, {"client_event_id", id}}}}
                          .dump());
  }
  while (echoed.size() < 100) {
    const auto text = socket->read_type("commit");
    ASSERT_TRUE(text);
    const auto commit = json::parse(*text);
    echoed[commit["client_event_id"]] = commit["seq"];
  }
  // SIGKILL cannot be handled, so no shutdown code can save what was echoed but not yet stored.
  kill(first.pid, SIGKILL);
  // Waiting makes sure the old process is gone before the next one takes its port and state.
  waitpid(first.pid, nullptr, 0);
  socket.reset();

  auto second = launch(state, first.port);
  ASSERT_EQ(second.port, first.port) << second.first_line;
  const auto events = http_request(second.port, "GET", "/api/v1/boards/demo-welcome/events?since=0&limit=2000",
                                   {{"Authorization", "Bearer " + token}});
  ASSERT_EQ(events.status, 200) << "the token survived the restart";
  std::map<std::string, std::int64_t> kept;
  for (const auto& event : json::parse(events.body)) {
    if (event["client_event_id"].is_string()) kept[event["client_event_id"]] = event["seq"];
  }
  // A lost commit reads as 0 here, since operator[] inserts a zero for an absent id.
  for (const auto& [id, seq] : echoed) EXPECT_EQ(kept[id], seq) << id;

  // The ordinal of the session persisted too, and a repeated commit keeps its seq.
  auto again = WireSocket::connect(second.port, "/api/v1/boards/demo-welcome/ws?session_id=s1", token);
  ASSERT_TRUE(again);
  again->send_text(json{{"type", "commit"}, {"client_event_id", "s1:7"}, {"payload", {{"client_event_id", "s1:7"}}}}.dump());
  // If no commit arrives, "{}" yields -1 and the comparison fails instead of throwing.
  EXPECT_EQ(json::parse(again->read_type("commit").value_or("{}")).value("seq", -1), echoed["s1:7"]);

  kill(second.pid, SIGTERM);
  int status = 0;
  waitpid(second.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM stops it cleanly";
}

}  // namespace
}  // namespace kavelo::testing
