/*
 * Kills the service in the middle of a stream of 500 commits and checks that none is lost, doubled
 * or reordered. Two loops share a board: A sends the commits, and B collects what its board host
 * is handed. Each commit carries its number in the entity id, by which B's copies are counted, and
 * a client event id, by which the stored events are compared with the order of sending. The
 * service comes back on the same port and state folder, so the loops and the REST client go on
 * with the URLs and tokens they have.
 */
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
#include "service_process.hpp"

namespace {

using nlohmann::json;
using namespace quillmere::client;
using namespace std::chrono_literals;
using kavelo::testing::eventually;
using kavelo::testing::RunningLoop;
using kavelo::testing::ServiceProcess;

constexpr std::string_view restart_board = "demo-welcome";

// The session id is new on each call, so A and B count as different sessions, and it must be set
// before the URL that carries it.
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

// The number sits in the low half of the entity id: index 5 becomes 4294967296 + 5 = 4294967301.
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
    // Takes the offset off again, so entity 4294967301 counts under 5; a commit handed over twice
    // shows as 2.
    for (const auto& command : commands->commands) ++seen[command.entity().to_bits() - (1ULL << 32)];
  }
  return seen;
}

TEST(RealtimeRestart, ACommitStreamSurvivesAKilledAndRestartedService) {
  const auto state = std::filesystem::temp_directory_path() / ("kavelo-realtime-restart-" + new_uuid_v4_string());
  std::filesystem::create_directories(state);
  // The port is picked once, so the restarted process answers at the URLs the loops already hold.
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
  // Both loops begin at the board's present end, so what they receive and what is fetched later is
  // this test's own traffic.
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
    // At index 250 the service dies with 251 commits handed to A, the latest of them perhaps
    // unconfirmed; the other 249 follow after the restart.
    if (index == total / 2) {
      service.kill();
      ASSERT_TRUE(service.start());
    }
    std::this_thread::sleep_for(6ms);
  }

  ASSERT_TRUE(eventually(
      [&] {
        // The size counts distinct numbers, so repeats cannot make up for missing ones; those are
        // looked for below.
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
  // at() throws for a number that never came, so a missing one is counted as 0.
  for (std::uint64_t index = 0; index < total; ++index) EXPECT_EQ(seen.count(index) ? seen.at(index) : 0, 1) << index;

  EXPECT_TRUE(eventually([&] { return a.status->last_seq.load() == after->max_seq && b.status->last_seq.load() == after->max_seq; }, 3s))
      << a.status->last_seq.load() << " " << b.status->last_seq.load() << " " << after->max_seq;

  // The loops stop first, so they do not try to reconnect while the service and its folder go
  // away.
  a.stop();
  b.stop();
  service.kill();
  std::filesystem::remove_all(state);
}

}  // namespace
