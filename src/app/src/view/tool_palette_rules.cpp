#include "kavelo/app/view/tool_palette_rules.hpp"

#include "kavelo/app/view/tool_icons.hpp"

namespace kavelo::app {

namespace ti = tool_icons;

const std::array<PaletteEntry, 14>& palette_entries() {
  static constexpr std::array<PaletteEntry, 14> entries{{
      {"select", "Выделение", true, ti::kSelect},
      {"text", "Текст", false, ti::kText},
      {"line", "Линии", false, ti::kLine},
      {"shape", "Фигуры", false, ti::kShape},
      {"frame", "Фрейм", false, ti::kFrame},
      {"layout", "Макет", false, ti::kLayout},
      {"table", "Таблица", false, ti::kTable},
      {"svg", "Иконки", false, ti::kSmile},
      {"media", "Медиа", true, ti::kMedia},
      {"draw", "Рисование", false, ti::kPen},
      {"animation", "Анимация", false, ti::kAnimation},
      {"sticker", "Стикеры", false, ti::kSticker},
      {"task-card", "Задача", false, ti::kTaskCard},
      {"mindmap", "Интеллект-карта", false, ti::kMindMap},
  }};
  return entries;
}

const std::array<DrawingTool, 4>& drawing_tools() {
  static constexpr std::array<DrawingTool, 4> tools{{
      {ti::kPen, "Ручка", "pen"},
      {ti::kMarker, "Маркер", "highlighter"},
      {ti::kBrush, "Кисть", "freedraw"},
      {ti::kEraser, "Ластик", "eraser"},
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
