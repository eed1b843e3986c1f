/*
 * Describes the drawing tools to the rest of the application: pen, highlighter, freedraw and
 * eraser. pen_rules picks a tool builder by the kind's name and adds the flyout row, popup and
 * toolbar section that go with it, while eraser_rules fills in only a tool and a flyout row. The
 * builders keep no state: their callbacks read and write the ToolPresets passed to them, slider
 * moves become messages, and the settings callback turns the presets into the tool's JSON.
 */
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/state/tool_palettes.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/app/view/texts/tool_options_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"

// Free-hand strokes: the pen, and the highlighter and free drawing built on it. Each has its tool with its
// options bar, its stroke controls, and in the property toolbar the style popup of its own tool.
namespace kavelo::app {

namespace {

namespace tool_options_texts = texts::tool_options;
namespace tool_texts = texts::tools;
namespace popup_texts = texts::popup;
namespace ti = tool_icons;

// Gives a plain function for each message type, so a slider can name its message without a lambda
// of its own. in_place_type picks the alternative by type rather than by conversion.
template <typename T>
Message value_message(std::int32_t value) {
  return Message(std::in_place_type<T>, T{value});
}

// The tools read fractions; the state keeps percent. Divided in 32 bits, as the tools compute, then widened.
double fraction_of(std::int32_t percent) { return static_cast<double>(static_cast<float>(percent) / 100.0f); }

KindTool pen_tool() {
  KindTool tool{"pen", {}, ToolOptions::Pen, {}, {}};
  tool.layout.sliders = {{tool_options_texts::kThickness, 1, 20, [](const ToolPresets& p) { return p.pen_thickness; },
                          value_message<msg::PenThicknessSet>}};
  // The reader returns a view into the presets' own string, so the result must not be kept beyond
  // a change of colour.
  tool.layout.swatches = {tool_palettes::pen, 6, [](const ToolPresets& p) -> std::string_view { return p.pen_color; },
                          [](ToolPresets& p, std::string color) { p.pen_color = std::move(color); }};
  // Opacity is fixed at 1.0, as the pen has no opacity slider.
  tool.settings = [](const ToolPresets& p) {
    return nlohmann::json{{"color", p.pen_color}, {"thickness", p.pen_thickness}, {"opacity", 1.0}};
  };
  return tool;
}

KindTool highlighter_tool() {
  KindTool tool{"highlighter", {}, ToolOptions::Highlighter, {}, {}};
  // Opacity runs from 10 to 80 percent, so the slider reaches neither invisible nor fully opaque.
  tool.layout.sliders = {
      {tool_options_texts::kThickness, 5, 50, [](const ToolPresets& p) { return p.highlighter_thickness; },
       value_message<msg::HighlighterThicknessSet>},
      {tool_options_texts::kOpacity, 10, 80, [](const ToolPresets& p) { return p.highlighter_opacity; },
       value_message<msg::HighlighterOpacitySet>}};
  tool.layout.swatches = {tool_palettes::highlighter, 6,
                          [](const ToolPresets& p) -> std::string_view { return p.highlighter_color; },
                          [](ToolPresets& p, std::string color) { p.highlighter_color = std::move(color); }};
  // Thickness passes through unchanged, while percent becomes a fraction: 40 gives the 32-bit 0.4,
  // which widens to about 0.400000006.
  tool.settings = [](const ToolPresets& p) {
    return nlohmann::json{{"color", p.highlighter_color},
                          {"thickness", p.highlighter_thickness},
                          {"opacity", fraction_of(p.highlighter_opacity)}};
  };
  return tool;
}

KindTool freedraw_tool() {
  KindTool tool{"freedraw", {}, ToolOptions::Freedraw, {}, {}};
  tool.layout.sliders = {
      {tool_options_texts::kSize, 1, 40, [](const ToolPresets& p) { return p.freedraw_size; },
       value_message<msg::FreedrawSizeSet>},
      {tool_options_texts::kThinning, 0, 100, [](const ToolPresets& p) { return p.freedraw_thinning; },
       value_message<msg::FreedrawThinningSet>},
      {tool_options_texts::kSmoothing, 0, 100, [](const ToolPresets& p) { return p.freedraw_smoothing; },
       value_message<msg::FreedrawSmoothingSet>}};
  tool.layout.swatches = {tool_palettes::pen, 6,
                          [](const ToolPresets& p) -> std::string_view { return p.freedraw_color; },
                          [](ToolPresets& p, std::string color) { p.freedraw_color = std::move(color); }};
  // Only thinning and smoothing are percentages; size goes out as the number on its slider.
  tool.settings = [](const ToolPresets& p) {
    return nlohmann::json{{"color", p.freedraw_color},
                          {"size", p.freedraw_size},
                          {"thinning", fraction_of(p.freedraw_thinning)},
                          {"smoothing", fraction_of(p.freedraw_smoothing)}};
  };
  return tool;
}

}  // namespace

// A kind other than the three gets no tool, flyout row or popup, but still the drawing pair,
// colour menu and toolbar section set after the branches.
ElementKindRules pen_rules(std::string kind) {
  ElementKindRules rules;
  rules.kind = std::move(kind);
  if (rules.kind == "pen") {
    rules.tools.push_back(pen_tool());
    rules.drawing_tool = FlyoutRow{rules.kind, ti::kPen, tool_texts::kPen, 10};
    // A pen stroke's properties belong to its drawn element.
    rules.drawing = {"pen", "pen-element"};
    rules.popup_rows.push_back({rules.kind, {}, rules.kind, std::string(popup_texts::kPenTitle)});
  } else if (rules.kind == "highlighter") {
    rules.tools.push_back(highlighter_tool());
    rules.drawing_tool = FlyoutRow{rules.kind, ti::kMarker, tool_texts::kMarker, 20};
    rules.default_thickness = 20;
    rules.popup_rows.push_back({rules.kind, {}, rules.kind, std::string(popup_texts::kHighlighterTitle)});
    // The popup has its own thickness range, 4 to 40, apart from the tool's 5 to 50.
    rules.drawing_popup = DrawingPopupRule{SliderRange{4, 40}, true, kHighlighterPalette};
  } else if (rules.kind == "freedraw") {
    rules.tools.push_back(freedraw_tool());
    rules.drawing_tool = FlyoutRow{rules.kind, ti::kBrush, tool_texts::kBrush, 30};
    // The brush keeps its own width: its popup has no thickness slider.
    rules.popup_rows.push_back({rules.kind, {}, rules.kind, std::string(popup_texts::kBrushTitle)});
    rules.drawing_popup = DrawingPopupRule{std::nullopt, false, kPenPalette};
  }
  // Has to follow the branches: the pen has set its pair by then, and the others use their kind
  // for both halves.
  if (!rules.drawing) rules.drawing = {rules.kind, rules.kind};
  // The style popup, named after the kind, holds the stroke's colour.
  rules.stroke_color_menu = rules.kind;
  // The kind is copied into the closure, which outlives this function's locals.
  rules.toolbar.push_back({ToolbarStage::BeforeText, [kind = rules.kind](ToolbarBuilder& out,
                                                                           std::span<const SelectionItem> items,
                                                                           const PropertyToolbarInputs&) {
                             const std::optional<DrawingKinds> kinds = selected_drawing_kinds(items);
                             // Each stroke kind adds such a section, and this test lets only the
                             // one matching the selected strokes show its button.
                             if (!kinds || kinds->tool_kind != kind) return;
                             out.popup_icon(icons::kStyleIcon, kinds->tool_kind);
                           }});
  return rules;
}

ElementKindRules eraser_rules() {
  ElementKindRules rules;
  rules.kind = "eraser";
  // The eraser has no options: the drawing flyout shows no bar while it is current.
  rules.tools.push_back({"eraser", {}, std::nullopt, {}, {}});
  // The last number orders the drawing flyout: pen 10, marker 20, brush 30, eraser 40.
  rules.drawing_tool = FlyoutRow{rules.kind, ti::kEraser, tool_texts::kEraser, 40};
  return rules;
}

}  // namespace kavelo::app
