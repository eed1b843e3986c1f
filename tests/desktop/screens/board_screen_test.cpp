/*
 * Exercises the board screen and its parts as real Qt widgets: the tool palette, the flyouts with
 * tool options, the insert panel, the notices, the slots and the remote cursor labels. State flows
 * in by hand: a test fills an AppState, presets or BoardScreenInputs, hands them to a show call
 * and reads back geometry, texts and the kavelo_ properties. Input flows out as messages: a
 * simulated click, key or hover ends in a RecordingDispatch, and the test's own state stays as it
 * was until the test edits it and shows it again. Cursor painting is checked by single pixels and
 * a golden image, the whole window by a second golden image under X.
 */
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/property_toolbar.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"
#include "kavelo/desktop/screens/insert_panel.hpp"
#include "kavelo/desktop/screens/remote_cursors_overlay.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/tool_options_bar.hpp"
#include "kavelo/desktop/screens/tool_palette.hpp"
#include "kavelo/desktop/shell/embedded_assets.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

using test::u;

// Builds on the signed-in state by appending one board tab and making it the active one. The
// active index is the fixed value 1, not taken from the list's size, so it depends on how
// test::signed_in_state() fills tabs and active_tab; a change there has to be matched here.
app::AppState board_tab_state() {
  app::AppState state = test::signed_in_state();
  app::OpenTab tab;
  tab.board_id = "board-1";
  tab.title = "Ретроспектива";
  state.session.tabs.push_back(tab);
  state.session.active_tab = 1;
  return state;
}

// The default size equals ScreenFixture's default window. The viewport is passed separately from
// the widget's size, and the notices are placed by the viewport, so a test with another window
// size has to pass matching numbers, as the 100 by 400 one does.
app::BoardScreenInputs ready(float width = 1000.0F, float height = 700.0F) {
  app::BoardScreenInputs inputs;
  inputs.board_ready = true;
  inputs.viewport_width = width;
  inputs.viewport_height = height;
  return inputs;
}

// A board screen in a window, with a plain widget standing in for the canvas.
struct ScreenFixture {
  // Members are destroyed in reverse order, so the window and the screen below it go first and the
  // recorder behind their dispatch goes last. Keep the recorder declared above the window. The two
  // raw pointers own nothing: the window deletes the screen, and the screen deletes the canvas.
  test::RecordingDispatch recorder;
  QWidget window;
  BoardScreen* screen;
  QWidget* canvas;

  // No layout manages the screen, so its geometry is set by hand to fill the window. The canvas is
  // created without a parent and becomes a child of the screen through set_canvas. The window is
  // really shown because isVisible() stays false for children of a hidden window, and many checks
  // here rely on it.
  explicit ScreenFixture(QSize size = QSize(1000, 700)) {
    window.resize(size);
    screen = new BoardScreen(recorder.dispatch(), &window);
    screen->setGeometry(0, 0, size.width(), size.height());
    canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("canvas-placeholder"));
    screen->set_canvas(canvas);
    window.show();
  }

  // Settling after show_state lets pending layout and events finish before a test reads positions
  // or visibility. It can be called repeatedly on one fixture, which is how the tests check
  // transitions between states.
  void show(const app::AppState& state, const app::BoardScreenInputs& inputs = ready()) {
    screen->show_state(state, inputs);
    test::settle();
  }
};

// A card's painted rectangle is not the same as its widget's rectangle, so positions are taken
// from card_rect() and mapped from the card to the screen. mapTo needs the second argument to be
// an ancestor of the card.
QRect card_in_screen(const Card* card, const QWidget* screen) {
  return QRect(card->mapTo(screen, card->card_rect().topLeft()), card->card_rect().size());
}

// ---- palette

TEST(BoardPalette, FourteenButtonsOf38WithTwoSeparatorsAndTooltipsToTheRight) {
  ScreenFixture f;
  f.show(board_tab_state());
  ToolPalette* palette = f.screen->palette();
  ASSERT_EQ(palette->buttons().size(), 14U);
  for (StyledButton* button : palette->buttons()) EXPECT_EQ(button->size(), QSize(38, 38));
  EXPECT_EQ(card_in_screen(palette, f.screen).height(), 576);
  EXPECT_EQ(card_in_screen(palette, f.screen).left(), 12);
  // The palette is centred vertically: (700 - 576) / 2 puts its top at 62 and leaves 62 below it.
  EXPECT_EQ(card_in_screen(palette, f.screen).top(), (700 - 576) / 2);

  const auto separators = palette->findChildren<QWidget*>(QStringLiteral("palette-separator"));
  ASSERT_EQ(separators.size(), 2);
  // Checks that a line lies strictly below one button and above the next. All the y values are
  // relative to the parent, so the comparison means something only while separators and buttons
  // share one parent.
  const auto between = [&](QWidget* line, std::string_view above, std::string_view below) {
    return line->y() > palette->button_of(above)->geometry().bottom() && line->y() < palette->button_of(below)->y();
  };
  EXPECT_TRUE(between(separators[0], "select", "text"));
  EXPECT_TRUE(between(separators[1], "media", "draw"));
  EXPECT_EQ(separators[0]->size(), QSize(22, 1));

  StyledButton* table = palette->button_of("table");
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(table, &enter);
  Tooltip* tip = tooltip_of(table);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text(), u("Таблица"));
  // The button's right edge is expressed in window coordinates, while tip->x() is relative to the
  // tooltip's own parent. The two can be compared because the screen sits at 0, 0 in the window.
  // The gap between button and tooltip is 6 pixels.
  const QPoint right_edge = table->mapTo(&f.window, QPoint(table->width(), 0));
  EXPECT_EQ(tip->x(), right_edge.x() + 6);

  QTest::mouseClick(table, Qt::LeftButton);
  // Exactly one message also proves that showing the state and hovering the button dispatched
  // nothing.
  ASSERT_EQ(f.recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::ToolSelected>(f.recorder.at(0)).tool, "table");
}

TEST(BoardPalette, TableFlyoutCentreLies268BelowThePaletteTop) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  state.board.open_tool_menu = "table";
  f.show(state);
  Card* flyout = f.screen->flyout();
  ASSERT_NE(flyout, nullptr);
  const QRect palette = card_in_screen(f.screen->palette(), f.screen);
  const QRect card = card_in_screen(flyout, f.screen);
  EXPECT_EQ(card.left(), 72);
  // With the palette's top at 62 the flyout's centre is expected at 62 + 268 = 330. The tolerance
  // of 1 absorbs the half pixel that arises when the card's height is odd or its position is
  // rounded.
  EXPECT_NEAR(card.top() + card.height() / 2.0 - palette.top(), 268.0, 1.0);
  ASSERT_NE(f.screen->options_bar(), nullptr);
  EXPECT_EQ(f.screen->options_bar()->options(), app::ToolOptions::Table);
}

TEST(BoardPalette, AnEntryWithoutOptionsOpensNoFlyout) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  // The same screen is reused for the three tools, so each pass also checks that the change of the
  // open menu alone leaves no flyout behind.
  for (const char* tool : {"text", "layout", "mindmap"}) {
    state.board.open_tool_menu = tool;
    f.show(state);
    EXPECT_EQ(f.screen->flyout(), nullptr) << tool;
  }
}

TEST(BoardPalette, DrawIsActiveForAllFourDrawingTools) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  // The palette has one button for the whole group of drawing tools, so any of these four current
  // tools must light up "draw" and leave "select" dark. The active mark is read from the
  // kavelo_active property, not from colours.
  for (const char* tool : {"pen", "highlighter", "freedraw", "eraser"}) {
    state.board.current_tool = tool;
    f.show(state);
    EXPECT_TRUE(f.screen->palette()->button_of("draw")->property("kavelo_active").toBool()) << tool;
    EXPECT_FALSE(f.screen->palette()->button_of("select")->property("kavelo_active").toBool()) << tool;
  }
  // Going back to "select" on the same fixture shows that the mark is cleared again and not merely
  // added.
  state.board.current_tool = "select";
  f.show(state);
  EXPECT_FALSE(f.screen->palette()->button_of("draw")->property("kavelo_active").toBool());
  EXPECT_TRUE(f.screen->palette()->button_of("select")->property("kavelo_active").toBool());
}

TEST(BoardPalette, EraserShowsTheFourToolsWithItselfActiveAndNoOptionsBar) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  state.board.open_tool_menu = "draw";
  state.board.current_tool = "eraser";
  f.show(state);
  DrawingToolsPanel* panel = f.screen->drawing_panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->buttons().size(), 4U);
  // The buttons have a fixed order that the test addresses by index: 3 is the eraser and 0 is the
  // pen, as the click at the end confirms.
  EXPECT_TRUE(panel->buttons()[3]->property("kavelo_active").toBool());
  EXPECT_FALSE(panel->buttons()[0]->property("kavelo_active").toBool());
  EXPECT_EQ(panel->options_bar(), nullptr);
  EXPECT_TRUE(test::shown_texts(panel).contains(u("Ластик")));
  EXPECT_EQ(test::shown_child(panel, QStringLiteral("palette-separator")), nullptr);

  // The panel pointer taken above is used again after this second show. That works because the
  // flyout is updated in place while the menu stays "draw"; if the panel were rebuilt, the pointer
  // would dangle. The separator comes and goes together with the options bar.
  state.board.current_tool = "highlighter";
  f.show(state);
  ASSERT_NE(panel->options_bar(), nullptr);
  EXPECT_EQ(panel->options_bar()->options(), app::ToolOptions::Highlighter);
  EXPECT_NE(test::shown_child(panel, QStringLiteral("palette-separator")), nullptr);

  QTest::mouseClick(panel->buttons()[0], Qt::LeftButton);
  ASSERT_EQ(f.recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::DrawingToolSelected>(f.recorder.at(0)).tool, "pen");
}

// ---- options bar

TEST(OptionsBar, NoWidgetAtAllForToolsWithoutOptions) {
  QWidget parent;
  for (const char* tool : {"text", "laser", "eraser"}) {
    EXPECT_EQ(make_tool_options_bar(tool, app::ToolPresets{}, {}, &parent), nullptr) << tool;
  }
  // A null result is not enough: a bar created under the parent and then given up would still show
  // up as a child. The empty list rules that out.
  EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

// Collects the descendants with the given object name whose kavelo_selected property is true. The
// search is recursive, and a widget without that property counts as not selected, because an unset
// property converts to false.
std::vector<QWidget*> selected_named(const QWidget* root, const QString& name) {
  std::vector<QWidget*> found;
  for (QWidget* w : root->findChildren<QWidget*>(name)) {
    if (w->property("kavelo_selected").toBool()) found.push_back(w);
  }
  return found;
}

TEST(OptionsBar, LineButtonIsSelectedByKindAndArrowTogether) {
  app::ToolPresets presets;
  presets.line_type = "straight";
  presets.line_arrow = true;
  std::unique_ptr<ToolOptionsBar> bar(make_tool_options_bar("line", presets, {}));
  ASSERT_NE(bar, nullptr);
  auto selected = selected_named(bar.get(), QStringLiteral("line-button"));
  ASSERT_EQ(selected.size(), 1U);
  EXPECT_EQ(test::shown_texts(selected[0]), QStringList{u("→")});

  // line_arrow is still true here, so the pair is elbow with an arrow. No button stands for that
  // pair, and a match on the kind or the arrow alone must not select one.
  presets.line_type = "elbow";
  bar->show_presets(presets);
  EXPECT_TRUE(selected_named(bar.get(), QStringLiteral("line-button")).empty());
}

TEST(OptionsBar, TableGridInsideFollowsThePresetsAndCellsSendHoverAndPress) {
  test::RecordingDispatch recorder;
  app::ToolPresets presets;
  presets.table_rows = 4;
  presets.table_cols = 2;
  std::unique_ptr<ToolOptionsBar> bar(make_tool_options_bar("table", presets, recorder.dispatch()));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("tableSizeCell")).size(), 64);
  const auto inside = selected_named(bar.get(), QStringLiteral("tableSizeCell"));
  // The grid has 64 cells and the selection is the rectangle from the first cell to the preset
  // size: 4 rows times 2 columns give 8 cells.
  EXPECT_EQ(inside.size(), 8U);
  for (QWidget* cell : inside) {
    EXPECT_LE(cell->property("kavelo_row").toInt(), 4);
    EXPECT_LE(cell->property("kavelo_col").toInt(), 2);
  }
  EXPECT_EQ(bar->table_label()->text(), u("4 × 2"));

  bar->show();
  QWidget* target = nullptr;
  for (QWidget* cell : bar->findChildren<QWidget*>(QStringLiteral("tableSizeCell"))) {
    // The row and column properties count from one: the cell marked 6 and 3 reports a table of 6
    // rows and 3 columns, not 7 and 4.
    if (cell->property("kavelo_row").toInt() == 6 && cell->property("kavelo_col").toInt() == 3) target = cell;
  }
  ASSERT_NE(target, nullptr);
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(target, &enter);
  ASSERT_EQ(recorder.size(), 1U);
  const auto& hovered = app::get<app::msg::TableSizeHovered>(recorder.at(0));
  EXPECT_EQ(hovered.rows, 6);
  EXPECT_EQ(hovered.cols, 3);
  QTest::mouseClick(target, Qt::LeftButton);
  // The simulated click may bring further hover messages before the press, so the total is left
  // open and only the last message has to be the pick.
  ASSERT_GE(recorder.size(), 2U);
  const auto& picked = app::get<app::msg::TableSizePicked>(recorder.at(recorder.size() - 1));
  EXPECT_EQ(picked.rows, 6);
  EXPECT_EQ(picked.cols, 3);

  // Plays the part of the state update that would answer the pick. The selection grows to 6 * 3 =
  // 18 cells and the label follows in the same call.
  presets.table_rows = 6;
  presets.table_cols = 3;
  bar->show_presets(presets);
  EXPECT_EQ(selected_named(bar.get(), QStringLiteral("tableSizeCell")).size(), 18U);
  EXPECT_EQ(bar->table_label()->text(), u("6 × 3"));
}

TEST(OptionsBar, SwatchesMatchTheColourTextExactly) {
  app::ToolPresets presets;
  // The stored colour is compared as text, so the upper-case spelling selects none of the 12
  // swatches although it names the same colour as the lower-case one, which selects exactly one.
  presets.pen_color = "#FFFFFF";
  std::unique_ptr<ToolOptionsBar> bar(make_tool_options_bar("pen", presets, {}));
  EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("swatch")).size(), 12);
  EXPECT_TRUE(selected_named(bar.get(), QStringLiteral("swatch")).empty());
  presets.pen_color = "#ffffff";
  bar->show_presets(presets);
  const auto selected = selected_named(bar.get(), QStringLiteral("swatch"));
  ASSERT_EQ(selected.size(), 1U);
  EXPECT_EQ(selected[0]->property("kavelo_color").toString(), u("#ffffff"));
}

TEST(OptionsBar, PaletteRowsOfSixOrSeven) {
  // Counts the swatches per visual row by grouping them by their y position. The map is ordered by
  // y, so the result lists rows from top to bottom; two full rows of six give {6, 6}.
  const auto rows_of_swatches = [](const char* tool) {
    std::unique_ptr<ToolOptionsBar> bar(make_tool_options_bar(tool, app::ToolPresets{}, {}));
    std::map<int, int> per_row;
    // The bar has to be shown and settled first, since its layout hands out positions only then.
    // Mapping to the bar makes the y values comparable even if the rows sit in separate
    // containers.
    bar->show();
    test::settle();
    for (QWidget* swatch : bar->findChildren<QWidget*>(QStringLiteral("swatch"))) {
      ++per_row[swatch->mapTo(bar.get(), QPoint(0, 0)).y()];
    }
    std::vector<int> counts;
    for (const auto& [y, count] : per_row) counts.push_back(count);
    return counts;
  };
  EXPECT_EQ(rows_of_swatches("highlighter"), (std::vector<int>{6}));
  EXPECT_EQ(rows_of_swatches("sticker"), (std::vector<int>{7, 7}));
  EXPECT_EQ(rows_of_swatches("freedraw"), (std::vector<int>{6, 6}));
}

TEST(OptionsBar, SliderLabelShowsTheStoredPresetWhileTheKnobIsClamped) {
  test::RecordingDispatch recorder;
  app::ToolPresets presets;
  presets.pen_thickness = 99;
  std::unique_ptr<ToolOptionsBar> bar(make_tool_options_bar("pen", presets, recorder.dispatch()));
  auto sliders = bar->sliders();
  ASSERT_EQ(sliders.size(), 1U);
  // The label and the knob disagree on purpose for an out-of-range preset: the label prints the
  // stored 99, while the slider can only hold its maximum of 20. Clamping must not send a message,
  // or merely opening the bar would overwrite the stored preset with 20.
  EXPECT_EQ(sliders[0].label->text(), u("Толщина: 99"));
  EXPECT_EQ(sliders[0].slider->value(), 20);
  EXPECT_EQ(sliders[0].slider->minimum(), 1);
  EXPECT_EQ(recorder.size(), 0U) << "values the program sets send nothing";

  // A change made from outside the bar counts as the user's and is sent, unlike the values the bar
  // sets itself while showing presets.
  sliders[0].slider->setValue(7);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::PenThicknessSet>(recorder.at(0)).value, 7);

  presets.pen_thickness = 7;
  // Showing the preset that the slider already holds refreshes the label from 99 to 7 and sends
  // nothing, so a message and the state update it causes do not form a loop.
  bar->show_presets(presets);
  EXPECT_EQ(bar->sliders()[0].slider, sliders[0].slider) << "the slider under the pointer is kept";
  EXPECT_EQ(sliders[0].label->text(), u("Толщина: 7"));
  EXPECT_EQ(recorder.size(), 1U);
}

TEST(OptionsBar, BrushSlidersAndSelectBar) {
  test::RecordingDispatch recorder;
  std::unique_ptr<ToolOptionsBar> brush(make_tool_options_bar("freedraw", app::ToolPresets{}, recorder.dispatch()));
  QStringList labels;
  for (const auto& group : brush->sliders()) labels << group.label->text();
  // These are the default presets. The order of the groups returned by sliders() is part of what
  // is checked.
  EXPECT_EQ(labels, (QStringList{u("Размер: 8"), u("Нажим: 50"), u("Сглаживание: 50")}));

  std::unique_ptr<ToolOptionsBar> select(make_tool_options_bar("select", app::ToolPresets{}, recorder.dispatch()));
  select->show();
  auto* laser = find_child<StyledButton>(select.get(), QStringLiteral("laser-button"));
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->size(), QSize(36, 36));
  QTest::mouseClick(laser, Qt::LeftButton);
  // Both bars share one recorder, so a count of 1 also shows that building the brush bar with its
  // three sliders sent nothing. The laser button sends ToolSelected like a palette button, not
  // DrawingToolSelected.
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::ToolSelected>(recorder.at(0)).tool, "laser");
}

TEST(OptionsBar, FramePresetsAnimationsAndMediaCarryTheirTexts) {
  std::unique_ptr<ToolOptionsBar> frames(make_tool_options_bar("frame", app::ToolPresets{}, {}));
  EXPECT_TRUE(test::shown_texts(frames.get()).contains(u("16 : 9")));
  // Default presets already match one frame preset, so exactly one entry is selected before the
  // user touches the bar.
  EXPECT_EQ(selected_named(frames.get(), QStringLiteral("frame-preset")).size(), 1U);
  std::unique_ptr<ToolOptionsBar> sticker(make_tool_options_bar("sticker", app::ToolPresets{}, {}));
  EXPECT_TRUE(test::shown_texts(sticker.get()).contains(u("Stack")));
  std::unique_ptr<ToolOptionsBar> animation(make_tool_options_bar("animation", app::ToolPresets{}, {}));
  EXPECT_TRUE(test::shown_texts(animation.get()).contains(u("✈️")));
  EXPECT_TRUE(test::shown_texts(animation.get()).contains(u("Laughing Cat")));
  std::unique_ptr<ToolOptionsBar> media(make_tool_options_bar("media", app::ToolPresets{}, {}));
  EXPECT_EQ(media->findChildren<QWidget*>(QStringLiteral("media-entry")).size(), 5);
}

// ---- insert panel

app::BoardScreenState catalogue_state(std::vector<std::string> icons) {
  // The list of names is optional: unset means it is still loading, while an empty list means
  // loaded with nothing in it. Assigning it here puts the panel past loading; the svgs map stays
  // empty, so no cell has a picture.
  app::BoardScreenState board;
  board.icon_catalogue.names = std::move(icons);
  return board;
}

TEST(InsertPanelView, FiltersIgnoringCaseInRowsOfSix) {
  InsertPanel panel({});
  app::BoardScreenState board = catalogue_state(
      {"Arrow", "bar", "arc", "cat", "ARMY", "dog", "star", "far", "Radar"});
  // The search is matched anywhere in the name and without regard to case, so "star" and "Radar"
  // stay and "cat" and "dog" drop out. The catalogue's order is kept, with no sorting by how well
  // a name matches.
  board.icon_search = "AR";
  panel.show_state(board);
  EXPECT_EQ(panel.grid()->entries(),
            (std::vector<std::string>{"Arrow", "bar", "arc", "ARMY", "star", "far", "Radar"}));
  // Cells are 36 wide at a step of 40, six to a row. Index 5 is the last of the first row at x =
  // 200, index 6 starts the second row at y = 40. Seven entries need two rows, so the height is 40
  // + 36 = 76, without a gap after the last row.
  EXPECT_EQ(panel.grid()->cell_rect(5), QRect(5 * 40, 0, 36, 36));
  EXPECT_EQ(panel.grid()->cell_rect(6), QRect(0, 40, 36, 36));
  EXPECT_EQ(panel.grid()->height(), 76);
  // The panel itself is never shown in this test, so isVisible() would be false for any child.
  // isVisibleTo asks whether the status would appear once the panel does.
  EXPECT_FALSE(panel.status()->isVisibleTo(&panel));
  EXPECT_EQ(panel.scroll()->height(), 300);
  EXPECT_EQ(panel.width(), 248);
}

TEST(InsertPanelView, StatusWhileLoadingAndWhenNothingMatches) {
  InsertPanel panel({});
  app::BoardScreenState board;
  // The names are unset here, which gives the loading text. An empty list and a list that the
  // search filters down to nothing share the other text, and "ON" matching "one" hides the status
  // again.
  panel.show_state(board);
  EXPECT_TRUE(panel.status()->isVisibleTo(&panel));
  EXPECT_EQ(panel.status()->text(), u("Загрузка…"));
  board.icon_catalogue.names = std::vector<std::string>{};
  panel.show_state(board);
  EXPECT_EQ(panel.status()->text(), u("Ничего не найдено"));
  board.icon_catalogue.names = std::vector<std::string>{"one"};
  board.icon_search = "two";
  panel.show_state(board);
  EXPECT_EQ(panel.status()->text(), u("Ничего не найдено"));
  board.icon_search = "ON";
  panel.show_state(board);
  EXPECT_FALSE(panel.status()->isVisibleTo(&panel));
}

TEST(InsertPanelView, SwitchingTheTabKeepsTheSearch) {
  test::RecordingDispatch recorder;
  InsertPanel panel(recorder.dispatch());
  app::BoardScreenState board = catalogue_state({"cat-icon", "dog-icon"});
  board.emoji_catalogue.names = std::vector<std::string>{"smiling cat", "grinning", "CAT face"};
  // There is one search text for both catalogues. After the switch the same "cat" is applied to
  // the emoji names and finds "smiling cat" and "CAT face".
  board.icon_search = "cat";
  panel.show_state(board);
  EXPECT_EQ(panel.grid()->entries(), (std::vector<std::string>{"cat-icon"}));
  EXPECT_TRUE(panel.tab_button(0)->property("kavelo_selected").toBool());

  panel.show();
  QTest::mouseClick(panel.tab_button(1), Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::get<app::msg::IconSetSelected>(recorder.at(0)).emoji);

  // The click above only sent a message. The grid and the selected tab follow this flag in the
  // state, so the test sets it and shows the panel again.
  board.icon_set_emoji = true;
  panel.show_state(board);
  EXPECT_EQ(panel.search()->text(), u("cat"));
  EXPECT_EQ(panel.grid()->entries(), (std::vector<std::string>{"smiling cat", "CAT face"}));
  EXPECT_TRUE(panel.tab_button(1)->property("kavelo_selected").toBool());
  EXPECT_FALSE(panel.tab_button(0)->property("kavelo_selected").toBool());
}

TEST(InsertPanelView, APressSendsTheEntryNameAndEditsSendTheSearch) {
  test::RecordingDispatch recorder;
  InsertPanel panel(recorder.dispatch());
  panel.show_state(catalogue_state({"a", "b", "c", "d", "e", "f", "g", "h"}));
  panel.show();
  test::settle();
  // The grid is one widget that turns a point into an entry, so the click needs a position. Index
  // 7 is column 1 of the second row, with its top left at 40, 40, and holds "h".
  QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, panel.grid()->cell_rect(7).center());
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::IconPicked>(recorder.at(0)).name, "h");
  // The first cell covers x 0 to 35 and the second starts at 40, so 38 hits the gap and must not
  // pick either neighbour.
  QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, QPoint(38, 10));  // between two cells
  EXPECT_EQ(recorder.size(), 1U);
  QTest::keyClicks(panel.search(), "x");
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_EQ(app::get<app::msg::IconSearchEdited>(recorder.at(1)).text, "x");
}

TEST(InsertPanelView, EachPreviewIsRasterisedOncePerName) {
  InsertPanel panel({});
  app::BoardScreenState board = catalogue_state({"red", "blank", "broken"});
  const std::string red = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#ff0000"/></svg>)";
  // The three names cover three cases: "red" has a picture, "broken" has an entry with no bytes,
  // and "blank" has no entry at all.
  board.icon_catalogue.svgs["red"] = std::vector<std::uint8_t>(red.begin(), red.end());
  board.icon_catalogue.svgs["broken"] = {};  // the fetch failed: an empty cell
  panel.show_state(board);
  // The panel is not shown, so nothing gives it its size; it is set by hand before the grid is
  // rendered.
  panel.resize(panel.sizeHint());
  const QImage first = test::render_transparent(*panel.grid());
  test::render_transparent(*panel.grid());
  panel.show_state(board);
  test::render_transparent(*panel.grid());
  // The grid is painted three times, with a repeated show_state in between. Two names have an svgs
  // entry and the count stays at 2, so neither a repaint nor an unchanged state rasterises again,
  // not even for the entry with no bytes.
  EXPECT_EQ(panel.grid()->rasterised_count(), 2U);
  const QRect cell = panel.grid()->cell_rect(0);
  EXPECT_EQ(first.pixelColor(cell.center()), QColor(255, 0, 0));
  EXPECT_EQ(first.pixelColor(panel.grid()->cell_rect(2).center()).alpha(), 0);
}

// ---- board screen

TEST(BoardScreenView, NotReadyShowsOnlyTheLoadingTextAndTheBanners) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  state.board.open_tool_menu = "draw";
  state.report.report_status = app::ReportStatus{app::ReportOutcome::Sent, {}};
  // These inputs do not come from ready(), so the board counts as not ready. The open menu, the
  // running upload and the flash message are set to prove that they are held back until it is.
  app::BoardScreenInputs inputs;
  inputs.uploads_running = 1;
  inputs.flash_message = "Нет связи";
  f.show(state, inputs);
  EXPECT_TRUE(f.screen->loading_cover()->isVisible());
  QStringList texts = test::shown_texts(f.screen);
  // Sorting makes the check independent of the order in which the widgets are visited. The
  // expected list is therefore written in code point order, with the multiplication sign before
  // the Cyrillic letters.
  texts.sort();
  EXPECT_EQ(texts, (QStringList{u("×"), u("Загрузка доски…"),
                                u("Обращение отправлено. Мы получили описание проблемы и технический контекст.")}));
  EXPECT_FALSE(f.screen->palette()->isVisible());
  EXPECT_EQ(f.screen->loading_cover()->geometry(), f.screen->rect());

  // The state is unchanged; readiness alone removes the cover and brings the palette in.
  f.show(state, ready());
  EXPECT_FALSE(f.screen->loading_cover()->isVisible());
  EXPECT_TRUE(f.screen->palette()->isVisible());
}

TEST(BoardScreenView, UploadNoticeInANarrowCanvasSitsAtEight) {
  ScreenFixture f(QSize(100, 400));
  app::BoardScreenInputs inputs = ready(100.0F, 400.0F);
  inputs.uploads_running = 2;
  inputs.upload_percent = 37;
  f.show(board_tab_state(), inputs);
  ASSERT_TRUE(f.screen->upload_notice()->isVisible());
  // The y value is 400 - 70 = 330, the same distance from the bottom as the flash message has. In
  // a canvas only 100 wide the notice keeps a left margin of 8 and does not slide off the edge.
  EXPECT_EQ(f.screen->upload_notice()->pos(), QPoint(8, 330));
  EXPECT_TRUE(test::shown_texts(f.screen->upload_notice()).contains(u("Загрузка… 37%")));
  // The percentage is still 37 here, so it is the number of running uploads that hides the notice.
  inputs.uploads_running = 0;
  f.show(board_tab_state(), inputs);
  EXPECT_FALSE(f.screen->upload_notice()->isVisible());
}

TEST(BoardScreenView, FlashMessageIsPinnedOverTheCanvas) {
  ScreenFixture f;
  app::BoardScreenInputs inputs = ready(1000.0F, 700.0F);
  inputs.flash_message = "Недостаточно прав";
  f.show(board_tab_state(), inputs);
  ASSERT_TRUE(f.screen->flash_notice()->isVisible());
  // The position is half the width minus 180 and the height minus 70: 1000 / 2 - 180 = 320 and 700
  // - 70 = 630. With the smaller viewport it becomes 250 - 180 = 70 and 300 - 70 = 230, though the
  // window keeps its size, so the inputs decide and not the widget.
  EXPECT_EQ(f.screen->flash_notice()->pos(), QPoint(320, 630));
  inputs.viewport_width = 500.0F;
  inputs.viewport_height = 300.0F;
  f.show(board_tab_state(), inputs);
  EXPECT_EQ(f.screen->flash_notice()->pos(), QPoint(70, 230));
}

TEST(BoardScreenView, OperationBannerIsDrawnOverTheReportBanner) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  state.report.report_status = app::ReportStatus{app::ReportOutcome::Sent, {}};
  state.board.save_notice = app::SaveNotice{app::SaveNoticeKind::ExportFailed, {}};
  f.show(state);
  Card* report = f.screen->report_banner();
  Card* operation = f.screen->operation_banner();
  ASSERT_TRUE(report->isVisible());
  ASSERT_TRUE(operation->isVisible());
  // Qt paints sibling widgets in the order of the children list, later ones on top. Comparing
  // indexes therefore checks the stacking: loading cover, then report banner, then operation
  // banner.
  const QObjectList& order = f.screen->children();
  EXPECT_GT(order.indexOf(operation), order.indexOf(report));
  EXPECT_GT(order.indexOf(report), order.indexOf(f.screen->loading_cover()));
  EXPECT_EQ(card_in_screen(operation, f.screen).top(), 72);
  EXPECT_NEAR(card_in_screen(operation, f.screen).center().x(), 500, 1);
  EXPECT_EQ(operation->card_style().background, std::optional<app::theme::Background>(app::theme::rgb(0xFEF2F2)));
  EXPECT_EQ(report->card_style().background, std::optional<app::theme::Background>(app::theme::rgb(0xECFDF5)));

  auto* dismiss = find_child<StyledButton>(operation, QStringLiteral("banner-dismiss"));
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  ASSERT_EQ(f.recorder.size(), 1U);
  // Closing the banner by hand sends the same message type that its name ties to expiry. The
  // banner itself goes only when the state drops save_notice, which this test does not do.
  EXPECT_TRUE(app::holds_alternative<app::msg::SaveNoticeExpired>(f.recorder.at(0)));

  state.report.report_dialog_open = true;
  f.show(state);
  EXPECT_FALSE(report->isVisible()) << "the open dialog shows the status itself";
}

TEST(BoardScreenView, OpenFlyoutsAreUpdatedInPlaceWhileTheirStateChanges) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  state.board.open_tool_menu = "svg";
  state.board.icon_catalogue.names = std::vector<std::string>{"cat", "car", "dog"};
  f.show(state);
  InsertPanel* panel = f.screen->insert_panel();
  ASSERT_NE(panel, nullptr);
  panel->search()->setFocus();
  state.board.icon_search = "ca";
  f.show(state);
  // Comparing pointers is the point: a new panel with the same content would lose the keyboard
  // focus and the cursor position after each typed letter.
  EXPECT_EQ(f.screen->insert_panel(), panel) << "typing in the search keeps the panel and its focus";
  EXPECT_EQ(panel->grid()->entries(), (std::vector<std::string>{"cat", "car"}));

  // Another kind of menu does replace the flyout, so the panel pointer from above must not be used
  // past this step. Within the new menu a changed preset again keeps the same bar.
  state.board.open_tool_menu = "shape";
  f.show(state);
  EXPECT_EQ(f.screen->insert_panel(), nullptr);
  ToolOptionsBar* bar = f.screen->options_bar();
  ASSERT_NE(bar, nullptr);
  state.tool_presets.shape_type = "star";
  f.show(state);
  EXPECT_EQ(f.screen->options_bar(), bar);
  const auto selected = selected_named(bar, QStringLiteral("shape-button"));
  ASSERT_EQ(selected.size(), 1U);
  // All shape buttons share one object name, so the selected one is identified by its place among
  // them, counted from 0.
  EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("shape-button")).indexOf(selected[0]), 7) << "star";

  state.board.open_tool_menu.reset();
  f.show(state);
  EXPECT_EQ(f.screen->flyout(), nullptr);
}

TEST(BoardScreenView, PropertyPanelLayerOnlyWithASelection) {
  ScreenFixture f;
  auto* panel = new QWidget;
  // The plain widget takes the place of the PropertyToolbar that the screen otherwise keeps in
  // this slot. That leaves the layer's own visibility as the thing tested: hidden without a
  // selection, covering the whole screen with one. A default item is enough to count as a
  // selection.
  f.screen->set_slot(BoardSlot::PropertyPanel, panel);
  app::AppState state = board_tab_state();
  f.show(state);
  EXPECT_FALSE(panel->isVisible());
  app::SelectionItem item;
  state.panel.selection = std::vector<app::SelectionItem>{item};
  f.show(state);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), f.screen->rect());
}

TEST(BoardScreenView, PropertyToolbarFollowsTheSelectionAndLetsOtherPressesThrough) {
  ScreenFixture f;
  app::AppState state = board_tab_state();
  app::SelectionItem item;
  item.id = 5;
  item.entity_type = "shape";
  state.panel.selection = std::vector<app::SelectionItem>{item};
  state.panel.selection_bounds = {400, 300, 600, 400};
  f.show(state);
  PropertyToolbar* toolbar = f.screen->property_toolbar();
  ASSERT_EQ(f.screen->slot(BoardSlot::PropertyPanel), toolbar);
  ASSERT_TRUE(toolbar->toolbar()->isVisible());
  const QRect card = card_in_screen(toolbar->toolbar(), f.screen);
  // The toolbar sits above the selection: the bounds begin at y = 300 and the card's top is 62
  // higher, at 238.
  EXPECT_EQ(card.top(), 300 - 62);
  EXPECT_EQ(card.width(), 317);
  EXPECT_NE(f.screen->childAt(card.center()), f.canvas);
  // The layer spans the whole screen above the canvas, so a press away from the card would be
  // swallowed unless the layer lets it through. childAt gives the widget that would receive the
  // press.
  EXPECT_EQ(f.screen->childAt(500, 600), f.canvas);
}

TEST(BoardScreenView, CanvasIsTheBottomLayerAndTheCursorOverlayLetsPressesThrough) {
  ScreenFixture f;
  f.show(board_tab_state());
  // Index 0 in the children list is the bottom of the stack. set_canvas has to put the canvas
  // there although the screen's other layers already exist when it is called.
  EXPECT_EQ(f.screen->children().indexOf(f.canvas), 0);
  EXPECT_EQ(f.canvas->geometry(), f.screen->rect());
  EXPECT_EQ(f.screen->cursors()->geometry(), f.screen->rect());
  // childAt skips widgets with this attribute, which is why the lookup below can reach the canvas
  // through an overlay that covers the whole screen.
  EXPECT_TRUE(f.screen->cursors()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A point between the panels finds the canvas.
  EXPECT_EQ(f.screen->childAt(500, 350), f.canvas);
}

TEST(BoardScreenView, SlotsAreAnchoredAndReadyOnlySlotsWaitForTheBoard) {
  ScreenFixture f;
  auto* zoom = new QWidget;
  zoom->setFixedSize(120, 40);
  auto* top_bar = new QWidget;
  top_bar->setFixedSize(300, 40);
  f.screen->set_slot(BoardSlot::Zoom, zoom);
  f.screen->set_slot(BoardSlot::TopBar, top_bar);
  // Default inputs stand for a board that is not ready. The slots were filled before the first
  // show and keep their widgets while hidden, so the later ready state needs no second set_slot.
  f.show(board_tab_state(), app::BoardScreenInputs{});
  EXPECT_FALSE(top_bar->isVisible());
  f.show(board_tab_state());
  EXPECT_TRUE(top_bar->isVisible());
  EXPECT_EQ(top_bar->pos(), QPoint(12, 10));
  // The zoom slot is anchored to the bottom right corner with a margin of 16: x is 1000 - 16 - 120
  // = 864 and y is 700 - 16 - 40 = 644. The widget's fixed size enters the sum, while the top bar
  // depends on the top left corner alone.
  EXPECT_EQ(zoom->geometry(), QRect(1000 - 16 - 120, 700 - 16 - 40, 120, 40));
}

TEST(BoardScreenView, RootWidgetShowsTheBoardScreenForABoardTab) {
  RootWidget root;
  root.resize(900, 600);
  int reads = 0;
  root.set_board_reader([&reads](const app::AppState&) {
    ++reads;
    return ready();
  });
  root.show_state(board_tab_state());
  EXPECT_EQ(root.content()->currentWidget(), static_cast<QWidget*>(root.board_screen()));
  // The root asks the reader once for each shown state, so one call is the exact expectation. The
  // ready inputs it returns are what keep the loading cover off.
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(root.board_screen()->layers().loading_cover);
}

// ---- remote cursors

app::BoardSnapshot snapshot_with(std::vector<app::RemoteCursorLabel> labels, std::optional<bool> visible) {
  // The labels are held by a shared pointer to a constant vector, so copies of a snapshot share
  // them; the repaint test builds on that. An unset visibility counts as shown, and only false
  // hides the cursors.
  app::BoardSnapshot snapshot;
  snapshot.cursor_labels = std::make_shared<const std::vector<app::RemoteCursorLabel>>(std::move(labels));
  snapshot.remote_cursors_visible = visible;
  return snapshot;
}

// Starting from a fully transparent image makes alpha 0 mean "not painted". The painter is ended
// before the image is returned, so no painter is still active on it.
QImage paint(const app::BoardSnapshot* snapshot, QSize size = QSize(260, 120)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint_remote_cursors(painter, QSizeF(size), snapshot);
  painter.end();
  return image;
}

// Looks at alpha alone and stops at the first painted pixel, so the colour of what was drawn does
// not matter.
bool blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return false;
    }
  }
  return true;
}

TEST(RemoteCursors, ThreeLabelsMatchTheGolden) {
  // Three cases in one picture: no name and thus no pill, a name of one letter, and a long name.
  // Each label gives the position of the tip and the colour, and the pixel checks below add their
  // offsets to that tip. They name the broken part directly where the golden comparison only
  // reports a difference.
  const app::BoardSnapshot snapshot = snapshot_with(
      {{"", 12.0F, 10.0F, {0xE0, 0x31, 0x31}},
       {"Я", 70.0F, 20.0F, {0x19, 0x71, 0xC2}},
       {"Мария Петрова", 110.0F, 60.0F, {0x2F, 0x9E, 0x44}}},
      std::nullopt);
  const QImage image = paint(&snapshot);
  // The unnamed cursor's arrow is filled in its colour and has no pill below it.
  EXPECT_EQ(image.pixelColor(16, 17), QColor(0xE0, 0x31, 0x31));
  EXPECT_EQ(qAlpha(image.pixel(12 + 20, 10 + 25)), 0);
  // The one-letter pill is round-ended and starts 11 right of the tip.
  EXPECT_EQ(image.pixelColor(70 + 14, 20 + 25), QColor(0x19, 0x71, 0xC2));
  EXPECT_EQ(qAlpha(image.pixel(70 + 11, 20 + 16)), 0) << "the pill's corner is rounded";
  const test::GoldenResult golden = test::compare_with_golden(image, QStringLiteral("remote_cursors"), 24);
  EXPECT_TRUE(golden.matches) << golden.message.toStdString();
}

TEST(RemoteCursors, NothingDrawnWhenSwitchedOffWithoutASnapshotOrInATinyArea) {
  const app::BoardSnapshot off = snapshot_with({{"Анна", 10.0F, 10.0F, {1, 2, 3}}}, false);
  EXPECT_TRUE(blank(paint(&off)));
  EXPECT_TRUE(blank(paint(nullptr)));
  // Serves as the control: the same kind of label does paint when switched on, so the blank
  // results around it are not caused by a label that could never show.
  const app::BoardSnapshot on = snapshot_with({{"Анна", 0.0F, 0.0F, {1, 2, 3}}}, true);
  EXPECT_FALSE(blank(paint(&on)));
  QImage tiny(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
  tiny.fill(Qt::transparent);
  QPainter painter(&tiny);
  // The image is 40 by 40 but the area passed in is only half a pixel wide. Nothing may be
  // painted, although the label is switched on and its tip lies at the origin.
  paint_remote_cursors(painter, QSizeF(0.5, 40), &on);
  painter.end();
  EXPECT_TRUE(blank(tiny));
}

TEST(RemoteCursors, OverlayRepaintsOnlyWhenTheCursorsChange) {
  RemoteCursorsOverlay overlay;
  auto snapshot = std::make_shared<app::BoardSnapshot>(snapshot_with({{"A", 1.0F, 1.0F, {9, 9, 9}}}, true));
  overlay.show_snapshot(snapshot);
  // The count after the first snapshot is only a base line; the checks compare against it, so the
  // test does not fix how many requests the first one causes.
  const std::size_t after_first = overlay.repaint_requests();
  // A different snapshot object with the same label vector and visibility. A new object alone must
  // not cause a repaint.
  auto same_labels = std::make_shared<app::BoardSnapshot>(*snapshot);
  overlay.show_snapshot(same_labels);
  EXPECT_EQ(overlay.repaint_requests(), after_first);
  auto hidden = std::make_shared<app::BoardSnapshot>(*snapshot);
  hidden->remote_cursors_visible = false;
  overlay.show_snapshot(hidden);
  EXPECT_EQ(overlay.repaint_requests(), after_first + 1);
  // The cursors are hidden already, and no snapshot also means nothing to draw, so the picture
  // stays the same and the count stays at one more than the base line.
  overlay.show_snapshot(nullptr);
  EXPECT_EQ(overlay.repaint_requests(), after_first + 1) << "nothing was shown, nothing is shown";
}

}  // namespace
}  // namespace kavelo::desktop

namespace kavelo::desktop {
namespace {

// Run by ctest under xvfb-run on the X platform (desktop_home_under_x); skipped on the offscreen one.
TEST(UnderX, BoardScreenWithTheDrawingFlyoutNoticesAndCursorsMatchesTheGolden) {
  // Fonts and rendering differ between platforms, and the golden image belongs to this one. The
  // skip leaves the test before the application-wide font is touched.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  // The program's own faces, as the window has them.
  register_embedded_fonts();
  // The font applies to the whole application, so it is set before the root widget is built.
  QApplication::setFont(default_font());
  test::RecordingDispatch recorder;
  RootWidget root;
  root.set_dispatch(recorder.dispatch());
  root.resize(1024, 768);
  auto snapshot = std::make_shared<app::BoardSnapshot>(snapshot_with(
      {{"Анна", 520.0F, 300.0F, {0x70, 0x48, 0xE8}}, {"", 700.0F, 420.0F, {0xE0, 0x31, 0x31}}}, std::nullopt));
  root.set_board_reader([snapshot](const app::AppState&) {
    // The viewport is 39 pixels lower than the root's 768. These are fixed numbers, not read from
    // the widget, so they have to be changed together with root.resize. The reader's copy of the
    // shared pointer keeps the snapshot alive between calls.
    app::BoardScreenInputs inputs = ready(1024.0F, 729.0F);
    inputs.snapshot = snapshot;
    inputs.uploads_running = 1;
    inputs.upload_percent = 64;
    return inputs;
  });
  // The board's own picture is drawn by the canvas; a plain light surface stands in for it here.
  auto* canvas = new QWidget;
  // A plain child widget paints no background of its own; without this flag the palette colour set
  // below would have no effect.
  canvas->setAutoFillBackground(true);
  QPalette surface = canvas->palette();
  surface.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
  canvas->setPalette(surface);
  root.board_screen()->set_canvas(canvas);
  app::AppState state = board_tab_state();
  state.board.current_tool = "pen";
  state.board.open_tool_menu = "draw";
  state.board.save_notice = app::SaveNotice{app::SaveNoticeKind::Exported, "board.png"};
  root.show();
  // The state is shown once the window is really on the display, and the picture is taken after
  // settling, so the grab does not catch a half-finished layout.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  root.show_state(state);
  test::settle();
  const QImage shot = root.grab().toImage();
  // Saved before the comparison, so the picture is there to look at when the golden does not
  // match.
  shot.save(QStringLiteral(KAVELO_TEST_OUTPUT_DIR "/desktop/board_screen_under_x.png"));
  const test::GoldenResult golden = test::compare_with_golden(shot, QStringLiteral("board_screen_under_x"), 24);
  EXPECT_TRUE(golden.matches) << golden.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
