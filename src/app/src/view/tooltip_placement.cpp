/*
 * Places a tooltip below its control or to the right of it, centred along the other axis, and then
 * shifts it on both axes to keep it inside the window.
 */
#include "kavelo/app/view/tooltip_placement.hpp"

#include <algorithm>

namespace kavelo::app {
namespace {

float keep_inside(float start, float length, float window_length) {
  const float last = window_length - length - kTooltipWindowMargin;
  // The lower limit is applied last, so a tooltip too long for the window starts at the margin and
  // overflows at the far end.
  return std::max(std::min(start, last), kTooltipWindowMargin);
}

}  // namespace

Point tooltip_position(Point control_origin, Size control, Size tooltip, Size window, TooltipSide side) {
  Point at;
  if (side == TooltipSide::Below) {
    at.x = control_origin.x + (control.width - tooltip.width) / 2.0F;
    at.y = control_origin.y + control.height + kTooltipGap;
  } else {
    at.x = control_origin.x + control.width + kTooltipGap;
    at.y = control_origin.y + (control.height - tooltip.height) / 2.0F;
  }
  return Point{keep_inside(at.x, tooltip.width, window.width), keep_inside(at.y, tooltip.height, window.height)};
}

}  // namespace kavelo::app
