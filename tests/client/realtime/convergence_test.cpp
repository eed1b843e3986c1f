// Three clients of the real service edit a board while their links fail in every way a link fails: echoes
// lost, connections cut, a link stalled for longer than the liveness deadline, the service killed and
// restarted, a client editing while it is cut off. Afterwards every client's board must be the service's
// log replayed in order, with every edit stored exactly once.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"
#include "quillmere/client/events/commands_from_events.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/client/rest/sign_in.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "realtime_harness.hpp"
#include "service_process.hpp"
#include "ws_relay.hpp"

namespace {

using nlohmann::json;
using namespace quillmere::client;
using namespace std::chrono_literals;
using kavelo::testing::eventually;
using kavelo::testing::RunningLoop;
using kavelo::testing::ServiceProcess;
using kavelo::testing::WsRelay;

constexpr std::string_view convergence_board = "demo-welcome";
constexpr int client_count = 3;
constexpr std::uint64_t shared_entities = 4;
// Short enough for twenty rounds to fit in well under a minute; the rules are the same as at full length.
constexpr auto round_ping_after = 100ms;

// A board as a client sees it: one value per entity and field. Each client writes only its own field, also
// on the shared entities, so the result cannot depend on how the clients' edits interleave: only a lost,
// doubled or stale edit changes it.
using Board = std::map<std::pair<std::uint64_t, std::string>, std::int64_t>;

void apply_to(Board& board, const std::vector<quillmere::core::WorldCommand>& commands) {
  for (const auto& command : commands) {
    const auto* set = std::get_if<quillmere::core::WorldCommand::SetComponent>(&command.kind);
    if (set == nullptr) continue;
    board[{command.entity().to_bits(), set->component["type"].get<std::string>()}] = set->component["v"].get<std::int64_t>();
  }
}

json set_command(std::uint64_t entity, const std::string& field, std::int64_t value) {
  return {{"type", "set_component"}, {"entity", entity}, {"component", {{"type", field}, {"v", value}}}};
}

struct Client {
  std::unique_ptr<WsRelay> relay;
  std::unique_ptr<RunningLoop> loop;
  std::string session_id;
  std::string field;
  Board board;

  void take_events() {
    for (auto& event : loop->events()) {
      if (auto* commands = std::get_if<RealtimeEvent::Commands>(&event.value)) apply_to(board, commands->commands);
    }
    loop->events().clear();
  }
};

class RealtimeConvergence : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::filesystem::temp_directory_path() / ("kavelo-convergence-" + new_uuid_v4_string());
    std::filesystem::create_directories(state_);
    service_ = std::make_unique<ServiceProcess>(kavelo::testing::closed_port(), state_);
    ASSERT_TRUE(service_->start());
    for (const auto& [email, password] : {std::pair{"demo@kavelo.local", "demo"}, std::pair{"guest@kavelo.local", "guest"}}) {
      auto token = kavelo::testing::run_awaitable(sign_in_with_password(service_->api_base(), email, password));
      ASSERT_TRUE(token) << token.error();
      tokens_.push_back(*token);
    }
  }

  void TearDown() override {
    service_.reset();
    std::filesystem::remove_all(state_);
  }

  std::expected<EventsSince, std::string> events_since(std::int64_t since) {
    auto rest = RestClient::with_token(service_->api_base(), tokens_[0]);
    if (!rest) return std::unexpected(rest.error());
    return kavelo::testing::run_awaitable(fetch_events(*rest, std::string(convergence_board), since));
  }

  // One round: the clients start from the board as it is and edit it under the faults `seed` chooses.
  void run_round(std::uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    const auto start = events_since(0);
    ASSERT_TRUE(start) << start.error();

    std::vector<Client> group(client_count);
    for (int index = 0; index < client_count; ++index) {
      Client& client = group[index];
      client.relay = std::make_unique<WsRelay>(service_->port());
      client.session_id = new_uuid_v4_string();
      client.field = "f" + std::to_string(index);
      RealtimeConfig config;
      config.session_id = client.session_id;
      config.display_name = "C" + std::to_string(index);
      config.ws_url = realtime_ws_url(client.relay->api_base(), convergence_board, config.session_id, config.display_name);
      config.api_base = service_->api_base();
      config.board_id = std::string(convergence_board);
      config.token = tokens_[index % tokens_.size()];
      config.start_seq = start->max_seq;
      config.ping_after = round_ping_after;
      config.retry_delay = 50ms;
      client.loop = std::make_unique<RunningLoop>(std::move(config));
      client.loop->start();
    }
    ASSERT_TRUE(eventually([&] { return std::ranges::all_of(group, [](const Client& c) { return c.loop->status->live.load(); }); }));

    std::set<std::string> sent;
    std::int64_t next_value = 1;
    const auto edit = [&](Client& client, int index) {
      const std::uint64_t entity = random() % 2 == 0 ? (1ULL << 32) + random() % shared_entities
                                                      : (2ULL << 32) + static_cast<std::uint64_t>(index) * 16 + random() % 4;
      const std::int64_t value = next_value++;
      client.board[{entity, client.field}] = value;  // applied locally at once, as the board host does
      std::string id = "e-" + std::to_string(seed) + "-" + std::to_string(value) + "-" + new_uuid_v4_string();
      sent.insert(id);
      json payload = {{"actions", json::array({{{"forward", json::array({set_command(entity, client.field, value)})}}})}};
      client.loop->send({RealtimeOutgoing::Commit{"world_commit", std::move(id), std::move(payload)}});
    };
    const auto edits = [&](int count) {
      for (int step = 0; step < count; ++step) {
        const int index = static_cast<int>(random() % client_count);
        edit(group[index], index);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4));
      }
    };

    const int lossy = static_cast<int>(random() % client_count);
    group[lossy].relay->drop_echoes(group[lossy].session_id, 0.5, seed);
    edits(8);
    // Lost echoes, then a new connection: the catch-up hands back commits the client already has.
    group[lossy].relay->cut();
    edits(6);
    group[lossy].relay->drop_echoes({}, 0, 0);

    // A link that goes silent without closing must be noticed and replaced.
    const int silent = static_cast<int>(random() % client_count);
    const auto connections_before = group[silent].loop->status->connections.load();
    group[silent].relay->set_stalled(true);
    edits(6);
    EXPECT_TRUE(eventually([&] { return !group[silent].loop->status->live.load(); }, 10 * round_ping_after + 2s))
        << "a stalled link still counts as live";
    group[silent].relay->set_stalled(false);
    EXPECT_TRUE(eventually([&] { return group[silent].loop->status->connections.load() > connections_before; }));

    // One client edits while it is cut off, then the service dies and comes back.
    const int offline = static_cast<int>(random() % client_count);
    group[offline].relay->set_stalled(true);
    group[offline].relay->cut();
    for (int step = 0; step < 4; ++step) edit(group[offline], offline);
    if (random() % 2 == 0) {
      service_->kill();
      edits(4);
      ASSERT_TRUE(service_->start());
    }
    group[offline].relay->set_stalled(false);
    edits(6);

    // Settled once the log holds every edit sent and every client has read that far. A client's commit can
    // still wait in its outgoing queue, uncounted as unconfirmed, so a log read before all edits are in it
    // could gain commits after the clients were judged caught up.
    const auto holds_every_edit = [&](const EventsSince& events) {
      std::size_t found = 0;
      for (const auto& event : events.events) {
        if (event["client_event_id"].is_string() && sent.contains(event["client_event_id"].get<std::string>())) ++found;
      }
      return found >= sent.size();
    };
    std::optional<EventsSince> log;
    const auto settled = [&] {
      auto now = events_since(start->max_seq);
      if (!now || !holds_every_edit(*now)) return false;
      const bool caught_up = std::ranges::all_of(group, [&](const Client& c) {
        return c.loop->status->live.load() && c.loop->status->unconfirmed.load() == 0 && c.loop->status->last_seq.load() >= now->max_seq;
      });
      if (caught_up) log = std::move(*now);
      return caught_up;
    };
    ASSERT_TRUE(eventually(settled, 20s)) << "an edit never reached the log, or the clients never caught up";

    Board replayed;
    std::multiset<std::string> stored;
    for (const auto& event : log->events) {
      apply_to(replayed, commands_from_events(std::span<const json>(&event, 1)));
      if (event["client_event_id"].is_string()) stored.insert(event["client_event_id"].get<std::string>());
    }
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), sent) << "an edit is missing";
    EXPECT_EQ(stored.size(), sent.size()) << "an edit is stored twice";
    for (int index = 0; index < client_count; ++index) {
      group[index].take_events();
      EXPECT_EQ(group[index].board, replayed) << "client " << index << " differs from the service's log";
    }
    for (auto& client : group) client.loop->stop();
  }

  std::filesystem::path state_;
  std::unique_ptr<ServiceProcess> service_;
  std::vector<std::string> tokens_;
};

TEST_F(RealtimeConvergence, EveryClientEndsWithTheServicesLogUnderLostEchoesCutsStallsAndRestarts) {
  constexpr std::uint64_t rounds = 20;
  for (std::uint64_t seed = 1; seed <= rounds && !HasFatalFailure(); ++seed) {
    run_round(seed);
    if (HasFailure()) {
      ADD_FAILURE() << "the failing round's seed is " << seed;
      break;
    }
  }
}

}  // namespace
