/*
 * Checks how property-panel messages change the panel state and which property objects reach the
 * element plug-ins. A test puts selection records and popover or picker state into `state`, sends
 * messages through the dispatcher, and reads the outcome from `state`, from the returned task or
 * from the recorder's shared log. That log accumulates across sends, so a step that counts entries
 * after earlier sends clears it first. The recording plug-ins store a property instead of applying
 * it, so the elements themselves are not checked here. The hex and HSV conversions are tested on
 * their own, without the fixture.
 */
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/panel_fixture.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

// ---- Popover menus ----

TEST_F(PanelTest, OneMenuAtATimeAndOpeningOneClosesTheLinkEditorAndPicker) {
  // Two equal toggles cancel out: the first opens "stroke" and the second leaves open_menu empty.
  // The third opens it again so that the "fill" toggle below has a menu to replace.
  send<msg::ToggleMenu>(std::string("stroke"));
  send<msg::ToggleMenu>(std::string("stroke"));
  EXPECT_FALSE(state.panel.open_menu);
  send<msg::ToggleMenu>(std::string("stroke"));
  state.panel.link_editor_open = true;
  state.colors.color_picker_open = true;
  // A different menu name replaces the open one in a single message, with no closing toggle in
  // between. The task is empty because only panel state changes.
  EXPECT_TRUE(send<msg::ToggleMenu>(std::string("fill")).is_none());
  EXPECT_EQ(state.panel.open_menu, "fill");
  EXPECT_FALSE(state.panel.link_editor_open);
  EXPECT_FALSE(state.colors.color_picker_open);
}

// ---- Element properties ----

TEST_F(PanelTest, EachPropertyMessageSendsItsOneKeyObjectThroughItsSetter) {
  // The edit is a callable on the fixture because the rows send different message types with
  // different argument types, which one plain value column could not hold.
  struct Row {
    std::function<void(PanelTest&)> edit;
    std::string kind;
    json property;
  };
  // The frame title rows expect "shape" because the loop selects a plain shape for them: the
  // plug-in follows the selected kind, not the message's name. An opacity of 0 and a flag of false
  // are ordinary values that must still be sent, so a handler must not treat them as "not set".
  const Row rows[] = {
      {[](PanelTest& t) { t.send<msg::MindMapShapePicked>(std::string("square")); }, "mindmap-node", {{"shape", "square"}}},
      {[](PanelTest& t) { t.send<msg::MindMapBranchColorPicked>(std::string("#22C55E")); }, "mindmap-node", {{"branchColor", "#22C55E"}}},
      {[](PanelTest& t) { t.send<msg::MindMapDirectionPicked>(std::string("vertical")); }, "mindmap-node", {{"direction", "vertical"}}},
      {[](PanelTest& t) { t.send<msg::MindMapAutoSet>(false); }, "mindmap-node", {{"auto", false}}},
      {[](PanelTest& t) { t.send<msg::MindMapConnectorStylePicked>(std::string("elbow")); }, "mindmap-node", {{"connectorStyle", "elbow"}}},
      {[](PanelTest& t) { t.send<msg::ShapeFillColorPicked>(std::string("#FF0000")); }, "shape", {{"fillColor", "#FF0000"}}},
      {[](PanelTest& t) { t.send<msg::ShapeFillOpacitySet>(40); }, "shape", {{"fillOpacity", 40}}},
      {[](PanelTest& t) { t.send<msg::ShapeStrokeColorPicked>(std::string("#00FF00")); }, "shape", {{"strokeColor", "#00FF00"}}},
      {[](PanelTest& t) { t.send<msg::ShapeStrokeWidthSet>(7); }, "shape", {{"strokeWidth", 7}}},
      {[](PanelTest& t) { t.send<msg::ShapeStrokeOpacitySet>(0); }, "shape", {{"strokeOpacity", 0}}},
      {[](PanelTest& t) { t.send<msg::ShapeStrokeStylePicked>(std::string("dotted")); }, "shape", {{"strokeStyle", "dotted"}}},
      {[](PanelTest& t) { t.send<msg::FrameTitleColorPicked>(std::string("#111111")); }, "shape", {{"titleColor", "#111111"}}},
      {[](PanelTest& t) { t.send<msg::FrameTitleFillColorPicked>(std::string("")); }, "shape", {{"titleFillColor", ""}}},
      {[](PanelTest& t) { t.send<msg::FrameTitleFillOpacitySet>(100); }, "shape", {{"titleFillOpacity", 100}}},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    // The recorder appends to one shared log, so without this the second row would already find
    // two entries and fail the count.
    sent_log->clear();
    select({{first, rows[row].kind == "shape" ? "shape" : "mindmap-node"}});
    rows[row].edit(*this);
    ASSERT_EQ(sent().size(), 1u) << "row " << row;
    EXPECT_EQ(sent()[0].kind, rows[row].kind) << "row " << row;
    EXPECT_EQ(sent()[0].property, rows[row].property) << "row " << row;
    EXPECT_EQ(sent()[0].entities, std::vector<core::Entity>{first}) << "row " << row;
  }
}

TEST_F(PanelTest, EachStrokePropertyGoesToTheOneStrokesOwnPlugin) {
  // `selected` is the kind in the selection record and `kind` the plug-in expected to receive the
  // property. They are separate columns because they can differ: a selected "pen" is served by the
  // "pen-element" plug-in.
  struct Row {
    std::function<void(PanelTest&)> edit;
    const char* selected;
    const char* kind;
    json property;
  };
  const Row rows[] = {
      {[](PanelTest& t) { t.send<msg::StrokeColorPicked>(std::string("#123456")); }, "line", "line", {{"color", "#123456"}}},
      {[](PanelTest& t) { t.send<msg::StrokeThicknessSet>(12); }, "pen", "pen-element", {{"thickness", 12}}},
      {[](PanelTest& t) { t.send<msg::StrokeOpacitySet>(55); }, "highlighter", "highlighter", {{"opacity", 55}}},
      {[](PanelTest& t) { t.send<msg::LinePatternPicked>(std::string("wavy")); }, "freedraw", "freedraw", {{"pattern", "wavy"}}},
      {[](PanelTest& t) { t.send<msg::LineArrowPicked>(std::string("both")); }, "line", "line", {{"arrow", "both"}}},
      {[](PanelTest& t) { t.send<msg::LineArrowStylePicked>(std::string("stealth")); }, "line", "line", {{"arrowStyle", "stealth"}}},
      {[](PanelTest& t) { t.send<msg::LineTypePicked>(std::string("elbow")); }, "line", "line", {{"lineType", "elbow"}}},
      {[](PanelTest& t) { t.send<msg::LineJointPicked>(std::string("rounded")); }, "line", "line", {{"joint", "rounded"}}},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    sent_log->clear();
    select({{first, rows[row].selected}});
    rows[row].edit(*this);
    ASSERT_EQ(sent().size(), 1u) << "row " << row;
    EXPECT_EQ(sent()[0].kind, rows[row].kind) << "row " << row;
    EXPECT_EQ(sent()[0].property, rows[row].property) << "row " << row;
  }
}

TEST_F(PanelTest, AFrameInTheSelectionTakesTheShapePropertyForEveryElement) {
  // The setter makes one call for the whole selection instead of one per kind. With a frame among
  // the elements that call goes to the frame plug-in, and it carries the plain shape as well.
  select({{first, "shape"}, {second, "frame"}});
  send<msg::ShapeFillColorPicked>(std::string("#ABCDEF"));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].kind, "frame");
  EXPECT_EQ(sent()[0].entities, (std::vector<core::Entity>{first, second}));
}

TEST_F(PanelTest, AStrokePropertyNeedsExactlyOneStroke) {
  // Three selections that don't amount to one stroke: two lines, a single element of a non-stroke
  // kind, and no selection at all. The log is not cleared in between, so the one check at the end
  // covers all three sends.
  select({{first, "line"}, {second, "line"}});
  send<msg::LineArrowPicked>(std::string("end"));
  select({{first, "sticker"}});
  send<msg::StrokeColorPicked>(std::string("#000000"));
  state.panel.selection.reset();
  send<msg::StrokeThicknessSet>(3);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PanelTest, MindMapShapeAndBranchColourCloseTheMenuEvenWithNothingSelected) {
  // Nothing is selected yet, so the pick has no element to change, but the menu must close all the
  // same. A handler that returned early on an empty selection would leave the popover hanging
  // open.
  state.panel.open_menu = "mm-shape";
  send<msg::MindMapShapePicked>(std::string("rect"));
  EXPECT_FALSE(state.panel.open_menu);
  EXPECT_TRUE(sent().empty());
  state.panel.open_menu = "mm-color";
  select({{first, "mindmap-node"}});
  send<msg::MindMapBranchColorPicked>(std::string("#EF4444"));
  EXPECT_FALSE(state.panel.open_menu);
  // The mind-map node is still selected here, so the direction does reach an element; what is
  // checked is that this row, unlike shape and branch colour, keeps its menu open.
  state.panel.open_menu = "mm-shape";
  send<msg::MindMapDirectionPicked>(std::string("horizontal"));
  EXPECT_EQ(state.panel.open_menu, "mm-shape") << "the other rows leave the menu open";
}

// ---- Text formatting ----

json rgba(double r, double g, double b) {
  // The channels are narrowed to float before they enter the JSON, because 229 / 255 as a double
  // and as a float are different numbers and the comparison is exact. Alpha is fixed at 1.
  return json{{"color", json::array({static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0F})}};
}

TEST_F(PanelTest, EachTextMessageSendsItsCommand) {
  struct Row {
    std::function<void(PanelTest&)> edit;
    json command;
  };
  // The rows also fix the limits. Font sizes are clamped to 4..400, so 401 is sent as 400 and -5
  // as 4, while the line height preset 5.0 goes out as it is. The highlight "none" becomes a JSON
  // null, and the text colour #E53935 splits into 229, 57 and 53 over 255.
  const Row rows[] = {
      {[](PanelTest& t) { t.send<msg::TextStyleToggled>(std::string("bold")); }, {{"format", "bold"}}},
      {[](PanelTest& t) { t.send<msg::TextListToggled>(std::string("numberedList")); }, {{"format", "numberedList"}}},
      {[](PanelTest& t) { t.send<msg::TextAlignPicked>(std::string("center")); }, {{"format", "alignment"}, {"value", {{"value", "center"}}}}},
      {[](PanelTest& t) { t.send<msg::TextVerticalAlignPicked>(std::string("bottom")); }, {{"format", "verticalAlign"}, {"value", {{"value", "bottom"}}}}},
      {[](PanelTest& t) { t.send<msg::TextRotationPicked>(-90); }, {{"format", "textRotation"}, {"value", {{"value", -90}}}}},
      {[](PanelTest& t) { t.send<msg::TextFontPicked>(std::string("inter")); }, {{"format", "font"}, {"value", {{"fontId", "inter"}}}}},
      {[](PanelTest& t) { t.send<msg::TextColorPicked>(std::string("#E53935")); }, {{"format", "textColor"}, {"value", rgba(229 / 255.0, 57 / 255.0, 53 / 255.0)}}},
      {[](PanelTest& t) { t.send<msg::TextHighlightPicked>(std::string("none")); }, {{"format", "bgColor"}, {"value", nullptr}}},
      {[](PanelTest& t) { t.send<msg::TextFillPicked>(std::string("#FFFFFF")); }, {{"format", "fillColor"}, {"value", rgba(1, 1, 1)}}},
      {[](PanelTest& t) { t.send<msg::FontSizeSet>(5); }, {{"format", "fontSize"}, {"value", {{"size", 5}}}}},
      {[](PanelTest& t) { t.send<msg::FontSizeSet>(401); }, {{"format", "fontSize"}, {"value", {{"size", 400}}}}},
      {[](PanelTest& t) { t.send<msg::FontSizeSet>(-5); }, {{"format", "fontSize"}, {"value", {{"size", 4}}}}},
      {[](PanelTest& t) { t.send<msg::LineHeightSet>(5.0F); }, {{"format", "lineHeight"}, {"value", {{"value", 5.0}}}}},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    sent_log->clear();
    select({{first, "text"}});
    rows[row].edit(*this);
    ASSERT_EQ(sent().size(), 1u) << "row " << row;
    EXPECT_EQ(sent()[0].kind, "text") << "row " << row;
    EXPECT_EQ(sent()[0].property, rows[row].command) << "row " << row;
  }
}

TEST_F(PanelTest, PickingAFontClosesItsMenu) {
  // No selection is set up, so the menu has to close whether or not there is a text to take the
  // font.
  state.panel.open_menu = "font";
  send<msg::TextFontPicked>(std::string("roboto"));
  EXPECT_FALSE(state.panel.open_menu);
}

TEST_F(PanelTest, TheFontSizeFieldKeepsDigitsAndSubmitsTheClampedValue) {
  select({{first, "text"}});
  // A size of 2 is below the minimum, and the field shows the clamped 4 rather than the number
  // asked for. Editing then replaces the field's text and drops the letter: "1a2" becomes "12".
  send<msg::FontSizeSet>(2);
  EXPECT_EQ(state.panel.font_size_input, "4");
  send<msg::FontSizeTextEdited>(std::string("1a2"));
  EXPECT_EQ(state.panel.font_size_input, "12");
  // FontSizeSet has already sent its own command, which must not be counted with the submitted
  // one.
  sent_log->clear();
  send<msg::FontSizeTextSubmitted>();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].property["value"]["size"], 12);

  struct Row {
    const char* field;
    std::optional<int> size;
    const char* shown;
  };
  // A number out of range is clamped, but text that is no usable number is refused: nothing is
  // sent and the field keeps its text. 99999999999 is refused and not cut to 400, because it
  // doesn't fit an int. A leading sign is accepted, so "+9" gives 9 and "-7" is clamped up to 4.
  const Row rows[] = {{"0", 4, "4"},           {"", std::nullopt, ""},      {"+", std::nullopt, "+"},
                      {"99999999999", std::nullopt, "99999999999"},         {"-7", 4, "4"},
                      {"+9", 9, "9"},          {"1000", 400, "400"}};
  for (const Row& row : rows) {
    sent_log->clear();
    // The field is written directly instead of through FontSizeTextEdited, so that the submit
    // handler meets the raw text, signs included.
    state.panel.font_size_input = row.field;
    send<msg::FontSizeTextSubmitted>();
    EXPECT_EQ(state.panel.font_size_input, row.shown) << row.field;
    if (!row.size) {
      EXPECT_TRUE(sent().empty()) << row.field;
      continue;
    }
    ASSERT_EQ(sent().size(), 1u) << row.field;
    EXPECT_EQ(sent()[0].property["value"]["size"], *row.size) << row.field;
  }
}

TEST_F(PanelTest, TheLineHeightFieldTakesCommasAndClampsWhenSubmitted) {
  select({{first, "text"}});
  struct Row {
    const char* typed;
    const char* kept;
    std::optional<double> value;
    const char* shown;
  };
  // `kept` is the field after typing and `shown` the field after submitting. A comma turns into a
  // point at once, while clamping to 0.5..4.0 waits for the submit, so "0,3" stays "0.3" until
  // then. The field shows one decimal but the full value is sent: "1,75" shows 1.8 and sends 1.75.
  // "1.2.3" may be typed, yet it is refused as a whole and not read as 1.2.
  const Row rows[] = {
      {"1,5", "1.5", 1.5, "1.5"},      {"1,75", "1.75", 1.75, "1.8"},  {"0,3", "0.3", 0.5, "0.5"},
      {"9", "9", 4.0, "4.0"},          {"x1y", "1", 1.0, "1.0"},       {".", ".", std::nullopt, "."},
      {"1.2.3", "1.2.3", std::nullopt, "1.2.3"}, {"", "", std::nullopt, ""},
  };
  for (const Row& row : rows) {
    // Cleared before the edit and not just before the submit, so the counts below also prove that
    // typing alone sends nothing.
    sent_log->clear();
    send<msg::LineHeightTextEdited>(std::string(row.typed));
    EXPECT_EQ(state.panel.line_height_input, row.kept) << row.typed;
    send<msg::LineHeightTextSubmitted>();
    EXPECT_EQ(state.panel.line_height_input, row.shown) << row.typed;
    if (!row.value) {
      EXPECT_TRUE(sent().empty()) << row.typed;
      continue;
    }
    ASSERT_EQ(sent().size(), 1u) << row.typed;
    // The expected value is narrowed to float and widened again, so a new row with a fraction such
    // as 1.3 would be expected with float's rounding. The present values, 1.75 among them, are
    // exact in both types.
    EXPECT_EQ(sent()[0].property, (json{{"format", "lineHeight"}, {"value", {{"value", static_cast<double>(static_cast<float>(*row.value))}}}}))
        << row.typed;
  }
  send<msg::LineHeightSet>(5.0F);
  EXPECT_EQ(state.panel.line_height_input, "5.0") << "a preset is not clamped";
}

TEST_F(PanelTest, WithNothingSelectedTheFieldsStillChange) {
  // The fields are panel state and follow the message even when no text is there to receive it, so
  // a handler must update them before it gives up on an empty selection.
  send<msg::FontSizeSet>(30);
  send<msg::LineHeightSet>(2.0F);
  EXPECT_EQ(state.panel.font_size_input, "30");
  EXPECT_EQ(state.panel.line_height_input, "2.0");
  EXPECT_TRUE(sent().empty());
}

// ---- Colour picker ----

TEST(HexColours, NormalFormsAndTheirHsv) {
  // Outer whitespace and repeated leading hashes are dropped and the digits are raised to upper
  // case. After that exactly six hex digits must remain: five, eight, a G or a space inside all
  // give no colour.
  EXPECT_EQ(normalize_hex_color("  ##3366cc\t"), "#3366CC");
  EXPECT_EQ(normalize_hex_color("3366C"), std::nullopt);
  EXPECT_EQ(normalize_hex_color("#3366CCFF"), std::nullopt);
  EXPECT_EQ(normalize_hex_color("#3366CG"), std::nullopt);
  EXPECT_EQ(normalize_hex_color("#33 66CC"), std::nullopt);
  EXPECT_EQ(normalize_hex_color("   "), std::nullopt);
  EXPECT_EQ(rgb_to_hsv("#FF0000"), (Hsv{0.0F, 1.0F, 1.0F}));
  EXPECT_EQ(rgb_to_hsv("#000000"), (Hsv{0.0F, 0.0F, 0.0F}));
  // The channels are 51, 102 and 204. Value is 204 / 255 = 0.8 and saturation (204 - 51) / 204 =
  // 0.75. Blue is the largest, so the hue is 60 * (4 + (51 - 102) / 153) = 220.
  const auto blue = rgb_to_hsv("#3366CC");
  ASSERT_TRUE(blue);
  EXPECT_NEAR(blue->hue, 220.0F, 1e-3);
  EXPECT_NEAR(blue->saturation, 0.75F, 1e-6);
  EXPECT_NEAR(blue->value, 0.8F, 1e-6);
  EXPECT_NEAR(rgb_to_hsv("#FF00FF")->hue, 300.0F, 1e-3) << "red's hue below zero wraps";
  EXPECT_NEAR(rgb_to_hsv("#FFFF00")->hue, 60.0F, 1e-3) << "a red and green tie goes to red";
  EXPECT_EQ(hsv_to_hex(*blue), "#3366CC");
  // With value 0 every channel is 0, whatever the hue and saturation say, so this conversion can't
  // be reversed.
  EXPECT_EQ(hsv_to_hex(Hsv{123.0F, 0.7F, 0.0F}), "#000000");
}

TEST_F(PanelTest, OpeningThePickerStartsFromTheTargetsColour) {
  // The element's ui properties are nested under its kind. The open menu decides which key the
  // picker reads: "fill" takes fillColor, "stroke" takes strokeColor. The stored lower-case colour
  // appears in the hex field in normal form.
  select({{first, "shape", {{"shape", {{"fillColor", "#3366cc"}, {"strokeColor", "none"}}}}}});
  state.panel.open_menu = "fill";
  send<msg::ToggleColorPicker>();
  EXPECT_TRUE(state.colors.color_picker_open);
  EXPECT_NEAR(state.colors.picker_hue, 220.0F, 1e-3);
  EXPECT_NEAR(state.colors.picker_saturation, 0.75F, 1e-6);
  EXPECT_NEAR(state.colors.picker_value, 0.8F, 1e-6);
  EXPECT_EQ(state.colors.color_hex_text, "#3366CC");
  send<msg::ToggleColorPicker>();
  EXPECT_FALSE(state.colors.color_picker_open);

  state.panel.open_menu = "stroke";
  send<msg::ToggleColorPicker>();
  EXPECT_EQ(state.colors.color_hex_text, "#E91E63") << "a \"none\" colour starts from the default";
  EXPECT_TRUE(sent().empty()) << "opening applies nothing";
}

// A stroke's popover starts from the stroke colour of the kind whose rules name the popover: the line's
// colour, a free-hand stroke's style popup, and a toy kind's ink popover only once its rules are registered.
TEST_F(PanelTest, AStrokePopoverStartsFromTheStrokeColourOfTheKindItBelongsTo) {
  // One record carries colours under three kinds although its own kind is "line". That separates
  // the two possible lookups: the colour must come from the kind that owns the open popover, not
  // from the kind that is selected.
  select({{first, "line",
           {{"line", {{"color", "#3366cc"}}}, {"highlighter", {{"color", "#FF00FF"}}}, {"toy-pen", {{"color", "#FFFF00"}}}}}});
  const auto opened_on = [this](const char* menu) {
    state.panel.open_menu = menu;
    // The message is a toggle, so the picker is forced shut first; otherwise every second call
    // would close it and return the text left from the call before.
    state.colors.color_picker_open = false;
    send<msg::ToggleColorPicker>();
    return state.colors.color_hex_text;
  };
  EXPECT_EQ(opened_on("line-color"), "#3366CC");
  EXPECT_EQ(opened_on("highlighter"), "#FF00FF");
  EXPECT_EQ(opened_on("toy-ink"), "#E91E63") << "no kind's popover: the default colour";

  ElementKindRules toy;
  toy.kind = "toy-pen";
  toy.stroke_color_menu = "toy-ink";
  // The slot holds the complete rule set and is replaced as a whole, so the toy kind is appended
  // to the built-in ones. The last check confirms that the line's popover is still known
  // afterwards.
  std::vector<ElementKindRules> kinds = builtin_kind_rules();
  kinds.push_back(std::move(toy));
  dispatcher.slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  EXPECT_EQ(opened_on("toy-ink"), "#FFFF00");
  EXPECT_EQ(opened_on("line-color"), "#3366CC");
}

TEST_F(PanelTest, ThePickerAppliesEachMoveAndTheFieldOnlyWholeColours) {
  select({{first, "shape"}});
  state.panel.open_menu = "fill";
  state.colors.color_picker_open = true;
  // The arguments are saturation 1 and value 0, which is black. The hue move that follows yields
  // black again and is sent all the same, so the log holds two entries. The picker keeps hue 200
  // although the hex text can't express it.
  send<msg::ColorSvPicked>(1.0F, 0.0F);
  send<msg::ColorHuePicked>(200.0F);
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1].property, (json{{"fillColor", "#000000"}})) << "value 0 stays black along the hue strip";
  EXPECT_EQ(state.colors.color_hex_text, "#000000");

  sent_log->clear();
  send<msg::ColorHexEdited>(std::string("#12345"));
  EXPECT_EQ(state.colors.color_hex_text, "#12345");
  EXPECT_FLOAT_EQ(state.colors.picker_hue, 200.0F);
  EXPECT_TRUE(sent().empty()) << "five digits leave the picker";
  // Unlike the five-digit text this one normalizes to a whole colour, so the picker moves to hue 0
  // and the normal form is sent. The field is left as typed, since rewriting it would disturb
  // someone still typing.
  send<msg::ColorHexEdited>(std::string("##ff0000"));
  EXPECT_EQ(state.colors.color_hex_text, "##ff0000") << "the field keeps what was typed";
  EXPECT_FLOAT_EQ(state.colors.picker_hue, 0.0F);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].property, (json{{"fillColor", "#FF0000"}}));
}

TEST_F(PanelTest, ConfirmedColoursLeadTheCustomListOnceAndAreSavedForTheSignedInUser) {
  select({{first, "task-card"}});
  state.panel.open_menu = "tc-color";
  state.colors.color_picker_open = true;
  // The picked colour is already in the list in lower case. It is normalized first and the old
  // entry is then removed regardless of case, so the list stays at three and doesn't hold the
  // colour twice.
  state.colors.custom_colors = {"#111111", "#aabbcc", "#222222"};
  EXPECT_TRUE(send<msg::CustomColorPicked>(std::string(" #AABBCC ")).is_none()) << "no token, no save";
  EXPECT_EQ(state.colors.custom_colors, (std::vector<std::string>{"#AABBCC", "#111111", "#222222"}));
  EXPECT_FALSE(state.colors.color_picker_open);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].property, (json{{"color", "#AABBCC"}}));

  state.colors.custom_colors.clear();
  // Fills the list to its limit of 12 with #000001 to #00000C. Putting white in front makes 13, so
  // the last one, #00000C, drops out and #00000B ends the list.
  for (int i = 1; i <= 12; ++i) state.colors.custom_colors.push_back(fmt::format("#0000{:02X}", i));
  state.session.auth_token = "t";
  const Task saved = send<msg::CustomColorPicked>(std::string("#FFFFFF"));
  EXPECT_EQ(job_names(saved), std::vector<std::string>{"save_color_preferences"});
  ASSERT_EQ(state.colors.custom_colors.size(), 12u);
  EXPECT_EQ(state.colors.custom_colors.front(), "#FFFFFF");
  EXPECT_EQ(state.colors.custom_colors.back(), "#00000B") << "the oldest went out";

  sent_log->clear();
  // The three-digit short form is no whole colour. It is refused completely: no save although a
  // token is set, nothing sent, and the list still led by the previous pick.
  EXPECT_TRUE(send<msg::CustomColorPicked>(std::string("#FFF")).is_none());
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(state.colors.custom_colors.front(), "#FFFFFF");
}

TEST_F(PanelTest, LoadedPreferencesReplaceBothLists) {
  state.colors.custom_colors = {"#000000"};
  // The recent colours come first and the custom ones second. Both are vectors of strings, so
  // swapping them would compile. The old #000000 must be gone, as loading replaces and doesn't
  // append.
  send<msg::ColorPrefsLoaded>(std::vector<std::string>{"#111111"}, std::vector<std::string>{"#222222", "#333333"});
  EXPECT_EQ(state.colors.recent_colors, std::vector<std::string>{"#111111"});
  EXPECT_EQ(state.colors.custom_colors, (std::vector<std::string>{"#222222", "#333333"}));
}

}  // namespace
}  // namespace kavelo::app::test
