/*
 * Maps an integer slider onto a fraction from 0 to 1. Changes by the user go out as drag messages,
 * the end of a gesture sends a release message, and values set through show_fraction are shown
 * silently.
 */
#include "kavelo/desktop/controls/float_slider.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>

namespace kavelo::desktop {

FloatSlider::FloatSlider(FloatMessage on_drag, MessageFactory on_release, Dispatch dispatch, QWidget* parent)
    : StepSlider(parent), on_drag_(std::move(on_drag)), on_release_(std::move(on_release)), dispatch_(std::move(dispatch)) {
  setRange(0, kSteps);
  connect(this, &QSlider::valueChanged, this, [this](int) {
    if (setting_) return;
    send_float_message(dispatch_, on_drag_, fraction());
    // A change outside a pointer gesture (keys, wheel) ends at once.
    if (!pointer_gesture_) send_message(dispatch_, on_release_);
  });
}

void FloatSlider::mousePressEvent(QMouseEvent* event) {
  // Set before the base call, which may already jump the value; otherwise that first change would
  // also send a release.
  pointer_gesture_ = event->button() == Qt::LeftButton;
  StepSlider::mousePressEvent(event);
}

void FloatSlider::mouseReleaseEvent(QMouseEvent* event) {
  StepSlider::mouseReleaseEvent(event);
  if (!pointer_gesture_) return;
  pointer_gesture_ = false;
  send_message(dispatch_, on_release_);
}

void FloatSlider::show_fraction(float fraction) {
  // NaN and infinities become 0, since clamping would pass NaN on to the rounding.
  const float clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
  const int position = static_cast<int>(std::lround(clamped * kSteps));
  if (position == value()) return;
  setting_ = true;
  setValue(position);
  setting_ = false;
}

}  // namespace kavelo::desktop
