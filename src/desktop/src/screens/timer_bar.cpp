/*
 * Shows the board timer as a floating card in which a progress fill lies under a row with the
 * time, chips and round buttons. show_state drives it: it drops the card when the panel is closed,
 * rebuilds it when the set of controls changes, and otherwise touches just the text, its colour
 * and the fill. build makes the widgets and then calls place, which positions the card with regard
 * to the bars given to set_top_bars. The buttons do not change the timer themselves; they dispatch
 * messages, and a later show_state shows the outcome.
 */
#include "kavelo/desktop/screens/timer_bar.hpp"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/bar_icons.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace theme = app::theme;
namespace bar_colors = app::timer_colors;

theme::ContainerStyle timer_card_style() {
  theme::ContainerStyle style;
  style.background = theme::palette::kWhite;
  // TimerFill clips itself to the same radius of 8. Change both together, or the corners of the
  // fill and of the card no longer match.
  style.border.radius = 8;
  style.shadow = theme::Shadow{bar_colors::kBarShadow, 0, 2, 8};
  return style;
}

// The label fills the button and centres its text inside itself, while icon_circle keeps its icon
// at a fixed size and centres the widget.
StyledButton* glyph_circle(std::string_view glyph, int diameter, int size, theme::Color fill, theme::Color ink,
                           MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = round_button(diameter, fill, std::move(message), dispatch, parent);
  QLabel* label = text_label(glyph, size, ink, b);
  label->setAlignment(Qt::AlignCenter);
  row_layout(b, 0)->addWidget(label);
  return b;
}

StyledButton* icon_circle(std::string_view icon, int diameter, int size, theme::Color fill, theme::Color ink,
                          MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = round_button(diameter, fill, std::move(message), dispatch, parent);
  row_layout(b, 0)->addWidget(new IconView(icon, QSize(size, size), to_qcolor(ink), b), 0, Qt::AlignCenter);
  return b;
}

// The message comes from the caller because one look serves two uses: the extend chips send
// TimerAdjust and the preset chips send TimerSetDuration.
StyledButton* chip(const app::TimerChip& chip, MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  auto* b = new StyledButton(
      [](theme::ButtonStatus s) { return theme::pill_button_style(bar_colors::kChipHover, bar_colors::kChip, bar_colors::kAccent, s); },
      dispatch, parent);
  b->set_message(std::move(message));
  b->setObjectName(QStringLiteral("timer-chip"));
  row_layout(b, 0, spacing::kXs, spacing::kLg)
      ->addWidget(text_label(chip.label, type_scale::kBody, bar_colors::kAccent, b));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

}  // namespace

TimerFill::TimerFill(QWidget* parent) : QWidget(parent), color_(bar_colors::kFill) {
  // The fill is a picture only; the mouse acts as if it were not there.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

// show_state calls this on each pass with the panel open, so equal values return early and cause
// no repaint.
void TimerFill::show_fill(app::FillWeights weights, theme::Color color) {
  if (weights == weights_ && color == color_) return;
  weights_ = weights;
  color_ = color;
  update();
}

void TimerFill::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double total = static_cast<double>(weights_.filled) + static_cast<double>(weights_.empty);
  // The filled share of the width: weights of 3 filled and 1 empty on a width of 200 give 200 * 3
  // / 4 = 150 pixels.
  const double filled = width() * (static_cast<double>(weights_.filled) / total);
  QPainterPath clip = rounded_path(QRectF(rect()), theme::CornerRadii(8));
  // The clip is set before the fill, since the plain rectangle would otherwise cover the rounded
  // corners of the card.
  painter.setClipPath(clip);
  painter.fillRect(QRectF(0, 0, filled, height()), to_qcolor(color_));
}

TimerBar::TimerBar(Dispatch dispatch, QWidget* parent) : OverlayLayer(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("timer-bar"));
}

void TimerBar::show_state(const app::AppState& state, double now_ms) {
  const app::BoardTimer& timer = state.timer;
  if (!timer.panel_open) {
    if (card_ != nullptr) {
      // Deleting the card deletes its child widgets too, time_ and fill_ among them, so those
      // pointers are cleared with it. Resetting shown_ makes the key differ at the next opening,
      // which leads to a new build.
      delete card_;
      card_ = nullptr;
      time_ = nullptr;
      fill_ = nullptr;
      shown_.reset();
      refresh_mask();
    }
    return;
  }
  const std::int64_t remaining = app::timer_remaining_secs(timer, now_ms);
  const bool urgent = app::timer_is_urgent(timer, remaining);
  // The key is made from whole seconds, so calls within the same second usually find it equal and
  // leave the label alone.
  const Key key{app::timer_controls(timer), app::timer_text(remaining), urgent};
  if (key != shown_) {
    // With the same controls the buttons stay as they are and just the time changes, so a press
    // that spans a tick still finds its button.
    const bool same_controls = shown_ && shown_->controls == key.controls && card_ != nullptr;
    if (same_controls) {
      time_->setText(qt_text(key.text));
      set_text_colour(time_, app::timer_text_color(timer, remaining));
    } else {
      build(key);
      // build gives the label a default colour, so the one that fits the remaining time has to be
      // set after it.
      set_text_colour(time_, app::timer_text_color(timer, remaining));
    }
    shown_ = key;
  }
  // Runs even when the key is equal, because the fill colour also depends on now_ms and can change
  // between two ticks.
  fill_->show_fill(app::timer_fill_weights(app::timer_progress(timer, remaining)), app::timer_fill_color(urgent, now_ms));
}

// Replaces the whole card with one that has the controls for key. On the first call card_ is null,
// and deleting null does nothing.
void TimerBar::build(const Key& key) {
  delete card_;
  card_ = new Card(timer_card_style(), this);
  card_->setObjectName(QStringLiteral("timer-card"));
  auto* stack = new QWidget(card_);
  auto* grid = new QGridLayout(stack);
  grid->setContentsMargins(0, 0, 0, 0);
  // The fill and the controls share grid cell (0, 0). The fill is created first, so as the lower
  // sibling it is painted beneath the controls.
  fill_ = new TimerFill(stack);
  fill_->setObjectName(QStringLiteral("timer-fill"));
  grid->addWidget(fill_, 0, 0);
  auto* controls = new QWidget(stack);
  controls->setFixedHeight(44);
  QBoxLayout* row = row_layout(controls, spacing::kSm, 0, spacing::kMd);
  row->setAlignment(Qt::AlignVCenter);
  grid->addWidget(controls, 0, 0);

  time_ = text_label(key.text, type_scale::kHero, bar_colors::kTime, controls);
  time_->setObjectName(QStringLiteral("timer-time"));
  QFont font = time_->font();
  font.setWeight(QFont::DemiBold);
  time_->setFont(font);
  time_->setAlignment(Qt::AlignCenter);
  // The fixed width keeps the card's size steady while the digits change. The text-only path in
  // show_state relies on this, as it does not call place again.
  time_->setFixedWidth(74);
  const auto divider = [&] { row->addWidget(solid_bar(1, 24, bar_colors::kDivider, controls)); };
  const auto stop = [&] {
    StyledButton* b = icon_circle(app::bar_icons::kStop, 32, 18, bar_colors::kStop, bar_colors::kStopIcon,
                                  message_of(app::msg::TimerReset{}), dispatch_, controls);
    b->setObjectName(QStringLiteral("timer-stop"));
    row->addWidget(b);
  };
  // Running puts the time first, followed by the extend chips, stop and pause. Otherwise the time
  // stands between minus and plus, followed by stop when paused or by the presets when not, and
  // then start.
  if (key.controls == app::TimerControls::Running) {
    row->addWidget(time_);
    divider();
    for (const app::TimerChip& c : app::timer_extend_chips()) {
      row->addWidget(chip(c, message_of(app::msg::TimerAdjust{c.seconds}), dispatch_, controls));
    }
    stop();
    StyledButton* pause = icon_circle(app::bar_icons::kPause, 32, 16, bar_colors::kPlay, theme::palette::kWhite,
                                      message_of(app::msg::TimerStartPause{}), dispatch_, controls);
    pause->setObjectName(QStringLiteral("timer-pause"));
    row->addWidget(pause);
  } else {
    // Minus and plus send the same message as the extend chips, with -30 and 30 in its seconds.
    StyledButton* minus = glyph_circle("−", 28, type_scale::kHeading, bar_colors::kChip, bar_colors::kAccent,
                                       message_of(app::msg::TimerAdjust{-30}), dispatch_, controls);
    minus->setObjectName(QStringLiteral("timer-minus"));
    row->addWidget(minus);
    row->addWidget(time_);
    StyledButton* plus = glyph_circle("+", 28, type_scale::kHeading, bar_colors::kChip, bar_colors::kAccent,
                                      message_of(app::msg::TimerAdjust{30}), dispatch_, controls);
    plus->setObjectName(QStringLiteral("timer-plus"));
    row->addWidget(plus);
    divider();
    if (key.controls == app::TimerControls::Paused) {
      stop();
    } else {
      for (const app::TimerChip& c : app::timer_preset_chips()) {
        row->addWidget(chip(c, message_of(app::msg::TimerSetDuration{c.seconds}), dispatch_, controls));
      }
    }
    StyledButton* start = icon_circle(app::bar_icons::kPlay, 32, 16, bar_colors::kPlay, theme::palette::kWhite,
                                      message_of(app::msg::TimerStartPause{}), dispatch_, controls);
    start->setObjectName(QStringLiteral("timer-start"));
    row->addWidget(start);
  }
  // A transparent disc would turn dark under the hover rule; the close button takes the stop button's
  // light fill while hovered instead.
  auto* close = new StyledButton(
      [](theme::ButtonStatus s) {
        theme::ButtonStyle style;
        if (theme::is_hover(s)) style.background = bar_colors::kStop;
        style.border.radius = 12;
        return style;
      },
      dispatch_, controls);
  close->set_message(message_of(app::msg::CloseTimerPanel{}));
  close->setObjectName(QStringLiteral("timer-close"));
  close->setFixedSize(24, 24);
  QLabel* cross = text_label("×", type_scale::kSubheading, bar_colors::kClose, close);
  cross->setAlignment(Qt::AlignCenter);
  row_layout(close, 0)->addWidget(cross);
  row->addWidget(close);
  card_->content()->addWidget(stack);
  // A child created after its parent is already on screen starts hidden, so the card has to be
  // shown explicitly.
  card_->show();
  place();
  refresh_mask();
}

// Does nothing without a card, so set_top_bars may be called while the panel is closed; the bars
// are kept for the next build.
void TimerBar::place() {
  if (card_ == nullptr) return;
  // The layouts are settled before the size is taken, because the position below is worked out
  // from the card's final measurements.
  settle_layouts(card_);
  card_->adjustSize();
  // The widget is larger than the card it draws, by the room for the shadow. The corner is
  // computed for the drawn card and then moved back by the margins: a corner at (400, 12) with
  // margins of 8 left and 6 top moves the widget to (392, 6).
  const QMargins m = card_->shadow_margins();
  const QRect drawn = card_->card_rect();
  const app::Point at =
      app::top_centre_corner(static_cast<float>(width()),
                             app::Size{static_cast<float>(drawn.width()), static_cast<float>(drawn.height())}, top_bars_);
  card_->move(qRound(at.x) - m.left(), qRound(at.y) - m.top());
}

void TimerBar::set_top_bars(std::vector<app::ScreenRect> bars) {
  if (bars == top_bars_) return;
  top_bars_ = std::move(bars);
  place();
  // Refreshed after place, so that the mask is taken from the card's new position.
  refresh_mask();
}

}  // namespace kavelo::desktop
