/*
 * Runs a realtime loop against the fixture's local service and checks connecting, catch-up, live
 * delivery, reconnecting, resync and sending. A typical test notes the board's sequence, starts a
 * loop from it, waits until it is live and then disturbs the service or the connection. The
 * outcome is read from the loop's status, the events it handed over, the captured log and the
 * requests and frames the service recorded. The loop works on other threads, so tests poll with
 * eventually() for a state before they check what follows from it.
 */
#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "realtime_harness.hpp"
#include "support/log_capture.hpp"

namespace {

using nlohmann::json;
using namespace quillmere::client;
using namespace std::chrono_literals;
using kavelo::testing::eventually;
using kavelo::testing::RunningLoop;
namespace local_service = kavelo::local_service;

constexpr std::string_view board = "demo-welcome";

// Index 2 gives entity 4294967296 + 2 = 4294967298. The same record serves as input and as the
// expected form of a received command.
json despawn_record(std::uint64_t index) { return {{"type", "despawn"}, {"entity", (1ULL << 32) + index}}; }

// A commit as a client sends it, carrying one world command.
json commit_message(std::uint64_t index, std::optional<std::string> client_event_id = std::nullopt) {
  // The nested braces build {"actions": [{"forward": [record]}]}, one action with one forward
  // command.
  json message = {{"type", "commit"},
                  {"event_type", "world_commit"},
                  {"payload", {{"actions", json::array({{{"forward", json::array({despawn_record(index)})}}})}}}};
  // Without an id the key is still sent, with an explicit null.
  message["client_event_id"] = client_event_id ? json(*client_event_id) : json(nullptr);
  return message;
}

// Only the payload is taken from the message; the id travels in the Commit itself.
RealtimeOutgoing outgoing_commit(std::uint64_t index, std::string client_event_id) {
  json message = commit_message(index);
  return {RealtimeOutgoing::Commit{"world_commit", std::move(client_event_id), std::move(message["payload"])}};
}

// Matches a whole message, so tests that use it pin the exact wording.
bool contains(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::ranges::find(lines, wanted) != lines.end();
}

// Without a suffix only the prefix decides; with one, the text between them, such as an error's
// details, stays open.
std::size_t count_starting(const std::vector<std::string>& lines, std::string_view prefix, std::string_view suffix = {}) {
  return std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(prefix) && line.ends_with(suffix); });
}

class RealtimeSession : public kavelo::testing::ClientServiceTest {
 protected:
  // A config without a token stands for a connection without an Authorization header. The session
  // id and name must be set before the URL that is built from them.
  RealtimeConfig config(std::optional<std::string> token, std::int64_t start_seq) const {
    RealtimeConfig made;
    made.session_id = new_uuid_v4_string();
    made.display_name = "Тест";
    made.ws_url = realtime_ws_url(service->api_base(), board, made.session_id, made.display_name);
    made.api_base = service->api_base();
    made.board_id = std::string(board);
    made.token = std::move(token);
    made.start_seq = start_seq;
    return made;
  }

  // Asks the service directly, so it can be compared with the loop's own last_seq.
  std::int64_t seq() const { return *service->board_seq(board); }

  std::vector<local_service::RecordedRequest> event_requests() const { return requests_to("/boards/demo-welcome/events"); }

  // Refused attempts count as well, which the tests with a bad or absent token rely on.
  std::size_t upgrades() const { return requests_to("/boards/demo-welcome/ws").size(); }

  // The client event ids of the board's events after `since`, in the service's order.
  std::vector<std::string> stored_ids(std::int64_t since) {
    auto fetched = kavelo::testing::run_awaitable(fetch_events(signed_in_client(), std::string(board), since));
    EXPECT_TRUE(fetched) << fetched.error();
    std::vector<std::string> ids;
    for (const auto& event : fetched->events) {
      // Events with a null id, as commit_message makes by default, are left out.
      if (event["client_event_id"].is_string()) ids.push_back(event["client_event_id"]);
    }
    return ids;
  }

  // As a fixture member it exists before the test's loop starts and outlives it, so it sees the
  // loop's lines from first to last.
  kavelo::testing::LogCapture capture{"info"};
};

TEST_F(RealtimeSession, ConnectsCatchesUpInOneBatchAndGoesLive) {
  const std::int64_t start = seq();
  // Injected before the loop exists, so these three can only arrive through the catch-up.
  for (std::uint64_t index = 0; index < 3; ++index) ASSERT_TRUE(service->inject_commit(board, "other", commit_message(index)));
  RunningLoop loop(config(owner_token, start));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));

  const auto messages = capture.messages();
  // The connected line still shows the old sequence because the catch-up comes after it.
  EXPECT_TRUE(contains(messages, "realtime connected (seq=" + std::to_string(start) + ")"));
  EXPECT_TRUE(contains(messages, "realtime catch-up: 3 events since seq=" + std::to_string(start)));
  EXPECT_EQ(loop.status->last_seq.load(), start + 3);
  ASSERT_EQ(event_requests().size(), 1u);
  EXPECT_EQ(event_requests()[0].query, "since=" + std::to_string(start) + "&limit=2000");

  // One Commands with all three, in order; then the id ordinal the service hands out on joining.
  ASSERT_TRUE(eventually([&] { return loop.events().size() >= 2 && !loop.participants().empty(); }));
  // This reference points into the harness's vector, so it is used up before events() is called
  // again and may grow it.
  const auto& commands = std::get<RealtimeEvent::Commands>(loop.events()[0].value).commands;
  ASSERT_EQ(commands.size(), 3u);
  for (std::uint64_t index = 0; index < 3; ++index) EXPECT_EQ(quillmere::core::world_command_to_json(commands[index]), despawn_record(index));
  EXPECT_TRUE(std::holds_alternative<RealtimeEvent::IdOrdinal>(loop.events()[1].value));
  EXPECT_EQ(loop.participants().back().at(0).user_id, "demo-user");

  // Live: another session's commit arrives, one with ops comes as Ops.
  json with_ops = commit_message(9);
  // The ops in the payload are what turns this commit into an Ops event instead of Commands.
  with_ops["payload"]["ops"] = json::array({{{"op", "delete"}}});
  ASSERT_TRUE(service->inject_commit(board, "other", with_ops));
  ASSERT_TRUE(eventually([&] { return loop.events().size() >= 3; }));
  EXPECT_TRUE(std::holds_alternative<RealtimeEvent::Ops>(loop.events()[2].value));
  // Three events caught up and one live make start + 4. It is polled on its own, as the event's
  // arrival does not show that the status is already updated.
  EXPECT_TRUE(eventually([&] { return loop.status->last_seq.load() == start + 4; }));
}

TEST_F(RealtimeSession, NoEventsMeansNoCatchUpLineAndNoBatch) {
  const std::int64_t start = seq();
  RunningLoop loop(config(owner_token, start));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  EXPECT_EQ(count_starting(capture.messages(), "realtime catch-up"), 0u);
  EXPECT_EQ(loop.status->last_seq.load(), start);
  ASSERT_TRUE(eventually([&] { return !loop.events().empty(); }));
  // The id ordinal being first shows that no empty batch was handed over before it.
  EXPECT_TRUE(std::holds_alternative<RealtimeEvent::IdOrdinal>(loop.events()[0].value));
}

TEST_F(RealtimeSession, ACloseFrameReconnectsAfterTwoSecondsFromTheLastSeq) {
  const std::int64_t start = seq();
  RunningLoop loop(config(owner_token, start));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  // Moves the loop past its configured start, so the second catch-up shows whether it resumes from
  // start + 1 or falls back to start.
  ASSERT_TRUE(service->inject_commit(board, "other", commit_message(1)));
  ASSERT_TRUE(eventually([&] { return loop.status->last_seq.load() == start + 1; }));

  service->send_close({std::string(board), std::nullopt});
  const std::string disconnected = "realtime: disconnected, reconnecting (seq=" + std::to_string(start + 1) + ")";
  ASSERT_TRUE(eventually([&] { return contains(capture.messages(), disconnected); }));
  const auto closed_at = std::chrono::steady_clock::now();
  // The second catch-up request marks the reconnect. The measured time therefore includes
  // connecting, and the bounds leave room around two seconds for that and for polling.
  ASSERT_TRUE(eventually([&] { return event_requests().size() == 2; }, 5s));
  const auto waited = std::chrono::steady_clock::now() - closed_at;
  EXPECT_GE(waited, 1800ms);
  EXPECT_LE(waited, 3500ms);
  EXPECT_EQ(event_requests()[1].query, "since=" + std::to_string(start + 1) + "&limit=2000");
  EXPECT_TRUE(eventually([&] { return loop.status->live.load(); }));
}

TEST_F(RealtimeSession, ARefusedTokenIsRetriedEveryTwoSecondsAndNeverLogged) {
  const std::string token = "tok-NOT-VALID-4711";
  RunningLoop loop(config(token, 5));
  const auto failures = [&] { return count_starting(capture.messages(), "realtime: connect: ", "; reconnecting (seq=5)"); };
  loop.start();
  ASSERT_TRUE(eventually([&] { return failures() >= 1; }));
  const auto first = std::chrono::steady_clock::now();
  // From the first failure to the third lie two pauses of two seconds, about 4 s, hence the bounds
  // of 3.8 and 5.5 s.
  ASSERT_TRUE(eventually([&] { return failures() >= 3; }, 8s));
  const auto between = std::chrono::steady_clock::now() - first;
  // Stopped before the checks, so no further attempt adds lines or requests while they are read.
  loop.stop();
  EXPECT_GE(between, 3800ms);
  EXPECT_LE(between, 5500ms);
  EXPECT_GE(upgrades(), 3u);
  for (const auto& line : capture.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  // The service saw the bearer header each time.
  for (const auto& request : requests_to("/ws")) EXPECT_EQ(request.header("authorization"), "Bearer " + token);
}

TEST_F(RealtimeSession, WithoutATokenNoAuthorizationHeaderIsSent) {
  RunningLoop loop(config(std::nullopt, 0));
  loop.start();
  ASSERT_TRUE(eventually([&] { return count_starting(capture.messages(), "realtime: connect: ", "(HTTP 401); reconnecting (seq=0)") == 1; }));
  // Stopping within the two-second pause keeps the number of upgrades at exactly one.
  loop.stop();
  ASSERT_EQ(upgrades(), 1u);
  EXPECT_EQ(requests_to("/ws")[0].header("authorization"), std::nullopt);
}

TEST_F(RealtimeSession, AControlCharacterInTheTokenFailsBeforeConnecting) {
  // Written out as it is, this token would end the header line and begin another one; the loop has
  // to refuse it before it opens a connection.
  RunningLoop loop(config(owner_token + "\r\nX-Injected: 1", 0));
  loop.start();
  ASSERT_TRUE(eventually([&] { return contains(capture.messages(), "realtime: invalid auth header; reconnecting (seq=0)"); }));
  loop.stop();
  EXPECT_EQ(upgrades(), 0u);
  // Tabs and bytes above ASCII are allowed in a header value, while the DEL character is not.
  EXPECT_TRUE(is_valid_header_value("with\ttab and ünïcode"));
  EXPECT_FALSE(is_valid_header_value("del\x7f"));
}

TEST_F(RealtimeSession, AnUnusableUrlFailsAsARequestError) {
  RealtimeConfig made = config(owner_token, 0);
  // There is no scheme in front, so the failure is reported as a request error and not as a
  // connect error.
  made.ws_url = "127.0.0.1/api/v1/boards/x/ws";
  RunningLoop loop(std::move(made));
  loop.start();
  ASSERT_TRUE(eventually([&] { return count_starting(capture.messages(), "realtime: ws request: ", "; reconnecting (seq=0)") == 1; }));
}

TEST_F(RealtimeSession, WssInsistsOnTls) {
  // The service speaks plain HTTP: the TLS handshake fails and nothing is sent in the clear.
  RealtimeConfig made = config(owner_token, 0);
  made.ws_url = "wss" + made.ws_url.substr(2);
  RunningLoop loop(std::move(made));
  loop.start();
  ASSERT_TRUE(eventually([&] { return count_starting(capture.messages(), "realtime: connect: ", "; reconnecting (seq=0)") == 1; }));
  EXPECT_EQ(upgrades(), 0u);
}

TEST_F(RealtimeSession, AResyncMessageEndsTheLoopForGood) {
  RunningLoop loop(config(owner_token, seq()));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  service->send_resync({std::string(board), std::nullopt});
  // Ending by itself is the point here: after a resync the loop does not reconnect, which the
  // single upgrade below confirms.
  ASSERT_TRUE(eventually([&] { return loop.ended(); }));
  EXPECT_TRUE(contains(capture.messages(), "realtime: server requested resync (lagged) — reloading"));
  EXPECT_TRUE(std::holds_alternative<RealtimeEvent::Resync>(loop.events().back().value));
  EXPECT_EQ(count_starting(capture.messages(), "realtime: disconnected"), 0u);
  EXPECT_EQ(upgrades(), 1u);
}

TEST_F(RealtimeSession, AGapAfterTheLastSeqAsksForAResync) {
  const std::int64_t start = seq();
  for (std::uint64_t index = 0; index < 3; ++index) ASSERT_TRUE(service->inject_commit(board, "other", commit_message(index)));
  // Raising the oldest kept sequence to start + 3 leaves a hole right after start, which the loop
  // must notice in its catch-up.
  ASSERT_TRUE(service->set_min_retained_seq(board, start + 3));
  RunningLoop loop(config(owner_token, start));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.ended(); }));
  EXPECT_TRUE(contains(capture.messages(), "realtime: event gap after reconnect (events GC'd past seq=" + std::to_string(start) +
                                               ") — requesting resync"));
  // The Resync is the only event: the commits that are still there are not handed over, since
  // applying them would skip the missing ones.
  ASSERT_EQ(loop.events().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<RealtimeEvent::Resync>(loop.events()[0].value));
  EXPECT_EQ(upgrades(), 1u);
}

TEST_F(RealtimeSession, StartingFromZeroNeverReportsAGap) {
  for (std::uint64_t index = 0; index < 3; ++index) ASSERT_TRUE(service->inject_commit(board, "other", commit_message(index)));
  ASSERT_TRUE(service->set_min_retained_seq(board, seq()));
  // A start of 0 turns the gap check off, so the same trimmed history that forces a resync from a
  // later start is accepted here.
  RunningLoop loop(config(owner_token, 0));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  EXPECT_EQ(loop.status->last_seq.load(), seq());
}

TEST_F(RealtimeSession, AFailedCatchUpRetriesTheConnectionFromTheSameSeq) {
  const std::int64_t start = seq();
  // The forced answer has to be spent on the first request, as the test expects the second one to
  // succeed.
  ASSERT_TRUE(service->force("GET /boards/{id}/events", kavelo::testing::forced(500, "{}")));
  RunningLoop loop(config(owner_token, start));
  loop.start();
  // Six seconds cover the two-second pause before the second connection.
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }, 6s));
  const auto messages = capture.messages();
  // One failure gives two lines, one from the catch-up and one from the reconnect that names the
  // unchanged sequence.
  EXPECT_EQ(count_starting(messages, "realtime catch-up failed: events failed: HTTP 500"), 1u);
  EXPECT_EQ(count_starting(messages, "realtime: catch-up: events failed: HTTP 500", "; reconnecting (seq=" + std::to_string(start) + ")"), 1u);
  ASSERT_EQ(event_requests().size(), 2u);
  // Equal queries show that a failed catch-up does not move the sequence.
  EXPECT_EQ(event_requests()[1].query, event_requests()[0].query);
  EXPECT_EQ(upgrades(), 2u);
}

TEST_F(RealtimeSession, APingIsAnsweredWithItsPayload) {
  RunningLoop loop(config(owner_token, seq()));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  service->send_ping({std::string(board), std::nullopt}, "ping-7f");
  EXPECT_TRUE(eventually([&] {
    const auto frames = service->frames();
    return std::ranges::any_of(frames, [](const auto& frame) {
      // Directions are seen from the service, so Received means the pong came from the loop.
      return frame.kind == local_service::FrameKind::Pong && frame.direction == local_service::FrameDirection::Received &&
             frame.data == "ping-7f";
    });
  }));
}

TEST_F(RealtimeSession, BinaryAndNonJsonFramesChangeNothing) {
  const std::int64_t start = seq();
  RunningLoop loop(config(owner_token, start));
  loop.start();
  // Waiting for an event as well lets the id ordinal from joining be counted in seen; arriving
  // later, it would pass for the marker below.
  ASSERT_TRUE(eventually([&] { return loop.status->live.load() && !loop.events().empty(); }));
  const std::size_t seen = loop.events().size();
  // A valid commit 50 ahead: if the binary frame were read as a message, last_seq would jump and
  // an extra event would appear.
  const std::string frame = json{{"type", "commit"}, {"seq", start + 50}, {"session_id", "x"}, {"payload", commit_message(1)["payload"]}}.dump();
  service->send_binary({std::string(board), std::nullopt}, frame);
  service->send_text({std::string(board), std::nullopt}, "{not json");
  // A marker behind them: once it is handled, the two before it were too.
  service->send_text({std::string(board), std::nullopt}, R"({"type":"id_ordinal","ordinal":77})");
  ASSERT_TRUE(eventually([&] { return loop.events().size() == seen + 1; }));
  EXPECT_EQ(std::get<RealtimeEvent::IdOrdinal>(loop.events().back().value).ordinal, 77u);
  // Neither frame moved the sequence, and the exact count above shows that neither was handed
  // over.
  EXPECT_EQ(loop.status->last_seq.load(), start);
}

TEST_F(RealtimeSession, DroppingTheOutgoingSenderEndsTheLoopSilently) {
  RunningLoop loop(config(owner_token, seq()));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  const std::size_t lines = capture.lines().size();
  loop.close_outgoing();
  ASSERT_TRUE(eventually([&] { return loop.ended(); }, 3s));
  // Ending this way is an orderly close, so no disconnect or reconnect line may be added.
  EXPECT_EQ(capture.lines().size(), lines);
}

TEST_F(RealtimeSession, CommitsQueuedWhileDisconnectedAreSentInOrderAfterCatchUp) {
  const std::int64_t start = seq();
  RunningLoop loop(config(owner_token, start));
  std::vector<std::string> ids;
  for (std::uint64_t index = 0; index < 5; ++index) {
    // The loop is not started yet, so the items wait in the channel, and their order there is the
    // order the service must store.
    ids.push_back("queued-" + std::to_string(index));
    loop.send(outgoing_commit(index, ids.back()));
  }
  loop.send({RealtimeOutgoing::Preview{{{"cursor", {1, 2}}}}});
  loop.start();
  ASSERT_TRUE(eventually([&] { return seq() == start + 5; }));
  EXPECT_EQ(stored_ids(start), ids);
  // Each came back as this session's own: confirmed, seq advanced, nothing forwarded to the board.
  ASSERT_TRUE(eventually([&] { return loop.status->last_seq.load() == start + 5 && loop.status->unconfirmed.load() == 0; }));
  EXPECT_TRUE(std::ranges::none_of(loop.events(), [](const auto& event) { return event.value.index() == 0; }));
  // The preview went out with the connection's display name.
  const auto frames = service->frames();
  // Searches the raw text, because the recorded frames need not all be JSON.
  const auto preview = std::ranges::find_if(frames, [](const auto& frame) {
    return frame.direction == local_service::FrameDirection::Received && frame.data.find("\"preview\"") != std::string::npos;
  });
  ASSERT_NE(preview, frames.end());
  // The preview was queued with a cursor alone, so the name must have been added by the loop.
  EXPECT_EQ(json::parse(preview->data)["payload"]["display_name"], "Тест");
}

// Connections cut while commits are in flight: whatever the service did not confirm is sent again after
// the catch-up, and the service keeps each id once.
TEST_F(RealtimeSession, CommitsCutOffInFlightAreResentOnceAfterReconnecting) {
  const std::int64_t start = seq();
  RunningLoop loop(config(owner_token, start));
  loop.start();
  ASSERT_TRUE(eventually([&] { return loop.status->live.load(); }));
  std::vector<std::string> ids;
  for (std::uint64_t index = 0; index < 40; ++index) {
    ids.push_back("cut-" + std::to_string(index));
    loop.send(outgoing_commit(index, ids.back()));
    // Cuts the connection with 21 commits handed over, some perhaps stored but not yet confirmed;
    // the other 19 are queued during or after the cut.
    if (index == 20) service->drop_connections();
  }
  // Live alone could still be left over from the first connection, so the count of connections is
  // required too.
  ASSERT_TRUE(eventually([&] { return loop.status->connections.load() >= 2 && loop.status->live.load(); }, 6s));
  // The exact sum matters: a commit stored twice would take the sequence past start + 40.
  ASSERT_TRUE(eventually([&] { return seq() == start + 40 && loop.status->unconfirmed.load() == 0; }));
  // Equality with the sent list covers loss, repetition and order in one check.
  EXPECT_EQ(stored_ids(start), ids);
  EXPECT_EQ(loop.status->last_seq.load(), seq());
}

}  // namespace
