#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/theme/style_records.hpp"
#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/desktop/screens/overlay_kit.hpp"

class QLabel;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class Card;

// The progress fill behind the timer's controls: the filled part and the empty part share the width by
// their weights.
class TimerFill : public QWidget {
 public:
  explicit TimerFill(QWidget* parent = nullptr);
  void show_fill(app::FillWeights weights, app::theme::Color color);
  app::FillWeights weights() const { return weights_; }
  app::theme::Color color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app::FillWeights weights_;
  app::theme::Color color_;
};

// The board timer bar at the top centre: the time, the controls for the timer's state, the close button,
// and the fill that shrinks as time runs out. `now_ms` is the wall clock: it gives the running time and the
// blink of the last ten seconds.
class TimerBar : public OverlayLayer {
 public:
  explicit TimerBar(Dispatch dispatch, QWidget* parent = nullptr);
  void show_state(const app::AppState& state, double now_ms);

  Card* card() const { return card_; }
  QLabel* time_label() const { return time_; }
  TimerFill* fill() const { return fill_; }
  // The top bar and the share cluster, which the bar keeps clear of.
  void set_top_bars(std::vector<app::ScreenRect> bars);

 protected:
  void place() override;

 private:
  struct Key {
    app::TimerControls controls = app::TimerControls::Stopped;
    std::string text;
    bool urgent = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  void build(const Key& key);

  Dispatch dispatch_;
  std::vector<app::ScreenRect> top_bars_;
  std::optional<Key> shown_;
  Card* card_ = nullptr;
  QLabel* time_ = nullptr;
  TimerFill* fill_ = nullptr;
};

}  // namespace kavelo::desktop
