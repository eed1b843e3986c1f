#include "kavelo/desktop/screens/tab_strip.hpp"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;
namespace palette = app::theme::palette;

// A tab: its background by whether it is active or hovered; the pointer's entry and exit go to the state.
class TabButton : public StyledButton {
 public:
  TabButton(theme::Color background, std::size_t index, Dispatch dispatch, QWidget* parent)
      : StyledButton([background](theme::ButtonStatus) {
                       theme::ButtonStyle style;
                       style.background = background;
                       return style;
                     },
                     dispatch, parent),
        index_(index),
        hover_dispatch_(std::move(dispatch)) {
    set_message(message_of(app::msg::TabSelected{index}));
    setFixedHeight(38);
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    StyledButton::enterEvent(event);
    send_message(hover_dispatch_, message_of(app::msg::TabHovered{index_}));
  }
  void leaveEvent(QEvent* event) override {
    StyledButton::leaveEvent(event);
    send_message(hover_dispatch_, message_of(app::msg::TabHovered{std::nullopt}));
  }

 private:
  std::size_t index_;
  Dispatch hover_dispatch_;
};

theme::Color tab_background(bool active, bool hovered) {
  if (active) return palette::kActiveTab;
  if (hovered) return palette::kSurfaceECECEC;
  return palette::kTabStrip;
}

StyledButton* make_tab(const app::OpenTab& tab, std::size_t index, bool active, bool hovered, const Dispatch& dispatch,
                       QWidget* parent) {
  const theme::Color foreground = active ? palette::kAccentBlue : palette::kBodyText;
  auto* button = new TabButton(tab_background(active, hovered), index, dispatch, parent);
  button->setObjectName(QStringLiteral("tab-%1").arg(index));
  if (!tab.board_id) {
    QBoxLayout* row = row_layout(button, 0, 6, 12);
    row->addWidget(new IconView(app::icons::kHouseIcon, QSize(18, 18), to_qcolor(foreground), button), 0,
                   Qt::AlignVCenter);
    return button;
  }
  QBoxLayout* row = row_layout(button, 6, 6, 10);
  QLabel* title = text_label(tab.title, 13, foreground, button);
  title->setObjectName(QStringLiteral("tab-title"));
  row->addWidget(title, 0, Qt::AlignVCenter);
  if (active || hovered) {
    auto* close = new StyledButton(
        [foreground](theme::ButtonStatus s) { return theme::tab_close_button_style(foreground, s); }, dispatch, button);
    close->setObjectName(QStringLiteral("tab-close"));
    close->set_message(message_of(app::msg::TabClosed{index}));
    close->setFixedSize(20, 20);
    QLabel* cross = text_label("×", 15, foreground, close);
    cross->setFixedWidth(16);
    cross->setAlignment(Qt::AlignCenter);
    row_layout(close, 0)->addWidget(cross, 0, Qt::AlignCenter);
    row->addWidget(close, 0, Qt::AlignVCenter);
  } else {
    // A widget, not a spacer: the row's spacing applies to it as to the button it stands for.
    auto* space = new QWidget(button);
    space->setFixedSize(16, 20);
    row->addWidget(space, 0, Qt::AlignVCenter);
  }
  return button;
}

}  // namespace

TabStrip::TabStrip(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("tab-strip"));
  setFixedHeight(38);
  auto* bar = new Box(theme::tab_bar_style(), this);
  column_layout(this, 0)->addWidget(bar);
  row_ = row_layout(bar, 0);
  row_->setContentsMargins(8, 0, 0, 0);
}

void TabStrip::show_state(const app::AppState& state) {
  const app::SessionState& session = state.session;
  if (built_ && session.tabs == shown_tabs_ && session.active_tab == shown_active_ &&
      session.hovered_tab == shown_hovered_) {
    return;
  }
  shown_tabs_ = session.tabs;
  shown_active_ = session.active_tab;
  shown_hovered_ = session.hovered_tab;
  built_ = true;
  rebuild();
}

void TabStrip::rebuild() {
  clear_layout(row_);
  tabs_.clear();
  QWidget* bar = row_->parentWidget();
  row_->addWidget(tab_divider(bar));
  for (std::size_t i = 0; i < shown_tabs_.size(); ++i) {
    StyledButton* tab = make_tab(shown_tabs_[i], i, i == shown_active_, shown_hovered_ == i, dispatch_, bar);
    tabs_.push_back(tab);
    row_->addWidget(tab);
    row_->addWidget(tab_divider(bar));
  }
  filler_ = new PressArea(message_of(app::msg::TitleBarPressed{}), dispatch_, bar);
  filler_->setObjectName(QStringLiteral("tab-strip-empty"));
  filler_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  row_->addWidget(filler_, 1);
}

}  // namespace kavelo::desktop
