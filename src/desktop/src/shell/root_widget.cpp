/*
 * Holds the pages of the main window and shows the one that fits the app state. The constructor
 * builds every screen once; after that show_state() is the single entry point, called on each
 * refresh, and it updates only the page in view. On the signed-in page it also chooses between
 * home and board, asks the board for a new frame when one is due, and shows or hides the share
 * dialog over everything else. User actions travel the other way, as messages through dispatch_.
 */
#include "kavelo/desktop/shell/root_widget.hpp"

#include <QVBoxLayout>

#include <QBoxLayout>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/home_screen.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/share_dialog.hpp"
#include "kavelo/desktop/screens/sign_in_screen.hpp"
#include "kavelo/desktop/screens/tab_strip.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {

namespace {

// Usable from the constructor's initialiser list because the QStackedWidget base is complete
// before the members are set. The stack owns the new page.
QWidget* page(QStackedWidget& stack, const char* name) {
  auto* widget = new QWidget(&stack);
  widget->setObjectName(QString::fromLatin1(name));
  stack.addWidget(widget);
  return widget;
}

}  // namespace

RootWidget::RootWidget(QWidget* parent)
    : QStackedWidget(parent),
      signing_in_(page(*this, "signing_in_page")),
      sign_in_(page(*this, "sign_in_page")),
      signed_in_(page(*this, "signed_in_page")) {
  setObjectName(QStringLiteral("root"));
  // The screens are built before the shell hands over its dispatch: they send through this one.
  const Dispatch forward = [this](app::MessagePtr message) {
    // dispatch_ is looked up at each send, not when the screens are built, so a dispatch set later
    // reaches all of them. Until then messages are dropped.
    if (dispatch_) dispatch_(std::move(message));
  };
  signing_in_screen_ = new SignInScreen(forward, signing_in_);
  column_layout(signing_in_, 0)->addWidget(signing_in_screen_);
  sign_in_screen_ = new SignInScreen(forward, sign_in_);
  column_layout(sign_in_, 0)->addWidget(sign_in_screen_);

  QBoxLayout* main = column_layout(signed_in_, 0);
  tab_strip_ = new TabStrip(forward, signed_in_);
  main->addWidget(tab_strip_);
  main->addWidget(solid_bar(-1, 1, app::theme::palette::kDivider, signed_in_));
  content_ = new QStackedWidget(signed_in_);
  home_ = new HomeScreen(forward, content_);
  content_->addWidget(home_);
  board_ = new BoardScreen(forward, content_);
  content_->addWidget(board_);
  // The stretch of 1 gives the content all the height that the tab strip and the divider leave.
  main->addWidget(content_, 1);

  // The overlay is a child of the signed-in page but not part of its layout, so it can cover the
  // tabs and the content; show_state() has to size it by hand.
  share_overlay_ = new Backdrop(app::theme::modal_backdrop_style(), message_of(app::msg::CloseShareDialog{}), forward,
                                signed_in_);
  share_overlay_->setObjectName(QStringLiteral("share-overlay"));
  share_dialog_ = new ShareDialog(forward);
  share_overlay_->set_content(share_dialog_);
  share_overlay_->hide();
}

void RootWidget::set_board_canvas(QWidget* canvas) {
  // The board screen owns its canvas and deletes the one it replaces.
  board_canvas_ = canvas;
  board_->set_canvas(canvas);
}

void RootWidget::show_state(const app::AppState& state) {
  // The sign-in page is also the fallback for a screen value that no case names.
  QWidget* wanted = sign_in_;
  switch (state.session.screen) {
    case app::Screen::SigningIn: wanted = signing_in_; break;
    case app::Screen::SignIn: wanted = sign_in_; break;
    case app::Screen::SignedIn: wanted = signed_in_; break;
  }
  if (currentWidget() != wanted) setCurrentWidget(wanted);
  if (wanted == signing_in_) signing_in_screen_->show_state(state);
  if (wanted == sign_in_) sign_in_screen_->show_state(state);
  // The tab strip, the content and the share overlay keep their last state while another page is
  // shown, and catch up on the first refresh after signing in.
  if (wanted != signed_in_) return;

  tab_strip_->show_state(state);
  const auto& tabs = state.session.tabs;
  // The range check must come first: with no tabs and active_tab 0, 0 < 0 is false, tabs[0] is
  // never read and the home screen is shown.
  const bool board_tab = state.session.active_tab < tabs.size() && tabs[state.session.active_tab].board_id.has_value();
  QWidget* content = board_tab ? board_ : static_cast<QWidget*>(home_);
  if (content_->currentWidget() != content) content_->setCurrentWidget(content);
  // The frame rule has to be asked within this call: the boot runner clears its board_touched flag
  // as soon as show_state() returns.
  if (board_tab) {
    board_->show_state(state, board_reader_ ? board_reader_(state) : app::BoardScreenInputs{});
    // The refresh drives the board's frames, but only those the board needs: a steady board is not
    // painted again, so an idle window costs nothing between ticks.
    if (board_canvas_ != nullptr && (!board_frame_rule_ || board_frame_rule_())) board_canvas_->update();
  } else {
    home_->show_state(state);
  }
  if (state.share.share_open) {
    share_dialog_->show_state(state);
    // The size is taken only on the step from hidden to visible; later refreshes just update the
    // dialog and keep the overlay on top of its siblings.
    if (!share_overlay_->isVisible()) {
      share_overlay_->setGeometry(signed_in_->rect());
      share_overlay_->show();
    }
    share_overlay_->raise();
  } else if (share_overlay_->isVisible()) {
    share_overlay_->hide();
  }
}

}  // namespace kavelo::desktop
