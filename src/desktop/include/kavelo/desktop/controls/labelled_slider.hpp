#pragma once

#include <cstdint>
#include <string>

#include <QSlider>
#include <QWidget>

#include "kavelo/desktop/controls/panel_controls.hpp"

class QLabel;

namespace kavelo::desktop {

// An integer slider with step 1: a press on the rail jumps there; the wheel and the arrows move one step.
class StepSlider : public QSlider {
 public:
  explicit StepSlider(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
};

class LabelledSlider : public QWidget {
 public:
  LabelledSlider(std::string label, SliderMessage message, Dispatch dispatch, QWidget* parent = nullptr);

  // Shows the value clamped into the range; sends nothing.
  void show_value(std::int32_t value, std::int32_t lowest, std::int32_t highest);
  QLabel* label() const { return label_; }
  StepSlider* slider() const { return slider_; }

 private:
  void refresh_label();

  std::string text_;
  SliderMessage message_;
  Dispatch dispatch_;
  QLabel* label_;
  StepSlider* slider_;
  bool setting_ = false;  // true while the program sets the value: no message
};

}  // namespace kavelo::desktop
