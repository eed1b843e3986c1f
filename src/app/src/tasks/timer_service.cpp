/*
 * Runs callbacks after a delay in two ways. One service arms an Asio timer on the pool; the other
 * stores entries until fire_due() compares them with its clock, under a mutex shared by its
 * methods.
 */
#include "kavelo/app/tasks/timer_service.hpp"

#include <algorithm>
#include <memory>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "quillmere/utils/clock.hpp"

namespace kavelo::app {

void AsioTimerService::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto timer = std::make_shared<boost::asio::steady_timer>(pool_.get_executor(), delay);
  // A timer cannot be cancelled, so any completion fires it; the timer lives until then.
  timer->async_wait([timer, fire = std::move(fire)](const boost::system::error_code&) { fire(); });
}

void ManualTimerService::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{clock_.steady_now() + delay, next_order_++, std::move(fire)});
}

std::size_t ManualTimerService::fire_due() {
  std::vector<Entry> due;
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_.steady_now();
    // Entries still waiting move to the front, so the tail from split is what fires; one due
    // exactly now is included.
    const auto split = std::stable_partition(entries_.begin(), entries_.end(),
                                             [now](const Entry& entry) { return entry.due > now; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(entries_.end()));
    entries_.erase(split, entries_.end());
  }
  // Equal due times fire in scheduling order: (20, #0), (10, #1), (10, #2) runs as #1, #2, #0.
  std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  // Fired outside the lock: a timer may schedule another.
  for (Entry& entry : due) entry.fire();
  // Timers scheduled by these callbacks are not counted, even with zero delay; they wait for the
  // next call.
  return due.size();
}

std::size_t ManualTimerService::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace kavelo::app
