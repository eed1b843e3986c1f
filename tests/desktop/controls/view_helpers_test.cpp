/*
 * Checks the builder functions for dialog cards, navigation items, menu entries, rules and the
 * sign-in button by the widgets they return: sizes, colours, texts and the message a click sends.
 * A test builds the widget under a local window, shows or lays it out where geometry matters, and
 * then inspects its children. Where clicks matter, a RecordingDispatch collects the messages. One
 * card is also compared as a picture with a stored golden image.
 */
#include "kavelo/desktop/controls/view_helpers.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace icons = app::icons;

// findChildren searches the whole subtree, so a text is found however deeply the card nests its
// labels.
QStringList label_texts(const QWidget* widget) {
  QStringList texts;
  for (const QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

// Builds the dialog body shared by the card tests: two buttons pushed to the right by a stretch.
// The zero margins keep the body from adding space of its own. The card tests pass a null parent
// and hand the result to modal_dialog_card.
QWidget* two_buttons(QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(menu_text_button("Отмена", message_of(app::msg::ReportCancelled{}), {}, body));
  row->addWidget(menu_text_button("Отправить", message_of(app::msg::ReportSubmitted{}), {}, body));
  return body;
}

TEST(ModalDialogCard, Is480WideWithTitleSubtitleAndACloseThatSendsItsMessage) {
  test::RecordingDispatch recorder;
  QWidget window;
  Card* card = modal_dialog_card("Сообщить о проблеме", "Опишите, что случилось", two_buttons(nullptr),
                                 message_of(app::msg::ReportCancelled{}), recorder.dispatch(), &window);
  window.show();
  card->adjustSize();
  // The width is taken from card_rect() and not from the widget, since the two need not be equal.
  EXPECT_EQ(card->card_rect().width(), 480);
  EXPECT_TRUE(label_texts(card).contains(QString::fromUtf8("Сообщить о проблеме")));
  EXPECT_TRUE(label_texts(card).contains(QString::fromUtf8("Опишите, что случилось")));
  auto* close = find_child<StyledButton>(card, QStringLiteral("dialog-close"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(find_child<IconView>(close)->color(), QColor(0x88, 0x88, 0x88));
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::ReportCancelled>(recorder.at(0)));
}

TEST(ModalDialogCard, WithoutASubtitleTheBodyFollowsTheHeaderWithNoGap) {
  // Returns the distance from the card's top edge to the body, less the header row, so what
  // remains is padding, spacing and whatever the subtitle takes. The card is built anew and
  // destroyed with its window on each call, so the two measurements share no widgets.
  const auto body_top = [](std::optional<std::string_view> subtitle) {
    QWidget window;
    QWidget* body = two_buttons(nullptr);
    Card* card = modal_dialog_card("Заголовок", subtitle, body, message_of(app::msg::Tick{}), {}, &window);
    window.show();
    card->adjustSize();
    // Pending layout requests are handled here; without this the y() read below could still be an
    // earlier position.
    QApplication::processEvents();
    // The header row is as tall as the taller of its two parts: a title of 20 pixels would still
    // count as 24.
    const int header = std::max(card->findChild<QLabel*>()->height(), 24);  // the title or the close button
    return body->y() - card->card_rect().top() - header;
  };
  const int with_subtitle = body_top("Подзаголовок");
  const int without = body_top(std::nullopt);
  // Padding 28 and the header row, then at once the spacing 18.
  EXPECT_EQ(without, 28 + 18);
  // With 46 pixels as the base, the subtitle must push the body beyond 50.
  EXPECT_GT(with_subtitle, without + 4);
}

TEST(ModalDialogCard, MatchesItsGolden) {
  QWidget window;
  Card* card = modal_dialog_card("Новая доска", "Выберите проект и название", two_buttons(nullptr),
                                 message_of(app::msg::Tick{}), {}, &window);
  window.show();
  card->adjustSize();
  QApplication::processEvents();
  const test::GoldenResult result = test::compare_with_golden(test::render_transparent(*card), "modal_dialog_card");
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

TEST(NavItem, IsSelectedForItsOwnPageAndShowsThatPage) {
  test::RecordingDispatch recorder;
  QWidget window;
  StyledButton* boards = nav_item(icons::kBoardsIcon, "Доски", "boards", "boards", recorder.dispatch(), &window);
  StyledButton* projects = nav_item(icons::kBoardsIcon, "Проекты", "projects", "boards", recorder.dispatch(), &window);
  const app::theme::Background selected = app::theme::rgb(0xF0F0F1);
  EXPECT_EQ(boards->current_style().background, selected);
  EXPECT_EQ(projects->current_style().background, std::nullopt);
  // The selection moves by telling both buttons the new current page. Neither is rebuilt, and the
  // old one has to be told as well or it would stay highlighted.
  set_nav_item_current(projects, "projects");
  set_nav_item_current(boards, "projects");
  EXPECT_EQ(projects->current_style().background, selected);
  EXPECT_EQ(boards->current_style().background, std::nullopt);
  // The comparison is exact: a prefix of the key is another page.
  set_nav_item_current(projects, "project");
  EXPECT_EQ(projects->current_style().background, std::nullopt);
  window.show();
  QTest::mouseClick(projects, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  // The click sends the button's own key, although the page last given to it as current was
  // "project".
  EXPECT_EQ(app::get<app::msg::HomePageSelected>(recorder.at(0)).page, "projects");
}

TEST(MenuItems, ColoursAndLabels) {
  // The make member is a plain function pointer, so the lambdas in the table must capture nothing;
  // the parent reaches them as an argument.
  struct Case {
    const char* name;
    StyledButton* (*make)(QWidget*);
    QColor color;
    QString label;
  };
  // The two favourite rows differ in the flag alone, which must change both the colour and the
  // wording.
  const Case cases[] = {
      {"plain entry",
       [](QWidget* p) { return menu_item(icons::kDeleteIcon, "Переименовать", message_of(app::msg::Tick{}), false, {}, p); },
       QColor(0x44, 0x44, 0x44), QString::fromUtf8("Переименовать")},
      {"danger entry",
       [](QWidget* p) { return menu_item(icons::kDeleteIcon, "Удалить", message_of(app::msg::Tick{}), true, {}, p); },
       QColor(0xD0, 0x33, 0x33), QString::fromUtf8("Удалить")},
      {"account entry",
       [](QWidget* p) { return account_menu_item(icons::kGearIcon, "Настройки", message_of(app::msg::Tick{}), {}, p); },
       QColor(0x44, 0x44, 0x44), QString::fromUtf8("Настройки")},
      {"favourite",
       [](QWidget* p) { return favorite_menu_item(true, message_of(app::msg::Tick{}), {}, p); },
       QColor(0xFA, 0xB0, 0x05), QString::fromUtf8("Убрать из избранного")},
      {"not a favourite",
       [](QWidget* p) { return favorite_menu_item(false, message_of(app::msg::Tick{}), {}, p); },
       QColor(0x44, 0x44, 0x44), QString::fromUtf8("В избранное")},
  };
  for (const Case& c : cases) {
    // A fresh window for each case owns the item and deletes it at the end of the round.
    QWidget window;
    StyledButton* item = c.make(&window);
    const QLabel* label = item->findChild<QLabel*>();
    EXPECT_EQ(label->text(), c.label) << c.name;
    // Label and icon are held to the same colour, so a change that tints just one of them fails.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), c.color) << c.name;
    EXPECT_EQ(find_child<IconView>(item)->color(), c.color) << c.name;
  }
}

TEST(Rules, SizesAndColours) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QWidget* rule = horizontal_rule(&window);
  QWidget* divider = tab_divider(&window);
  column->addWidget(rule);
  column->addWidget(divider);
  window.resize(300, 100);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(rule->height(), 1);
  // The layout's margins come from the style, so the width is checked loosely: of 300 pixels up to
  // 49 may be lost.
  EXPECT_GT(rule->width(), 250);
  // The column has far more room than this, so the exact size shows that the divider does not
  // stretch.
  EXPECT_EQ(divider->size(), QSize(1, 38));
  EXPECT_EQ(divider->palette().color(QPalette::Window), QColor(0xD8, 0xD8, 0xD8));
}

TEST(SignInMethodButton, Is300WideWithABoldLabel) {
  test::RecordingDispatch recorder;
  QWidget window;
  StyledButton* b = sign_in_method_button(icons::kMailIcon, "Продолжить с email", message_of(app::msg::ShowEmailSignIn{}),
                                          recorder.dispatch(), &window);
  window.show();
  // No layout surrounds the button, so the 300 pixels are its own width and not one given by a
  // parent.
  EXPECT_EQ(b->width(), 300);
  EXPECT_TRUE(b->findChild<QLabel*>()->font().bold());
  QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::ShowEmailSignIn>(recorder.at(0)));
}

}  // namespace
}  // namespace kavelo::desktop
