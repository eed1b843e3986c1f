#pragma once

#include <optional>

#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/desktop/screens/overlay_kit.hpp"

class QLabel;

namespace kavelo::app {
struct AppState;
struct BoardScreenInputs;
}  // namespace kavelo::app

namespace kavelo::desktop {

class Box;
class Card;
class FloatSlider;
class StyledButton;

// The playing video's place on the canvas and its control bar along the bottom of it. The frame itself
// is drawn by media playback into `frame()`'s rectangle; the layer takes presses only on the bar.
class VideoOverlay : public OverlayLayer {
 public:
  explicit VideoOverlay(Dispatch dispatch, QWidget* parent = nullptr);
  // None: no video plays (or its element is not on the active board); the layer is empty.
  void show_state(const app::AppState& state, const std::optional<app::VideoView>& video);

  QWidget* frame() const { return frame_; }
  Box* bar() const { return bar_; }
  FloatSlider* slider() const { return slider_; }
  QLabel* time_label() const { return time_; }

 private:
  struct Key {
    app::VideoBarSizes sizes;
    bool paused = false;
    bool muted = false;
    friend bool operator==(const Key& a, const Key& b) {
      return a.sizes.bar == b.sizes.bar && a.paused == b.paused && a.muted == b.muted;
    }
  };
  void build(const Key& key);

  Dispatch dispatch_;
  std::optional<Key> shown_;
  std::optional<app::ScreenBox> box_;
  QWidget* frame_ = nullptr;
  Box* bar_ = nullptr;
  FloatSlider* slider_ = nullptr;
  QLabel* time_ = nullptr;
};

// The seven reactions of a sticky note, shown at the board point the dispatcher recorded and kept 8
// inside the canvas.
class ReactionPicker : public OverlayLayer {
 public:
  explicit ReactionPicker(Dispatch dispatch, QWidget* parent = nullptr);
  void show_state(const app::AppState& state, const app::BoardScreenInputs& inputs);
  Card* card() const { return card_; }
  // The card's visible top-left corner in the layer.
  QPoint card_position() const;

 private:
  Dispatch dispatch_;
  Card* card_ = nullptr;
  std::optional<app::Point> at_;
};

}  // namespace kavelo::desktop
