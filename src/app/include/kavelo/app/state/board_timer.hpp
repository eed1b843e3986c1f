#pragma once

#include <cstdint>
#include <optional>

namespace kavelo::app {

enum class TimerStatus : std::uint8_t { Idle = 0, Running = 1, Paused = 2 };

// The board's shared countdown. A running timer carries its end time, never a ticking remainder: every
// client computes the seconds left from its own clock. The record goes out as presence with "byId" set to
// the board session id, which is what the receiving side compares; a received running record opens the
// timer bar.
struct BoardTimer {
  std::optional<double> ends_at;  // wall-clock milliseconds; only while running
  std::int64_t duration_sec = 300;
  std::int64_t remaining_sec = 300;  // authoritative while idle or paused
  double rev = 0.0;  // strictly increasing, wall-clock based: orders states between clients
  bool panel_open = false;
  TimerStatus status = TimerStatus::Idle;
  friend bool operator==(const BoardTimer&, const BoardTimer&) = default;
};

}  // namespace kavelo::app
