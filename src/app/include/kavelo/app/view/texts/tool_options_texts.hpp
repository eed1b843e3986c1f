#pragma once

#include <string_view>

// Every text of the tool options bar under the tool palette: the drawing tools' sliders and the sticker stack.
namespace kavelo::app::texts::tool_options {

inline constexpr std::string_view kThickness = "Толщина";
inline constexpr std::string_view kOpacity = "Прозрачность";
inline constexpr std::string_view kSize = "Размер";
inline constexpr std::string_view kThinning = "Нажим";
inline constexpr std::string_view kSmoothing = "Сглаживание";
inline constexpr std::string_view kStack = "Stack";

}  // namespace kavelo::app::texts::tool_options
