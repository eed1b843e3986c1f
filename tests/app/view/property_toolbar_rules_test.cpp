/*
 * Checks how the property toolbar is derived from the application state and the view's inputs:
 * which entries a selection gets, their widths and messages, where the toolbar, its popup and the
 * link editor stand, and how a wide toolbar breaks into lines. A test builds a state with
 * board_state, passes it with ready inputs to property_toolbar and reads the layout, which is
 * empty when there is nothing to show. An entry carries a callable that makes its message, so
 * tests run it to see what a click would send. The remaining tests cover small helpers for labels,
 * font sizes, initials and colours.
 */
#include "kavelo/app/view/property_toolbar_rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/property_icons.hpp"

namespace kavelo::app {
namespace {

// The id defaults to 7, so selections of several items pass their own. The tags become the item's
// capabilities; "text" among them gives a shape the text section.
SelectionItem item(std::string kind, std::vector<std::string> tags = {}, nlohmann::json ui = nlohmann::json::object(),
                   bool locked = false, std::uint64_t id = 7) {
  SelectionItem it;
  it.id = id;
  it.entity_type = std::move(kind);
  it.capabilities = std::move(tags);
  it.locked = locked;
  it.ui = std::move(ui);
  return it;
}

// The default bounds leave room above the selection: with the top at 300, a 40 high toolbar and a
// gap of 22, the toolbar starts at y 238.
AppState board_state(std::vector<SelectionItem> selection, ScreenRect bounds = {400, 300, 600, 400}) {
  AppState state;
  state.session.tabs.push_back(OpenTab{std::string("b1"), "Доска"});
  state.session.active_tab = 1;
  state.panel.selection = std::move(selection);
  state.panel.selection_bounds = bounds;
  return state;
}

// Setting board_ready is what makes a toolbar possible; the same inputs left at their defaults
// hide it.
PropertyToolbarInputs ready(float w = 1000, float h = 700) {
  PropertyToolbarInputs inputs;
  inputs.board_ready = true;
  inputs.viewport_width = w;
  inputs.viewport_height = h;
  return inputs;
}

// The entries as short names: the popup id, the icon's tooltip, or the control's text.
std::vector<std::string> names(const std::vector<ToolbarEntry>& entries) {
  std::vector<std::string> out;
  // The order of the tests matters. An entry that opens a popup is named by the popup id even if
  // its icon has a tooltip, and the text is the last resort, so an entry with none of these yields
  // an empty name.
  for (const ToolbarEntry& e : entries) {
    if (e.control == ToolbarControl::Separator) out.emplace_back("|");
    else if (e.popup) out.push_back(*e.popup);
    else if (!icon_tooltip(e.icon).empty()) out.emplace_back(icon_tooltip(e.icon));
    else out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> entries_of(std::vector<SelectionItem> selection, PropertyToolbarInputs inputs = ready()) {
  const AppState state = board_state(std::move(selection));
  // The layout is dereferenced unchecked, so this helper is for selections that do produce a
  // toolbar. The names are copied out before the local state goes away.
  return names(property_toolbar(state, inputs)->entries);
}

TEST(PropertyToolbar, EntriesByTheSelection) {
  using V = std::vector<std::string>;
  // The tail that a single unlocked element gets after its own controls; the frame below is an
  // exception, as it has no entries for moving to the back or front.
  const V common_one{"Копировать ссылку на объект", "__link", "Удалить", "Заблокировать", "На задний план",
                     "На передний план"};
  const auto with = [](V head, const V& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  EXPECT_EQ(entries_of({item("shape")}), with({"stroke", "fill", "|"}, common_one));
  EXPECT_EQ(entries_of({item("frame")}),
            (V{"stroke", "fill", "title-color", "title-fill", "|", "Копировать ссылку на объект", "__link", "Удалить",
               "Заблокировать"}));
  // Two elements lose the fill, stroke and link entries, which belong to one element, and gain
  // align and group.
  EXPECT_EQ(entries_of({item("shape", {}, {}, false, 1), item("shape", {}, {}, false, 2)}),
            (V{"Удалить", "Заблокировать", "На задний план", "На передний план", "align", "Сгруппировать"}));
  EXPECT_EQ(entries_of({item("group")}), with(common_one, {"Разгруппировать"}));
  // A lock hides everything except the way to undo it.
  EXPECT_EQ(entries_of({item("shape", {}, {}, true)}), (V{"Разблокировать"}));
  EXPECT_EQ(entries_of({item("mindmap-node")}), with({"mm-shape", "mm-color", "|"}, common_one));
  EXPECT_EQ(entries_of({item("task-card")}),
            with({"tc-color", "tc-status", "tc-date", "tc-assignee", "tc-tags", "|"}, common_one));
  EXPECT_EQ(entries_of({item("image")}), with({"Скачать", "|"}, common_one));
  EXPECT_EQ(entries_of({item("pen")}), with({"pen", "|"}, common_one));
  EXPECT_EQ(entries_of({item("line")}), with({"line-arrow", "line-style", "line-color", "|"}, common_one));
  EXPECT_EQ(entries_of({item("video")}), with({"Транслировать воспроизведение всем", "Скачать", "|"}, common_one));
}

TEST(PropertyToolbar, OneShapeIs317Wide) {
  const AppState state = board_state({item("shape")});
  // Eight buttons of 32, one separator of 1, eight gaps of 6 and 6 of padding at either end: 256 +
  // 1 + 48 + 12 = 317. The locked toolbar has a single button: 32 + 12 = 44.
  EXPECT_FLOAT_EQ(property_toolbar(state, ready())->width, 317.0F);
  const AppState locked = board_state({item("shape", {}, {}, true)});
  EXPECT_FLOAT_EQ(property_toolbar(locked, ready())->width, 44.0F);
}

TEST(PropertyToolbar, TextSectionWithoutTextFillForATextAndACell) {
  // The text section appears when all selected items can hold text, but text-fill is dropped once
  // a table cell is among them. The shape further down has no "text" capability, so it removes the
  // whole section.
  const auto text_names = entries_of({item("text", {}, {}, false, 1), item("table-cell", {}, {}, false, 2)});
  EXPECT_EQ(std::count(text_names.begin(), text_names.end(), "text-fill"), 0);
  EXPECT_EQ(text_names.front(), "font");
  EXPECT_EQ(std::count(text_names.begin(), text_names.end(), "text-color"), 1);
  const auto one_text = entries_of({item("text")});
  EXPECT_EQ(std::count(one_text.begin(), one_text.end(), "text-fill"), 1);
  // A text and a shape without text: no text section.
  const auto mixed = entries_of({item("text", {}, {}, false, 1), item("shape", {}, {}, false, 2)});
  EXPECT_EQ(std::count(mixed.begin(), mixed.end(), "font"), 0);
}

TEST(PropertyToolbar, TextSectionControls) {
  PropertyToolbarInputs inputs = ready();
  // The selected item's font is still loading, which inserts an indicator after the font name and
  // shifts the size controls by one: minus at 2, the field at 3, plus at 4.
  inputs.loading_fonts = {"inter"};
  AppState state = board_state({item("text", {}, {{"text", {{"fontId", "inter"}, {"fontSize", 6}}}})});
  const auto entries = property_toolbar(state, inputs)->entries;
  ASSERT_GE(entries.size(), 5U);
  EXPECT_EQ(entries[0].text, "Inter");
  EXPECT_EQ(entries[1].control, ToolbarControl::LoadingIndicator);
  EXPECT_EQ(entries[2].text, "−");
  EXPECT_EQ(get<msg::FontSizeSet>(entries[2].message()).size, 4);
  EXPECT_EQ(entries[3].control, ToolbarControl::FontSizeField);
  EXPECT_EQ(get<msg::FontSizeSet>(entries[4].message()).size, 8);
}

TEST(PropertyToolbar, FontSizeStepsAndValueRules) {
  // Steps are 2 with a floor of 4, so 5 gives 4 and not 3. Going up, 400 is no limit: it steps to
  // 402.
  EXPECT_EQ(smaller_font_size(6), 4);
  EXPECT_EQ(smaller_font_size(5), 4);
  EXPECT_EQ(smaller_font_size(7), 5);
  EXPECT_EQ(larger_font_size(398), 400);
  EXPECT_EQ(larger_font_size(400), 402);
  // The input is in radians and the result in degrees. A small tolerance absorbs rounding: 0.005
  // still counts as 0 and 1.5707 as a quarter turn, but 0.02 matches no button.
  EXPECT_EQ(active_text_rotation(0.005F), 0);
  EXPECT_EQ(active_text_rotation(1.5707F), 90);
  EXPECT_EQ(active_text_rotation(-1.5707F), -90);
  EXPECT_EQ(active_text_rotation(0.02F), std::nullopt);
  // Line heights match within a tolerance too: 1.54 is 0.04 from 1.5, while 1.26 is 0.06 from 1.2
  // and leaves no option marked.
  EXPECT_EQ(active_line_height(1.54F), 1.5F);
  EXPECT_EQ(active_line_height(1.24F), 1.2F);
  EXPECT_EQ(active_line_height(1.26F), std::nullopt);
  EXPECT_EQ(font_menu_label("inter", true, true), "● Inter  · загрузка…");
  EXPECT_EQ(font_menu_label("arial", false, false), "Roboto");
  EXPECT_EQ(line_arrow_label("sideways"), "None");
  EXPECT_EQ(line_arrow_label("both"), "Both");
  // The shown value is clamped to the slider's range, so a stored 35 on a scale of 1 to 20 stands
  // at its end.
  EXPECT_EQ(slider_shown_value(35, 1, 20), 20);
  EXPECT_EQ(slider_shown_value(-5, 0, 100), 0);
  EXPECT_EQ(slider_shown_value(2, 4, 40), 4);
}

TEST(PropertyToolbar, LayoutSortLabels) {
  // The second key has an empty label, so its own name is shown instead, just as for a key missing
  // from the list.
  const std::vector<SortKeyOption> keys{{"name", "Имя"}, {"date", ""}};
  EXPECT_EQ(layout_sort_label("name", keys), "Sort: Имя");
  EXPECT_EQ(layout_sort_label("date", keys), "Sort: date");
  EXPECT_EQ(layout_sort_label("size", keys), "Sort: size");
  EXPECT_EQ(entries_of({item("layout", {}, {{"layout", {{"sort", {{"key", "manual"}}}}}})}).front(), "layout-sort");
  const auto sorted = entries_of({item("layout", {}, {{"layout", {{"sort", {{"key", "name"}}}}}})});
  EXPECT_EQ(sorted[1], "layout-dir");
}

TEST(PropertyToolbar, MindMapRootTogglesAndTheirMessages) {
  const AppState root = board_state({item("mindmap-node", {}, {{"mindmap", {{"isRoot", true}, {"connectorStyle", "straight"}}}})});
  const auto entries = property_toolbar(root, ready())->entries;
  const AppState child = board_state({item("mindmap-node")});
  // A root has three entries more than a child node. They follow the shape and colour popups,
  // which is why the root's first own entry is at index 2.
  EXPECT_EQ(property_toolbar(child, ready())->entries.size() + 3, entries.size());
  EXPECT_EQ(get<msg::MindMapDirectionPicked>(entries[2].message()).direction, "vertical");
  EXPECT_FALSE(entries[2].active);
  // The root's style is straight, so the elbow button at index 4 offers a change and is not marked
  // active.
  EXPECT_EQ(get<msg::MindMapConnectorStylePicked>(entries[4].message()).style, "elbow");
  EXPECT_EQ(entries[4].icon, icons::kArcIcon);
  EXPECT_FALSE(entries[4].active);
}

TEST(PropertyToolbar, MergeButtonFollowsTheBoard) {
  PropertyToolbarInputs inputs = ready();
  const AppState state = board_state({item("table-cell", {}, {}, false, 1), item("table-cell", {}, {}, false, 2),
                                      item("table-cell", {}, {}, false, 3)});
  const ToolbarEntry greyed = property_toolbar(state, inputs)->entries.front();
  EXPECT_EQ(greyed.control, ToolbarControl::MergeButton);
  // A disabled merge button has no message at all, so callers must check before running it. The
  // state stays the same in both halves; can_merge_cells alone switches the button.
  EXPECT_FALSE(greyed.enabled);
  EXPECT_FALSE(greyed.message);
  inputs.can_merge_cells = true;
  const ToolbarEntry enabled = property_toolbar(state, inputs)->entries.front();
  EXPECT_TRUE(enabled.enabled);
  EXPECT_TRUE(holds_alternative<msg::MergeTableCells>(enabled.message()));
}

TEST(PropertyToolbar, BroadcastIsActiveWhileThePlaybackIsShared) {
  PropertyToolbarInputs inputs = ready();
  const AppState state = board_state({item("audio", {}, {}, false, 31)});
  EXPECT_FALSE(property_toolbar(state, inputs)->entries.front().active);
  // Playback is matched by element id, here the 31 given to the audio item above.
  inputs.playing_media = {31};
  const ToolbarEntry entry = property_toolbar(state, inputs)->entries.front();
  EXPECT_TRUE(entry.active);
  EXPECT_EQ(get<msg::ToggleSharedPlayback>(entry.message()).element, 31U);
}

TEST(PropertyToolbar, PopupAndLinkEditorStayInsideTheCanvas) {
  AppState state = board_state({item("shape", {}, {}, true)}, {900, 300, 1000, 400});
  state.panel.link_editor_open = true;
  const auto locked = property_toolbar(state, ready());
  // No link entry on a locked toolbar: the editor sits 6 into it.
  EXPECT_FLOAT_EQ(locked->link_editor_at.x, std::min(locked->toolbar.x + 6.0F, 760.0F));
  AppState wide = board_state({item("shape")}, {990, 300, 1000, 400});
  wide.panel.open_menu = "fill";
  // The toolbar is pushed left to 1000 - 317 - 8 = 675 and fill starts 44 into it. At 719 the
  // popup is still left of 760, so it is not moved.
  EXPECT_FLOAT_EQ(property_toolbar(wide, ready())->popup_at.x, 1000.0F - 317.0F - 8.0F + 44.0F);
  AppState right = board_state({item("shape", {}, {}, false, 1), item("shape", {}, {}, false, 2)}, {990, 300, 1000, 400});
  right.panel.open_menu = "align";
  // Align is the fifth of six entries, so on a toolbar pushed to the right edge it starts beyond
  // 760 and the popup is held there.
  EXPECT_FLOAT_EQ(property_toolbar(right, ready())->popup_at.x, 760.0F);
}

TEST(PropertyToolbar, OnePagePdf) {
  const auto pdf = entries_of({item("pdf", {}, {{"pdf", {{"pageIndex", 0}, {"pageCount", 1}}}})});
  // The page index counts from zero but is shown from one. The empty names on either side belong
  // to entries with no popup, tooltip or text.
  EXPECT_EQ(std::vector<std::string>(pdf.begin(), pdf.begin() + 4),
            (std::vector<std::string>{"", "1 / 1", "", "Скачать"}));
}

TEST(PropertyToolbar, Placement) {
  struct Case {
    const char* name;
    ScreenRect bounds;
    float y;
    bool below;
  };
  // A gap of 22 separates toolbar and selection. With the top at 20 the toolbar would start at 20
  // - 22 - 40 = -42, so it goes under: 200 + 22 = 222. When the selection fills the canvas neither
  // side fits, and the margin of 8 is used.
  const Case cases[] = {
      {"above the selection", {400, 300, 600, 400}, 238, false},
      {"below when the top is 20 from the canvas top", {400, 20, 600, 200}, 222, true},
      {"at 8 when it fills the canvas", {0, 0, 1000, 700}, 8, false},
  };
  for (const Case& c : cases) {
    bool below = false;
    const Placement at = toolbar_placement(c.bounds, 317, 1000, 700, &below);
    EXPECT_FLOAT_EQ(at.y, c.y) << c.name;
    EXPECT_EQ(below, c.below) << c.name;
  }
  EXPECT_FLOAT_EQ(toolbar_placement({0, 300, 10, 400}, 317, 1000, 700).x, 8.0F);
  EXPECT_FLOAT_EQ(toolbar_placement({990, 300, 1000, 400}, 317, 1000, 700).x, 1000 - 317 - 8);
}

TEST(PropertyToolbar, PopupNeedsItsAnchor) {
  AppState state = board_state({item("shape")});
  // A menu can stay open in the state although the toolbar no longer has its entry; a shape
  // without text has no font entry, so no popup is laid out.
  state.panel.open_menu = "font";
  EXPECT_FALSE(property_toolbar(state, ready())->popup);
  state.panel.open_menu = "fill";
  const auto layout = property_toolbar(state, ready());
  ASSERT_TRUE(layout->popup);
  // Fill is the second entry: 6 + 32 + 6 from the toolbar's left.
  EXPECT_FLOAT_EQ(layout->popup_at.x, layout->toolbar.x + 44.0F);
  // The vertical 44 is made up differently: the toolbar's height of 40 and a gap of 4.
  EXPECT_FLOAT_EQ(layout->popup_at.y, layout->toolbar.y + 44.0F);
  EXPECT_TRUE(layout->entries[1].active);
  EXPECT_EQ(get<msg::ToggleMenu>(layout->entries[1].message()).menu, "fill");
}

TEST(PropertyToolbar, LinkEditorOnlyForOneElement) {
  AppState state = board_state({item("shape", {}, {{"link", {{"url", "https://x"}}}})});
  state.panel.link_editor_open = true;
  auto layout = property_toolbar(state, ready());
  EXPECT_TRUE(layout->link_editor);
  EXPECT_TRUE(layout->link_removable);
  // Index 4 because stroke, fill, a separator and the copy-link button come first. It is active
  // because the editor is open.
  EXPECT_TRUE(layout->entries[4].active);  // the link button
  // The state still says that the editor is open. A second element merely suppresses it, and it
  // returns once the selection is down to one.
  state.panel.selection->push_back(item("shape", {}, {}, false, 9));
  EXPECT_FALSE(property_toolbar(state, ready())->link_editor);
  state.panel.selection->pop_back();
  EXPECT_TRUE(property_toolbar(state, ready())->link_editor);
}

TEST(PropertyToolbar, HiddenWithoutReadyBoardOrSelection) {
  AppState state = board_state({item("shape")});
  // Two separate reasons to hide: a board that is not ready, then a selection that is absent
  // rather than empty.
  EXPECT_FALSE(property_toolbar(state, PropertyToolbarInputs{}));
  state.panel.selection.reset();
  EXPECT_FALSE(property_toolbar(state, ready()));
}

TEST(MemberInitials, Table) {
  // There is one initial per word, three words giving three. ASCII letters are capitalised, while
  // Cyrillic ones keep their case, so the second word of the next row stays small.
  EXPECT_EQ(member_initials("bob"), "B");
  EXPECT_EQ(member_initials("Олег иванов"), "Ои");
  EXPECT_EQ(member_initials("anna maria petrova"), "AMP");
  EXPECT_EQ(member_initials("  "), " ");
  EXPECT_EQ(member_initials("ёлка ива"), "ёи");
  EXPECT_EQ(member_initials(""), "");
}

TEST(ColourPanelRules, PaletteRowsAndOwnColours) {
  const std::string_view ten[] = {"#000001", "#000002", "#000003", "#000004", "#000005",
                                  "#000006", "#000007", "#000008", "#000009", "#00000A"};
  // Rows are filled to nine and the remainder makes a shorter last row: 10 colours give 9 and 1.
  const auto rows = palette_rows(ten, 9);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].size(), 9U);
  EXPECT_EQ(rows[1].size(), 1U);
  const std::string_view palette[] = {"#e03131", "none"};
  const std::vector<std::string> recent{"#E03131", "#AABBCC", "#123456"};
  const std::vector<std::string> custom{"#aabbcc", "#FEDCBA"};
  // Recent colours come first, then custom ones. Case is ignored throughout: #E03131 is dropped as
  // part of the palette, and #aabbcc as a repeat of #AABBCC, whose first spelling is kept.
  EXPECT_EQ(own_colors(recent, custom, palette), (std::vector<std::string>{"#AABBCC", "#123456", "#FEDCBA"}));
  EXPECT_TRUE(equal_ignoring_ascii_case("#AaBb", "#aAbB"));
  // Letters outside ASCII are not folded, so these two differ.
  EXPECT_FALSE(equal_ignoring_ascii_case("Ё", "ё"));
}

TEST(HsvToRgb, Table) {
  struct Case {
    float h, s, v;
    std::uint32_t r, g, b;
  };
  // Hue wraps around the circle: -120 is 240, blue, and 400 is 40, where green is 40 / 60 of 255 =
  // 170. Saturation 2 is clamped to 1, and half of 255, 127.5, rounds to 128.
  const Case cases[] = {
      {0, 1, 1, 255, 0, 0},      {360, 1, 1, 255, 0, 0},  {-120, 1, 1, 0, 0, 255}, {120, 1, 0.5F, 0, 128, 0},
      {200, 0, 0.5F, 128, 128, 128}, {60, 1, 1, 255, 255, 0}, {300, 1, 1, 255, 0, 255}, {400, 1, 1, 255, 170, 0},
      {0, 2, 1, 255, 0, 0},
  };
  for (const Case& c : cases) {
    const std::uint32_t packed = hsv_to_rgb(c.h, c.s, c.v);
    // Red is in the lowest byte, then green, then blue; the top byte stays zero and holds no
    // alpha.
    EXPECT_EQ(packed & 0xFFU, c.r) << c.h;
    EXPECT_EQ((packed >> 8U) & 0xFFU, c.g) << c.h;
    EXPECT_EQ((packed >> 16U) & 0xFFU, c.b) << c.h;
    EXPECT_EQ(packed >> 24U, 0U);
  }
  // For a hue that is not a number, no particular colour is promised, just a value that keeps the
  // top byte clear.
  EXPECT_EQ(hsv_to_rgb(std::nanf(""), 1, 1) >> 24U, 0U);
}

TEST(PickerPositions, ClampedToTheCanvas) {
  EXPECT_FLOAT_EQ(hue_at(250, 190), 360.0F);
  EXPECT_FLOAT_EQ(hue_at(-5, 190), 0.0F);
  // Saturation grows to the right and value falls downwards, so the top left corner is white's {0,
  // 1} and the bottom right is {1, 0}.
  EXPECT_EQ(sat_val_at(0, 0, 190, 140), (SatVal{0.0F, 1.0F}));
  EXPECT_EQ(sat_val_at(190, 140, 190, 140), (SatVal{1.0F, 0.0F}));
  EXPECT_EQ(sat_val_at(300, 70, 190, 140).saturation, 1.0F);
}

}  // namespace
}  // namespace kavelo::app

namespace kavelo::app {
namespace {

// A toolbar wider than its room breaks into lines, after a separator where one keeps the line within the
// room, else before the entry that would not fit; a single entry wider than the room is a line of its own.
TEST(PropertyToolbarWrap, LineStarts) {
  using S = std::vector<std::size_t>;
  const ToolbarItemWidth icon{32.0F, false};
  const ToolbarItemWidth bar{1.0F, true};
  struct Case {
    const char* name;
    std::vector<ToolbarItemWidth> items;
    float max_width;
    S starts;
  };
  // A line's width is 12 of padding, its entries and 6 between neighbours. In the group case three
  // buttons and the bar take 127 and a fourth button would need 165 of 160, so the break goes back
  // to the separator, which stays at the end of its line. An empty toolbar still reports one line
  // starting at 0.
  const Case cases[] = {
      {"everything fits", {icon, icon, bar, icon}, 1000.0F, S{0}},
      {"exactly fits: 12 + 32 + 6 + 32", {icon, icon}, 82.0F, S{0}},
      {"one short", {icon, icon}, 81.0F, S{0, 1}},
      {"breaks after the group's separator", {icon, icon, bar, icon, icon, icon}, 160.0F, S{0, 3}},
      {"no separator: before the entry that does not fit", {icon, icon, icon, icon, icon}, 130.0F, S{0, 3}},
      {"three lines", {icon, bar, icon, bar, icon}, 60.0F, S{0, 2, 4}},
      {"an entry wider than the room", {{500.0F, false}, icon}, 100.0F, S{0, 1}},
      {"nothing", {}, 100.0F, S{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toolbar_line_starts(c.items, c.max_width), c.starts);
  }
}

// The shape-with-text toolbar of a 720 px window wraps within the free area, and it is placed, and its
// popup anchored, by its wrapped size: every line fits, the toolbar keeps its gap above the selection,
// and a popup opened from the second line starts under its entry there.
TEST(PropertyToolbarWrap, ANarrowAreaWrapsTheToolbar) {
  AppState state = board_state({item("shape", {"text"})}, {200, 400, 400, 500});
  PropertyToolbarInputs inputs = ready(720, 880);
  // The free area is 712 - 70 = 642 wide. The layout for the 1600 wide window below first proves
  // that a single line would not fit into it.
  inputs.free_area = ScreenRect{70, 120, 712, 872};
  const auto one_line = property_toolbar(state, ready(1600, 880));
  ASSERT_TRUE(one_line);
  ASSERT_EQ(one_line->line_starts, (std::vector<std::size_t>{0}));
  ASSERT_GT(one_line->width, 642.0F);
  const auto layout = property_toolbar(state, inputs);
  ASSERT_TRUE(layout);
  ASSERT_GE(layout->line_starts.size(), 2U);
  EXPECT_LE(layout->width, 642.0F);
  // The first line gives 40, and each further line adds a button row of 32 and a gap of 6.
  EXPECT_FLOAT_EQ(layout->height, 40.0F + 38.0F * static_cast<float>(layout->line_starts.size() - 1));
  EXPECT_GE(layout->toolbar.x, 70.0F);
  EXPECT_LE(layout->toolbar.x + layout->width, 712.0F);
  EXPECT_FLOAT_EQ(layout->toolbar.y + layout->height, 400.0F - 22.0F);
  const ToolbarEntry& second_line_first = layout->entries[layout->line_starts[1]];
  ASSERT_TRUE(second_line_first.popup || second_line_first.control != ToolbarControl::Separator);
  for (std::size_t i = layout->line_starts[1]; i < layout->entries.size(); ++i) {
    // Ids starting with two underscores, such as the link entry's, are skipped. The first ordinary
    // popup entry found from the second line on is enough, hence the break at the end.
    if (!layout->entries[i].popup || layout->entries[i].popup->starts_with("__")) continue;
    state.panel.open_menu = layout->entries[i].popup;
    const auto opened = property_toolbar(state, inputs);
    ASSERT_TRUE(opened->popup);
    float offset = 6.0F;
    // The sum starts at the second line's first entry, not at entry 0, because the padding of 6
    // begins anew on each line.
    for (std::size_t j = layout->line_starts[1]; j < i; ++j) offset += layout->entries[j].width + 6.0F;
    EXPECT_FLOAT_EQ(opened->popup_anchor, opened->toolbar.x + offset);
    break;
  }
}

}  // namespace
}  // namespace kavelo::app
