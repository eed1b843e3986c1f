#pragma once

#include <string_view>

#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::plugins::highlighter {

// A highlighter stroke's drawing data, the pen's record (pen/components.hpp), under its record's key.
using pen::HighlighterGeometry;
inline constexpr std::string_view highlighter_geometry_key = "highlighter.element.geometry";

}  // namespace quillmere::plugins::highlighter
