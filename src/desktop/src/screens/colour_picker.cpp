/*
 * Draws and runs the colour choice controls: a panel with a fixed palette, a row of own colours
 * and an HSV picker, plus a separate swatch grid built in one go. The two picker canvases share
 * press, move and release handling, and each turns a pointer position into a message through its
 * own report. A canvas does not move its marker when it reports: the message leaves through
 * dispatch, and the marker follows when show_state on the panel brings the new colour in. Swatches
 * in the panel keep their selected flag in a Qt property, so a repeated show_state restyles just
 * those whose flag flips.
 */
#include "kavelo/desktop/screens/colour_picker.hpp"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/property_toolbar_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace popup_texts = app::texts::popup;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// Red sits in the lowest byte, then green, then blue, the reverse of the usual 0xRRGGBB reading.
// So 0x0080FF gives red 255, green 128 and blue 0, an orange.
QColor rgb_colour(std::uint32_t packed) {
  return QColor(static_cast<int>(packed & 0xFFU), static_cast<int>((packed >> 8U) & 0xFFU),
                static_cast<int>((packed >> 16U) & 0xFFU));
}

// Reads the same byte order as rgb_colour but scales each byte to 0..1, so 128 becomes about
// 0.502. Bits above the third byte are dropped and alpha is fixed at 1.
theme::Color theme_colour(std::uint32_t packed) {
  return theme::Color{static_cast<float>(packed & 0xFFU) / 255.0F, static_cast<float>((packed >> 8U) & 0xFFU) / 255.0F,
                      static_cast<float>((packed >> 16U) & 0xFFU) / 255.0F, 1.0F};
}

// The "no colour" mark: a thin grey circle crossed by a red diagonal, on the swatch's white.
class NoColourMark : public QWidget {
 public:
  explicit NoColourMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 18);
    // The mark sits on top of a swatch button and takes no mouse events itself, so hover and
    // clicks there belong to the button.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1.2));
    painter.drawEllipse(QRectF(2, 2, 14, 14));
    painter.setPen(QPen(QColor(0xe5, 0x39, 0x35), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The line passes through the circle's centre at (9, 9). Each half is about 7.07 long against
    // a radius of 7, so the ends just meet the ring.
    painter.drawLine(QPointF(4, 14), QPointF(14, 4));
  }
};

// Captures by value, because the returned function outlives this call and is asked again for
// different button statuses.
StyledButton::StyleFunction swatch_style(theme::Color fill, bool selected, float radius) {
  return [fill, selected, radius](theme::ButtonStatus s) { return theme::swatch_button_style(fill, selected, radius, s); };
}

// "none" is a palette entry but not a hex colour, so it is sorted out before parse_hex_color sees
// it.
theme::Color swatch_fill(std::string_view entry) {
  return entry == "none" ? palette::kWhite : app::parse_hex_color(entry);
}

StyledButton* palette_swatch(std::string_view entry, bool selected, MessageFactory message, const Dispatch& dispatch,
                             QWidget* parent) {
  auto* b = new StyledButton(swatch_style(swatch_fill(entry), selected, 4), dispatch, parent);
  b->set_message(std::move(message));
  b->setFixedSize(22, 22);
  // Records the state the style was built with; set_swatch_selected reads it back to decide
  // whether a new style is needed.
  b->setProperty("kavelo_selected", selected);
  b->setObjectName(qt_text(entry));
  if (entry == "none") {
    auto* mark = new NoColourMark(b);
    // Centres the 18 pixel mark in the 22 pixel button: (22 - 18) / 2 = 2 on each side.
    mark->move(2, 2);
  }
  return b;
}

// Property and style must change together, or the next call would compare against a state that is
// not on screen. The radius is passed again because the whole style function is replaced, not
// edited.
void set_swatch_selected(StyledButton* b, std::string_view entry, bool selected, float radius) {
  if (b->property("kavelo_selected").toBool() == selected) return;
  b->setProperty("kavelo_selected", selected);
  b->set_style(swatch_style(swatch_fill(entry), selected, radius));
}

// Qt fills in margins and spacing from the platform style unless told otherwise; setting both
// keeps the pixel gaps fixed. The argument is returned so that the call can wrap a new expression.
QBoxLayout* bare(QBoxLayout* layout, int spacing) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

// ---- Hue strip ----

HueStrip::HueStrip(Dispatch dispatch, QWidget* parent) : PickerCanvas(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("hue-strip"));
  // Same width as SatValField, so the strip and the field line up in the picker column.
  setFixedSize(190, 14);
}

// Takes the hue from the state. An unchanged value costs no repaint, and nothing is dispatched
// from here, so showing a state cannot set off another ColorHuePicked.
void HueStrip::set_hue(float hue) {
  if (hue == hue_) return;
  hue_ = hue;
  update();
}

void HueStrip::paintEvent(QPaintEvent*) {
  const auto w = static_cast<float>(width());
  const auto h = static_cast<float>(height());
  if (w < 1.0F || h < 1.0F) return;
  QPainter painter(this);
  for (int i = 0; i < 72; ++i) {
    // Dividing by 71 rather than 72 puts the last bar exactly on 360, so the bars span the full
    // circle.
    const float hue = static_cast<float>(i) / 71.0F * 360.0F;
    // On a 190 pixel strip a bar is about 2.64 wide. The extra pixel hides seams between
    // fractional edges, and the next bar paints over it.
    painter.fillRect(QRectF(static_cast<float>(i) * w / 72.0F, 0.0F, w / 72.0F + 1.0F, h),
                     rgb_colour(app::hsv_to_rgb(hue, 1.0F, 1.0F)));
  }
  // Hue 180 gives t = 0.5, so the marker box runs from x = 93 to 97. The clamp keeps the marker at
  // an end of the strip for a hue outside 0 to 360.
  const float t = std::clamp(hue_ / 360.0F, 0.0F, 1.0F);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Qt::white, 2.0));
  painter.setBrush(Qt::NoBrush);
  // The top and bottom edges fall just outside the widget and are clipped, which leaves the
  // upright sides as the visible marker.
  painter.drawRect(QRectF(w * t - 2.0F, -1.0F, 4.0F, h + 2.0F));
}

// Only x matters here. hue_ stays as it was until set_hue delivers the value from the state.
void HueStrip::report(QPointF position) {
  const float hue = app::hue_at(static_cast<float>(position.x()), static_cast<float>(width()));
  send_message(dispatch_, message_of(app::msg::ColorHuePicked{hue}));
}

// Starts a drag on a left press inside the canvas. dragging_ is set before report, so dragging()
// already answers true while the first message is being sent.
void PickerCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  dragging_ = true;
  event->accept();
  report(event->position());
  update();
}

// Qt keeps sending moves to the pressed widget after the pointer has left it, so the position is
// clamped to the edges. On a 190 pixel width, x = 230 reports 190 and x = -15 reports 0, which
// makes the extreme values easy to reach.
void PickerCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPointF p(std::clamp(event->position().x(), 0.0, static_cast<double>(width())),
                  std::clamp(event->position().y(), 0.0, static_cast<double>(height())));
  event->accept();
  report(p);
  update();
}

// Sends no report, since the press and the moves have already done so. Releasing another button
// while the left one is held leaves the drag running.
void PickerCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

// ---- Saturation-value field ----

SatValField::SatValField(Dispatch dispatch, QWidget* parent) : PickerCanvas(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("sat-val-field"));
  setFixedSize(190, 140);
  setCursor(Qt::CrossCursor);
}

// The hue recolours the whole field while the other two move just the marker, but any difference
// repaints everything.
void SatValField::set_colour(float hue, float saturation, float value) {
  if (hue == hue_ && saturation == saturation_ && value == value_) return;
  hue_ = hue;
  saturation_ = saturation;
  value_ = value;
  update();
}

void SatValField::paintEvent(QPaintEvent*) {
  const auto w = static_cast<float>(width());
  const auto h = static_cast<float>(height());
  if (w < 1.0F || h < 1.0F) return;
  QPainter painter(this);
  for (int i = 0; i < 24; ++i) {
    for (int j = 0; j < 24; ++j) {
      // Saturation grows from left to right and value falls from top to bottom. Dividing by 23
      // lets the first and last of the 24 steps hit 0 and 1 exactly.
      const float s = static_cast<float>(i) / 23.0F;
      const float v = 1.0F - static_cast<float>(j) / 23.0F;
      painter.fillRect(QRectF(static_cast<float>(i) * w / 24.0F, static_cast<float>(j) * h / 24.0F, w / 24.0F + 1.0F,
                              h / 24.0F + 1.0F),
                       rgb_colour(app::hsv_to_rgb(hue_, s, v)));
    }
  }
  // Uses the same axes as the cells: saturation 0.5 and value 0.75 on the 190 by 140 field put the
  // marker at (95, 35).
  const QPointF marker(w * saturation_, h * (1.0F - value_));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 2.0));
  painter.drawEllipse(marker, 6.0, 6.0);
  // The white ring covers radius 5 to 7 and this dark one 7 to 8, so the marker stands out on
  // light and dark colours alike.
  painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.5), 1.0));
  painter.drawEllipse(marker, 7.5, 7.5);
}

void SatValField::report(QPointF position) {
  const app::SatVal pair = app::sat_val_at(static_cast<float>(position.x()), static_cast<float>(position.y()),
                                           static_cast<float>(width()), static_cast<float>(height()));
  send_message(dispatch_, message_of(app::msg::ColorSvPicked{pair.saturation, pair.value}));
}


// ---- Custom colours panel ----

CustomColorsPanel::CustomColorsPanel(std::span<const std::string_view> palette, TextMessage pick, Dispatch dispatch,
                                     QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)), palette_(palette.begin(), palette.end()) {
  setObjectName(QStringLiteral("custom-colours"));
  QBoxLayout* column = bare(new QVBoxLayout(this), 8);
  auto* rows_widget = new QWidget(this);
  QBoxLayout* rows = bare(new QVBoxLayout(rows_widget), 6);
  // Swatches are collected row by row, and show_state pairs palette_swatches_[i] with palette_[i],
  // so the cut has to keep the palette's order and leave no entry out.
  const auto cut = app::palette_rows(palette_, 9);
  palette_rows_ = cut.size();
  for (const auto& entries : cut) {
    QBoxLayout* row = bare(new QHBoxLayout, 6);
    for (const std::string_view entry : entries) {
      // The lambda holds the entry as a view and makes a string at click time, so the text behind
      // the palette must outlive the swatch.
      auto message = [pick, entry]() { return pick(std::string(entry)); };
      StyledButton* swatch = palette_swatch(entry, false, message, dispatch_, rows_widget);
      palette_swatches_.push_back(swatch);
      row->addWidget(swatch);
    }
    row->addStretch(1);
    rows->addLayout(row);
  }
  column->addWidget(rows_widget);
  column->addWidget(text_label(popup_texts::kCustomColors, type_scale::kCaption, palette::kBodyText, this));

  // This row starts with the plus button and a stretch; show_own inserts its swatches in front of
  // them.
  own_row_ = new QWidget(this);
  QBoxLayout* own = bare(new QHBoxLayout(own_row_), 6);
  plus_ = new StyledButton([](theme::ButtonStatus s) { return theme::outlined_hover_button_style(palette::kBodyText, s); },
                           dispatch_, own_row_);
  plus_->setObjectName(QStringLiteral("picker-toggle"));
  plus_->set_message(message_of(app::msg::ToggleColorPicker{}));
  plus_icon_ = new IconView(app::icons::kPlusIcon, QSize(14, 14), to_qcolor(palette::kBodyText), plus_);
  row_layout(plus_, 0, spacing::kXs, spacing::kXs)->addWidget(plus_icon_);
  own->addWidget(plus_, 0, Qt::AlignVCenter);
  own->addStretch(1);
  column->addWidget(own_row_);

  picker_ = new QWidget(this);
  picker_->setObjectName(QStringLiteral("picker"));
  QBoxLayout* picker = bare(new QVBoxLayout(picker_), 8);
  auto* top = new QWidget(picker_);
  QBoxLayout* top_row = bare(new QHBoxLayout(top), 6);
  preview_ = new Box(theme::colour_preview_style(palette::kWhite), top);
  preview_->setObjectName(QStringLiteral("picker-preview"));
  preview_->setFixedSize(28, 28);
  top_row->addWidget(preview_, 0, Qt::AlignVCenter);
  // Submit stays empty here because its message carries the hex text, which show_state supplies.
  hex_input_ = text_input(TextInputOptions{.id = "picker-hex",
                                           .placeholder = "#RRGGBB",
                                           .on_change = text_message_of<app::msg::ColorHexEdited>(),
                                           .on_submit = {}},
                          "", dispatch_, top);
  hex_input_->setStyleSheet(QStringLiteral("QLineEdit { padding: 5px; }"));
  hex_input_->setFixedWidth(110);
  top_row->addWidget(hex_input_, 0, Qt::AlignVCenter);
  add_ = new StyledButton([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietButton, s); },
                          dispatch_, top);
  add_->setObjectName(QStringLiteral("picker-add"));
  const theme::Color ink = theme::dark_text_style().color.value_or(palette::kStrongText);
  row_layout(add_, 0, spacing::kSm, spacing::kSm)
      ->addWidget(new IconView(app::icons::kPlusIcon, QSize(14, 14), to_qcolor(ink), add_));
  top_row->addWidget(add_, 0, Qt::AlignVCenter);
  top_row->addStretch(1);
  picker->addWidget(top);
  field_ = new SatValField(dispatch_, picker_);
  picker->addWidget(field_);
  hue_strip_ = new HueStrip(dispatch_, picker_);
  picker->addWidget(hue_strip_);
  picker_->hide();
  column->addWidget(picker_);
}

bool CustomColorsPanel::dragging() const { return field_->dragging() || hue_strip_->dragging(); }

// Brings the panel in line with the state: palette selection, own colours, then the picker. It may
// be called often, so the costlier steps are skipped when their input has not changed.
void CustomColorsPanel::show_state(const app::ColorState& colors, std::string_view current) {
  // first_ forces one pass at the start, when current_shown_ does not yet stand for anything
  // drawn.
  if (first_ || current != current_shown_) {
    for (std::size_t i = 0; i < palette_swatches_.size(); ++i) {
      set_swatch_selected(palette_swatches_[i], palette_[i], palette_[i] == current, 4);
    }
  }
  show_own(colors, current);
  current_shown_ = std::string(current);
  first_ = false;

  const bool open = colors.color_picker_open;
  plus_icon_->set_icon(app::icons::kPlusIcon, to_qcolor(open ? palette::kAccentBlue : palette::kBodyText));
  // isVisibleTo tells whether the picker would show if the panel did. Plain isVisible would answer
  // false whenever the panel itself is hidden.
  if (picker_->isVisibleTo(this) != open) picker_->setVisible(open);
  // A closed picker is not refreshed; the call that opens it fills in the current values below.
  if (!open) return;
  const std::uint32_t packed = app::hsv_to_rgb(colors.picker_hue, colors.picker_saturation, colors.picker_value);
  preview_->set_style(theme::colour_preview_style(theme_colour(packed)));
  hex_input_->show_value(colors.color_hex_text);
  // Both messages carry the hex text by value, so they are renewed on each pass. A stale one would
  // pick the colour typed earlier.
  hex_input_->set_on_submit(message_of(app::msg::CustomColorPicked{colors.color_hex_text}));
  add_->set_message(message_of(app::msg::CustomColorPicked{colors.color_hex_text}));
  field_->set_colour(colors.picker_hue, colors.picker_saturation, colors.picker_value);
  hue_strip_->set_hue(colors.picker_hue);
}

void CustomColorsPanel::show_own(const app::ColorState& colors, std::string_view current) {
  std::vector<std::string> wanted = app::own_colors(colors.recent_colors, colors.custom_colors, palette_);
  auto* layout = static_cast<QBoxLayout*>(own_row_->layout());
  // Buttons are rebuilt only when the list itself differs; a mere change of selection is handled
  // by the loop further down.
  if (wanted != own_shown_) {
    for (StyledButton* swatch : own_swatches_) delete swatch;
    own_swatches_.clear();
    own_shown_ = std::move(wanted);
    // With the old swatches gone the row holds just the plus button and the stretch, so inserting
    // at 0, 1, 2 keeps list order and leaves the plus button behind them.
    int at = 0;
    for (const std::string& colour : own_shown_) {
      // Radius 11 is half of the 22 pixel size, which makes these swatches round, unlike the
      // palette's rounded squares with radius 4.
      auto* b = new StyledButton(swatch_style(app::parse_hex_color(colour), false, 11), dispatch_, own_row_);
      b->setObjectName(qt_text(colour));
      b->set_message(message_of(app::msg::CustomColorPicked{colour}));
      b->setFixedSize(22, 22);
      b->setProperty("kavelo_selected", false);
      layout->insertWidget(at++, b, 0, Qt::AlignVCenter);
      own_swatches_.push_back(b);
    }
  }
  for (std::size_t i = 0; i < own_swatches_.size(); ++i) {
    const std::string& colour = own_shown_[i];
    // Letter case is ignored, so "#ff8800" and "#FF8800" count as the same colour.
    const bool selected = app::equal_ignoring_ascii_case(colour, current);
    if (own_swatches_[i]->property("kavelo_selected").toBool() == selected) continue;
    own_swatches_[i]->setProperty("kavelo_selected", selected);
    own_swatches_[i]->set_style(swatch_style(app::parse_hex_color(colour), selected, 11));
  }
}

// Builds a grid whose selection is baked into the button styles. Nothing here updates it
// afterwards, so showing another choice takes a new grid. The parent owns the result.
QWidget* view_color_swatches(std::string_view current, TextMessage pick, const Dispatch& dispatch, QWidget* parent) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(QStringLiteral("label-swatches"));
  QBoxLayout* column = bare(new QVBoxLayout(grid), 4);
  for (const auto& entries : app::palette_rows(app::kLabelPalette, 5)) {
    QBoxLayout* row = bare(new QHBoxLayout, 4);
    for (const std::string_view colour : entries) {
      const bool selected = app::equal_ignoring_ascii_case(colour, current);
      const theme::Color fill = app::parse_hex_color(colour);
      auto* b = new StyledButton(
          [fill, selected](theme::ButtonStatus s) { return theme::swatch_ring_button_style(fill, selected, s); },
          dispatch, grid);
      b->setObjectName(qt_text(colour));
      b->setProperty("kavelo_selected", selected);
      // pick is copied into each button, so the caller's function need not stay alive.
      b->set_message([pick, colour]() { return pick(std::string(colour)); });
      b->setFixedSize(20, 20);
      row->addWidget(b);
    }
    row->addStretch(1);
    column->addLayout(row);
  }
  return grid;
}

}  // namespace kavelo::desktop
