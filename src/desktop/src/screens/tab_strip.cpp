#include "kavelo/desktop/screens/tab_strip.hpp"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace theme = app::theme;
namespace palette = app::theme::palette;

theme::Color tab_background(bool active, bool hovered) {
  if (active) return palette::kActiveTab;
  if (hovered) return palette::kSurfaceECECEC;
  return palette::kTabStrip;
}

theme::Color tab_foreground(bool active) { return active ? palette::kAccentBlue : palette::kBodyText; }

StyledButton::StyleFunction strip_tab_style(theme::Color background) {
  return [background](theme::ButtonStatus) {
    theme::ButtonStyle style;
    style.background = background;
    return style;
  };
}

void recolour_tab_label(QLabel* label, const theme::Color& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(color));
  label->setPalette(palette);
}

// Takes a widget out of the tab's row; it goes with the next deferred deletion, not inside the event that
// led here.
template <typename W>
void drop_from_tab(QBoxLayout* row, W*& widget) {
  if (widget == nullptr) return;
  row->removeWidget(widget);
  widget->hide();
  widget->deleteLater();
  widget = nullptr;
}

}  // namespace

// A tab: its background by whether it is active or hovered; the pointer's entry and exit go to the state.
// A change of either is applied to the tab in place, so the widget under the pointer stays the same one: a
// press and its release reach it, and no synthetic entry or exit of a replaced widget comes back.
class TabButton : public StyledButton {
 public:
  TabButton(const app::OpenTab& tab, std::size_t index, bool active, bool hovered, Dispatch dispatch, QWidget* parent)
      : StyledButton(strip_tab_style(tab_background(active, hovered)), dispatch, parent),
        index_(index),
        dispatch_(std::move(dispatch)),
        active_(active),
        hovered_(hovered) {
    set_message(message_of(app::msg::TabSelected{index}));
    setFixedHeight(38);
    setObjectName(QStringLiteral("tab-%1").arg(index));
    const theme::Color foreground = tab_foreground(active);
    if (!tab.board_id) {
      row_ = row_layout(this, 0, spacing::kSm, spacing::kXl);
      icon_ = new IconView(app::icons::kHouseIcon, QSize(18, 18), to_qcolor(foreground), this);
      row_->addWidget(icon_, 0, Qt::AlignVCenter);
      return;
    }
    row_ = row_layout(this, spacing::kSm, spacing::kSm, spacing::kLg);
    title_ = text_label(tab.title, type_scale::kBody, foreground, this);
    title_->setObjectName(QStringLiteral("tab-title"));
    row_->addWidget(title_, 0, Qt::AlignVCenter);
    place_trailing();
  }

  void set_look(bool active, bool hovered) {
    if (active == active_ && hovered == hovered_) return;
    const bool foreground_changed = active != active_;
    active_ = active;
    hovered_ = hovered;
    set_style(strip_tab_style(tab_background(active, hovered)));
    const theme::Color foreground = tab_foreground(active);
    if (icon_ != nullptr) icon_->set_icon(app::icons::kHouseIcon, to_qcolor(foreground));
    if (title_ == nullptr) return;
    if (foreground_changed) recolour_tab_label(title_, foreground);
    const bool wants_close = active || hovered;
    if (wants_close == (close_ != nullptr) && !(close_ != nullptr && foreground_changed)) return;
    drop_from_tab(row_, close_);
    drop_from_tab(row_, space_);
    place_trailing();
  }

 protected:
  // The look follows the state's hovered tab (set_look), not the toolkit's hover (which the button and the
  // style sheet's hover rules switch on): the toolkit's repaint at the pointer's entry and exit drew the look
  // the tab already had, one more repaint each time, and every repaint of a window that holds the board's GL
  // canvas composes the whole window.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) return true;
    return StyledButton::event(event);
  }
  void enterEvent(QEnterEvent* event) override {
    StyledButton::enterEvent(event);
    send_message(dispatch_, message_of(app::msg::TabHovered{index_}));
  }
  void leaveEvent(QEvent* event) override {
    StyledButton::leaveEvent(event);
    send_message(dispatch_, message_of(app::msg::TabHovered{std::nullopt}));
  }

 private:
  // The close button while the tab is active or hovered, else a space of its height.
  void place_trailing() {
    const theme::Color foreground = tab_foreground(active_);
    if (active_ || hovered_) {
      close_ = new StyledButton(
          [foreground](theme::ButtonStatus s) { return theme::tab_close_button_style(foreground, s); }, dispatch_, this);
      close_->setObjectName(QStringLiteral("tab-close"));
      close_->set_message(message_of(app::msg::TabClosed{index_}));
      close_->setFixedSize(20, 20);
      QLabel* cross = text_label("×", type_scale::kLead, foreground, close_);
      cross->setFixedWidth(16);
      cross->setAlignment(Qt::AlignCenter);
      row_layout(close_, 0)->addWidget(cross, 0, Qt::AlignCenter);
      row_->addWidget(close_, 0, Qt::AlignVCenter);
      return;
    }
    // A widget, not a spacer: the row's spacing applies to it as to the button it stands for.
    space_ = new QWidget(this);
    space_->setFixedSize(16, 20);
    row_->addWidget(space_, 0, Qt::AlignVCenter);
  }

  std::size_t index_;
  Dispatch dispatch_;
  bool active_;
  bool hovered_;
  QBoxLayout* row_ = nullptr;
  IconView* icon_ = nullptr;
  QLabel* title_ = nullptr;
  StyledButton* close_ = nullptr;
  QWidget* space_ = nullptr;
};

namespace {
}  // namespace

TabStrip::TabStrip(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("tab-strip"));
  setFixedHeight(38);
  auto* bar = new Box(theme::tab_bar_style(), this);
  column_layout(this, 0)->addWidget(bar);
  row_ = row_layout(bar, 0);
  row_->setContentsMargins(spacing::kMd, 0, 0, 0);
}

void TabStrip::show_state(const app::AppState& state) {
  const app::SessionState& session = state.session;
  if (built_ && session.tabs == shown_tabs_) {
    if (session.active_tab == shown_active_ && session.hovered_tab == shown_hovered_) return;
    // Only the look of tabs changed: the widgets stay.
    shown_active_ = session.active_tab;
    shown_hovered_ = session.hovered_tab;
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->set_look(i == shown_active_, shown_hovered_ == i);
    return;
  }
  shown_tabs_ = session.tabs;
  shown_active_ = session.active_tab;
  shown_hovered_ = session.hovered_tab;
  built_ = true;
  rebuild();
}

void TabStrip::rebuild() {
  // A trace line per rebuild lets a run count them: hovering and switching tabs make none.
  static spdlog::logger& tabs_log = quillmere::utils::logger("kavelo::desktop::tabs");
  tabs_log.trace("tab strip rebuilt");
  clear_layout(row_);
  tabs_.clear();
  buttons_.clear();
  QWidget* bar = row_->parentWidget();
  row_->addWidget(tab_divider(bar));
  for (std::size_t i = 0; i < shown_tabs_.size(); ++i) {
    auto* tab = new TabButton(shown_tabs_[i], i, i == shown_active_, shown_hovered_ == i, dispatch_, bar);
    tabs_.push_back(tab);
    buttons_.push_back(tab);
    row_->addWidget(tab);
    row_->addWidget(tab_divider(bar));
  }
  filler_ = new PressArea(message_of(app::msg::TitleBarPressed{}), dispatch_, bar);
  filler_->setObjectName(QStringLiteral("tab-strip-empty"));
  filler_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  row_->addWidget(filler_, 1);
}

}  // namespace kavelo::desktop
