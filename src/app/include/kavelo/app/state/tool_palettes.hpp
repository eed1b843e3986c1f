#pragma once

#include <array>
#include <string_view>

// The colours the drawing toolbars offer, in the order they are shown. The first entry of each is the
// tool's start colour (`ToolPresets`).
namespace kavelo::app::tool_palettes {

// The pen and the freehand brush.
inline constexpr std::array<std::string_view, 12> pen = {
    "#1f1f1f", "#e03131", "#f08c00", "#f5d90a", "#2f9e44", "#1971c2",
    "#7048e8", "#e64980", "#495057", "#ffffff", "#a86b32", "#0c8599",
};

inline constexpr std::array<std::string_view, 6> highlighter = {
    "#ffe14d", "#ff9e4d", "#ff6b6b", "#69db7c", "#4dabf7", "#da77f2",
};

inline constexpr std::array<std::string_view, 14> sticky_note = {
    "#fff7ae", "#ffd43b", "#ffa94d", "#ff8787", "#f783ac", "#da77f2", "#9775fa",
    "#748ffc", "#4dabf7", "#3bc9db", "#69db7c", "#b2f2bb", "#ced4da", "#ffffff",
};

}  // namespace kavelo::app::tool_palettes
