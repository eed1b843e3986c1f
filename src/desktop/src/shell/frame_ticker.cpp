#include "kavelo/desktop/shell/frame_ticker.hpp"

namespace kavelo::desktop {

FrameTicker::FrameTicker(std::function<void()> on_tick, QObject* parent)
    : QObject(parent), on_tick_(std::move(on_tick)) {
  timer_.setSingleShot(true);
  // 16 ms ticks pace the board: the coarse timer's 5 % slack would show.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this]() {
    if (on_tick_) on_tick_();
  });
}

void FrameTicker::declare(std::chrono::nanoseconds period) {
  if (period_ == period && timer_.isActive()) return;
  period_ = period;
  timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(period));
}

}  // namespace kavelo::desktop
