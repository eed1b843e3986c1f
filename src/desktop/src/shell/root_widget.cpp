#include "kavelo/desktop/shell/root_widget.hpp"

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::desktop {

namespace {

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
}

void RootWidget::show_state(const app::AppState& state) {
  QWidget* wanted = sign_in_;
  switch (state.session.screen) {
    case app::Screen::SigningIn: wanted = signing_in_; break;
    case app::Screen::SignIn: wanted = sign_in_; break;
    case app::Screen::SignedIn: wanted = signed_in_; break;
  }
  if (currentWidget() != wanted) setCurrentWidget(wanted);
}

}  // namespace kavelo::desktop
