#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace kavelo::testing {

// A TCP relay on a loopback port of its own in front of a WebSocket server, under the test's control: it
// can stall (stop forwarding while every connection stays open), cut every connection, and drop the
// server's "commit" frames that carry a given session id (the echoes of one client's own commits).
class WsRelay {
 public:
  explicit WsRelay(std::uint16_t target_port);
  ~WsRelay();
  WsRelay(const WsRelay&) = delete;
  WsRelay& operator=(const WsRelay&) = delete;

  std::uint16_t port() const { return port_; }
  // "ws://127.0.0.1:<port>/api/v1": the API base whose WebSocket URL goes through the relay.
  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

  void set_stalled(bool stalled) { stalled_.store(stalled); }
  // Each echo of `session_id`'s commits is dropped with `probability` (0 drops none).
  void drop_echoes(std::string session_id, double probability, std::uint64_t seed);
  // Closes every open connection; new ones are taken as before.
  void cut() { cut_requested_.store(true); }

  std::size_t dropped() const { return dropped_.load(); }
  std::size_t connections() const { return accepted_.load(); }

 private:
  void run();

  std::uint16_t target_port_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> cut_requested_{false};
  std::atomic<std::size_t> dropped_{0};
  std::atomic<std::size_t> accepted_{0};
  std::mutex drop_mutex_;
  std::string drop_session_;
  double drop_probability_ = 0;
  std::mt19937_64 random_;
  std::thread thread_;
};

}  // namespace kavelo::testing
