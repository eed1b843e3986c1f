#pragma once

#include <cstdint>

#include "kavelo/app/state/records.hpp"

namespace kavelo::app {

enum class TooltipSide : std::uint8_t { Below, Right };

inline constexpr float kTooltipGap = 6.0F;          // between the control and its tooltip
inline constexpr float kTooltipWindowMargin = 5.0F;  // the tooltip keeps this far inside the window

// The top-left corner of a tooltip of `tooltip` size for a control at `control_origin` with `control`
// size, in window coordinates: centred under the control (or beside it, for the palette), then moved to
// stay inside the window. A tooltip larger than the window keeps to its left and top edges.
Point tooltip_position(Point control_origin, Size control, Size tooltip, Size window, TooltipSide side);

}  // namespace kavelo::app
