#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QTimer>

namespace kavelo::desktop {

// The frame tick: one single-shot timer, declared anew after every batch of messages. Because the timer
// is started again only when the application asks after a batch, ticks missed while the application was
// busy are dropped instead of arriving in a burst.
class FrameTicker : public QObject {
  Q_OBJECT

 public:
  explicit FrameTicker(std::function<void()> on_tick, QObject* parent = nullptr);

  // The period the subscription asks for now. A running timer of the same period is kept; a new period
  // replaces it; after a tick the timer starts again. The first tick comes one period after the start.
  void declare(std::chrono::nanoseconds period);

  std::optional<std::chrono::nanoseconds> period() const { return period_; }
  bool running() const { return timer_.isActive(); }

 private:
  std::function<void()> on_tick_;
  QTimer timer_;
  std::optional<std::chrono::nanoseconds> period_;
};

}  // namespace kavelo::desktop
