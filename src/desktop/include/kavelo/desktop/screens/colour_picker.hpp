#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::app {
struct ColorState;
}

namespace kavelo::desktop {

class Box;
class IconView;
class StyledButton;
class TextInput;

// A picker canvas that follows a left-button drag: a press inside starts it, and until the release every
// move reports the pointer clamped to the canvas, even outside it.
class PickerCanvas : public QWidget {
 public:
  explicit PickerCanvas(QWidget* parent = nullptr) : QWidget(parent) {}
  bool dragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  virtual void report(QPointF position) = 0;

 private:
  bool dragging_ = false;
};

// The picker's hue strip: 72 bands of the hues from 0 to 360 and a white marker at the hue. A left press
// inside starts a drag; until the release every move reports the hue under the pointer, clamped to the
// strip, even outside it.
class HueStrip : public PickerCanvas {
 public:
  HueStrip(Dispatch dispatch, QWidget* parent = nullptr);
  void set_hue(float hue);
  float hue() const { return hue_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void report(QPointF position) override;

 private:
  Dispatch dispatch_;
  float hue_ = 0.0F;
};

// The picker's saturation-value field: 24 × 24 cells of the hue, saturation growing to the right and value
// upwards, with a ringed marker at the current pair; a crosshair over it. Drags as the hue strip does.
class SatValField : public PickerCanvas {
 public:
  SatValField(Dispatch dispatch, QWidget* parent = nullptr);
  void set_colour(float hue, float saturation, float value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void report(QPointF position) override;

 private:
  Dispatch dispatch_;
  float hue_ = 0.0F;
  float saturation_ = 0.0F;
  float value_ = 0.0F;
};

// The colour section of a colour property: the palette in rows of 9, "Пользовательские цвета", the user's
// own colours with the "+" toggle, and the picker while it is open. `show_state` changes only what differs.
class CustomColorsPanel : public QWidget {
 public:
  CustomColorsPanel(std::span<const std::string_view> palette, TextMessage pick, Dispatch dispatch,
                    QWidget* parent = nullptr);
  void show_state(const app::ColorState& colors, std::string_view current);

  const std::vector<StyledButton*>& palette_swatches() const { return palette_swatches_; }
  const std::vector<StyledButton*>& own_swatches() const { return own_swatches_; }
  const std::vector<std::string>& own_colours() const { return own_shown_; }
  std::size_t palette_row_count() const { return palette_rows_; }
  StyledButton* plus_toggle() const { return plus_; }
  QWidget* picker() const { return picker_; }
  HueStrip* hue_strip() const { return hue_strip_; }
  SatValField* field() const { return field_; }
  TextInput* hex_input() const { return hex_input_; }
  bool dragging() const;

 private:
  void show_own(const app::ColorState& colors, std::string_view current);

  Dispatch dispatch_;
  std::vector<std::string_view> palette_;
  std::vector<StyledButton*> palette_swatches_;
  std::size_t palette_rows_ = 0;
  QWidget* own_row_ = nullptr;
  std::vector<StyledButton*> own_swatches_;
  std::vector<std::string> own_shown_;
  StyledButton* plus_ = nullptr;
  IconView* plus_icon_ = nullptr;
  QWidget* picker_ = nullptr;
  Box* preview_ = nullptr;
  TextInput* hex_input_ = nullptr;
  StyledButton* add_ = nullptr;
  HueStrip* hue_strip_ = nullptr;
  SatValField* field_ = nullptr;
  std::string current_shown_;
  bool first_ = true;
};

// The fifteen label colours in three rows of five, each 20 × 20, radius 5, ringed when it equals `current`
// ignoring ASCII case; a press sends the constructor's message with the colour as the table writes it.
QWidget* view_color_swatches(std::string_view current, TextMessage pick, const Dispatch& dispatch,
                             QWidget* parent = nullptr);

}  // namespace kavelo::desktop
