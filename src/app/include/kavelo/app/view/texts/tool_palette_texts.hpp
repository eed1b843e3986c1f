/*
 * Holds the Russian palette labels as compile-time string views over literals, which live for the
 * whole program, so a view may be kept without copying the text. Being inline, the constants can
 * be included from many sources without duplicate definitions.
 */
#pragma once

#include <string_view>

// The names the tool palette gives its tools, shown as their tooltips.
namespace kavelo::app::texts::tools {

// Names such as kSelect and kFrame also exist in tool_icons, so qualify them where both headers
// are used.
inline constexpr std::string_view kSelect = "Выделение";
inline constexpr std::string_view kText = "Текст";
inline constexpr std::string_view kLines = "Линии";
inline constexpr std::string_view kShapes = "Фигуры";
inline constexpr std::string_view kFrame = "Фрейм";
inline constexpr std::string_view kLayout = "Макет";
inline constexpr std::string_view kTable = "Таблица";
inline constexpr std::string_view kIcons = "Иконки";
inline constexpr std::string_view kMedia = "Медиа";
inline constexpr std::string_view kDrawing = "Рисование";
inline constexpr std::string_view kAnimation = "Анимация";
inline constexpr std::string_view kStickers = "Стикеры";
inline constexpr std::string_view kTask = "Задача";
inline constexpr std::string_view kMindMap = "Интеллект-карта";

// The drawing tools under "Рисование".
inline constexpr std::string_view kPen = "Ручка";
inline constexpr std::string_view kMarker = "Маркер";
inline constexpr std::string_view kBrush = "Кисть";
inline constexpr std::string_view kEraser = "Ластик";

}  // namespace kavelo::app::texts::tools
