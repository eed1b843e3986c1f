/*
 * Answers what the tool option bars need to know: which kind declares a tool, which bar it opens,
 * what fixed choices a bar offers and which of them is marked. Tool lookups walk the kinds in the
 * order the rules give them, and the first match wins. Overloads without an ElementRules argument
 * use the built-in rules. The fixed lists are static, so references to them stay valid for the
 * whole run.
 */
#include "kavelo/app/view/tool_options_rules.hpp"

#include <fmt/format.h>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/view/tool_icons.hpp"

namespace kavelo::app {

namespace ti = tool_icons;

// Returns a pointer to the kind's own entry, not a copy, so it must not be kept longer than the
// rules it came from.
const KindTool* kind_tool(std::string_view tool, const ElementRules& rules) {
  for (const ElementKindRules& kind : rules.kinds()) {
    for (const KindTool& entry : kind.tools) {
      if (entry.id == tool) return &entry;
    }
  }
  return nullptr;
}

const KindTool* kind_tool(std::string_view tool) { return kind_tool(tool, *builtin_element_rules()); }

const KindTool* tool_with_options(ToolOptions options, const ElementRules& rules) {
  for (const ElementKindRules& kind : rules.kinds()) {
    for (const KindTool& entry : kind.tools) {
      // An entry without options compares unequal to every value, so tools that have no bar are
      // passed over.
      if (entry.options == options) return &entry;
    }
  }
  return nullptr;
}

std::optional<ToolOptions> tool_options_of(std::string_view tool, const ElementRules& rules) {
  // The palette's own tools; every other bar is a kind's tool's.
  if (tool == "select") return ToolOptions::Select;
  if (tool == "media") return ToolOptions::Media;
  const KindTool* entry = kind_tool(tool, rules);
  // An unknown tool and a known one without a bar, such as "text", both give nullopt.
  return entry ? entry->options : std::nullopt;
}

std::optional<ToolOptions> tool_options_of(std::string_view tool) {
  return tool_options_of(tool, *builtin_element_rules());
}

const std::array<SelectMode, 2>& select_modes() {
  static constexpr std::array<SelectMode, 2> modes{{{"box", ti::kBoxSelect}, {"lasso", ti::kLasso}}};
  return modes;
}

const std::array<ShapeKind, 15>& shape_kinds() {
  // The size is part of the type: an extra row fails to compile, while a missing one leaves an
  // empty entry at the end.
  static constexpr std::array<ShapeKind, 15> kinds{{
      {"rect", ti::kRect},
      {"roundedRect", ti::kRoundedRect},
      {"circle", ti::kCircle},
      {"triangle", ti::kTriangle},
      {"diamond", ti::kDiamond},
      {"pentagon", ti::kPentagon},
      {"hexagon", ti::kHexagon},
      {"star", ti::kStar},
      {"arrowRight", ti::kArrowRight},
      {"arrowLeft", ti::kArrowLeft},
      {"arrowBoth", ti::kArrowBoth},
      {"speechBubble", ti::kSpeechBubble},
      {"cloud", ti::kCloud},
      {"db", ti::kCylinder},
      {"cross", ti::kCross},
  }};
  return kinds;
}

const std::array<LineKind, 4>& line_kinds() {
  // "straight" appears twice, so the kind alone does not identify a button; the arrow flag tells
  // the two apart.
  static constexpr std::array<LineKind, 4> kinds{{
      {"—", "straight", false},
      {"→", "straight", true},
      {"⌐", "elbow", false},
      {"～", "curve", false},
  }};
  return kinds;
}

const std::array<FramePreset, 6>& frame_presets() {
  static constexpr std::array<FramePreset, 6> presets{{
      {"custom", "Custom", 22, 22},
      {"a4", "A4", 18, 26},
      {"letter", "Letter", 20, 26},
      {"16:9", "16 : 9", 30, 17},
      {"4:3", "4 : 3", 28, 21},
      {"1:1", "1 : 1", 24, 24},
  }};
  return presets;
}

const std::array<BuiltInAnimation, 5>& built_in_animations() {
  static constexpr std::array<BuiltInAnimation, 5> animations{{
      {"🧪", "Chemistry", "Chemistry.json"},
      {"📊", "Management", "Management.json"},
      {"✈️", "Paper Plane", "Paper_plane.json"},
      {"🐱", "Laughing Cat", "laughing cat.json"},
      {"📡", "No Internet", "No Internet.json"},
  }};
  return animations;
}

std::vector<FlyoutRow> media_kinds(const ElementRules& rules) {
  return flyout_rows(rules, &ElementKindRules::media_pick);
}

const std::vector<FlyoutRow>& media_kinds() {
  // Built on the first call and then kept, so later changes to the rules don't show up here.
  static const std::vector<FlyoutRow> kinds = media_kinds(*builtin_element_rules());
  return kinds;
}

// Both parts must match: "straight" with an arrow marks the second button only, and "elbow" with
// an arrow marks none.
bool line_button_selected(const LineKind& button, const ToolPresets& presets) {
  return presets.line_type == button.kind && presets.line_arrow == button.arrow;
}

bool swatch_selected(std::string_view swatch, std::string_view current) { return swatch == current; }

// Rows and columns count from 1. With presets of 3 rows and 4 columns, (3, 4) is inside, while (0,
// 1) and (4, 1) are not.
bool table_cell_inside(int row, int col, const ToolPresets& presets) {
  return row >= 1 && col >= 1 && row <= presets.table_rows && col <= presets.table_cols;
}

std::string table_size_label(const ToolPresets& presets) {
  return fmt::format("{} × {}", presets.table_rows, presets.table_cols);
}

std::string slider_label(std::string_view title, std::int32_t value) { return fmt::format("{}: {}", title, value); }

// Splits the items into rows without copying them, so the spans are valid only while the caller's
// array is. Seven items at three per row give rows of 3, 3 and 1.
std::vector<std::span<const std::string_view>> rows_of(std::span<const std::string_view> items, std::size_t per_row) {
  std::vector<std::span<const std::string_view>> rows;
  // A step of zero would never move start forward, and the loop would not end.
  if (per_row == 0) return rows;
  for (std::size_t start = 0; start < items.size(); start += per_row) {
    // The last row may be short, so its length is cut to what remains.
    rows.push_back(items.subspan(start, std::min(per_row, items.size() - start)));
  }
  return rows;
}

std::string_view drawing_color(std::string_view tool, const ToolPresets& presets) {
  const KindTool* entry = kind_tool(tool);
  // A tool's own getter takes precedence; an unknown tool, or one without a getter, falls back to
  // the pen colour.
  if (entry && entry->layout.swatches.current) return entry->layout.swatches.current(presets);
  return presets.pen_color;
}

}  // namespace kavelo::app
