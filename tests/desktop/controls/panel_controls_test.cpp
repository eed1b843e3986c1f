#include "kavelo/desktop/controls/panel_controls.hpp"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace icons = app::icons;

TEST(IconButton, IsThirtyTwoSquareAndItsTooltipSitsCentredSixBelow) {
  test::RecordingDispatch recorder;
  QWidget window;
  window.resize(400, 300);
  StyledButton* gear = icon_button(icons::kGearIcon, message_of(app::msg::Undo{}), false, recorder.dispatch(), &window);
  gear->move(100, 20);
  window.show();
  EXPECT_EQ(gear->size(), QSize(32, 32));
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(gear, &enter);
  Tooltip* tip = tooltip_of(gear);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->text(), QString("Настройки доски"));
  EXPECT_EQ(tip->y(), 20 + 32 + 6);
  EXPECT_NEAR(tip->x() + tip->width() / 2.0, 116.0, 1.0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(gear, &leave);
  EXPECT_FALSE(tip->isVisible());

  QTest::mouseClick(gear, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<app::msg::Undo>(recorder.at(0)));
}

TEST(IconButton, TooltipNearTheRightEdgeStaysInsideTheWindow) {
  QWidget window;
  window.resize(300, 200);
  StyledButton* b = icon_button(icons::kBroadcastIcon, message_of(app::msg::Tick{}), false, {}, &window);
  b->move(300 - 32, 0);
  window.show();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(b, &enter);
  Tooltip* tip = tooltip_of(b);
  ASSERT_NE(tip, nullptr);
  EXPECT_LE(tip->geometry().right(), 300 - 5);
  EXPECT_GE(tip->x(), 5);
}

TEST(IconButton, AnIconWithoutATooltipRowHasNone) {
  std::string one_off(icons::kGearIcon);
  one_off[one_off.size() - 7] = 'X';
  QWidget window;
  StyledButton* b = icon_button(one_off, message_of(app::msg::Tick{}), false, {}, &window);
  EXPECT_EQ(tooltip_of(b), nullptr);
  QWidget* bare = new QWidget(&window);
  EXPECT_EQ(with_tooltip(bare, QString()), bare);
  EXPECT_EQ(tooltip_of(bare), nullptr);
}

TEST(IconButton, ActiveFlagChangesFillAndTint) {
  QWidget window;
  StyledButton* b = icon_button(icons::kFillIcon, message_of(app::msg::Tick{}), false, {}, &window);
  EXPECT_EQ(b->current_style().background, std::nullopt);
  set_icon_button_active(b, true);
  EXPECT_EQ(b->current_style().background, std::optional<app::theme::Background>(app::theme::rgb(0xE7F0FF)));
  EXPECT_EQ(b->findChild<IconView*>()->color(), QColor(0x1F, 0x4F, 0xD6));
}

TEST(DropdownButton, ReadsLabelTwoBlanksAndTriangle) {
  QWidget window;
  StyledButton* b = dropdown_button("Roboto", 120, false, message_of(app::msg::Tick{}), {}, &window);
  EXPECT_EQ(b->findChild<QLabel*>()->text(), QString("Roboto  ▾"));
  EXPECT_EQ(b->width(), 120);
}

TEST(LabelledSlider, ShowsTheValueClampedAndSendsOnlyUserChanges) {
  test::RecordingDispatch recorder;
  QWidget window;
  const SliderMessage message = [](std::int32_t v) { return app::Message(std::in_place_type<app::msg::PenThicknessSet>, app::msg::PenThicknessSet{v}); };
  LabelledSlider* slider = labelled_slider("Толщина", 25, 1, 20, message, recorder.dispatch(), &window);
  EXPECT_EQ(slider->label()->text(), QString("Толщина: 20"));
  EXPECT_EQ(slider->slider()->value(), 20);
  slider->show_value(0, 1, 20);
  EXPECT_EQ(slider->label()->text(), QString("Толщина: 1"));
  EXPECT_TRUE(recorder.size() == 0);

  window.show();
  QTest::keyClick(slider->slider(), Qt::Key_Right);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(std::get<app::msg::PenThicknessSet>(recorder.at(0)).value, 2);
  EXPECT_EQ(slider->label()->text(), QString("Толщина: 2"));
}

TEST(TintedIcon, ArtworkTakesTheTintAndTheCacheReturnsTheSamePicture) {
  const QColor tint(0x1F, 0x4F, 0xD6);
  const QPixmap first = tinted_icon(icons::kFillIcon, QSize(24, 24), tint, 1.0);
  const QImage image = first.toImage();
  const QColor centre = image.pixelColor(12, 12);
  EXPECT_EQ(centre.rgb(), tint.rgb());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(tinted_icon(icons::kFillIcon, QSize(24, 24), tint, 1.0).cacheKey(), first.cacheKey());
  EXPECT_NE(tinted_icon(icons::kFillIcon, QSize(24, 24), QColor(Qt::red), 1.0).cacheKey(), first.cacheKey());
  const QImage broken = tinted_icon("<svg", QSize(8, 8), tint, 1.0).toImage();
  EXPECT_EQ(broken.pixelColor(4, 4).alpha(), 0);
}

TEST(StyledButton, PaintsThePillFillOfItsStyle) {
  QWidget window;
  auto* b = new StyledButton([](app::theme::ButtonStatus s) { return app::theme::primary_button_style(s); }, {},
                             &window);
  b->resize(80, 20);
  const QImage image = b->grab().toImage();
  EXPECT_EQ(image.pixelColor(40, 10).rgb(), QColor(0x7A, 0x5C, 0xF0).rgb());
  EXPECT_EQ(b->status(), app::theme::ButtonStatus::Active);
  b->setEnabled(false);
  EXPECT_EQ(b->status(), app::theme::ButtonStatus::Disabled);
}

}  // namespace
}  // namespace kavelo::desktop
