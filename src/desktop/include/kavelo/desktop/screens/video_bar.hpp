#pragma once

#include <optional>

#include <QPointer>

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
class VideoFrameView;

// The playing video's place on the canvas and its control bar along the bottom of it. The picture is
// drawn in `frame()`, a GL view on a window system with GL (else an empty place), which shows while the
// player has a picture and covers the part of the element's box inside the layer; the layer takes
// presses only on the bar. The GL view lies in the layer's parent just under the layer, in the same
// place: a GL view inside the layer's mask would keep the widgets under it painted over the picture.
class VideoOverlay : public OverlayLayer {
 public:
  explicit VideoOverlay(Dispatch dispatch, QWidget* parent = nullptr);
  ~VideoOverlay() override;
  // None: no video plays (or its element is not on the active board); the layer is empty.
  void show_state(const app::AppState& state, const std::optional<app::VideoView>& video);

  QWidget* frame() const { return frame_; }
  // The picture's view; null without GL or without a video.
  VideoFrameView* frame_view() const;
  Box* bar() const { return bar_; }
  FloatSlider* slider() const { return slider_; }
  QLabel* time_label() const { return time_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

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
  void place_video(const app::ScreenBox& box);
  void show_picture();

  Dispatch dispatch_;
  std::optional<Key> shown_;
  std::optional<app::ScreenBox> box_;
  QRect placed_in_;
  QPointer<QWidget> frame_;
  QPointer<VideoFrameView> frame_view_;
  bool has_picture_ = false;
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
  // The part of the canvas no bar covers: the picker keeps inside it.
  void set_free_area(std::optional<app::ScreenRect> area) { free_area_ = area; }

 private:
  Dispatch dispatch_;
  std::optional<app::ScreenRect> free_area_;
  Card* card_ = nullptr;
  std::optional<app::Point> at_;
};

}  // namespace kavelo::desktop
