/*
 * Checks the functions that decide what the board screen shows: tool palette and flyout placement,
 * tool option bars, the insert panel, notices, banners and visible layers. Most cases are tables
 * of plain values and expected results. For the screen as a whole, data takes two steps:
 * read_board_screen_inputs gathers readiness, snapshot and notices from the shared objects for a
 * given time, and board_layers combines such inputs with AppState into one flag per layer. The
 * tests check the two steps apart, filling the inputs by hand for board_layers.
 */
#include "kavelo/app/view/board_screen_rules.hpp"

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/insert_panel_rules.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"

namespace kavelo::app {
namespace {

TEST(ToolPalette, FourteenEntriesWithSeparatorsAfterSelectAndMedia) {
  const auto& entries = palette_entries();
  ASSERT_EQ(entries.size(), 14U);
  // Collecting the ids in palette order also proves that no other entry carries a separator.
  std::vector<std::string_view> separated;
  for (const PaletteEntry& entry : entries) {
    if (entry.separator_after) separated.push_back(entry.tool);
  }
  EXPECT_EQ(separated, (std::vector<std::string_view>{"select", "media"}));
  EXPECT_EQ(entries.front().tool, "select");
  EXPECT_EQ(entries.back().tool, "mindmap");
}

// The padding is twice the distance between the button and the palette's middle, put on the side
// away from which the flyout has to move. For table, 288 - 268 = 20, so 40 goes below. For draw,
// nine entries and both separators lie above it, so its centre is 6 + 360 + 6 + 19 = 391, and 2 ×
// 103 = 206 goes on top. An id with no entry gets centre 0 and therefore the full 576 below.
TEST(ToolPalette, FlyoutCentresOnTheOpenEntry) {
  struct Case {
    const char* name;
    std::string_view open;
    float centre;
    FlyoutPadding padding;
  };
  // The palette is 6 + 14 × 38 + 13 × 2 + 2 × 3 + 6 = 576 high; its middle is 288.
  const Case cases[] = {
      {"first entry", "select", 25.0F, {0.0F, 526.0F}},
      {"table", "table", 268.0F, {0.0F, 40.0F}},
      {"draw, just past the middle", "draw", 6 + 9 * 40 + 2 * 3 + 19, {2.0F * (391.0F - 288.0F), 0.0F}},
      {"last entry", "mindmap", 551.0F, {526.0F, 0.0F}},
      {"no such entry", "pen", 0.0F, {0.0F, 576.0F}},
      {"empty id", "", 0.0F, {0.0F, 576.0F}},
  };
  EXPECT_FLOAT_EQ(palette_height(), 576.0F);
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(flyout_centre(c.open), c.centre) << c.name;
    EXPECT_EQ(flyout_padding(c.open), c.padding) << c.name;
  }
}

// Flyout and padding are centred as one block, so 40 of bottom padding lifts the flyout by 20 and
// the screen height cancels out. On a 600 high screen the palette starts at 12 and the flyout at
// (600 - 160) / 2 = 220; its centre is 280, and 280 - 12 = 268, the centre of the table button.
TEST(ToolPalette, PaddedFlyoutCentreLinesUpWithTheButtonWhateverTheScreenHeight) {
  for (float screen : {600.0F, 800.0F, 1111.0F}) {
    const float palette_top = (screen - palette_height()) / 2.0F;
    const float flyout_height = 120.0F;
    const FlyoutPadding padding = flyout_padding("table");
    const float top = centred_top(screen, flyout_height, padding.top, padding.bottom);
    EXPECT_FLOAT_EQ(top + flyout_height / 2.0F - palette_top, 268.0F) << screen;
  }
}

// The current tool can be more specific than the palette entry that stands for it, so comparing
// ids is not enough: all four tools below light up draw. Other entries still need their own id,
// and laser and text do not count as drawing.
TEST(ToolPalette, DrawIsActiveForEveryDrawingTool) {
  for (std::string_view tool : {"pen", "highlighter", "freedraw", "eraser"}) {
    EXPECT_TRUE(palette_entry_active("draw", tool)) << tool;
    EXPECT_FALSE(palette_entry_active("select", tool)) << tool;
  }
  EXPECT_TRUE(palette_entry_active("select", "select"));
  EXPECT_FALSE(palette_entry_active("draw", "laser"));
  EXPECT_FALSE(palette_entry_active("draw", "text"));
}

TEST(ToolPalette, TooltipsKnowTheEntriesAndTheDrawingTools) {
  EXPECT_EQ(tool_tooltip("select"), "Выделение");
  EXPECT_EQ(tool_tooltip("mindmap"), "Интеллект-карта");
  EXPECT_EQ(tool_tooltip("eraser"), "Ластик");
  EXPECT_EQ(tool_tooltip("freedraw"), "Кисть");
  EXPECT_EQ(tool_tooltip("laser"), "");
}

// A palette entry does not imply an options bar: draw and mindmap have entries but no bar, while
// freedraw, shown in the palette as draw, has one. The result is an empty optional for ids without
// a bar, the empty id included.
TEST(ToolOptions, OnlyTheListedToolsHaveABar) {
  for (std::string_view tool : {"text", "laser", "eraser", "draw", "svg", "mindmap", "task-card", "layout", ""}) {
    EXPECT_FALSE(tool_options_of(tool).has_value()) << tool;
  }
  EXPECT_EQ(tool_options_of("select"), ToolOptions::Select);
  EXPECT_EQ(tool_options_of("freedraw"), ToolOptions::Freedraw);
  EXPECT_EQ(tool_options_of("media"), ToolOptions::Media);
}

TEST(ToolOptions, LineButtonsAreChosenByKindAndArrowTogether) {
  struct Case {
    const char* name;
    std::string kind;
    bool arrow;
    std::vector<std::string_view> selected;
  };
  // A button stands for a kind together with an arrow flag, and both must match. An elbow line
  // with the arrow flag still set therefore selects nothing, since no button pairs the two, and
  // the flag is not ignored.
  const Case cases[] = {
      {"plain straight", "straight", false, {"—"}},
      {"straight with arrow", "straight", true, {"→"}},
      {"elbow with a stale arrow", "elbow", true, {}},
      {"curve", "curve", false, {"～"}},
  };
  for (const Case& c : cases) {
    ToolPresets presets;
    presets.line_type = c.kind;
    presets.line_arrow = c.arrow;
    std::vector<std::string_view> selected;
    for (const LineKind& kind : line_kinds()) {
      if (line_button_selected(kind, presets)) selected.push_back(kind.glyph);
    }
    EXPECT_EQ(selected, c.selected) << c.name;
  }
}

TEST(ToolOptions, TableCellsInsideTheChosenSizeAndItsLabel) {
  ToolPresets presets;
  presets.table_rows = 3;
  presets.table_cols = 5;
  // Rows and columns count from 1 and the chosen size is included, so 3 × 5 marks 15 cells. The
  // total also relies on the grid being at least 5 wide. Row 0 lies outside, whatever the column.
  int inside = 0;
  for (int r = 1; r <= kTableGridSize; ++r) {
    for (int c = 1; c <= kTableGridSize; ++c) inside += table_cell_inside(r, c, presets) ? 1 : 0;
  }
  EXPECT_EQ(inside, 15);
  EXPECT_TRUE(table_cell_inside(3, 5, presets));
  EXPECT_FALSE(table_cell_inside(4, 5, presets));
  EXPECT_FALSE(table_cell_inside(0, 1, presets));
  EXPECT_EQ(table_size_label(presets), "3 × 5");
}

TEST(ToolOptions, SwatchesCompareExactlyAndRowsKeepTheRest) {
  // Colours are compared as text, so a preset must be spelled exactly like the swatch, letter case
  // included, to show as selected.
  EXPECT_TRUE(swatch_selected("#ffffff", "#ffffff"));
  EXPECT_FALSE(swatch_selected("#ffffff", "#FFFFFF"));
  // Fourteen colours fill two rows of 7, but split into 5, 5 and 4 in rows of 5: the last row is
  // short and nothing is dropped. A row length of 0 gives no rows.
  const std::string_view colours[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"};
  const auto sevens = rows_of(colours, 7);
  ASSERT_EQ(sevens.size(), 2U);
  EXPECT_EQ(sevens[1].size(), 7U);
  const auto fives = rows_of(colours, 5);
  ASSERT_EQ(fives.size(), 3U);
  EXPECT_EQ(fives[2].size(), 4U);
  EXPECT_TRUE(rows_of(colours, 0).empty());
}

TEST(ToolOptions, SliderLabelShowsTheStoredValue) {
  EXPECT_EQ(slider_label("Толщина", 3), "Толщина: 3");
  // The number is shown as stored, without being clamped, so the label cannot hide an unusual
  // value.
  EXPECT_EQ(slider_label("Толщина", 99), "Толщина: 99");
}

TEST(InsertPanel, FilterIgnoresCaseOnBothSidesAndKeepsOrder) {
  const std::vector<std::string> names = {"arrow-up", "Cat", "heart", "ARROW down", "Ёлка", "smile face", "up"};
  struct Case {
    const char* name;
    std::string search;
    std::vector<std::size_t> listed;
  };
  // The result holds indexes into the full name list, in list order, so a hit can be traced back
  // to its item. The search text is not trimmed, unlike a board search: a single space is a real
  // query and finds only the two names that contain one, 3 and 5.
  const Case cases[] = {
      {"empty lists all", "", {0, 1, 2, 3, 4, 5, 6}},
      {"capitals match lower case", "ARROW", {0, 3}},
      {"lower matches capitals", "cat", {1}},
      {"substring inside", "ear", {2}},
      {"leading space only matches a space", " face", {5}},
      {"leading space with nothing after it", " ", {3, 5}},
      {"cyrillic case", "ёЛ", {4}},
      {"nothing", "zzz", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(filter_insert_names(names, c.search), c.listed) << c.name;
}

TEST(InsertPanel, StatusLineAndGridGeometry) {
  // The first argument separates "still loading" from "loaded but no match"; both have a count of
  // 0 and would otherwise look the same. Once something is listed there is no status line.
  EXPECT_EQ(insert_status(false, 0), std::optional<std::string_view>("Загрузка…"));
  EXPECT_EQ(insert_status(true, 0), std::optional<std::string_view>("Ничего не найдено"));
  EXPECT_EQ(insert_status(true, 3), std::nullopt);
  // Six items fit in a row and a started row counts in full, so 7 items need two rows. Their
  // height is two rows of 36 with one gap of 4, 76 in all. No rows must give 0, not the -4 that
  // counting one gap fewer than rows would yield.
  EXPECT_EQ(insert_row_count(0), 0U);
  EXPECT_EQ(insert_row_count(6), 1U);
  EXPECT_EQ(insert_row_count(7), 2U);
  EXPECT_EQ(insert_grid_height(0), 0);
  EXPECT_EQ(insert_grid_height(7), 36 + 4 + 36);
}

TEST(BoardScreenRules, NoticesArePinnedAndKeptEightInside) {
  struct Case {
    const char* name;
    float width;
    float height;
    Point upload;
    Point flash;
  };
  // At 1000 wide the upload notice starts 75 left of the middle and the flash message 180 left of
  // it, both 70 above the bottom edge. Neither coordinate may fall below 8: at 157 wide, 78.5 - 75
  // = 3.5 is raised to 8, and at 50 high so is 50 - 70 = -20. The same minimum covers a canvas
  // whose size is still 0.
  const Case cases[] = {
      {"wide canvas", 1000.0F, 700.0F, {425.0F, 630.0F}, {320.0F, 630.0F}},
      {"100 wide", 100.0F, 700.0F, {8.0F, 630.0F}, {8.0F, 630.0F}},
      {"157 wide", 157.0F, 50.0F, {8.0F, 8.0F}, {8.0F, 8.0F}},
      {"no canvas yet", 0.0F, 0.0F, {8.0F, 8.0F}, {8.0F, 8.0F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upload_notice_position(c.width, c.height), c.upload) << c.name;
    EXPECT_EQ(flash_message_position(c.width, c.height), c.flash) << c.name;
  }
  EXPECT_EQ(upload_notice_text(42), "Загрузка… 42%");
}

TEST(BoardScreenRules, BannersWordWhatHappened) {
  struct Case {
    SaveNotice notice;
    const char* text;
    bool is_error;
  };
  // The text stored with a notice appears only for the two kinds that name a format or a file. The
  // failures have fixed wording and are the only kinds flagged as errors.
  const Case cases[] = {
      {{SaveNoticeKind::Exporting, "PNG"}, "Генерация PNG…", false},
      {{SaveNoticeKind::Exported, "plan.png"}, "Сохранено: plan.png", false},
      {{SaveNoticeKind::ExportFailed, {}}, "Ошибка экспорта", true},
      {{SaveNoticeKind::UndoFailed, {}}, "Не удалось отменить действие", true},
      {{SaveNoticeKind::RedoFailed, {}}, "Не удалось повторить действие", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_notice_text(c.notice), c.text);
    EXPECT_EQ(is_error_notice(c.notice), c.is_error) << c.text;
  }
  EXPECT_EQ(report_status_text(ReportStatus{ReportOutcome::Sent, {}}),
            "Обращение отправлено. Мы получили описание проблемы и технический контекст.");
  EXPECT_EQ(report_status_text(ReportStatus{ReportOutcome::SendFailed, "HTTP 502"}),
            "Не удалось отправить обращение: HTTP 502");
  EXPECT_EQ(report_status_text(ReportStatus{ReportOutcome::Sent, "ignored"}),
            "Обращение отправлено. Мы получили описание проблемы и технический контекст.")
      << "only a failure shows its error";
}

TEST(BoardScreenRules, LayersFollowTheState) {
  AppState state;
  // Board tabs count from 1 because 0 is the home tab, so active_tab 1 is the first element of
  // tabs.
  state.session.tabs.push_back(OpenTab{});
  state.session.tabs.back().board_id = "b1";
  state.session.active_tab = 1;
  BoardScreenInputs inputs;
  BoardLayers layers = board_layers(state, inputs);
  EXPECT_TRUE(layers.loading_cover);
  EXPECT_FALSE(layers.ready_controls);
  EXPECT_FALSE(layers.property_panel);

  // Readiness swaps the loading cover for the controls. The report status and the dialog are set
  // together to show that the dialog holds back its banner, while the save notice has a banner of
  // its own that stays visible.
  inputs.board_ready = true;
  state.report.report_status = ReportStatus{ReportOutcome::Sent, {}};
  state.report.report_dialog_open = true;
  state.board.save_notice = SaveNotice{SaveNoticeKind::Exported, "plan.png"};
  // The flags are returned by value and do not follow later changes, so board_layers has to be
  // called again after each one.
  layers = board_layers(state, inputs);
  EXPECT_FALSE(layers.loading_cover);
  EXPECT_TRUE(layers.ready_controls);
  EXPECT_FALSE(layers.report_banner) << "the open dialog shows the status itself";
  EXPECT_TRUE(layers.report_dialog);
  EXPECT_TRUE(layers.operation_banner);

  state.report.report_dialog_open = false;
  EXPECT_TRUE(board_layers(state, inputs).report_banner);

  EXPECT_FALSE(board_layers(state, inputs).reaction_picker);
  // The picker needs both a target and a snapshot. Here the target comes first, and the layer must
  // stay off until the snapshot is there too.
  state.board.reaction_target = ReactionTarget{};
  EXPECT_FALSE(board_layers(state, inputs).reaction_picker) << "no board frame yet";
  inputs.snapshot = std::make_shared<BoardSnapshot>();
  EXPECT_TRUE(board_layers(state, inputs).reaction_picker);

  // The inputs still say the board is ready, so board_layers has to look at the active tab itself
  // and not rely on that flag alone.
  state.session.active_tab = 0;  // the home tab is never a ready board
  EXPECT_TRUE(board_layers(state, inputs).loading_cover);
}

// Only the bool chooses the colour set; the notice is not passed in. Read as 0xRRGGBB, the text is
// dark green for false and dark red for true.
TEST(BoardScreenRules, OperationBannerColoursByKind) {
  EXPECT_EQ(operation_banner_colors(false).text, 0x064E3BU);
  EXPECT_EQ(operation_banner_colors(false).border, 0xA7F3D0U);
  EXPECT_EQ(operation_banner_colors(true).text, 0x7F1D1DU);
  EXPECT_EQ(operation_banner_colors(true).fill, 0xFEF2F2U);
}

}  // namespace
}  // namespace kavelo::app

#include "kavelo/app/board/board_registry.hpp"

namespace kavelo::app {
namespace {

TEST(BoardScreenInputsRead, TakesTheActiveTabsReadinessTheSnapshotAndTheNotices) {
  AppState state;
  state.session.tabs.push_back(OpenTab{"b1", "Один"});
  state.session.tabs.push_back(OpenTab{"b2", "Два"});
  state.session.active_tab = 2;
  UiThreadSlots slots;
  SharedBoardState shared;

  // Nothing has been published yet, so the result must be usable defaults: not ready, no snapshot,
  // zero width and no message.
  BoardScreenInputs inputs = read_board_screen_inputs(state, slots, shared, 1000.0);
  EXPECT_FALSE(inputs.board_ready);
  EXPECT_EQ(inputs.snapshot, nullptr);
  EXPECT_EQ(inputs.viewport_width, 0.0F);
  EXPECT_FALSE(inputs.flash_message.has_value());

  // Readiness is kept per board id. With tab 2 active only b2 counts, so marking b1 changes
  // nothing.
  shared.mark_board_ready("b1");
  EXPECT_FALSE(read_board_screen_inputs(state, slots, shared, 1000.0).board_ready) << "another tab's board";
  shared.mark_board_ready("b2");
  auto snapshot = std::make_shared<BoardSnapshot>();
  snapshot->viewport_width = 640.0F;
  snapshot->viewport_height = 480.0F;
  slots.board_snapshot = snapshot;
  // The number is the time at which the message ends, on the same clock as the last argument of
  // the read. At 1000 it is still shown; at exactly 2000 it is already gone.
  shared.set_flash_message("Нет доступа", 2000.0);
  shared.upload_count = 2;
  shared.upload_percent = 55;
  inputs = read_board_screen_inputs(state, slots, shared, 1000.0);
  EXPECT_TRUE(inputs.board_ready);
  // The same snapshot object is handed on, not a copy, and the viewport size is taken from it.
  EXPECT_EQ(inputs.snapshot, snapshot);
  EXPECT_EQ(inputs.viewport_width, 640.0F);
  EXPECT_EQ(inputs.viewport_height, 480.0F);
  EXPECT_EQ(inputs.flash_message, std::optional<std::string>("Нет доступа"));
  EXPECT_EQ(inputs.uploads_running, 2U);
  EXPECT_EQ(inputs.upload_percent, 55U);
  EXPECT_FALSE(read_board_screen_inputs(state, slots, shared, 2000.0).flash_message.has_value()) << "expired";

  // Both boards are marked ready by now, yet the home tab has no board and must not report one.
  state.session.active_tab = 0;
  EXPECT_FALSE(read_board_screen_inputs(state, slots, shared, 1000.0).board_ready) << "the home tab";
}

}  // namespace
}  // namespace kavelo::app
