#pragma once

#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

// A slider over 0..1 in steps of 0.001 (a seek bar). While the user drags, each new position sends the drag
// message; letting go sends the release message. A change by a rail press, the wheel or the keys is a whole
// gesture: its position and then the release. Values set by the program send nothing.
class FloatSlider : public StepSlider {
 public:
  static constexpr int kSteps = 1000;

  FloatSlider(FloatMessage on_drag, MessageFactory on_release, Dispatch dispatch, QWidget* parent = nullptr);

  // Shows `fraction` clamped into 0..1; sends nothing.
  void show_fraction(float fraction);
  float fraction() const { return static_cast<float>(value()) / kSteps; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  FloatMessage on_drag_;
  MessageFactory on_release_;
  Dispatch dispatch_;
  bool setting_ = false;
  bool pointer_gesture_ = false;  // from a press until its release: one release message at the end
};

}  // namespace kavelo::desktop
