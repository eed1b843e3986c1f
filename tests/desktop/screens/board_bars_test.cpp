/*
 * Drives a real BoardScreen in a 1000 × 700 window and checks the bars, panels, dialogs and
 * overlays it lays around the board canvas. A test builds an AppState and a set of
 * BoardScreenInputs, hands both to Screen::show, and then reads widgets through accessors or
 * object names. Simulated clicks, keys and enter events end up as messages in a recorder. Those
 * messages do not change the test's state, so a test plays the reducer itself: it edits the state
 * and shows it again to see the next picture. Time comes from a field of the fixture, which makes
 * countdowns and blinking repeatable. The last tests compare cropped screenshots with stored
 * golden images.
 */
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/desktop/controls/float_slider.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/report_dialog.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/timer_bar.hpp"
#include "kavelo/desktop/screens/tool_palette.hpp"
#include "kavelo/desktop/screens/top_bar.hpp"
#include "kavelo/desktop/screens/video_bar.hpp"
#include "kavelo/desktop/screens/voting_overlays.hpp"
#include "kavelo/desktop/screens/zoom_control.hpp"
#include "kavelo/desktop/shell/embedded_assets.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"

namespace kavelo::desktop {
namespace {

using test::u;

// Signed-in state with one board open and in front. Tests start from it and switch on the one
// panel, dialog or vote they are about.
app::AppState board_state(std::string title = "Доска") {
  app::AppState state = test::signed_in_state();
  app::OpenTab tab;
  tab.board_id = "board-1";
  tab.title = std::move(title);
  state.session.tabs.push_back(tab);
  // Index 1 is the board tab. With index 0 in front the report dialog says that the current tab is
  // not a board, which the home tab test relies on.
  state.session.active_tab = 1;
  // The report dialog joins this base and the board id into the link it displays.
  state.session.asset_base = "https://boards.example";
  app::UserProfile me;
  // The same id appears in people() and in vote(), so the screen can tell the user's own row and
  // can treat a vote with startedBy "me" as the user's own.
  me.id = "me";
  state.session.profile = me;
  return state;
}

// Each call gives a new snapshot, returned as non-const so that a test can fill it before a show
// or change it between two shows. Its viewport equals the window, so expected positions can be
// written as 1000 or 700 minus a margin.
std::shared_ptr<app::BoardSnapshot> snapshot() {
  auto s = std::make_shared<app::BoardSnapshot>();
  s->viewport_width = 1000.0F;
  s->viewport_height = 700.0F;
  return s;
}

// A null snapshot is accepted too: the zoom test passes one and expects the label to fall back to
// 100%. The viewport is stored here as well as in the snapshot, so a test that wants another size
// has to change both.
app::BoardScreenInputs inputs_with(std::shared_ptr<app::BoardSnapshot> s) {
  app::BoardScreenInputs inputs;
  inputs.board_ready = true;
  inputs.viewport_width = 1000.0F;
  inputs.viewport_height = 700.0F;
  inputs.snapshot = std::move(s);
  return inputs;
}

// The first entry is the signed-in user. The last has a blank name, which makes lists fall back on
// its id "u2".
std::vector<app::Participant> people() {
  return {{"me", "Я", std::nullopt}, {"u1", "Анна", std::nullopt}, {"u2", " ", std::nullopt}};
}

// A board screen in a window with a plain canvas, and its recording dispatch.
struct Screen {
  // Declared before the window, so it is destroyed after it: the screen inside the window keeps
  // the recorder's dispatch for as long as it lives.
  test::RecordingDispatch recorder;
  QWidget window;
  // Owned by the window as its Qt parent and deleted with it, so there is no delete here.
  BoardScreen* screen;
  // Milliseconds, on the same scale as the timer's ends_at and the vote's endsAt. vote() counts
  // from this starting value, so changing it shifts the vote countdowns the tests expect.
  double now = 1'000'000.0;

  Screen() {
    window.resize(1000, 700);
    screen = new BoardScreen(recorder.dispatch(), &window);
    screen->setGeometry(0, 0, 1000, 700);
    screen->set_canvas(new QWidget);
    // The lambda reads the field through this, so a test that changes now gets the new time at the
    // next show without setting the clock again.
    screen->set_clock([this] { return now; });
    window.show();
  }
  // Settling comes after the new state is handed over, so that geometry, visibility and texts read
  // afterwards belong to this show and not to the previous one.
  void show(const app::AppState& state, const app::BoardScreenInputs& inputs) {
    screen->show_state(state, inputs);
    test::settle();
  }
  // Looks at the newest message alone. The result is null both when nothing was recorded and when
  // the newest message has another type, so a non-null result right after a click ties that
  // message to the click. The pointer refers to the recorder's entry: read it before causing
  // another message.
  template <typename T>
  const T* last() const {
    if (recorder.size() == 0) return nullptr;
    return app::get_if<T>(&recorder.at(recorder.size() - 1));
  }
};

// Rectangle of the card itself in screen coordinates, rather than of the widget that holds it,
// which can be larger. The holder must be a Card or contain one; when it contains several, the one
// find_child returns counts. QRect::right() and bottom() are inclusive (left + width - 1), hence
// the - 1 and + 1 in the checks that use these rectangles.
QRect visible_card(const QWidget* card_holder, const QWidget* screen) {
  const auto* card = dynamic_cast<const Card*>(card_holder);
  if (card == nullptr) card = find_child<Card>(card_holder);
  return QRect(card->mapTo(screen, card->card_rect().topLeft()), card->card_rect().size());
}

QStringList texts(const QWidget* root) { return test::shown_texts(root); }

// ---- Top bar and board panels

TEST(TopBarView, PinnedWithItsTitleAndPanelsLinedUp) {
  Screen s;
  app::AppState state = board_state();
  state.board.side_panel = "settings";
  s.show(state, inputs_with(snapshot()));
  TopBar* bar = s.screen->top_bar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(visible_card(bar, s.screen).topLeft(), QPoint(12, 10));
  // The short title gives the same 80 as the empty edit field in the next test, while a longer
  // title widens the box.
  EXPECT_EQ(bar->title_box()->width(), 80);
  EXPECT_TRUE(texts(bar).contains(u("Доска")));
  // The settings panel lines up with its button: w + 217.
  EXPECT_EQ(visible_card(s.screen->board_panels(), s.screen).topLeft(), QPoint(80 + 217, 58));
  const QRect main = visible_card(bar->findChild<QWidget*>(QStringLiteral("top-bar-main")), s.screen);
  const QRect history = visible_card(bar->findChild<QWidget*>(QStringLiteral("top-bar-history")), s.screen);
  // The gap in whole pixels: if main ended at pixel 299 and history began at 310, the result would
  // be 310 - 299 - 1 = 10.
  EXPECT_EQ(history.left() - main.right() - 1, 10);
  // A child is clipped to its parent, so the bar widget has to reach at least as far as the
  // history group. Subtracting bar->x() turns the screen coordinate into one inside the bar.
  EXPECT_GE(bar->width(), history.right() - bar->x());
}

TEST(TopBarView, TitleWidthFollowsTheTitleAndTheField) {
  Screen s;
  app::AppState state = board_state("Планирование Q3");
  s.show(state, inputs_with(snapshot()));
  EXPECT_EQ(s.screen->top_bar()->title_box()->width(), 144);  // 143.5 rounded
  // The click just sends StartTitleEdit. The edit field appears after the test sets title_editing
  // and shows the state again.
  QTest::mouseClick(s.screen->top_bar()->title_box(), Qt::LeftButton);
  ASSERT_NE(s.last<app::msg::StartTitleEdit>(), nullptr);
  state.board.title_editing = true;
  // Empty text while editing brings out the smallest width and the placeholder together.
  state.board.title_input = "";
  s.show(state, inputs_with(snapshot()));
  TextInput* field = s.screen->top_bar()->title_field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->width(), 80);
  EXPECT_EQ(field->placeholderText(), u("Без названия"));
  QTest::keyClicks(field, "Ab");
  // Two keys were typed, and the newest message carries the whole text of the field, not the last
  // character.
  const auto* edited = s.last<app::msg::TitleInputChanged>();
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->text, "Ab");
  state.board.title_input = "Ab";
  s.show(state, inputs_with(snapshot()));
  // A new field after each keystroke would lose the focus and the cursor position in the middle of
  // a word.
  EXPECT_EQ(s.screen->top_bar()->title_field(), field);  // the field stays while typing
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_NE(s.last<app::msg::CommitTitleEdit>(), nullptr);
}

TEST(TopBarView, UndoWithoutHistoryIsFadedAndSendsNothing) {
  Screen s;
  auto snap = snapshot();
  // Only redo is made available, so one show covers both the faded and the normal button.
  snap->can_redo = true;
  s.show(board_state(), inputs_with(snap));
  StyledButton* undo = s.screen->top_bar()->undo_button();
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(undo->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.3);
  // last() returns null for a message of another type as well, so it cannot prove silence.
  // Comparing the number of messages before and after the click can.
  const std::size_t before = s.recorder.size();
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(s.recorder.size(), before);
  StyledButton* redo = s.screen->top_bar()->redo_button();
  // An available button carries no opacity effect at all, rather than one set to 1.0.
  EXPECT_EQ(redo->graphicsEffect(), nullptr);
  QTest::mouseClick(redo, Qt::LeftButton);
  EXPECT_NE(s.last<app::msg::Redo>(), nullptr);
}

TEST(ObjectsPanel, ListsAtMostFiveHundredRowsWithKindLabels) {
  Screen s;
  auto snap = snapshot();
  // 650 elements exceed the limit of 500 rows, so the count below shows the cut. The id of element
  // i is 1000 + i, which lets a clicked row be traced back to its element.
  std::vector<app::ElementSummary> elements(650);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    elements[i].kind = "shape";
    elements[i].element_id = 1000 + i;
  }
  // The first four elements cover the label cases: a blank title gives way to the label of the
  // kind, an unknown kind is shown as it is, a real title wins over the kind, and an untitled
  // shape gets its kind's label.
  elements[0].kind = "frame";
  elements[0].title = "  ";
  elements[1].kind = "gizmo";
  elements[2].kind = "sticker";
  elements[2].title = "План";
  // The list is shared as const, so it has to be filled completely before it is wrapped. The move
  // leaves the local vector for the snapshot to own.
  snap->elements = std::make_shared<const std::vector<app::ElementSummary>>(std::move(elements));
  app::AppState state = board_state();
  state.board.side_panel = "entities";
  s.show(state, inputs_with(snap));
  ObjectsList* list = s.screen->board_panels()->objects();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->row_count(), 500);
  EXPECT_EQ(list->row_label(0), "Фрейм");
  EXPECT_EQ(list->row_label(1), "gizmo");
  EXPECT_EQ(list->row_label(2), "План");
  EXPECT_EQ(list->row_label(3), "Фигура");
  EXPECT_EQ(visible_card(s.screen->board_panels(), s.screen).topLeft(), QPoint(80 + 175, 58));
  // A press on the second row selects its element.
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, ObjectsList::kRowHeight + 5));
  const auto* selected = s.last<app::msg::SelectElement>();
  ASSERT_NE(selected, nullptr);
  // The press at y = kRowHeight + 5 lands five pixels into the row with index 1, whose id was set
  // to 1000 + 1.
  EXPECT_EQ(selected->element, 1001U);
  // Nothing changed: the same list widget stays.
  s.show(state, inputs_with(snap));
  EXPECT_EQ(s.screen->board_panels()->objects(), list);
}

TEST(ObjectsPanel, EmptyBoardSaysSo) {
  Screen s;
  app::AppState state = board_state();
  state.board.side_panel = "entities";
  s.show(state, inputs_with(snapshot()));
  EXPECT_TRUE(texts(s.screen->board_panels()).contains(u("Нет объектов")));
  // objects() is null when the list is empty, since the text takes the list's place. Code using
  // the accessor has to allow for that.
  EXPECT_EQ(s.screen->board_panels()->objects(), nullptr);
}

TEST(SettingsPanel, EnteringACheckItemClosesTheSubmenu) {
  Screen s;
  app::AppState state = board_state();
  state.board.side_panel = "settings";
  state.board.settings_submenu = "grid";
  s.show(state, inputs_with(snapshot()));
  BoardPanels* panels = s.screen->board_panels();
  ASSERT_NE(panels->submenu(), nullptr);
  EXPECT_TRUE(texts(panels->submenu()).contains(u("Точки")));
  QWidget* privacy = panels->findChild<QWidget*>(QStringLiteral("privacy-mode"));
  ASSERT_NE(privacy, nullptr);
  // The event is sent directly, so the test does not depend on where the real pointer is.
  // sendEvent delivers at once and does not take ownership, which is why one event on the stack
  // can serve both widgets.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(privacy, &enter);
  const auto* hover = s.last<app::msg::HoverSettingsSubmenu>();
  ASSERT_NE(hover, nullptr);
  // The same message opens and closes: a submenu name asks for that submenu, and an empty optional
  // asks for none.
  EXPECT_FALSE(hover->submenu.has_value());
  QWidget* opener = panels->findChild<QWidget*>(QStringLiteral("opener-bg"));
  QApplication::sendEvent(opener, &enter);
  ASSERT_NE(s.last<app::msg::HoverSettingsSubmenu>(), nullptr);
  EXPECT_EQ(s.last<app::msg::HoverSettingsSubmenu>()->submenu, "bg");
  // The hover messages have left the state alone, so the "grid" submenu is still set until it is
  // reset here. The next show then removes the submenu while the panels object itself stays.
  state.board.settings_submenu.reset();
  s.show(state, inputs_with(snapshot()));
  EXPECT_EQ(panels->submenu(), nullptr);
}

TEST(SettingsPanel, ColourSubmenuDropsToItsOpener) {
  Screen s;
  app::AppState state = board_state();
  state.board.side_panel = "settings";
  state.board.settings_submenu = "bg";
  s.show(state, inputs_with(snapshot()));
  BoardPanels* panels = s.screen->board_panels();
  ASSERT_NE(panels->submenu(), nullptr);
  const QRect main = visible_card(panels->findChild<QWidget*>(QStringLiteral("settings-menu")), s.screen);
  const QRect sub = visible_card(panels->submenu(), s.screen);
  // The submenu starts level with the item that opens it, 38 below the top of the main menu, and
  // not at the menu's own top edge.
  EXPECT_EQ(sub.top() - main.top(), 38);
  EXPECT_EQ(sub.left() - main.right() - 1, 6);
  // findChildren searches at every depth, so this counts the buttons inside nested rows too. A
  // button added anywhere in this submenu changes the number.
  EXPECT_EQ(panels->submenu()->findChildren<StyledButton*>().size(), 11);
}

TEST(SummonPanel, PickerSearchFindsByLowerCase) {
  Screen s;
  auto snap = snapshot();
  snap->participants = std::make_shared<const std::vector<app::Participant>>(people());
  app::AppState state = board_state();
  state.board.side_panel = "summon";
  s.show(state, inputs_with(snap));
  EXPECT_TRUE(texts(s.screen->board_panels()).contains(u("Притянуть всех ко мне")));
  state.board.summon_picker_open = true;
  // The spaces around the query must be trimmed and the capitals folded: "  АН " becomes "ан",
  // which is found in "анна". The letters are Cyrillic, so folding ASCII letters alone would not
  // match.
  state.board.summon_query = "  АН ";
  s.show(state, inputs_with(snap));
  TextInput* search = s.screen->board_panels()->summon_search();
  ASSERT_NE(search, nullptr);
  QWidget* list = s.screen->board_panels()->findChild<QWidget*>(QStringLiteral("summon-list"));
  // Comparing the whole list, rather than looking for one entry, also shows that "Я" and the
  // participant with the blank name were filtered out.
  EXPECT_EQ(texts(list), QStringList{u("Анна")});
  state.board.summon_query = "зоя";
  s.show(state, inputs_with(snap));
  // The search field outlives a change of the query, so typing can go on. The list container
  // looked up earlier is reused below, so it has to stay as well while its rows change.
  EXPECT_EQ(s.screen->board_panels()->summon_search(), search);
  EXPECT_EQ(texts(list), QStringList{u("Нет участников онлайн")});
}

// ---- Zoom and participants

TEST(ZoomView, LabelAndMenu) {
  Screen s;
  auto snap = snapshot();
  snap->zoom_percent = 125;
  app::AppState state = board_state();
  s.show(state, inputs_with(snap));
  ZoomControl* zoom = s.screen->zoom_control();
  EXPECT_TRUE(texts(zoom->label_button()).contains(u("125%  ▾")));
  const QRect row = visible_card(zoom->findChild<QWidget*>(QStringLiteral("zoom-row")), s.screen);
  // With a margin of 16 the last pixel of the row is 1000 - 16 - 1 = 983 across and, in the next
  // check, 700 - 16 - 1 = 683 down.
  EXPECT_EQ(row.right(), 1000 - 16 - 1);
  EXPECT_EQ(row.bottom(), 700 - 16 - 1);
  state.board.zoom_menu_open = true;
  s.show(state, inputs_with(snap));
  EXPECT_TRUE(texts(zoom).contains(u("Вписать в экран")));
  // The menu opens above the row, which keeps its corner.
  const QRect row_open = visible_card(zoom->findChild<QWidget*>(QStringLiteral("zoom-row")), s.screen);
  // The control has to grow upwards when its menu opens. Comparing the row's corner before and
  // after catches a menu that pushes the row away from its place.
  EXPECT_EQ(row_open.bottomRight(), row.bottomRight());
  const QRect menu = visible_card(zoom->findChild<QWidget*>(QStringLiteral("zoom-menu")), s.screen);
  EXPECT_LE(menu.bottom(), row_open.top());
  // Without a snapshot there is no zoom to show, and the label falls back to 100% instead of
  // keeping the earlier 125%.
  s.show(state, inputs_with(nullptr));
  EXPECT_TRUE(texts(zoom->label_button()).contains(u("100%  ▾")));
}

TEST(ParticipantsView, BadgeStatusLineAndFollowToggles) {
  Screen s;
  auto snap = snapshot();
  snap->participants = std::make_shared<const std::vector<app::Participant>>(people());
  // This id is not among the participants, so the status line uses the general word for a user
  // instead of a name.
  snap->presenter = std::make_shared<const std::string>("ghost");
  app::AppState state = board_state();
  state.board.participants_panel_open = true;
  s.show(state, inputs_with(snap));
  TopRightCluster* cluster = s.screen->top_right();
  // Pinned 12 from the right and 10 from the top; the panel under the groups, right-aligned.
  const QRect controls = visible_card(cluster->findChild<QWidget*>(QStringLiteral("participants-button"))->parentWidget()->parentWidget(), s.screen);
  // The right margin is 12, which makes pixel 1000 - 12 - 1 = 987 the last one of the card.
  EXPECT_EQ(controls.right(), 1000 - 12 - 1);
  EXPECT_EQ(controls.top(), 10);
  const QRect panel_card = visible_card(cluster->participants_panel(), s.screen);
  EXPECT_EQ(panel_card.right(), controls.right());
  EXPECT_EQ(panel_card.top() - controls.bottom() - 1, 6);
  EXPECT_EQ(panel_card.width(), 240);
  EXPECT_EQ(qobject_cast<QLabel*>(cluster->findChild<QWidget*>(QStringLiteral("participants-count")))->text(), u("3"));
  QWidget* panel = cluster->participants_panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(texts(panel).contains(u("пользователь ведёт показ")));
  // Three rows, the user's own without a follow toggle; the blank name is listed by its id.
  EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("participant-row")).size(), 3);
  EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("follow-toggle")).size(), 2);
  EXPECT_TRUE(texts(panel).contains(u("u2")));
  // Following beats someone presenting; the followed row's toggle reads "👁 ✓" and stops.
  snap->follow_target = std::make_shared<const std::string>("u1");
  // The presenter is still set in the same snapshot, so both conditions hold at once and the
  // checks below show which of them the status line follows.
  s.show(state, inputs_with(snap));
  // Asked for again because a change of the content may replace the panel; a pointer kept from
  // before the show could be stale.
  panel = cluster->participants_panel();
  EXPECT_TRUE(texts(panel).contains(u("Слежу за Анна")));
  EXPECT_FALSE(texts(panel).contains(u("пользователь ведёт показ")));
  EXPECT_TRUE(texts(panel).contains(u("👁 ✓")));
  auto* stop = static_cast<StyledButton*>(panel->findChild<QWidget*>(QStringLiteral("presence-action")));
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_NE(s.last<app::msg::StopFollowing>(), nullptr);
  auto* share = static_cast<StyledButton*>(cluster->findChild<QWidget*>(QStringLiteral("share-button")));
  QTest::mouseClick(share, Qt::LeftButton);
  ASSERT_NE(s.last<app::msg::OpenShareDialog>(), nullptr);
  // The dialog is opened for the board of the active tab, whose id the message takes along.
  EXPECT_EQ(s.last<app::msg::OpenShareDialog>()->board_id, "board-1");
}

// ---- Timer bar

app::AppState timer_state(app::TimerStatus status, std::int64_t remaining, double now) {
  // The duration stays at 300 s for all callers, so the fill depends on the remaining time and the
  // status alone.
  app::AppState state = board_state();
  state.timer.panel_open = true;
  state.timer.status = status;
  state.timer.duration_sec = 300;
  state.timer.remaining_sec = remaining;
  // A running timer is described by its end time, a paused or idle one by the stored remainder.
  // For 125 s the end lies 125 × 1000 = 125000 ms after the given now. Callers pass their own now,
  // so they can let the screen's clock run ahead of it.
  if (status == app::TimerStatus::Running) state.timer.ends_at = now + remaining * 1000.0;
  return state;
}

TEST(TimerBarView, ControlsByState) {
  Screen s;
  s.show(timer_state(app::TimerStatus::Running, 125, s.now), inputs_with(snapshot()));
  TimerBar* bar = s.screen->timer_bar();
  QStringList shown = texts(bar);
  // While the timer runs, the bar offers additions to the time. The presets in whole minutes
  // belong to the idle state.
  EXPECT_TRUE(shown.contains(u("+30с")) && shown.contains(u("+1м")) && shown.contains(u("+5м")));
  EXPECT_NE(test::shown_child(bar, QStringLiteral("timer-pause")), nullptr);
  EXPECT_NE(test::shown_child(bar, QStringLiteral("timer-stop")), nullptr);
  // 125 s is 2 × 60 + 5, with the minutes padded to two digits. The countdowns in the voting
  // overlays leave them unpadded, as "2:05".
  EXPECT_EQ(bar->time_label()->text(), u("02:05"));
  s.show(timer_state(app::TimerStatus::Paused, 125, s.now), inputs_with(snapshot()));
  EXPECT_NE(test::shown_child(bar, QStringLiteral("timer-stop")), nullptr);
  // A paused timer can still be stopped, but its duration cannot be picked anew until it is idle.
  EXPECT_FALSE(texts(bar).contains(u("10 мин")));
  s.show(timer_state(app::TimerStatus::Idle, 300, s.now), inputs_with(snapshot()));
  shown = texts(bar);
  EXPECT_TRUE(shown.contains(u("10 мин")) && shown.contains(u("5 мин")) && shown.contains(u("3 мин")));
  EXPECT_EQ(test::shown_child(bar, QStringLiteral("timer-stop")), nullptr);
  auto* start = static_cast<StyledButton*>(test::shown_child(bar, QStringLiteral("timer-start")));
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_NE(s.last<app::msg::TimerStartPause>(), nullptr);
  auto* minus = static_cast<StyledButton*>(test::shown_child(bar, QStringLiteral("timer-minus")));
  QTest::mouseClick(minus, Qt::LeftButton);
  ASSERT_NE(s.last<app::msg::TimerAdjust>(), nullptr);
  // One message serves both directions: the minus button sends a negative number of seconds.
  EXPECT_EQ(s.last<app::msg::TimerAdjust>()->seconds, -30);
  // The bar is centred at the top; it would cover the top bar's end 12 down, so it sits 8 under the top bar.
  // Outside it presses reach the board.
  const QRect card = visible_card(bar->card(), s.screen);
  const QRect top_bar = visible_card(s.screen->top_bar(), s.screen);
  // bottom() is the last pixel of the top bar, so + 1 gives the first free row and + 8 the gap
  // below it.
  EXPECT_EQ(card.top(), top_bar.bottom() + 1 + 8);
  // An even card width has no exact middle pixel, so the centre may be off by one.
  EXPECT_NEAR(card.center().x(), 500, 1);
  EXPECT_FALSE(bar->mask().contains(QPoint(500, 400)));
  // The card rectangle is in screen coordinates and the mask in the bar's own. Comparing them
  // directly works as long as the bar starts at the screen's top-left corner.
  EXPECT_TRUE(bar->mask().contains(card.center()));
}

TEST(TimerBarView, RedAndBlinkingOnlyInTheLastTenSecondsWhileRunning) {
  Screen s;
  // 1200 / 600 = 2, so the first show falls into the bright half of the blink, with the fill at
  // 0.85.
  s.now = 1200.0;  // an even 600-ms phase
  s.show(timer_state(app::TimerStatus::Running, 10, s.now), inputs_with(snapshot()));
  TimerBar* bar = s.screen->timer_bar();
  EXPECT_EQ(bar->time_label()->palette().color(QPalette::WindowText), QColor(0xDC, 0x26, 0x26));
  EXPECT_FLOAT_EQ(bar->fill()->color().a, 0.85F);
  // The end time is still counted from 1200, which gives 11200. Only the screen's clock moves on,
  // so that the phase changes while the timer keeps running.
  app::AppState state = timer_state(app::TimerStatus::Running, 10, 1200.0);
  // 1800 / 600 = 3 is the odd phase, and 11200 - 1800 leaves 9400 ms.
  s.now = 1800.0;  // odd phase, 9.4 s left: still 10 when rounded up
  s.show(state, inputs_with(snapshot()));
  EXPECT_FLOAT_EQ(bar->fill()->color().a, 0.3F);
  // 11 s counted from the current clock is just above the limit. The phase is still odd, yet the
  // fill has its normal colour, so the blink depends on the limit and not on the phase alone.
  s.show(timer_state(app::TimerStatus::Running, 11, s.now), inputs_with(snapshot()));
  EXPECT_EQ(bar->time_label()->palette().color(QPalette::WindowText), QColor(0x1E, 0x29, 0x3B));
  EXPECT_EQ(bar->fill()->color(), app::timer_colors::kFill);
  // 5 s is below the limit, but a paused timer is not about to end and keeps the normal text
  // colour.
  s.show(timer_state(app::TimerStatus::Paused, 5, s.now), inputs_with(snapshot()));
  EXPECT_EQ(bar->time_label()->palette().color(QPalette::WindowText), QColor(0x1E, 0x29, 0x3B));
}

TEST(TimerBarView, FillWeightsFollowTheRemainder) {
  Screen s;
  s.show(timer_state(app::TimerStatus::Paused, 300, s.now), inputs_with(snapshot()));
  // The two weights are shares of 1000, and the empty side is held at 1 instead of 0. A full
  // remainder, 300 of 300 s, therefore gives 1000 to 1.
  EXPECT_EQ(s.screen->timer_bar()->fill()->weights(), (app::FillWeights{1000, 1}));
  s.show(timer_state(app::TimerStatus::Idle, 300, s.now), inputs_with(snapshot()));
  // The remainder is the full 300 s here too, but an idle timer shows an empty bar, so the status
  // decides before the ratio does.
  EXPECT_EQ(s.screen->timer_bar()->fill()->weights(), (app::FillWeights{1, 1000}));
  app::AppState closed = board_state();
  s.show(closed, inputs_with(snapshot()));
  // Closing the panel removes the card, while the timer_bar() widget itself stays. Code that
  // reaches for the card has to expect null.
  EXPECT_EQ(s.screen->timer_bar()->card(), nullptr);
}

// ---- Video and reactions

TEST(VideoOverlayView, BarAlongTheBottomOfTheVideo) {
  Screen s;
  app::VideoView video;
  video.box = {100.0F, 50.0F, 400.0F, 250.0F};
  video.playback.entity = 7;
  video.playback.duration = 0.0F;
  video.playback.current_time = 3.0F;
  // The reader captures the local video by reference and hands out a copy at each call. The video
  // is declared after s and so dies before it, which is why the reader is cleared further down,
  // before the test ends.
  s.screen->set_video_reader([&video](const app::BoardScreenInputs&) { return std::optional(video); });
  s.show(board_state(), inputs_with(snapshot()));
  VideoOverlay* overlay = s.screen->video_overlay();
  ASSERT_NE(overlay->bar(), nullptr);
  EXPECT_EQ(overlay->frame()->geometry(), QRect(100, 50, 400, 250));
  // 0.11 × 250 = 27.5: the bar is 28 high (rounded), its bottom on the video's.
  EXPECT_EQ(overlay->bar()->geometry(), QRect(100, 300 - 28, 400, 28));
  // A zero duration divides by 0.001: the position is at the end.
  EXPECT_FLOAT_EQ(overlay->slider()->fraction(), 1.0F);
  // The 0.001 serves the slider's division alone. The label shows the real duration, so zero reads
  // as 0:00 even though the position is 3 s.
  EXPECT_EQ(overlay->time_label()->text(), u("0:03 / 0:00"));
  EXPECT_EQ(overlay->time_label()->font().pixelSize(), 9);  // 9.35
  // A press on the bar's empty part is taken by its press area (a tick), not passed to the board.
  QWidget* press = overlay->findChild<QWidget*>(QStringLiteral("video-bar-press"));
  // 150 to the right of the middle and 2 below the top edge is a point clear of the controls, so
  // the press area itself receives the click.
  QTest::mouseClick(press, Qt::LeftButton, {}, QPoint(press->width() / 2 + 150, 2));
  EXPECT_NE(s.last<app::msg::Tick>(), nullptr);
  // The bar covers y from 272 to 299, so 290 lies on it, while 100 lies on the picture above.
  EXPECT_TRUE(overlay->mask().contains(QPoint(300, 290)));
  EXPECT_FALSE(overlay->mask().contains(QPoint(300, 100)));  // the picture itself lets presses through
  // An empty reader counts as no video: the next show takes the bar away, and the overlay widget
  // stays.
  s.screen->set_video_reader({});
  s.show(board_state(), inputs_with(snapshot()));
  EXPECT_EQ(overlay->bar(), nullptr);
}

TEST(ReactionPickerView, PulledEightInsideTheCanvas) {
  Screen s;
  auto snap = snapshot();
  // Snapshot and inputs both carry a viewport, so both shrink to 500 × 300. The window keeps its
  // size, which shows that the picker is held inside the viewport and not the window.
  snap->viewport_width = 500.0F;
  snap->viewport_height = 300.0F;
  app::BoardScreenInputs inputs = inputs_with(snap);
  inputs.viewport_width = 500.0F;
  inputs.viewport_height = 300.0F;
  app::AppState state = board_state();
  state.board.reaction_target = app::ReactionTarget{42, {240.0F, 140.0F}};
  s.show(state, inputs);
  ReactionPicker* picker = s.screen->reaction_picker();
  ASSERT_NE(picker->card(), nullptr);
  // The card is 306 × 52. From the target point it would run past the right edge, so it is pulled
  // back to x = 500 - 306 - 8 = 186; vertically it ends up at y = 300 - 52 - 8 = 240.
  EXPECT_EQ(picker->card_position(), QPoint(500 - 306 - 8, 300 - 52 - 8));
  const auto reactions = picker->card()->findChildren<QWidget*>(QStringLiteral("reaction"));
  ASSERT_EQ(reactions.size(), 7);
  QTest::mouseClick(static_cast<StyledButton*>(reactions[4]), Qt::LeftButton);
  ASSERT_NE(s.last<app::msg::ReactionPicked>(), nullptr);
  // The message carries the name of the reaction and not the picture drawn on the button.
  EXPECT_EQ(s.last<app::msg::ReactionPicked>()->emoji, "Fire");
}

// ---- Report dialog

TEST(ReportDialogView, CaptionsPlaceholdersAndButtons) {
  Screen s;
  app::AppState state = board_state();
  state.report.report_dialog_open = true;
  s.show(state, inputs_with(snapshot()));
  ReportDialog* dialog = s.screen->report_dialog();
  ASSERT_TRUE(dialog->isVisible());
  QStringList captions;
  for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("report-caption"))) captions << label->text();
  // The comparison covers the order as well as the texts. The order matters because field(0) to
  // field(2) below are matched to the captions by position.
  EXPECT_EQ(captions, (QStringList{u("Что вы делали перед проблемой?"), u("Что ожидали получить?"), u("Что получили?")}));
  EXPECT_EQ(dialog->field(0)->placeholderText(), u("Например: перенёс стикер в layout и обновил доску"));
  EXPECT_EQ(dialog->field(1)->placeholderText(), u("Как должно было работать?"));
  EXPECT_EQ(dialog->field(2)->placeholderText(), u("Что пошло не так?"));
  EXPECT_EQ(dialog->link_line()->text(), u("https://boards.example/board/board-1"));
  EXPECT_EQ(dialog->link_caption()->text(), u("Ссылка на доску: не прикладывать"));
  EXPECT_FALSE(dialog->send_button()->isEnabled());
  // Spaces alone count as empty, so the send button has to stay disabled. The other two answers
  // are left untouched throughout the test: this one is enough to enable sending.
  state.report.report_actual = "   ";
  s.show(state, inputs_with(snapshot()));
  EXPECT_FALSE(dialog->send_button()->isEnabled());
  state.report.report_actual = "Стикер пропал";
  s.show(state, inputs_with(snapshot()));
  EXPECT_TRUE(dialog->send_button()->isEnabled());
  QTest::mouseClick(dialog->send_button(), Qt::LeftButton);
  EXPECT_NE(s.last<app::msg::ReportSubmitted>(), nullptr);
  // While a report is on its way both sending and adding files are locked, even though the text is
  // still valid. This keeps a second click from sending the same report twice.
  state.report.report_sending = true;
  s.show(state, inputs_with(snapshot()));
  EXPECT_FALSE(dialog->send_button()->isEnabled());
  EXPECT_TRUE(texts(dialog->send_button()).contains(u("Отправляем…")));
  EXPECT_FALSE(dialog->add_button()->isEnabled());
}

TEST(ReportDialogView, FiveAttachmentsDisableAdding) {
  Screen s;
  app::AppState state = board_state();
  state.report.report_dialog_open = true;
  state.report.report_attachments = {"/tmp/a.png", "/tmp/b.log"};
  s.show(state, inputs_with(snapshot()));
  ReportDialog* dialog = s.screen->report_dialog();
  EXPECT_TRUE(dialog->add_button()->isEnabled());
  EXPECT_EQ(dialog->attachments_header()->text(), u("Вложения: 2 / 5"));
  const auto removes = dialog->findChildren<StyledButton*>(QStringLiteral("report-attachment-remove"));
  ASSERT_EQ(removes.size(), 2);
  QTest::mouseClick(removes[1], Qt::LeftButton);
  ASSERT_NE(s.last<app::msg::ReportAttachmentRemoved>(), nullptr);
  // The index counts from zero in the order of the attachments, so the second remove button stands
  // for index 1, "/tmp/b.log".
  EXPECT_EQ(s.last<app::msg::ReportAttachmentRemoved>()->index, 1U);
  // Five entries reach the limit, which locks the add button. The byte 0xFF does not occur in
  // UTF-8, so the last name cannot be decoded and a general word for a file replaces it.
  state.report.report_attachments = {"/a/1", "/a/2", "/a/3", "/a/4", "/a/\xff"};
  s.show(state, inputs_with(snapshot()));
  EXPECT_FALSE(dialog->add_button()->isEnabled());
  EXPECT_EQ(dialog->attachments_header()->text(), u("Вложения: 5 / 5"));
  EXPECT_TRUE(texts(dialog).contains(u("Файл")));  // a name that is not valid text
}

TEST(ReportDialogView, HomeTabLinkLineAndBackdropPress) {
  Screen s;
  app::AppState state = board_state();
  state.report.report_dialog_open = true;
  state.report.report_include_link = true;
  state.report.report_status = app::ReportStatus{app::ReportOutcome::Sent, {}};
  s.show(state, inputs_with(snapshot()));
  ReportDialog* dialog = s.screen->report_dialog();
  EXPECT_EQ(dialog->link_caption()->text(), u("Ссылка на доску: приложить"));
  EXPECT_TRUE(dialog->status_box()->isVisible());
  state.session.active_tab = 0;
  // Handed straight to the dialog, past the screen, so just the dialog sees the change to the home
  // tab.
  dialog->show_state(state);
  EXPECT_EQ(dialog->link_line()->text(), u("Текущая вкладка не является доской"));
  const std::size_t before = s.recorder.size();
  // The point lies 40 right of and 200 below the card's corner. The dialog around the card acts as
  // the backdrop, so a press on the card must not count as a press on the backdrop.
  QTest::mouseClick(dialog->card(), Qt::LeftButton, {}, dialog->card()->card_rect().topLeft() + QPoint(40, 200));
  EXPECT_EQ(s.recorder.size(), before);  // inside the card: nothing
  // (5, 5) is outside the centred card, in the corner of the dialog, and cancels the report just
  // as a cancel button would.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_NE(s.last<app::msg::ReportCancelled>(), nullptr);
}

// ---- Voting

nlohmann::json vote(std::string status) {
  using nlohmann::json;
  // A vote record as JSON. It ends 125 s after the fixture's starting clock, so the countdown
  // begins at 2:05. Both participants have joined, but only "u1" has done set, which makes the
  // progress one of two. Keys such as myStatus, myVotesUsed, candidateIds and counts are left for
  // the tests to add.
  return json{{"status", std::move(status)},
              {"sessionId", "s1"},
              {"startedBy", "u1"},
              {"endsAt", 1'000'000.0 + 125'000.0},
              {"votesPerParticipant", 3},
              {"anonymous", false},
              {"participants",
               json::array({{{"userId", "u1"}, {"name", "Анна"}, {"status", "joined"}, {"done", true}},
                            {{"userId", "me"}, {"name", "Я"}, {"status", "joined"}}})}};
}

// Takes the record by value, so a caller can go on editing its own copy and wrap it again for the
// next show.
app::AppState with_vote(nlohmann::json record) {
  app::AppState state = board_state();
  state.voting.state = app::JsonValue(std::move(record));
  return state;
}

TEST(VotingView, NewVoteHintAndStartButtonBySelection) {
  Screen s;
  app::AppState state = board_state();
  state.voting.setup_open = true;
  // One selected object is below the minimum of two, so the card shows a hint instead of the
  // number selected.
  state.panel.selection = std::vector<app::SelectionItem>(1);
  s.show(state, inputs_with(snapshot()));
  VotingOverlaysLayer* voting = s.screen->voting_overlays();
  ASSERT_NE(voting->new_vote(), nullptr);
  EXPECT_TRUE(texts(voting->new_vote()).contains(u("Выделите минимум 2 объекта, чтобы голосовать за них")));
  auto* start = static_cast<StyledButton*>(voting->new_vote()->findChild<QWidget*>(QStringLiteral("new-vote-start")));
  EXPECT_FALSE(start->property("kavelo_primary").toBool());
  QTest::mouseClick(start, Qt::LeftButton);
  // With too few objects the same button is not marked as primary, and a press closes the setup
  // instead of starting a vote.
  EXPECT_NE(s.last<app::msg::CloseVotingSetup>(), nullptr);
  state.panel.selection = std::vector<app::SelectionItem>(3);
  s.show(state, inputs_with(snapshot()));
  EXPECT_TRUE(texts(voting->new_vote()).contains(u("Выбрано объектов: 3")));
  // Looked up again because the changed selection may have rebuilt the card and its button.
  start = static_cast<StyledButton*>(voting->new_vote()->findChild<QWidget*>(QStringLiteral("new-vote-start")));
  EXPECT_TRUE(start->property("kavelo_primary").toBool());
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_NE(s.last<app::msg::StartVoting>(), nullptr);
  // The search goes through the row first, because the stepper's object name need not be unique
  // within the card.
  auto* plus = static_cast<StyledButton*>(
      voting->new_vote()->findChild<QWidget*>(QStringLiteral("votes-row"))->findChild<QWidget*>(QStringLiteral("stepper-plus")));
  QTest::mouseClick(plus, Qt::LeftButton);
  ASSERT_NE(s.last<app::msg::VotesPerParticipantChanged>(), nullptr);
  // The message holds the resulting number of votes and not the step, so whoever handles it stores
  // the value as it is.
  EXPECT_EQ(s.last<app::msg::VotesPerParticipantChanged>()->value, 4);
  EXPECT_TRUE(voting->is_modal());
}

TEST(VotingView, JoinPromptNamesTheStarter) {
  Screen s;
  app::AppState state = with_vote(vote("active"));
  // The prompt appears for a vote that the user has not answered yet; the flag marks that state.
  state.voting.new_vote_pending = true;
  s.show(state, inputs_with(snapshot()));
  QWidget* join = s.screen->voting_overlays()->join_prompt();
  ASSERT_NE(join, nullptr);
  const QStringList shown = texts(join);
  // The snapshot has no participants here, so the starter's name comes from the record itself:
  // "u1" is found in its participant list.
  EXPECT_TRUE(shown.contains(u("от Анна")));
  EXPECT_TRUE(shown.contains(u("Голоса именные")));
  EXPECT_TRUE(shown.contains(u("Осталось: 2:05")));
}

TEST(VotingView, DotsNeverExceedTheAllowedVotes) {
  Screen s;
  nlohmann::json record = vote("active");
  record["myStatus"] = "joined";
  // 5 used votes against 3 allowed would leave 3 - 5 = -2 free ones. The used dots stop at 3 and
  // no free dot is drawn.
  record["myVotesUsed"] = 5;
  s.show(with_vote(record), inputs_with(snapshot()));
  QWidget* bar = s.screen->voting_overlays()->vote_bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("vote-dot-used")).size(), 3);
  EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("vote-dot")).size(), 0);
  record["myVotesUsed"] = 0;
  s.show(with_vote(record), inputs_with(snapshot()));
  bar = s.screen->voting_overlays()->vote_bar();
  EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("vote-dot")).size(), 3);
  // Bottom-left, 24 inside, where 24 from the left would reach over the palette's lower buttons: 8 right of
  // the palette. Not modal: the board takes presses elsewhere.
  const QRect card = visible_card(bar, s.screen);
  EXPECT_EQ(card.left(), visible_card(s.screen->palette(), s.screen).right() + 1 + 8);
  // A bottom margin of 24 makes 700 - 24 - 1 = 675 the last pixel of the card.
  EXPECT_EQ(card.bottom(), 700 - 24 - 1);
  EXPECT_FALSE(s.screen->voting_overlays()->is_modal());
}

// The countdown is the only part of the bar and of the join prompt that changes each second: the cards stay,
// only the time's label is set again.
TEST(VotingView, TheCountdownChangesOnlyItsLabel) {
  Screen s;
  nlohmann::json record = vote("active");
  record["myStatus"] = "joined";
  s.show(with_vote(record), inputs_with(snapshot()));
  QWidget* bar = s.screen->voting_overlays()->vote_bar();
  ASSERT_NE(bar, nullptr);
  auto* time = bar->findChild<QLabel*>(QStringLiteral("vote-remaining"));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->text(), u("2:05"));
  const QRect card = visible_card(bar, s.screen);
  // One second later 124 s are left, which reads 2:04. The same widget pointers show that nothing
  // was rebuilt.
  s.now += 1'000.0;
  s.show(with_vote(record), inputs_with(snapshot()));
  EXPECT_EQ(s.screen->voting_overlays()->vote_bar(), bar);
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("vote-remaining")), time);
  EXPECT_EQ(time->text(), u("2:04"));
  // Altogether 66 s have passed, so 125 - 66 = 59 s remain, and the text loses its minute.
  s.now += 65'000.0;
  s.show(with_vote(record), inputs_with(snapshot()));
  EXPECT_EQ(time->text(), u("0:59"));
  EXPECT_EQ(visible_card(bar, s.screen), card) << "the card keeps its size as the digits change";

  // The clock is not set back, so the join prompt for the same end time starts at 0:59.
  app::AppState state = with_vote(vote("active"));
  state.voting.new_vote_pending = true;
  s.show(state, inputs_with(snapshot()));
  QWidget* prompt = s.screen->voting_overlays()->join_prompt();
  ASSERT_NE(prompt, nullptr);
  auto* left = prompt->findChild<QLabel*>(QStringLiteral("join-remaining"));
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->text(), u("Осталось: 0:59"));
  s.now += 1'000.0;
  s.show(state, inputs_with(snapshot()));
  EXPECT_EQ(s.screen->voting_overlays()->join_prompt(), prompt);
  EXPECT_EQ(left->text(), u("Осталось: 0:58"));
}

TEST(VotingView, StarterPanelProgressAndSearch) {
  Screen s;
  nlohmann::json record = vote("active");
  record["startedBy"] = "me";
  // With nobody in the vote the progress would be 0 out of 0. The fill has to come out as width 0
  // without a division by zero.
  record["participants"] = nlohmann::json::array();
  app::AppState state = with_vote(record);
  s.show(state, inputs_with(snapshot()));
  QWidget* panel = s.screen->voting_overlays()->starter_panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(texts(panel).contains(u("0/0 проголосовали")));
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("vote-progress"))->width(), 0);
  state = with_vote(vote("active"));
  // Back to the two participants, with the user as the starter. One of them is done, so the
  // progress fill has to take 1/2 of its track.
  state.voting.state = app::JsonValue([] {
    nlohmann::json r = vote("active");
    r["startedBy"] = "me";
    return r;
  }());
  state.voting.participants_expanded = true;
  // The query narrows the rows to "Анна", whereas the progress above still counts both
  // participants.
  state.voting.participant_query = "ан";
  s.show(state, inputs_with(snapshot()));
  panel = s.screen->voting_overlays()->starter_panel();
  // Half of the track, whatever width the header gave it.
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("vote-progress"))->width(),
            qRound(panel->findChild<QWidget*>(QStringLiteral("vote-track"))->width() / 2.0));
  const auto rows = panel->findChildren<QWidget*>(QStringLiteral("vote-participant"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(texts(rows[0]).contains(u("Анна")));
  EXPECT_TRUE(texts(rows[0]).contains(u("Проголосовал")));
}

// The starter's "Завершить голосование" is shown whole: the panel widens from 460 for it, the track with it.
TEST(VotingView, TheStarterPanelsEndButtonIsNotCut) {
  Screen s;
  nlohmann::json record = vote("active");
  record["startedBy"] = "me";
  app::AppState state = with_vote(record);
  s.show(state, inputs_with(snapshot()));
  QWidget* panel = s.screen->voting_overlays()->starter_panel();
  ASSERT_NE(panel, nullptr);
  auto* end = panel->findChild<QWidget*>(QStringLiteral("end-voting"));
  ASSERT_NE(end, nullptr);
  // A widget narrower than its size hint cuts off its text. The button is checked first and then
  // each label inside it, since either could be squeezed.
  EXPECT_GE(end->width(), end->sizeHint().width());
  for (QLabel* text : end->findChildren<QLabel*>()) EXPECT_GE(text->width(), text->sizeHint().width());
  // The starter panel is a Card itself, which is what makes this cast valid.
  const QRect card = static_cast<Card*>(panel)->card_rect();
  EXPECT_GE(card.width(), 460);
  // The track is 32 narrower than the card and grows with it: at 460 it would be 428.
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("vote-track"))->width(), card.width() - 32);
}

// The results lie on a card of their own, so their texts never float over the dimmed board.
TEST(VotingView, ResultsLieOnTheirCard) {
  Screen s;
  nlohmann::json record = vote("ended");
  record["candidateIds"] = {"a", "b"};
  // The JSON library turns a braced list of string and value pairs into an object, so this maps
  // candidate ids to counts. The plain strings in the line above become an array.
  record["counts"] = {{"a", 1}, {"b", 2}};
  s.show(with_vote(record), inputs_with(snapshot()));
  QWidget* results = s.screen->voting_overlays()->results();
  ASSERT_NE(results, nullptr);
  auto* card = results->findChild<Card*>(QStringLiteral("results-card"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->card_style().background, (app::theme::Background{app::theme::palette::kWhite}));
  // Walking over all labels under the results, and not just the known ones, also catches a text
  // added later outside the card.
  for (QLabel* text : results->findChildren<QLabel*>()) {
    EXPECT_TRUE(card->isAncestorOf(text)) << text->text().toStdString();
  }
}

// The board's elements the results' candidates stand for: a plain shape, a titled frame and a frame whose
// title is longer than the ranking's column.
std::shared_ptr<app::BoardSnapshot> snapshot_with_candidates() {
  auto snap = snapshot();
  // An empty optional leaves an element untitled, so its row is named after the kind.
  const auto element = [](std::string kind, std::optional<std::string> title, std::uint64_t id) {
    app::ElementSummary summary;
    summary.kind = std::move(kind);
    summary.title = std::move(title);
    summary.element_id = id;
    return summary;
  };
  // Vote records name their candidates by these ids written as decimal strings, for example "12"
  // for the first frame.
  snap->elements = std::make_shared<const std::vector<app::ElementSummary>>(std::vector<app::ElementSummary>{
      element("shape", std::nullopt, 11),
      element("frame", "Идеи на неделю", 12),
      element("frame", "Совсем не короткое и очень длинное название фрейма", 13),
  });
  return snap;
}

// Each ranked row names its candidate as the objects panel does; a candidate no longer on the board reads
// "Объект"; a name wider than the column is cut with "…" and whole in its tooltip, the count still shown.
TEST(VotingView, ResultsNameTheirCandidates) {
  Screen s;
  nlohmann::json record = vote("ended");
  record["candidateIds"] = {"11", "12", "99", "13"};
  // The ranking goes by count, highest first: "12" with 3, then "11" with 1. "99" and "13" tie at
  // 0 and keep the order they have in candidateIds.
  record["counts"] = {{"11", 1}, {"12", 3}, {"99", 0}, {"13", 0}};
  s.show(with_vote(record), inputs_with(snapshot_with_candidates()));
  QWidget* results = s.screen->voting_overlays()->results();
  ASSERT_NE(results, nullptr);
  const auto names = results->findChildren<QLabel*>(QStringLiteral("result-name"));
  ASSERT_EQ(names.size(), 4);
  EXPECT_EQ(names[0]->text(), u("Идеи на неделю"));
  EXPECT_EQ(names[1]->text(), u("Фигура"));
  // No element has the id 99, so its row gets the general name, with its place in the ranking
  // unchanged.
  EXPECT_EQ(names[2]->text(), u("Объект"));
  EXPECT_TRUE(names[3]->text().endsWith(QChar(0x2026))) << names[3]->text().toStdString();
  EXPECT_TRUE(names[3]->toolTip().endsWith(u("очень длинное название фрейма")));
  for (QLabel* name : names) {
    // The label's text is itself shortened, so even the cut name has to fit its label fully. The
    // next check makes sure the label does not run out of its row.
    EXPECT_GE(name->width(), name->sizeHint().width()) << name->text().toStdString();
    EXPECT_TRUE(name->parentWidget()->rect().contains(name->geometry())) << name->text().toStdString();
  }
  for (QLabel* count : results->findChildren<QLabel*>(QStringLiteral("result-count"))) {
    EXPECT_TRUE(count->parentWidget()->rect().contains(count->geometry()));
  }
}

// A candidate's name follows the board: an element list that arrives after the results renames the rows.
TEST(VotingView, ResultsNamesFollowTheElementList) {
  Screen s;
  nlohmann::json record = vote("ended");
  record["candidateIds"] = {"12", "11"};
  record["counts"] = {{"11", 0}, {"12", 1}};
  // This snapshot has no elements yet, so each candidate is unknown at first.
  s.show(with_vote(record), inputs_with(snapshot()));
  QWidget* results = s.screen->voting_overlays()->results();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->findChildren<QLabel*>(QStringLiteral("result-name")).first()->text(), u("Объект"));
  s.show(with_vote(record), inputs_with(snapshot_with_candidates()));
  // The results are asked for again because new names may rebuild them; the old pointer must not
  // be used after the second show.
  results = s.screen->voting_overlays()->results();
  ASSERT_NE(results, nullptr);
  // "12" has the one vote and leads the ranking, so the first row is where its title has to
  // appear.
  EXPECT_EQ(results->findChildren<QLabel*>(QStringLiteral("result-name")).first()->text(), u("Идеи на неделю"));
}

TEST(VotingView, ResultsWithATopCountOfZeroAreGrey) {
  Screen s;
  nlohmann::json record = vote("ended");
  record["candidateIds"] = {"a", "b"};
  record["counts"] = {{"a", 0}, {"b", 0}};
  s.show(with_vote(record), inputs_with(snapshot()));
  QWidget* results = s.screen->voting_overlays()->results();
  ASSERT_NE(results, nullptr);
  const auto counts = results->findChildren<QLabel*>(QStringLiteral("result-count"));
  ASSERT_EQ(counts.size(), 2);
  for (QLabel* count : counts) {
    // Both candidates share the top count, but a top of zero is no win, so neither gets a leader's
    // colour.
    EXPECT_EQ(count->palette().color(QPalette::WindowText), to_qcolor(app::voting_colors::kZeroCount));
  }
  // The two numbers have different sources: the votes are the sum of counts, 0 + 0, and the voters
  // are the participants marked done, here "u1" alone.
  EXPECT_TRUE(texts(results).contains(u("0 голос(ов) • проголосовало: 1")));
}

}  // namespace
}  // namespace kavelo::desktop

namespace kavelo::desktop {
namespace {

// Offscreen pictures of three bars, each on a plain light surface standing in for the board.
QImage shot_of(QWidget& window) {
  // Pending layout and painting work is finished first, otherwise the picture could show a
  // half-built screen.
  test::settle();
  return window.grab().toImage();
}

// The program's own faces while a picture is taken, the test binary's default again afterwards.
struct ProgramFont {
  // Initialised before the constructor body runs, so it holds the font from before the change.
  QFont before = QApplication::font();
  ProgramFont() {
    // The fonts have to be registered before the default one is set, or Qt would not find the
    // embedded faces and would pick a substitute.
    register_embedded_fonts();
    QApplication::setFont(default_font());
  }
  // The font belongs to the whole application, so without this step the tests that run later would
  // measure text with other metrics.
  ~ProgramFont() { QApplication::setFont(before); }
};

// The order of the bases matters. ProgramFont comes first, so the fonts are in place before Screen
// builds its widgets, and the old font returns after those widgets are gone.
struct GoldenScreen : ProgramFont, Screen {
  GoldenScreen() {
    window.setAutoFillBackground(true);
    QPalette surface = window.palette();
    surface.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    window.setPalette(surface);
    // The canvas lies over the window, so it has to be filled with the same colour itself.
    screen->canvas()->setAutoFillBackground(true);
    screen->canvas()->setPalette(surface);
  }
};

TEST(BoardBarsGolden, TopBarWithTheSettingsPanelAndColourSubmenu) {
  GoldenScreen s;
  auto snap = snapshot();
  // Undo is available and redo is not, so the picture holds a normal and a faded button side by
  // side.
  snap->can_undo = true;
  app::AppState state = board_state("Ретроспектива");
  state.board.side_panel = "settings";
  state.board.settings_submenu = "bg";
  state.board.privacy_mode = true;
  s.show(state, inputs_with(snap));
  // Cropped to the area around the bar and its menus, so changes elsewhere on the screen do not
  // break this comparison.
  const QImage shot = shot_of(s.window).copy(0, 0, 820, 560);
  const test::GoldenResult golden = test::compare_with_golden(shot, QStringLiteral("top_bar_settings"), 24);
  EXPECT_TRUE(golden.matches) << golden.message.toStdString();
}

TEST(BoardBarsGolden, RunningTimerBar) {
  GoldenScreen s;
  s.now = 1'000'200.0;
  // The end time is counted from 1000000 while the clock stands 200 ms later, so 99.8 s are left,
  // which rounds up to 100 and reads 01:40. That is well above ten seconds, so no blinking makes
  // the picture depend on the phase.
  s.show(timer_state(app::TimerStatus::Running, 100, 1'000'000.0), inputs_with(snapshot()));
  // The bar under the top bar, whose end it would cover at the top.
  const QImage shot = shot_of(s.window).copy(200, 0, 600, 140);
  const test::GoldenResult golden = test::compare_with_golden(shot, QStringLiteral("timer_bar_running"), 24);
  EXPECT_TRUE(golden.matches) << golden.message.toStdString();
}

TEST(BoardBarsGolden, VotingResults) {
  GoldenScreen s;
  nlohmann::json record = vote("ended");
  record["candidateIds"] = {"11", "12", "13"};
  record["counts"] = {{"11", 1}, {"12", 3}, {"13", 0}};
  // Maps a candidate id to the ids of those who voted for it. Both ids are in the record's
  // participant list, which supplies their names.
  record["voters"] = {{"12", {"u1", "me"}}, {"11", {"u1"}}};
  s.show(with_vote(record), inputs_with(snapshot_with_candidates()));
  // The crop takes the middle of the window, from (200, 200) to just before (800, 500), where the
  // results card lies.
  const QImage shot = shot_of(s.window).copy(200, 200, 600, 300);
  const test::GoldenResult golden = test::compare_with_golden(shot, QStringLiteral("voting_results"), 24);
  EXPECT_TRUE(golden.matches) << golden.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
