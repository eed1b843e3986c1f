#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/state/tool_presets.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"

// What the options bar of each tool shows and which of its controls are selected. The bar itself is a
// widget; everything it decides is here.
namespace kavelo::app {

enum class ToolOptions : std::uint8_t {
  Select,
  Pen,
  Highlighter,
  Freedraw,
  Shape,
  Line,
  Sticker,
  Frame,
  Table,
  Animation,
  Media,
};

class ElementRules;
class Message;
struct KindTool;

// The bar of a tool: the select tool's, or the one a kind's rules give its tool; none for a tool without
// options ("text", "laser", "eraser", anything else). Without rules, the built-in kinds' rules answer.
std::optional<ToolOptions> tool_options_of(std::string_view tool);
std::optional<ToolOptions> tool_options_of(std::string_view tool, const ElementRules& rules);
// The kind's tool of that id, or null.
const KindTool* kind_tool(std::string_view tool);
const KindTool* kind_tool(std::string_view tool, const ElementRules& rules);
// The kind's tool whose bar that is, which a pick in the bar activates; null when no kind's tool has it.
const KindTool* tool_with_options(ToolOptions options, const ElementRules& rules);

// One slider of a drawing tool's bar: its title, its range, the preset it shows and the message it sends.
struct ToolSlider {
  std::string_view title;
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  std::int32_t (*value)(const ToolPresets& presets) = nullptr;
  Message (*message)(std::int32_t value) = nullptr;
};

// The colour swatches of a drawing tool's bar, in rows of `per_row`, the preset colour they show and the
// preset a picked swatch sets.
struct ToolSwatches {
  std::span<const std::string_view> colors;
  std::size_t per_row = 6;
  std::string_view (*current)(const ToolPresets& presets) = nullptr;
  void (*pick)(ToolPresets& presets, std::string color) = nullptr;
};

// What a drawing tool's bar holds, top to bottom: its sliders, then its swatches.
struct ToolOptionsLayout {
  std::vector<ToolSlider> sliders;
  ToolSwatches swatches;
};

struct SelectMode {
  std::string_view mode;
  std::string_view icon;
};
struct ShapeKind {
  std::string_view kind;
  std::string_view icon;
};
struct LineKind {
  std::string_view glyph;
  std::string_view kind;
  bool arrow = false;
};
struct FramePreset {
  std::string_view name;
  std::string_view label;
  int icon_width = 0;
  int icon_height = 0;
};
struct BuiltInAnimation {
  std::string_view emoji;
  std::string_view label;
  std::string_view file;
};

const std::array<SelectMode, 2>& select_modes();
const std::array<ShapeKind, 15>& shape_kinds();
const std::array<LineKind, 4>& line_kinds();
const std::array<FramePreset, 6>& frame_presets();
const std::array<BuiltInAnimation, 5>& built_in_animations();
// The media flyout's rows, in order, from the media kinds' rules; without rules, the built-in kinds' (built
// once).
const std::vector<FlyoutRow>& media_kinds();
std::vector<FlyoutRow> media_kinds(const ElementRules& rules);

// A line button is chosen by its kind and its arrow flag together.
bool line_button_selected(const LineKind& button, const ToolPresets& presets);
// Swatches compare exactly: "#FFFFFF" is not "#ffffff".
bool swatch_selected(std::string_view swatch, std::string_view current);

inline constexpr int kTableGridSize = 8;
// Rows and columns count from 1.
bool table_cell_inside(int row, int col, const ToolPresets& presets);
// "{rows} × {cols}".
std::string table_size_label(const ToolPresets& presets);

// "{title}: {value}", the value as stored (the slider's knob shows it clamped).
std::string slider_label(std::string_view title, std::int32_t value);

// `items` cut into rows of `per_row`, the last row holding the rest.
std::vector<std::span<const std::string_view>> rows_of(std::span<const std::string_view> items, std::size_t per_row);

// The colour the drawing bar shows for the tool: its swatches' colour, or else the pen's.
std::string_view drawing_color(std::string_view tool, const ToolPresets& presets);

}  // namespace kavelo::app
