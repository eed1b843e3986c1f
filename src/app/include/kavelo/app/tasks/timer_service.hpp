#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace boost::asio {
class thread_pool;
}

namespace quillmere::utils {
class ManualClock;
}

namespace kavelo::app {

// Where timer jobs wait. The program waits on the runtime's steady timers; tests move a ManualClock.
class TimerService {
 public:
  virtual ~TimerService() = default;
  // Calls `fire` once, `delay` after now.
  virtual void schedule(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Steady timers on the background pool.
class AsioTimerService final : public TimerService {
 public:
  explicit AsioTimerService(boost::asio::thread_pool& pool) : pool_(pool) {}
  void schedule(std::chrono::milliseconds delay, std::function<void()> fire) override;

 private:
  boost::asio::thread_pool& pool_;
};

// Timers that fire only when `fire_due` is called, at the clock's steady time.
class ManualTimerService final : public TimerService {
 public:
  explicit ManualTimerService(const quillmere::utils::ManualClock& clock) : clock_(clock) {}
  void schedule(std::chrono::milliseconds delay, std::function<void()> fire) override;
  // Fires every timer due by now, earliest first (equal times in the order they were scheduled).
  // Returns how many fired.
  std::size_t fire_due();
  std::size_t pending() const;

 private:
  struct Entry {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order = 0;
    std::function<void()> fire;
  };
  const quillmere::utils::ManualClock& clock_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t next_order_ = 0;
};

}  // namespace kavelo::app
