#include <algorithm>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/property_toolbar.hpp"
#include "kavelo/desktop/screens/timer_bar.hpp"
#include "kavelo/desktop/screens/tool_palette.hpp"
#include "kavelo/desktop/screens/top_bar.hpp"
#include "kavelo/desktop/screens/video_bar.hpp"
#include "kavelo/desktop/screens/voting_overlays.hpp"
#include "kavelo/desktop/screens/zoom_control.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

using test::u;

// A board screen of a given size in a window, with a long board title so that the top bar is wide.
struct PlacedScreen {
  test::RecordingDispatch recorder;
  QWidget window;
  BoardScreen* screen;
  app::AppState state;
  QSize size;

  explicit PlacedScreen(QSize window_size) : size(window_size) {
    window.resize(size);
    screen = new BoardScreen(recorder.dispatch(), &window);
    screen->setGeometry(QRect(QPoint(0, 0), size));
    screen->set_canvas(new QWidget);
    window.show();
    state = test::signed_in_state();
    app::OpenTab tab;
    tab.board_id = "board-1";
    tab.title = "Ретроспектива спринта";
    state.session.tabs.push_back(tab);
    state.session.active_tab = 1;
  }

  void show() {
    app::BoardScreenInputs inputs;
    inputs.board_ready = true;
    inputs.viewport_width = static_cast<float>(size.width());
    inputs.viewport_height = static_cast<float>(size.height());
    inputs.snapshot = std::make_shared<app::BoardSnapshot>();
    // Twice, as the application does on every change: the second pass sees the bars the first one placed.
    screen->show_state(state, inputs);
    test::settle();
    screen->show_state(state, inputs);
    test::settle();
  }

  void select_shape(app::ScreenRect bounds) {
    app::SelectionItem item;
    item.id = 5;
    item.entity_type = "shape";
    state.panel.selection = std::vector<app::SelectionItem>{item};
    state.panel.selection_bounds = bounds;
  }
};

QRect drawn_rect(const Card* card, const QWidget* screen) {
  return QRect(card->mapTo(screen, card->card_rect().topLeft()), card->card_rect().size());
}

// The cards under `root`, by their C++ type: Card has no meta-object of its own.
std::vector<const Card*> cards_under(const QWidget* root) {
  std::vector<const Card*> out;
  for (const QWidget* child : root->findChildren<QWidget*>()) {
    if (const auto* card = dynamic_cast<const Card*>(child)) out.push_back(card);
  }
  return out;
}

// What the bars cover: every card of the top bar, of the share cluster's row, and the palette.
std::vector<QRect> bar_rects(const BoardScreen* screen) {
  std::vector<QRect> out;
  const auto add_cards = [&](const QWidget* root) {
    if (root == nullptr || !root->isVisibleTo(screen)) return;
    for (const Card* card : cards_under(root)) {
      if (card->isVisibleTo(screen)) out.push_back(drawn_rect(card, screen));
    }
  };
  add_cards(screen->top_bar());
  add_cards(screen->top_right()->findChild<QWidget*>(QStringLiteral("top-right-row")));
  out.push_back(drawn_rect(screen->palette(), screen));
  return out;
}

// The card lies 8 inside the screen and covers no bar.
void expect_in_free_area(const QRect& rect, const BoardScreen* screen, const std::string& what) {
  EXPECT_TRUE(screen->rect().marginsRemoved(QMargins(8, 8, 8, 8)).contains(rect))
      << what << " at " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
  for (const QRect& bar : bar_rects(screen)) {
    EXPECT_FALSE(rect.intersects(bar)) << what << " at " << rect.x() << "," << rect.y() << " covers a bar at "
                                       << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height();
  }
}

TEST(BoardPlacement, ShareClusterAt720KeepsClearOfTheTopBarAndItsUndoAndRedo) {
  for (const int width : {720, 1400}) {
    PlacedScreen s(QSize(width, 800));
    s.show();
    TopBar* bar = s.screen->top_bar();
    ASSERT_TRUE(bar->isVisible());
    const QWidget* row = s.screen->top_right()->findChild<QWidget*>(QStringLiteral("top-right-row"));
    ASSERT_NE(row, nullptr);
    std::vector<QRect> cluster;
    for (const Card* card : cards_under(row)) cluster.push_back(drawn_rect(card, s.screen));
    ASSERT_FALSE(cluster.empty());
    std::vector<QRect> top_bar;
    for (const Card* card : cards_under(bar)) top_bar.push_back(drawn_rect(card, s.screen));
    const QRect undo(bar->undo_button()->mapTo(s.screen, QPoint(0, 0)), bar->undo_button()->size());
    const QRect redo(bar->redo_button()->mapTo(s.screen, QPoint(0, 0)), bar->redo_button()->size());
    for (const QRect& card : cluster) {
      EXPECT_FALSE(card.intersects(undo)) << width;
      EXPECT_FALSE(card.intersects(redo)) << width;
      for (const QRect& part : top_bar) EXPECT_FALSE(card.intersects(part)) << width;
      EXPECT_LE(card.right(), width - 12) << width;
    }
    // A press on undo reaches undo, not the cluster over it.
    QWidget* hit = s.screen->childAt(undo.center());
    EXPECT_TRUE(hit == bar->undo_button() || bar->undo_button()->isAncestorOf(hit)) << width;
  }
  // Wide enough, the cluster keeps to the top-right corner at the top bar's height.
  PlacedScreen wide(QSize(1400, 800));
  wide.show();
  const Card* share = cards_under(wide.screen->top_right()->findChild<QWidget*>(QStringLiteral("top-right-row"))).at(0);
  EXPECT_EQ(drawn_rect(share, wide.screen).top(), 10);
}

// The shape's toolbar with its fill popup open, for selections at each edge of a wide and of a 720 px
// window: the toolbar and the popup lie in the free area, and the popup leaves the toolbar visible.
TEST(BoardPlacement, ToolbarAndFillPopupStayInTheFreeAreaAtEveryEdge) {
  struct Case {
    const char* name;
    QSize window;
    app::ScreenRect selection;
  };
  const Case cases[] = {
      {"top", {1400, 900}, {600, 40, 800, 120}},
      {"under the top bar", {1400, 900}, {100, 0, 300, 60}},
      {"bottom", {1400, 900}, {600, 800, 800, 890}},
      {"left", {1400, 900}, {0, 400, 60, 500}},
      {"right", {1400, 900}, {1340, 400, 1400, 500}},
      {"720 top", {720, 800}, {300, 20, 420, 90}},
      {"720 bottom right", {720, 800}, {640, 720, 720, 800}},
      {"720 left", {720, 800}, {0, 300, 40, 360}},
  };
  for (const Case& c : cases) {
    PlacedScreen s(c.window);
    s.select_shape(c.selection);
    s.state.panel.open_menu = "fill";
    s.show();
    PropertyToolbar* toolbar = s.screen->property_toolbar();
    ASSERT_TRUE(toolbar->toolbar()->isVisible()) << c.name;
    ASSERT_NE(toolbar->popup(), nullptr) << c.name;
    ASSERT_TRUE(toolbar->popup()->isVisible()) << c.name;
    const QRect bar = drawn_rect(toolbar->toolbar(), s.screen);
    const QRect popup = drawn_rect(toolbar->popup(), s.screen);
    expect_in_free_area(bar, s.screen, std::string(c.name) + " toolbar");
    expect_in_free_area(popup, s.screen, std::string(c.name) + " popup");
    EXPECT_FALSE(popup.intersects(bar)) << c.name;
    // The popup takes presses: a press in it does not fall through to the board or a bar.
    QWidget* hit = s.screen->childAt(popup.center());
    ASSERT_NE(hit, nullptr) << c.name;
    EXPECT_TRUE(toolbar->popup()->isAncestorOf(hit) || hit == toolbar->popup()) << c.name;
  }
}

// A rectangle with a label, as the demo board's, selected in a 720 × 880 window: its toolbar (fonts, size,
// text styles, fill, stroke, delete…) is wider than the free area, so it wraps there. Every one of its
// buttons lies inside the window and the free area, and a press at its centre reaches that button: fill
// opens its popup and delete deletes.
TEST(BoardPlacement, AWideToolbarWrapsInsideA720Window) {
  for (const app::ScreenRect selection : {app::ScreenRect{80, 380, 320, 500}, app::ScreenRect{300, 140, 500, 260},
                                          app::ScreenRect{500, 760, 720, 880}}) {
    const std::string where = std::to_string(static_cast<int>(selection.min_x)) + "," +
                              std::to_string(static_cast<int>(selection.min_y));
    PlacedScreen s(QSize(720, 880));
    app::SelectionItem item;
    item.id = 5;
    item.entity_type = "shape";
    item.capabilities = {"text"};
    s.state.panel.selection = std::vector<app::SelectionItem>{item};
    s.state.panel.selection_bounds = selection;
    s.show();
    PropertyToolbar* toolbar = s.screen->property_toolbar();
    ASSERT_TRUE(toolbar->toolbar()->isVisible()) << where;
    const QRect bar = drawn_rect(toolbar->toolbar(), s.screen);
    expect_in_free_area(bar, s.screen, where + " toolbar");
    EXPECT_GT(bar.height(), 60) << where << ": one line would not fit";
    std::size_t fill = toolbar->entries().size();
    std::size_t remove = toolbar->entries().size();
    for (std::size_t i = 0; i < toolbar->entries().size(); ++i) {
      const app::ToolbarEntry& entry = toolbar->entries()[i];
      if (entry.popup == std::optional<std::string>("fill")) fill = i;
      if (entry.icon == app::icons::kDeleteIcon) remove = i;
      if (entry.control == app::ToolbarControl::Separator) continue;
      QWidget* widget = toolbar->entry_widgets()[i];
      const QRect shown(widget->mapTo(s.screen, QPoint(0, 0)), widget->size());
      EXPECT_TRUE(bar.contains(shown)) << where << " entry " << i;
      QWidget* hit = s.screen->childAt(shown.center());
      EXPECT_TRUE(hit == widget || widget->isAncestorOf(hit)) << where << " entry " << i << " is covered";
    }
    ASSERT_LT(fill, toolbar->entries().size());
    ASSERT_LT(remove, toolbar->entries().size());
    // Pressed where a user would: whatever lies at the button's centre on the screen gets the click.
    const auto press = [&](std::size_t index) {
      QWidget* widget = toolbar->entry_widgets()[index];
      const QPoint at = widget->mapTo(s.screen, widget->rect().center());
      QWidget* hit = s.screen->childAt(at);
      ASSERT_NE(hit, nullptr);
      QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(s.screen, at));
      test::settle();
    };
    std::size_t before = s.recorder.size();
    press(remove);
    ASSERT_EQ(s.recorder.size(), before + 1) << where;
    EXPECT_NE(app::get_if<app::msg::DeleteSelection>(&s.recorder.at(before)), nullptr) << where;
    before = s.recorder.size();
    press(fill);
    ASSERT_EQ(s.recorder.size(), before + 1) << where;
    const auto* toggled = app::get_if<app::msg::ToggleMenu>(&s.recorder.at(before));
    ASSERT_NE(toggled, nullptr) << where;
    EXPECT_EQ(toggled->menu, "fill");
    // Opened, the fill popup lies in the free area too, under (or over) the wrapped toolbar.
    s.state.panel.open_menu = "fill";
    s.show();
    ASSERT_NE(toolbar->popup(), nullptr) << where;
    const QRect popup = drawn_rect(toolbar->popup(), s.screen);
    expect_in_free_area(popup, s.screen, where + " fill popup");
    EXPECT_FALSE(popup.intersects(drawn_rect(toolbar->toolbar(), s.screen))) << where;
  }
}

TEST(BoardPlacement, LinkEditorNearTheBottomOpensOverTheToolbar) {
  PlacedScreen s(QSize(1000, 600));
  s.select_shape({400, 545, 600, 590});
  s.state.panel.link_editor_open = true;
  s.show();
  PropertyToolbar* toolbar = s.screen->property_toolbar();
  ASSERT_TRUE(toolbar->link_editor()->isVisible());
  const QRect bar = drawn_rect(toolbar->toolbar(), s.screen);
  const QRect editor = drawn_rect(toolbar->link_editor(), s.screen);
  expect_in_free_area(editor, s.screen, "link editor");
  EXPECT_LE(editor.bottom(), bar.top());
}

TEST(BoardPlacement, TooltipOfTheFillButtonDoesNotCoverItsPopup) {
  PlacedScreen s(QSize(1000, 700));
  s.select_shape({400, 300, 600, 400});
  s.show();
  PropertyToolbar* toolbar = s.screen->property_toolbar();
  ASSERT_EQ(toolbar->entries().at(1).popup, std::optional<std::string>("fill"));
  s.state.panel.open_menu = "fill";
  s.show();
  QWidget* fill = toolbar->entry_widgets().at(1);
  ASSERT_NE(toolbar->popup(), nullptr);
  const QRect popup = drawn_rect(toolbar->popup(), s.screen);
  // The pointer rests on the (rebuilt) button after the press that opened the popup.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(fill, &enter);
  Tooltip* tip = tooltip_of(fill);
  ASSERT_NE(tip, nullptr);
  // Under the button is the popup: the tooltip shows over the button instead.
  ASSERT_TRUE(tip->isVisible());
  // The tooltip lives in the window, whose corner the screen shares.
  const QRect shown = tip->geometry();
  EXPECT_FALSE(shown.intersects(popup));
  EXPECT_LE(shown.bottom(), fill->mapTo(s.screen, QPoint(0, 0)).y());
  // The toolbar's other buttons show their tooltips as before, clear of the popup.
  QWidget* remove = nullptr;
  for (std::size_t i = 0; i < toolbar->entries().size(); ++i) {
    if (toolbar->entries()[i].icon == app::icons::kDeleteIcon) remove = toolbar->entry_widgets()[i];
  }
  ASSERT_NE(remove, nullptr);
  QApplication::sendEvent(remove, &enter);
  Tooltip* remove_tip = tooltip_of(remove);
  ASSERT_NE(remove_tip, nullptr);
  EXPECT_TRUE(remove_tip->isVisible());
  EXPECT_FALSE(remove_tip->geometry().intersects(popup));
}

TEST(BoardPlacement, ATooltipShownBeforeThePopupOpenedMovesOffIt) {
  PlacedScreen s(QSize(1000, 700));
  s.select_shape({400, 300, 600, 400});
  s.show();
  PropertyToolbar* toolbar = s.screen->property_toolbar();
  QWidget* remove = nullptr;
  for (std::size_t i = 0; i < toolbar->entries().size(); ++i) {
    if (toolbar->entries()[i].icon == app::icons::kDeleteIcon) remove = toolbar->entry_widgets()[i];
  }
  ASSERT_NE(remove, nullptr);
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(remove, &enter);
  Tooltip* tip = tooltip_of(remove);
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->isVisible());
  const QRect before = tip->geometry();
  // The fill popup opens under the toolbar, where the tooltip is.
  s.state.panel.open_menu = "fill";
  s.show();
  ASSERT_NE(toolbar->popup(), nullptr);
  const QRect popup = drawn_rect(toolbar->popup(), s.screen);
  ASSERT_TRUE(before.intersects(popup));
  // The delete button was kept, so its tooltip is still the one shown; it now sits over the button.
  const std::vector<QWidget*>& kept = toolbar->entry_widgets();
  ASSERT_NE(std::find(kept.begin(), kept.end(), remove), kept.end());
  EXPECT_TRUE(tip->isVisible());
  EXPECT_FALSE(tip->geometry().intersects(popup));
  EXPECT_LE(tip->geometry().bottom(), remove->mapTo(&s.window, QPoint(0, 0)).y());
}

TEST(BoardPlacement, ReactionPickerOfAStickerUnderTheTopBarOpensBelowIt) {
  PlacedScreen s(QSize(1000, 700));
  // The sticker at the board's (300, 20); the view, of no size yet, maps it to (300, 20) on the canvas.
  s.state.board.reaction_target = app::ReactionTarget{42, {300.0F, 20.0F}};
  s.show();
  ReactionPicker* picker = s.screen->reaction_picker();
  ASSERT_NE(picker->card(), nullptr);
  ASSERT_TRUE(picker->card()->isVisible());
  expect_in_free_area(drawn_rect(picker->card(), s.screen), s.screen, "reaction picker");
}

TEST(BoardPlacement, TimerBarKeepsClearOfTheTopBarAndTheShareCluster) {
  for (const int width : {720, 1024, 1600}) {
    PlacedScreen s(QSize(width, 800));
    s.state.timer.panel_open = true;
    s.show();
    ASSERT_NE(s.screen->timer_bar()->card(), nullptr) << width;
    ASSERT_TRUE(s.screen->timer_bar()->card()->isVisible()) << width;
    const QRect timer = drawn_rect(s.screen->timer_bar()->card(), s.screen);
    expect_in_free_area(timer, s.screen, "timer bar at " + std::to_string(width));
    // Still centred.
    EXPECT_NEAR(timer.center().x(), width / 2, 1) << width;
  }
}

TEST(BoardPlacement, VoteBarAndStarterPanelKeepClearOfTheBars) {
  using nlohmann::json;
  for (const QSize size : {QSize(720, 800), QSize(1000, 600)}) {
    PlacedScreen s(size);
    app::UserProfile me;
    me.id = "me";
    s.state.session.profile = me;
    // A vote the user started and joined: the starter panel at the top and the vote bar at the bottom-left.
    s.state.voting.state = app::JsonValue(json{
        {"status", "active"},
        {"sessionId", "s1"},
        {"startedBy", "me"},
        {"endsAt", 1'000'000.0 + 125'000.0},
        {"votesPerParticipant", 3},
        {"anonymous", false},
        {"myStatus", "joined"},
        {"myVotesUsed", 1},
        {"participants", json::array({{{"userId", "me"}, {"name", "Я"}, {"status", "joined"}}})}});
    s.show();
    VotingOverlaysLayer* voting = s.screen->voting_overlays();
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    for (QWidget* panel : {voting->vote_bar(), voting->starter_panel()}) {
      ASSERT_NE(panel, nullptr) << at;
      const auto* card = dynamic_cast<const Card*>(panel);
      ASSERT_NE(card, nullptr) << at;
      expect_in_free_area(drawn_rect(card, s.screen), s.screen, panel->objectName().toStdString() + " at " + at);
    }
  }
}

TEST(BoardPlacement, FitToScreenAsksForTheFreeArea) {
  for (const int width : {720, 1400}) {
    PlacedScreen s(QSize(width, 800));
    s.state.board.zoom_menu_open = true;
    s.show();
    StyledButton* fit = nullptr;
    for (StyledButton* button : s.screen->zoom_control()->findChildren<StyledButton*>()) {
      if (test::shown_texts(button).contains(u("Вписать в экран"))) fit = button;
    }
    ASSERT_NE(fit, nullptr);
    const std::size_t before = s.recorder.size();
    QTest::mouseClick(fit, Qt::LeftButton);
    ASSERT_EQ(s.recorder.size(), before + 1);
    const auto* message = app::get_if<app::msg::ZoomToFit>(&s.recorder.at(before));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->area.has_value());
    const app::ScreenRect area = *message->area;
    const QRect free(QPoint(qRound(area.min_x), qRound(area.min_y)),
                     QSize(qRound(area.max_x - area.min_x), qRound(area.max_y - area.min_y)));
    ASSERT_FALSE(free.isEmpty()) << width;
    expect_in_free_area(free, s.screen, "fit area at " + std::to_string(width));
  }
}

}  // namespace
}  // namespace kavelo::desktop
