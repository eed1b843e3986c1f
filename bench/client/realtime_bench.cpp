/*
 * Times realtime commits between two sessions of one board through a service started in the same
 * process, and the handling of received commit frames without a network. The first two benchmarks
 * share a setup that seeds the service and issues two tokens; they wait until the receiving side
 * is live, send from A and watch B's events. The last two run over frames built alike, one through
 * the client's message handler, the other through the JSON parser alone.
 */
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "client/realtime/realtime_harness.hpp"
#include "commit_payload.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/util/encoding.hpp"

namespace {

namespace client = quillmere::client;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using kavelo::testing::RunningLoop;
using kavelo::bench::commit_payload;

constexpr std::string_view board = "demo-welcome";

// The id is new on every call, even for a repeated index, so iterations that count from zero again
// still send distinct commits.
client::RealtimeOutgoing commit(std::uint64_t index) {
  return {client::RealtimeOutgoing::Commit{"world_commit", client::new_uuid_v4_string(), commit_payload(index)}};
}

// A seeded service with a token for each of two users. It has to outlive the loops connected to
// it, so the benchmarks declare it first: locals are destroyed in reverse order.
struct LiveBoard {
  std::unique_ptr<kavelo::local_service::Service> service;
  std::string token_a;
  std::string token_b;

  LiveBoard() {
    service = std::move(*kavelo::local_service::Service::start({}));
    // A seed file that cannot be opened reads as empty input, on which the parse throws.
    std::ifstream seed(KAVELO_DEMO_SEED);
    (void)service->seed(json::parse(seed));
    token_a = *service->issue_token("demo-user");
    token_b = *service->issue_token("demo-guest");
  }

  client::RealtimeConfig config(const std::string& token, std::string name) const {
    client::RealtimeConfig made;
    made.session_id = client::new_uuid_v4_string();
    made.display_name = std::move(name);
    made.ws_url = client::realtime_ws_url(service->api_base(), board, made.session_id, made.display_name);
    made.api_base = service->api_base();
    made.board_id = std::string(board);
    made.token = token;
    // The board's seq at the time of this call: a configuration made after some commits starts
    // past them.
    made.start_seq = *service->board_seq(board);
    return made;
  }
};

// Counts by position in the variant, so reordering the event's alternatives could change what is
// counted without a compile error.
std::size_t ops_events(std::vector<client::RealtimeEvent>& events) {
  return static_cast<std::size_t>(std::ranges::count_if(events, [](const auto& event) { return event.value.index() == 1; }));
}

// A commands event counts once for each of its commands, an event of the other kind once: one with
// three commands and two others make 5.
std::size_t commands_events(std::vector<client::RealtimeEvent>& events) {
  std::size_t count = 0;
  for (const auto& event : events) {
    if (const auto* commands = std::get_if<client::RealtimeEvent::Commands>(&event.value)) count += commands->commands.size();
  }
  return count + ops_events(events);
}

// One commit at a time from A's outgoing queue through the service to B's board host: the time until B's
// events channel holds it. Median and p99 over 1,000 commits.
void BM_CommitLatencyAToB(benchmark::State& state) {
  LiveBoard live;
  RunningLoop a(live.config(live.token_a, "A"));
  RunningLoop b(live.config(live.token_b, "B"));
  a.start();
  b.start();
  if (!kavelo::testing::eventually([&] { return a.status->live.load() && b.status->live.load(); })) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<double> latencies;
  std::uint64_t index = 0;
  for (auto _ : state) {
    // Only A's commits reach B's events channel once both are live.
    const std::size_t before = b.events().size();
    // The clock starts before the commit is built, so a sample includes making its id and JSON.
    const auto sent = Clock::now();
    a.send(commit(index++));
    while (b.events().size() == before) std::this_thread::yield();
    const std::chrono::duration<double> took = Clock::now() - sent;
    state.SetIterationTime(took.count());
    latencies.push_back(took.count() * 1e6);
  }
  std::ranges::sort(latencies);
  // With 1,000 sorted samples these are entries 500 and 990; the fixed iteration count below keeps
  // the list from being empty.
  state.counters["median_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}
BENCHMARK(BM_CommitLatencyAToB)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 1,000 commits queued before A's loop connects: from the start of the loop (connection and catch-up
// included) until B has all of them.
void BM_FlushQueuedCommits(benchmark::State& state) {
  constexpr std::size_t queued = 1000;
  LiveBoard live;
  RunningLoop b(live.config(live.token_b, "B"));
  b.start();
  if (!kavelo::testing::eventually([&] { return b.status->live.load(); })) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // B stays connected across iterations, so the events of the previous one must go before the
    // count starts again.
    b.events().clear();
    auto a = std::make_unique<RunningLoop>(live.config(live.token_a, "A"));
    for (std::size_t index = 0; index < queued; ++index) a->send(commit(index));
    state.ResumeTiming();
    a->start();
    // Commands are compared, not events, because one event can carry several of them.
    const bool flushed = kavelo::testing::eventually([&] { return commands_events(b.events()) >= queued; }, std::chrono::seconds(30));
    state.PauseTiming();
    if (!flushed) state.SkipWithError("not every commit arrived");
    a.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * queued));
}
BENCHMARK(BM_FlushQueuedCommits)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Commit frames of another session, as the service relays them.
std::vector<std::string> incoming_frames() {
  std::vector<std::string> frames;
  for (std::uint64_t index = 0; index < 1000; ++index) {
    frames.push_back(json{{"type", "commit"},
                          {"seq", index + 1},
                          {"session_id", "other-session"},
                          {"event_type", "world_commit"},
                          {"client_event_id", client::new_uuid_v4_string()},
                          {"payload", commit_payload(index)}}
                         .dump());
  }
  return frames;
}

std::int64_t total_bytes(const std::vector<std::string>& frames) {
  std::int64_t bytes = 0;
  for (const auto& frame : frames) bytes += static_cast<std::int64_t>(frame.size());
  return bytes;
}

// The frames handled as the connection does (parse, seq, session, ops handed on) and the board host's
// drain of the events channel, against the bare parse below.
void BM_IncomingCommitFrames(benchmark::State& state) {
  const auto frames = incoming_frames();
  auto [events_tx, events_rx] = client::make_channel<client::RealtimeEvent>();
  auto [presence_tx, presence_rx] = client::make_channel<client::RemotePreview>();
  auto [participants_tx, participants_rx] = client::make_channel<client::ParticipantList>();
  for (auto _ : state) {
    // The same frames, seq 1 to 1000, are replayed in each iteration, so the last seq goes back to
    // zero first.
    std::int64_t last_seq = 0;
    client::IncomingContext context{"own-session", last_seq, events_tx, presence_tx, participants_tx, nullptr};
    for (const auto& frame : frames) client::handle_incoming_text(frame, context);
    // Draining is part of the timing and also leaves the channel empty for the next iteration; one
    // event per frame is expected.
    std::size_t drained = 0;
    while (auto event = events_rx.try_receive()) ++drained;
    if (drained != frames.size()) state.SkipWithError("a frame was not forwarded");
    benchmark::DoNotOptimize(last_seq);
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(frames));
}
BENCHMARK(BM_IncomingCommitFrames)->Unit(benchmark::kMillisecond);

// These frames are built anew, but with ids of equal length, so both benchmarks report throughput
// over the same number of bytes.
void BM_BareParseOfTheSameFrames(benchmark::State& state) {
  const auto frames = incoming_frames();
  for (auto _ : state) {
    for (const auto& frame : frames) {
      // With exceptions off, a malformed frame would give a discarded value instead of throwing.
      auto parsed = json::parse(frame, nullptr, false);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(frames));
}
BENCHMARK(BM_BareParseOfTheSameFrames)->Unit(benchmark::kMillisecond);

}  // namespace
