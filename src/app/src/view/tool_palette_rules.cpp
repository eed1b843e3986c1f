#include "kavelo/app/view/tool_palette_rules.hpp"

#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

namespace kavelo::app {

namespace tool_texts = texts::tools;

namespace ti = tool_icons;

const std::array<PaletteEntry, 14>& palette_entries() {
  static constexpr std::array<PaletteEntry, 14> entries{{
      {"select", tool_texts::kSelect, true, ti::kSelect},
      {"text", tool_texts::kText, false, ti::kText},
      {"line", tool_texts::kLines, false, ti::kLine},
      {"shape", tool_texts::kShapes, false, ti::kShape},
      {"frame", tool_texts::kFrame, false, ti::kFrame},
      {"layout", tool_texts::kLayout, false, ti::kLayout},
      {"table", tool_texts::kTable, false, ti::kTable},
      {"svg", tool_texts::kIcons, false, ti::kSmile},
      {"media", tool_texts::kMedia, true, ti::kMedia},
      {"draw", tool_texts::kDrawing, false, ti::kPen},
      {"animation", tool_texts::kAnimation, false, ti::kAnimation},
      {"sticker", tool_texts::kStickers, false, ti::kSticker},
      {"task-card", tool_texts::kTask, false, ti::kTaskCard},
      {"mindmap", tool_texts::kMindMap, false, ti::kMindMap},
  }};
  return entries;
}

const std::array<DrawingTool, 4>& drawing_tools() {
  static constexpr std::array<DrawingTool, 4> tools{{
      {ti::kPen, tool_texts::kPen, "pen"},
      {ti::kMarker, tool_texts::kMarker, "highlighter"},
      {ti::kBrush, tool_texts::kBrush, "freedraw"},
      {ti::kEraser, tool_texts::kEraser, "eraser"},
  }};
  return tools;
}

std::string_view tool_tooltip(std::string_view tool) {
  for (const PaletteEntry& entry : palette_entries()) {
    if (entry.tool == tool) return entry.tooltip;
  }
  for (const DrawingTool& drawing : drawing_tools()) {
    if (drawing.tool == tool) return drawing.label;
  }
  return {};
}

bool is_drawing_tool(std::string_view tool) {
  return tool == "pen" || tool == "highlighter" || tool == "freedraw" || tool == "eraser";
}

bool palette_entry_active(std::string_view entry, std::string_view current_tool) {
  return entry == current_tool || (entry == "draw" && is_drawing_tool(current_tool));
}

namespace {

// Walks the column of buttons as it is laid out; returns the height above the bottom padding and the
// open entry's centre (0 when it names none).
std::pair<float, float> walk_palette(std::string_view open_entry) {
  float y = kPalettePadding;
  float centre = 0.0F;
  bool first = true;
  for (const PaletteEntry& entry : palette_entries()) {
    if (!first) y += kPaletteSpacing;
    first = false;
    if (entry.tool == open_entry) centre = y + kPaletteButton / 2.0F;
    y += kPaletteButton;
    if (entry.separator_after) y += kPaletteSeparator;
  }
  return {y, centre};
}

}  // namespace

float palette_height() { return walk_palette({}).first + kPalettePadding; }

float flyout_centre(std::string_view open_entry) { return walk_palette(open_entry).second; }

FlyoutPadding flyout_padding(std::string_view open_entry) {
  const auto [y, centre] = walk_palette(open_entry);
  const float height = y + kPalettePadding;
  const float offset = centre - height / 2.0F;
  if (offset >= 0.0F) return {2.0F * offset, 0.0F};
  return {0.0F, -2.0F * offset};
}

float centred_top(float outer, float size, float padding_top, float padding_bottom) {
  return padding_top + (outer - padding_top - padding_bottom - size) / 2.0F;
}

}  // namespace kavelo::app
