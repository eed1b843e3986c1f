/*
 * Gives a horizontal slider that jumps to the pressed point and moves one step per wheel event,
 * and places it under a caption with the current value. Value changes refresh the caption; those
 * made outside show_value are also dispatched as messages.
 */
#include "kavelo/desktop/controls/labelled_slider.hpp"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kavelo/app/theme/spacing.hpp"

namespace kavelo::desktop {

namespace spacing = app::theme::spacing;

StepSlider::StepSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setSingleStep(1);
  setPageStep(1);
}

void StepSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Off the handle, the value jumps so that the handle's centre meets the pointer, and the base
    // call can then pick it up as a drag. With a width of 180, a 16 px handle and a range of 0 to
    // 100, a press at x = 90 gives 82 of 164, so 50.
    if (!handle.contains(event->position().toPoint())) {
      const int span = std::max(1, width() - handle.width());
      const int x = qRound(event->position().x()) - handle.width() / 2;
      setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, span), span));
    }
  }
  QSlider::mousePressEvent(event);
}

void StepSlider::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (delta != 0) setValue(value() + (delta > 0 ? 1 : -1));
  // Accepted even without movement, so a scrolling parent does not move too.
  event->accept();
}

LabelledSlider::LabelledSlider(std::string label, SliderMessage message, Dispatch dispatch, QWidget* parent)
    : QWidget(parent), text_(std::move(label)), message_(std::move(message)), dispatch_(std::move(dispatch)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing::kXs);
  label_ = new QLabel(this);
  QFont font = label_->font();
  font.setPixelSize(12);
  label_->setFont(font);
  slider_ = new StepSlider(this);
  slider_->setFixedSize(180, 16);
  column->addWidget(label_);
  column->addWidget(slider_);
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    refresh_label();
    if (!setting_) send_value_message(dispatch_, message_, value);
  });
}

void LabelledSlider::show_value(std::int32_t value, std::int32_t lowest, std::int32_t highest) {
  // Covers setRange as well, because narrowing the range can change the value by itself.
  setting_ = true;
  if (slider_->minimum() != lowest || slider_->maximum() != highest) slider_->setRange(lowest, highest);
  // If highest is below lowest, the upper bound is raised to lowest, as std::clamp needs ordered
  // bounds.
  const std::int32_t shown = std::clamp(value, lowest, std::max(lowest, highest));
  if (slider_->value() != shown) slider_->setValue(shown);
  setting_ = false;
  // An unchanged value emits no signal, so the caption is refreshed here too.
  refresh_label();
}

void LabelledSlider::refresh_label() {
  const QString text = QString::fromStdString(text_) + QStringLiteral(": ") + QString::number(slider_->value());
  if (label_->text() != text) label_->setText(text);
}

LabelledSlider* labelled_slider(std::string_view label, std::int32_t value, std::int32_t lowest, std::int32_t highest,
                                SliderMessage message, const Dispatch& dispatch, QWidget* parent) {
  auto* slider = new LabelledSlider(std::string(label), std::move(message), dispatch, parent);
  slider->show_value(value, lowest, highest);
  return slider;
}

}  // namespace kavelo::desktop
