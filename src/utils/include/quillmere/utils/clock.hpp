#pragma once

#include <chrono>
#include <cstdint>

namespace quillmere::utils {

// Every timed behaviour reads time through a Clock so that tests can drive it without sleeping.
class Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  // Wall-clock milliseconds since the Unix epoch.
  virtual std::uint64_t now_unix_ms() const = 0;
  // Monotonic time for measuring phases and intervals.
  virtual SteadyTime steady_now() const = 0;
};

class SystemClock final : public Clock {
 public:
  // Milliseconds since the epoch of a wall-clock reading; a reading before the epoch is 0, never a wrapped
  // value near 2^64 that every peer would then adopt through the stamps.
  static std::uint64_t unix_ms_at(std::chrono::system_clock::time_point at);

  std::uint64_t now_unix_ms() const override;
  SteadyTime steady_now() const override;
};

// A clock that moves only when told to; both readings advance together.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t unix_ms = 0) : unix_ms_(unix_ms) {}

  std::uint64_t now_unix_ms() const override { return unix_ms_; }
  SteadyTime steady_now() const override { return SteadyTime{} + steady_offset_; }

  void advance(std::chrono::nanoseconds step) {
    steady_offset_ += step;
    unix_ms_ += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
  }
  void set_unix_ms(std::uint64_t unix_ms) { unix_ms_ = unix_ms; }

 private:
  std::uint64_t unix_ms_;
  std::chrono::nanoseconds steady_offset_{0};
};

// The process's real clock.
const Clock& system_clock();

}  // namespace quillmere::utils
