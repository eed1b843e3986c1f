// One commit broadcast to the 200 sessions of a board: its bytes shared by every session's queue, beside the
// former form that gave each session a copy of its own. Both forms encode the message once.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/outgoing_queue.hpp"

namespace {

using kavelo::local_service::FrameKind;
using kavelo::local_service::OutgoingFrame;
using kavelo::local_service::OutgoingQueue;

constexpr int fanout_sessions = 200;

// A commit as the relay sends it: a move of a few elements, about 1.5 KiB of JSON.
std::string fanout_commit_text() {
  nlohmann::json forward = nlohmann::json::array();
  for (int index = 0; index < 8; ++index) {
    forward.push_back({{"op", "set"},
                       {"id", "element-" + std::to_string(index) + "-8f2c1d0e"},
                       {"component", "transform"},
                       {"value", {{"x", 120.5 + index}, {"y", -48.25 * index}, {"rotation", 0}, {"scale", 1}}}});
  }
  return nlohmann::json{{"type", "commit"},
                        {"seq", 48211},
                        {"session_id", "2b7d6f0c9a1e4d3b"},
                        {"event_type", "world_commit"},
                        {"client_event_id", "2b7d6f0c9a1e4d3b:912"},
                        {"payload", {{"actions", {{{"forward", forward}, {"inverse", forward}}}}}}}
      .dump();
}

void BM_FanoutShared(benchmark::State& state) {
  const std::string text = fanout_commit_text();
  std::vector<OutgoingQueue> queues(fanout_sessions, OutgoingQueue(16 * 1024 * 1024));
  for (auto _ : state) {
    const auto shared = std::make_shared<const std::string>(text);
    for (auto& queue : queues) queue.push({FrameKind::Text, shared});
    for (auto& queue : queues) benchmark::DoNotOptimize(queue.pop());
  }
  state.SetItemsProcessed(state.iterations() * fanout_sessions);
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_FanoutShared);

void BM_FanoutCopyPerRecipient(benchmark::State& state) {
  const std::string text = fanout_commit_text();
  std::vector<std::deque<std::string>> queues(fanout_sessions);
  for (auto _ : state) {
    for (auto& queue : queues) queue.push_back(text);
    for (auto& queue : queues) {
      benchmark::DoNotOptimize(queue.front());
      queue.pop_front();
    }
  }
  state.SetItemsProcessed(state.iterations() * fanout_sessions);
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_FanoutCopyPerRecipient);

}  // namespace
