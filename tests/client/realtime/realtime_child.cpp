// A board's realtime loop in a process of its own, for the kill tests: it starts the loop on a journal,
// waits until the loop has connected or gone live when asked to, hands it three commits and, once the loop has taken all three, reports the loop's state on a line of its
// output and waits for its end (its input closing, or a kill).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/client/realtime/session.hpp"
#include "quillmere/client/util/encoding.hpp"
#include "realtime_harness.hpp"

int main(int argc, char** argv) {
  using namespace quillmere::client;
  if (argc != 11) {
    std::fprintf(stderr, "usage: %s ws-base api-base board token user journal none|connected|live id1 id2 id3\n", argv[0]);
    return 2;
  }
  RealtimeConfig config;
  config.session_id = new_uuid_v4_string();
  config.display_name = "Child";
  config.api_base = argv[2];
  config.board_id = argv[3];
  // The WebSocket URL of the API base given first, which may differ from the catch-up's.
  config.ws_url = realtime_ws_url(argv[1], config.board_id, config.session_id, config.display_name);
  config.token = std::string(argv[4]);
  config.user_id = argv[5];
  config.journal_path = argv[6];
  kavelo::testing::RunningLoop loop(std::move(config));
  loop.start();
  const std::string wait_for = argv[7];
  const bool ready = kavelo::testing::eventually(
      [&] {
        if (wait_for == "connected") return loop.status->connections.load() > 0;
        if (wait_for == "live") return loop.status->live.load();
        return true;
      },
      std::chrono::seconds(20));
  if (!ready) {
    std::printf("not %s\n", wait_for.c_str());
    return 1;
  }
  for (int index = 0; index < 3; ++index) {
    const nlohmann::json despawn = {{"type", "despawn"}, {"entity", (1ULL << 32) + static_cast<std::uint64_t>(index)}};
    nlohmann::json payload = {{"actions", nlohmann::json::array({{{"forward", nlohmann::json::array({despawn})}}})}};
    loop.send({RealtimeOutgoing::Commit{"world_commit", std::string(argv[8 + index]), std::move(payload)}});
  }
  if (!kavelo::testing::eventually([&] { return loop.status->handled.load() >= 3; }, std::chrono::seconds(20))) {
    std::printf("not taken\n");
    return 1;
  }
  std::printf("taken connections=%llu live=%d\n", static_cast<unsigned long long>(loop.status->connections.load()),
              loop.status->live.load() ? 1 : 0);
  std::fflush(stdout);
  char ignored = 0;
  while (::read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  std::_Exit(0);
}
