/*
 * Exercises PickList and FloatSlider both as the program and as a user would: values set from code
 * must appear without sending anything, while key and mouse input must send messages. A
 * RecordingDispatch stands where the messages would go, so a test sets a value, checks that
 * nothing was recorded, simulates input and reads the messages by position. The recorder is
 * declared before the window, which owns the controls as their Qt parent, so it outlives them.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/desktop/controls/float_slider.hpp"
#include "kavelo/desktop/controls/pick_list.hpp"

namespace kavelo::desktop {
namespace {

// Turns a list index into a message. The index is narrowed to eight bits, which is enough for the
// options 0 to 2 used here.
ValueMessage link_access_message() {
  return [](std::int32_t index) {
    return app::Message(std::in_place_type<app::msg::SetLinkAccess>,
                        app::msg::SetLinkAccess{static_cast<std::uint8_t>(index)});
  };
}

std::vector<std::string> access_labels() {
  return option_labels(std::vector<std::uint8_t>{0, 1, 2}, app::link_access_label);
}

TEST(PickList, ShowsLabelsAndPlaceholderAndOnlyTheUsersPickSends) {
  test::RecordingDispatch recorder;
  QWidget window;
  auto* list = new PickList("Доступ по ссылке", link_access_message(), recorder.dispatch(), &window);
  list->show_options(access_labels(), std::nullopt);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(2), QString::fromUtf8("Редактор"));
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_EQ(list->placeholderText(), QString::fromUtf8("Доступ по ссылке"));
  // The current index changes from -1 to 1 in code; the empty recorder below proves that such a
  // change is not reported as a pick.
  list->show_options(access_labels(), 1);
  EXPECT_EQ(list->currentText(), QString::fromUtf8("Просмотр"));
  EXPECT_EQ(recorder.size(), 0U);

  window.show();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);  // the user moves to the next option
  // Index 1 was current, so one Down gives 2. The count of one also shows that a key press is not
  // reported twice.
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::SetLinkAccess>(recorder.at(0)).access, 2);
}

TEST(PickList, ShowingTheSameOptionsKeepsTheItems) {
  QWidget window;
  auto* list = new PickList("", link_access_message(), {}, &window);
  list->show_options(access_labels(), 0);
  list->setItemData(0, 42);  // survives only when the items are not rebuilt
  list->show_options(access_labels(), 0);
  EXPECT_EQ(list->itemData(0).toInt(), 42);
  list->show_options({"a", "b"}, 5);  // a selection outside the options shows the placeholder
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentIndex(), -1);
}

FloatMessage seek_message() {
  return [](float fraction) {
    return app::Message(std::in_place_type<app::msg::VideoSeekDragged>, app::msg::VideoSeekDragged{fraction});
  };
}

// A list in a row shows its longest label whole ("Нет доступа" in the share dialog); one held narrower
// than its text elides it and shows the whole text as its tooltip.
TEST(PickList, IsAsWideAsItsLongestLabelAndTellsACutOneInItsTooltip) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* list = new PickList("", link_access_message(), {}, &window);
  list->show_options(access_labels(), 0);
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(new QLabel(QStringLiteral("Доступ по ссылке для всех, у кого она есть"), &window), 1);
  row->addWidget(list);
  window.resize(260, 60);
  window.show();
  QApplication::processEvents();
  const int text = list->fontMetrics().horizontalAdvance(QString::fromUtf8("Нет доступа"));
  EXPECT_GE(list->minimumSizeHint().width(), text + 36) << "the text's margins are 10 and 26";
  EXPECT_GE(list->width(), text + 36) << "the label beside it gives way";
  (void)list->grab();
  // grab() paints the widget at once, so the tooltip is read after a paint at the present width,
  // here and again after the narrowing below.
  EXPECT_TRUE(list->toolTip().isEmpty());
  // Sixty pixels cannot hold the text, whose margins alone take 36, so this forces the cut.
  list->setFixedWidth(60);
  (void)list->grab();
  EXPECT_EQ(list->toolTip(), QString::fromUtf8("Нет доступа"));
}

TEST(FloatSlider, KeysMoveOneThousandthAndEndTheGestureAtOnce) {
  test::RecordingDispatch recorder;
  QWidget window;
  auto* slider = new FloatSlider(seek_message(), message_of(app::msg::VideoSeekReleased{}), recorder.dispatch(), &window);
  slider->show_fraction(0.25F);
  // 7.0 lies beyond the range of 0 to 1; it must land on the last step.
  slider->show_fraction(7.0F);
  EXPECT_EQ(slider->value(), FloatSlider::kSteps);
  slider->show_fraction(0.5F);
  EXPECT_EQ(recorder.size(), 0U);
  window.show();
  QTest::keyClick(slider, Qt::Key_Right);
  // One key click yields the drag message and the release message together, in that order, without
  // a mouse release.
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_FLOAT_EQ(app::get<app::msg::VideoSeekDragged>(recorder.at(0)).fraction, 0.501F);
  EXPECT_TRUE(app::holds_alternative<app::msg::VideoSeekReleased>(recorder.at(1)));
}

TEST(FloatSlider, APressOnTheRailDragsThereAndTheReleaseSendsOneRelease) {
  test::RecordingDispatch recorder;
  QWidget window;
  auto* slider = new FloatSlider(seek_message(), message_of(app::msg::VideoSeekReleased{}), recorder.dispatch(), &window);
  slider->resize(300, 16);
  slider->show_fraction(0.0F);
  window.show();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(225, 8));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(225, 8));
  ASSERT_GE(recorder.size(), 2U);
  const float dragged = app::get<app::msg::VideoSeekDragged>(recorder.at(0)).fraction;
  // 225 of 300 pixels is 0.75. The tolerance of 0.03 equals 9 pixels, which leaves room for how
  // the rail maps pixels to values.
  EXPECT_NEAR(dragged, 0.75F, 0.03F);
  std::size_t releases = 0;
  for (std::size_t i = 0; i < recorder.size(); ++i) {
    // The number of drag messages is left open, so releases are counted over the whole record: one
    // in total, and it must come last.
    releases += app::holds_alternative<app::msg::VideoSeekReleased>(recorder.at(i)) ? 1 : 0;
  }
  EXPECT_EQ(releases, 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::VideoSeekReleased>(recorder.at(recorder.size() - 1)));
}

}  // namespace
}  // namespace kavelo::desktop
