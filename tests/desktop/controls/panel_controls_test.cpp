/*
 * Builds the panel controls in bare widgets, drives them with synthetic Qt events and checks their
 * geometry, their painted pixels and the messages they send. A recording dispatch stands where the
 * application would be, so the count and order of its entries show which user actions sent
 * something and that setting a value from code did not. Controls that are not clicked get an empty
 * dispatch. The tinted icon cases also check when a cached picture may be reused.
 */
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
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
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
  // The hover is sent as an event, so the result does not depend on where the real pointer is.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(gear, &enter);
  Tooltip* tip = tooltip_of(gear);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->text(), QString("Настройки доски"));
  // The button's top is 20 and its height 32, so a gap of 6 puts the tip at 58. Its centre is 100
  // + 16 = 116, with one pixel allowed for the rounding of an odd width.
  EXPECT_EQ(tip->y(), 20 + 32 + 6);
  EXPECT_NEAR(tip->x() + tip->width() / 2.0, 116.0, 1.0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(gear, &leave);
  EXPECT_FALSE(tip->isVisible());

  QTest::mouseClick(gear, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::Undo>(recorder.at(0)));
}

TEST(IconButton, TooltipNearTheRightEdgeStaysInsideTheWindow) {
  QWidget window;
  window.resize(300, 200);
  StyledButton* b = icon_button(icons::kBroadcastIcon, message_of(app::msg::Tick{}), false, {}, &window);
  // The button spans 268 to 300 with its centre at 284, so a tip centred under it would cross the
  // window's edge if it were wider than the button. It must shift left and keep a margin of 5.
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
  // One changed character makes this a document the tooltip table does not know. The button is
  // still built, only without a tip.
  one_off[one_off.size() - 7] = 'X';
  QWidget window;
  StyledButton* b = icon_button(one_off, message_of(app::msg::Tick{}), false, {}, &window);
  EXPECT_EQ(tooltip_of(b), nullptr);
  QWidget* bare = new QWidget(&window);
  // An empty text returns the widget itself with nothing attached, so callers can wrap a widget
  // whether or not it has a tip.
  EXPECT_EQ(with_tooltip(bare, QString()), bare);
  EXPECT_EQ(tooltip_of(bare), nullptr);
}

TEST(IconButton, ActiveFlagChangesFillAndTint) {
  QWidget window;
  StyledButton* b = icon_button(icons::kFillIcon, message_of(app::msg::Tick{}), false, {}, &window);
  EXPECT_EQ(b->current_style().background, std::nullopt);
  // The flag is changed after construction, so the call has to update both the button's fill and
  // the tint of the icon view inside it.
  set_icon_button_active(b, true);
  EXPECT_EQ(b->current_style().background, std::optional<app::theme::Background>(app::theme::rgb(0xE7F0FF)));
  EXPECT_EQ(find_child<IconView>(b)->color(), QColor(0x1F, 0x4F, 0xD6));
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
  // 25 lies outside 1 to 20 and is clamped to 20 in the label and the slider alike; the 0 shown
  // below becomes 1 in the same way.
  LabelledSlider* slider = labelled_slider("Толщина", 25, 1, 20, message, recorder.dispatch(), &window);
  EXPECT_EQ(slider->label()->text(), QString("Толщина: 20"));
  EXPECT_EQ(slider->slider()->value(), 20);
  slider->show_value(0, 1, 20);
  EXPECT_EQ(slider->label()->text(), QString("Толщина: 1"));
  // Neither the clamping nor show_value may send a message. Otherwise showing the application's
  // state would come back to it as a user's edit.
  EXPECT_TRUE(recorder.size() == 0);

  window.show();
  // One key press moves the slider from 1 to 2. The label follows at once, without waiting for the
  // application to show the new value.
  QTest::keyClick(slider->slider(), Qt::Key_Right);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::PenThicknessSet>(recorder.at(0)).value, 2);
  EXPECT_EQ(slider->label()->text(), QString("Толщина: 2"));
}

TEST(TintedIcon, ArtworkTakesTheTintAndTheCacheReturnsTheSamePicture) {
  const QColor tint(0x1F, 0x4F, 0xD6);
  const QPixmap first = tinted_icon(icons::kFillIcon, QSize(24, 24), tint, 1.0);
  const QImage image = first.toImage();
  const QColor centre = image.pixelColor(12, 12);
  EXPECT_EQ(centre.rgb(), tint.rgb());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  // Copies of a pixmap share its cacheKey, so equal keys mean the picture was reused and not drawn
  // again. The tint has to be part of the lookup, or the red request would get the blue picture.
  EXPECT_EQ(tinted_icon(icons::kFillIcon, QSize(24, 24), tint, 1.0).cacheKey(), first.cacheKey());
  EXPECT_NE(tinted_icon(icons::kFillIcon, QSize(24, 24), QColor(Qt::red), 1.0).cacheKey(), first.cacheKey());
  // A document that cannot be parsed gives a transparent picture, not an error.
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
  // The status follows the widget's own state: enabled and not hovered is Active, and disabling it
  // changes the status with no further call.
  EXPECT_EQ(b->status(), app::theme::ButtonStatus::Active);
  b->setEnabled(false);
  EXPECT_EQ(b->status(), app::theme::ButtonStatus::Disabled);
}

}  // namespace
}  // namespace kavelo::desktop

namespace kavelo::desktop {
namespace {

TEST(ColorSwatchButton, IsThirtySquareShowsTheParsedColourAndTogglesItsPopup) {
  test::RecordingDispatch recorder;
  QWidget window;
  StyledButton* swatch = color_swatch_button("#FF0000", false, "fill", recorder.dispatch(), &window);
  StyledButton* none = color_swatch_button("none", false, "stroke", recorder.dispatch(), &window);
  // Moved beside the first swatch, which is 30 wide, so that the two do not overlap.
  none->move(40, 0);
  window.show();
  EXPECT_EQ(swatch->size(), QSize(30, 30));
  const QImage red = swatch->grab().toImage();
  EXPECT_EQ(red.pixelColor(15, 15).rgb(), QColor(Qt::red).rgb());
  // No hexadecimal digit can be read from "none": the square is black.
  EXPECT_EQ(none->grab().toImage().pixelColor(15, 15).rgb(), QColor(Qt::black).rgb());
  QTest::mouseClick(none, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::ToggleMenu>(recorder.at(0)).menu, "stroke");
  // Its fill shows while hovered only, not while pressed.
  EXPECT_EQ(app::theme::control_button_style(false, 8, app::theme::ButtonStatus::Pressed, false).background,
            std::nullopt);
}

TEST(OptionButtons, SizesMessagesAndActiveFlag) {
  test::RecordingDispatch recorder;
  QWidget window;
  StyledButton* align = text_align_button("center", icons::kAlignmentIcon, true, recorder.dispatch(), &window);
  StyledButton* wide = option_icon_button(icons::kLineStyleIcon, 28, 8, false, message_of(app::msg::Tick{}), {}, &window);
  StyledButton* bold = text_toggle_button("B", false, message_of(app::msg::TextStyleToggled{"B"}), recorder.dispatch(),
                                          &window);
  window.show();
  EXPECT_EQ(align->size(), QSize(30, 30));
  // The icon's 28 by 8 gets 6 on each side: 28 + 12 = 40 and 8 + 12 = 20.
  EXPECT_EQ(wide->size(), QSize(40, 20));
  EXPECT_EQ(tooltip_of(align), nullptr);
  EXPECT_EQ(find_child<IconView>(align)->color(), QColor(0x1F, 0x4F, 0xD6));
  EXPECT_EQ(bold->findChild<QLabel*>()->font().pixelSize(), 15);
  // A text button has no icon to tint, so its active colour goes into the label's palette, with
  // the same fill as an active icon button.
  set_option_button_active(bold, true);
  EXPECT_EQ(bold->findChild<QLabel*>()->palette().color(QPalette::WindowText), QColor(0x1F, 0x4F, 0xD6));
  EXPECT_EQ(bold->current_style().background, std::optional<app::theme::Background>(app::theme::rgb(0xE7F0FF)));
  QTest::mouseClick(align, Qt::LeftButton);
  QTest::mouseClick(bold, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_EQ(app::get<app::msg::TextAlignPicked>(recorder.at(0)).alignment, "center");
  EXPECT_EQ(app::get<app::msg::TextStyleToggled>(recorder.at(1)).style, "B");
}

TEST(ArrangeAndSortButtons, SendTheirValues) {
  test::RecordingDispatch recorder;
  QWidget window;
  StyledButton* arrange = arrange_button(icons::kAlignmentIcon, "distribute-v", recorder.dispatch(), &window);
  StyledButton* asc = sort_direction_button("По возрастанию", "asc", true, recorder.dispatch(), &window);
  StyledButton* desc = sort_direction_button("По убыванию", "desc", false, recorder.dispatch(), &window);
  // The dot marks the direction in force and is part of the label's text; the other button has the
  // bare words.
  EXPECT_EQ(asc->findChild<QLabel*>()->text(), QString::fromUtf8("● По возрастанию"));
  EXPECT_EQ(desc->findChild<QLabel*>()->text(), QString::fromUtf8("По убыванию"));
  EXPECT_EQ(arrange->size(), QSize(32, 32));
  window.show();
  QTest::mouseClick(arrange, Qt::LeftButton);
  QTest::mouseClick(desc, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_EQ(app::get<app::msg::AlignSelection>(recorder.at(0)).mode, "distribute-v");
  EXPECT_EQ(app::get<app::msg::LayoutSortDirectionChosen>(recorder.at(1)).direction, "desc");
}

TEST(DateFieldRow, EditsSendTheWholeTextAndEnterAppliesTheDates) {
  test::RecordingDispatch recorder;
  QWidget window;
  QWidget* row = date_field_row("С", "2026-01-0", text_message_of<app::msg::TaskCardStartDateEdited>(),
                                recorder.dispatch(), &window);
  window.show();
  TextInput* input = date_field_input(row);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->placeholderText(), QString::fromUtf8("ГГГГ-ММ-ДД"));
  EXPECT_EQ(input->width(), 140);
  // The cursor goes to the end so that the 5 completes "2026-01-0" instead of landing inside it.
  input->setCursorPosition(input->text().size());
  QTest::keyClick(input, Qt::Key_5);
  QTest::keyClick(input, Qt::Key_Enter);
  // Exactly two messages: filling in the initial text sends none, the digit sends the whole new
  // text, and Enter sends a separate request to apply the dates.
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_EQ(app::get<app::msg::TaskCardStartDateEdited>(recorder.at(0)).text, "2026-01-05");
  EXPECT_TRUE(app::holds_alternative<app::msg::TaskCardDatesApplied>(recorder.at(1)));
}

TEST(PinAt, PlacesTheElementAtItsOverlayPosition) {
  QWidget overlay;
  overlay.resize(400, 300);
  QWidget* sibling = new QWidget(&overlay);
  StyledButton* b = glyph_button("+", message_of(app::msg::ZoomIn{}), {}, &overlay);
  // Only the position comes from the call; the 28 by 28 size is the glyph button's own.
  pin_at(b, 120, 48);
  EXPECT_EQ(b->geometry(), QRect(120, 48, 28, 28));
  EXPECT_EQ(overlay.children().last(), b);  // raised above what was there
  (void)sibling;
}

}  // namespace
}  // namespace kavelo::desktop

namespace kavelo::desktop {
namespace {

// A cache keyed by address and length would take the edited document for the first one and return
// the old picture.
TEST(TintedIcon, TheCacheKnowsADocumentByItsTextNotItsAddress) {
  // A document loaded at run time, then replaced in the same buffer by one of the same length.
  std::string document(icons::kFillIcon);
  const std::size_t radius = document.find("r=\"8\"");
  // Without this stop, a failed search would make the index below wrap round and the write hit an
  // unrelated character.
  ASSERT_NE(radius, std::string::npos);
  const QColor tint(Qt::black);
  // This call has to come before the edit, as it puts the first picture in the cache. The pixel
  // lies 6 above the centre, inside a radius of 8 but outside one of 2.
  EXPECT_GT(tinted_icon(document, QSize(24, 24), tint, 1.0).toImage().pixelColor(12, 6).alpha(), 200);
  document[radius + 3] = '2';  // a circle of radius 2: nothing 6 px above the centre
  EXPECT_EQ(tinted_icon(document, QSize(24, 24), tint, 1.0).toImage().pixelColor(12, 6).alpha(), 0);
}

}  // namespace
}  // namespace kavelo::desktop
