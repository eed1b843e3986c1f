/*
 * Checks how a picked colour becomes one property change for the selected objects. A test builds
 * an AppState by hand, with the objects in panel.selection and the style target in
 * panel.open_menu, and compares the PropertyChange that style_change_for returns as a value. Some
 * setters are also called directly, to see which kind and ids they name. The last tests cover the
 * accessors of the active tab and the check for text in a support report.
 */
#include "kavelo/app/board/element_style_actions.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/report_rules.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

SelectionItem item(std::uint64_t id, std::string type, std::vector<std::string> capabilities = {}) {
  SelectionItem selected;
  selected.id = id;
  selected.entity_type = std::move(type);
  selected.capabilities = std::move(capabilities);
  return selected;
}

// The target goes into panel.open_menu, which is where style_change_for looks for the control
// being used; std::nullopt stands for no open menu.
AppState with_selection(std::vector<SelectionItem> items, std::optional<std::string> target) {
  AppState state;
  state.panel.selection = std::move(items);
  state.panel.open_menu = std::move(target);
  return state;
}

// Channels are compared exactly as doubles, so a caller has to pass the same rounding that
// color_value_json produces. Alpha is fixed at 1.
json rgba(double r, double g, double b) { return json{{"color", json::array({r, g, b, 1.0})}}; }

TEST(ApplyStyleChange, EachTargetReachesItsSetterWithItsObject) {
  struct Case {
    const char* target;
    std::vector<SelectionItem> selection;
    // std::nullopt means that the target and selection together give no change at all.
    std::optional<PropertyChange> expected;
  };
  const std::vector<SelectionItem> shape{item(11, "shape")};
  const std::vector<SelectionItem> pen{item(21, "pen")};
  const Case cases[] = {
      {"fill", shape, PropertyChange{"shape", {11}, json{{"fillColor", "#FF0000"}}}},
      {"stroke", shape, PropertyChange{"shape", {11}, json{{"strokeColor", "#FF0000"}}}},
      {"text-color", shape, PropertyChange{"text", {11}, json{{"format", "textColor"}, {"value", rgba(1, 0, 0)}}}},
      {"text-bg", shape, PropertyChange{"text", {11}, json{{"format", "bgColor"}, {"value", rgba(1, 0, 0)}}}},
      {"text-fill", shape, PropertyChange{"text", {11}, json{{"format", "fillColor"}, {"value", rgba(1, 0, 0)}}}},
      {"line-color", {item(31, "line")}, PropertyChange{"line", {31}, json{{"color", "#FF0000"}}}},
      {"pen", pen, PropertyChange{"pen-element", {21}, json{{"color", "#FF0000"}}}},
      {"highlighter", {item(41, "highlighter")}, PropertyChange{"highlighter", {41}, json{{"color", "#FF0000"}}}},
      {"freedraw", {item(51, "freedraw")}, PropertyChange{"freedraw", {51}, json{{"color", "#FF0000"}}}},
      {"tc-color", {item(61, "task-card")}, PropertyChange{"task-card", {61}, json{{"color", "#FF0000"}}}},
      // The target names the control, not the element: a pen target on a shape still finds no stroke.
      {"pen", shape, std::nullopt},
      {"pen", {item(21, "pen"), item(22, "pen")}, std::nullopt},  // two strokes: none
      {"font", shape, std::nullopt},
  };
  // The row number is printed because "pen" appears as a target in several rows and would not
  // identify the failing one.
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const AppState state = with_selection(cases[row].selection, std::string(cases[row].target));
    EXPECT_EQ(style_change_for(state, "#FF0000"), cases[row].expected) << "row " << row << ": " << cases[row].target;
  }
}

TEST(ApplyStyleChange, FrameWinsOverShapeForTheWholeSelection) {
  // One frame is enough: the kind becomes "frame" and the ids still include the plain shape 1.
  const AppState by_kind = with_selection({item(1, "shape"), item(2, "frame")}, "fill");
  EXPECT_EQ(style_change_for(by_kind, "#00FF00"), (PropertyChange{"frame", {1, 2}, json{{"fillColor", "#00FF00"}}}));
  // Item 3 is a shape by type, but its "frame" capability counts the same as the type does.
  const AppState by_tag = with_selection({item(3, "shape", {"frame"}), item(4, "shape")}, "stroke");
  EXPECT_EQ(style_change_for(by_tag, "#00FF00")->kind, "frame");
}

TEST(ApplyStyleChange, NoTargetOrNoSelectionChangesNothing) {
  EXPECT_EQ(style_change_for(with_selection({item(1, "shape")}, std::nullopt), "#FF0000"), std::nullopt);
  AppState nothing_selected;
  nothing_selected.panel.open_menu = "fill";
  EXPECT_EQ(style_change_for(nothing_selected, "#FF0000"), std::nullopt);
  EXPECT_EQ(shape_property_change(nothing_selected, json{{"fillOpacity", 50}}), std::nullopt);
  EXPECT_EQ(drawing_property_change(nothing_selected, json{{"color", "#000000"}}), std::nullopt);
}

TEST(ApplyStyleChange, NoneOfTheTextPalettesIsNullNotBlack) {
  const AppState state = with_selection({item(5, "text")}, "text-bg");
  // The value key stays in the properties and holds JSON null, so clearing a colour differs from
  // sending no value.
  EXPECT_EQ(style_change_for(state, "none"), (PropertyChange{"text", {5}, json{{"format", "bgColor"}, {"value", nullptr}}}));
  // A shape fill of "none" stays the text the shape plug-in reads.
  EXPECT_EQ(style_change_for(with_selection({item(5, "shape")}, "fill"), "none")->properties.get(),
            (json{{"fillColor", "none"}}));
}

TEST(ApplyStyleChange, ColourValuesReadHexPairs) {
  // E5, 39 and 35 are 229, 57 and 53. The division is done in float and then widened; dividing in
  // double would give slightly different numbers and fail the exact comparison.
  EXPECT_EQ(color_value_json("#E53935"),
            rgba(static_cast<float>(229 / 255.0F), static_cast<float>(57 / 255.0F), static_cast<float>(53 / 255.0F)));
  EXPECT_EQ(color_value_json("##00ff"), rgba(0, 1, 0));  // a missing pair reads as 0
  EXPECT_EQ(color_value_json("zz"), rgba(0, 0, 0));
}

TEST(ElementSetters, EachSetterNamesItsPlugin) {
  // The selection holds neither a task card nor a layout, yet those setters still return a change:
  // the setter fixes the kind, and the ids are the whole selection in its order.
  const AppState state = with_selection({item(7, "mindmap-node"), item(8, "shape")}, std::nullopt);
  EXPECT_EQ(mindmap_property_change(state, json{{"auto", true}})->kind, "mindmap-node");
  EXPECT_EQ(task_card_property_change(state, json::object())->kind, "task-card");
  EXPECT_EQ(layout_property_change(state, json::object())->kind, "layout");
  EXPECT_EQ(text_property_change(state, json::object())->ids, (std::vector<std::uint64_t>{7, 8}));
}

TEST(ActiveTabAccessors, BoardLinkHasOneSlashBeforeBoard) {
  SessionState session;
  session.tabs.push_back(OpenTab{"b-42", "План"});
  // active_tab counts from one: 1 is the first entry of tabs, and 0 means that no tab is active.
  session.active_tab = 1;
  for (const char* base : {"https://app.example", "https://app.example/", "https://app.example///"}) {
    session.asset_base = base;
    EXPECT_EQ(active_board_link(session), std::optional<std::string>("https://app.example/board/b-42")) << base;
  }
  session.active_tab = 0;
  EXPECT_EQ(active_board_link(session), std::nullopt);

  AppState state;
  state.session = session;
  EXPECT_EQ(active_tab_board_id(state), std::nullopt);
  EXPECT_EQ(active_board_title(state), std::nullopt);
  state.session.active_tab = 1;
  EXPECT_EQ(active_tab_board_id(state), std::optional<std::string>("b-42"));
  EXPECT_EQ(active_board_title(state), std::optional<std::string>("План"));
}

TEST(ActiveTabAccessors, ReportTextIgnoresWhiteSpaceOnly) {
  ReportState report;
  report.report_actions = "  \t ";
  report.report_expected = "\n\r\n";
  // A no-break space and an em space take several bytes each in UTF-8, so a check for ASCII blanks
  // alone would count them as text.
  report.report_actual = "\u00A0\u2003";
  EXPECT_FALSE(support_report_has_text(report));
  // One visible character in one field is enough while the other two stay blank.
  report.report_actual = " \t x \n";
  EXPECT_TRUE(support_report_has_text(report));
}

}  // namespace
}  // namespace kavelo::app
