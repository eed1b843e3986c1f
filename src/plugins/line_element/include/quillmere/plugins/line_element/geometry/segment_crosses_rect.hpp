#pragma once

#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::plugins::line_element {

// Whether the segment (x0, y0)–(x1, y1) passes through the rectangle shrunk by 0.5 on every side (Liang–
// Barsky clipping against its two slabs). A segment that only reaches it at its very end (entry at 0.999 of
// its length or later) does not cross, nor does any segment cross a rectangle that the shrinking empties.
bool segment_crosses_rect(float x0, float y0, float x1, float y1, const core::Rect& rect);

}  // namespace quillmere::plugins::line_element
