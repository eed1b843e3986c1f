// Slow work (password hashes, large uploads, database writes) beside the realtime relay: it runs on workers,
// and each board's commits keep one order.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"
#include "support/eventually.hpp"
#include "support/test_folder.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;

std::string numbered_commit(const std::string& client_event_id) {
  return json{{"type", "commit"},
              {"event_type", "world_commit"},
              {"client_event_id", client_event_id},
              {"payload", {{"actions", json::array()}, {"id", client_event_id}}}}
      .dump();
}

class SlowWorkTest : public ServiceTest {
 protected:
  std::filesystem::path folder = temp_folder_for_test("kavelo-slow-work-");

  void SetUp() override {
    std::filesystem::remove_all(folder);
    start(stored());
  }
  void TearDown() override {
    service.reset();
    std::filesystem::remove_all(folder);
  }

  local_service::Options stored() {
    auto options = quick_service_options();
    options.state_dir = folder / "state";
    return options;
  }

  std::unique_ptr<WireSocket> join(const std::string& session_id, const std::string& token) {
    auto socket = WireSocket::connect(service->port(),
                                      "/api/v1/boards/demo-welcome/ws?session_id=" + session_id, token);
    EXPECT_TRUE(socket);
    return socket;
  }

  // The next `count` commits a socket hears: (seq, client event id) in arrival order.
  static std::vector<std::pair<std::int64_t, std::string>> commits_heard(WireSocket& socket, std::size_t count) {
    std::vector<std::pair<std::int64_t, std::string>> heard;
    while (heard.size() < count) {
      const auto text = socket.read_type("commit");
      if (!text) break;
      const auto message = json::parse(*text);
      heard.emplace_back(message["seq"].get<std::int64_t>(), message["client_event_id"].get<std::string>());
    }
    return heard;
  }
};

TEST_F(SlowWorkTest, ACommitIsRelayedWhileALoginComputesItsHash) {
  // The demo users were hashed with few rounds; under a million, a login pads its check to a million and
  // replaces the hash: more than a second of one worker, the only one handlers have.
  service.reset();
  auto costly = stored();
  costly.password_rounds = 1'000'000;
  costly.worker_threads = 1;
  start(costly);
  auto author = join("author", owner_token);
  auto reader = join("reader", guest_token);
  std::atomic<bool> login_answered = false;
  std::thread login([&] {
    const auto response = call("POST", "/login", "", R"({"email":"demo@kavelo.local","password":"demo"})");
    EXPECT_EQ(response.status, 200);
    login_answered = true;
  });
  ASSERT_TRUE(test::eventually([&] {
    for (const auto& request : service->requests()) {
      if (request.path == "/api/v1/login") return true;
    }
    return false;
  }));
  author->send_text(numbered_commit("during-login"));
  const auto heard = commits_heard(*reader, 1);
  EXPECT_FALSE(login_answered) << "the commit waited for the login";
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].second, "during-login");
  login.join();
}

TEST_F(SlowWorkTest, CommitsFromManySessionsReachEverySessionInTheOrderTheyAreStored) {
  constexpr int sessions = 4;
  constexpr int each = 40;
  std::vector<std::unique_ptr<WireSocket>> sockets;
  for (int index = 0; index < sessions; ++index) {
    sockets.push_back(join("s" + std::to_string(index), index % 2 == 0 ? owner_token : guest_token));
  }
  // Sent without waiting, interleaved over the sessions, so that the service has many in flight at once.
  for (int round = 0; round < each; ++round) {
    for (int index = 0; index < sessions; ++index) {
      sockets[index]->send_text(numbered_commit("s" + std::to_string(index) + ":" + std::to_string(round)));
    }
  }
  const auto first = commits_heard(*sockets[0], sessions * each);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(sessions * each));
  for (std::size_t at = 0; at < first.size(); ++at) EXPECT_EQ(first[at].first, 4 + static_cast<std::int64_t>(at));
  for (int index = 1; index < sessions; ++index) EXPECT_EQ(commits_heard(*sockets[index], sessions * each), first);
  // Each session's commits in the order it sent them.
  std::map<std::string, int> next_round;
  for (const auto& [seq, id] : first) {
    const auto colon = id.find(':');
    EXPECT_EQ(std::stoi(id.substr(colon + 1)), next_round[id.substr(0, colon)]++) << id;
  }
  // Stored as delivered.
  const auto events = json::parse(call("GET", "/boards/demo-welcome/events?since=3&limit=2000", owner_token).body);
  ASSERT_EQ(events.size(), first.size());
  for (std::size_t at = 0; at < first.size(); ++at) {
    EXPECT_EQ(events[at]["seq"], first[at].first);
    EXPECT_EQ(events[at]["client_event_id"], first[at].second);
  }
}

TEST_F(SlowWorkTest, UploadsOnSeveralConnectionsAreStoredWhileCommitsFlow) {
  // Two uploads carry the same bytes: they are kept under one hash, written by two workers at once.
  const std::vector<std::string> contents = {std::string(3 << 20, 'a'), std::string(3 << 20, 'b'),
                                             std::string(3 << 20, 'a'), std::string(1 << 20, 'c')};
  std::vector<std::string> keys(contents.size());
  std::vector<std::thread> uploads;
  for (std::size_t index = 0; index < contents.size(); ++index) {
    uploads.emplace_back([&, index] {
      auto [type, body] = multipart_body("file", "f" + std::to_string(index) + ".bin", "application/octet-stream",
                                         contents[index]);
      const auto response = call("POST", "/boards/demo-welcome/files", owner_token, body, {{"Content-Type", type}});
      EXPECT_EQ(response.status, 200) << response.body;
      keys[index] = json::parse(response.body, nullptr, false).value("object_key", std::string());
    });
  }
  auto author = join("author", owner_token);
  for (int round = 0; round < 30; ++round) author->send_text(numbered_commit("c:" + std::to_string(round)));
  EXPECT_EQ(commits_heard(*author, 30).size(), 30u);
  for (auto& upload : uploads) upload.join();
  for (std::size_t index = 0; index < contents.size(); ++index) {
    SCOPED_TRACE(index);
    const auto presign = call("GET", "/boards/demo-welcome/files/presign?key=" + keys[index], owner_token);
    ASSERT_EQ(presign.status, 200) << presign.body;
    const std::string url = json::parse(presign.body)["url"];
    const auto download = http_request(service->port(), "GET", url.substr(url.find("/api/v1")));
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.body == contents[index]) << "downloaded " << download.body.size() << " bytes";
  }
}

}  // namespace
}  // namespace kavelo::testing
