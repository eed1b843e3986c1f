#pragma once

#include <optional>
#include <span>

#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/tooltip_placement.hpp"

// Where floating toolbars and popups go on the board screen. Everything here is in logical pixels of the
// board view, whose top-left corner is (0, 0).
namespace kavelo::app {

inline constexpr float kFreeAreaMargin = 8.0F;  // floating panels keep this far from the canvas edges and bars
inline constexpr float kPopupGap = 4.0F;        // between a toolbar and the popup it opened

float width_of(const ScreenRect& rect);
float height_of(const ScreenRect& rect);
bool contains(const ScreenRect& outer, const ScreenRect& inner);
bool intersects(const ScreenRect& a, const ScreenRect& b);
ScreenRect rect_at(Point corner, Size size);

// The part of a canvas of `canvas` size that no bar covers, kept `kFreeAreaMargin` clear of the canvas
// edges: below the lowest of `top_bars` (the top bar and the share cluster) and right of `left_bar` (the
// tool palette). An area that the bars leave no room for is empty at its top-left corner, never inverted.
ScreenRect free_canvas_area(Size canvas, std::span<const ScreenRect> top_bars,
                            std::optional<ScreenRect> left_bar = std::nullopt);
// The whole canvas less the margin: the area when nothing covers the canvas.
ScreenRect margin_area(Size canvas);

// A panel's corner moved so that the panel of `size` lies in `area`, keeping to its top-left where it is larger.
Point keep_in_area(Point corner, Size size, const ScreenRect& area);

// The property toolbar's corner, `width` wide and `height` high: centred over the selection, 62 above it,
// or 22 below it when above leaves the area and below fits; then moved into the area.
Point toolbar_in_area(const ScreenRect& selection, float width, float height, const ScreenRect& area,
                      bool* below = nullptr);

// A popup of `popup` size opened from a toolbar entry whose left edge is at `anchor_left`: under the
// toolbar (`kPopupGap` below its bottom), or over it when under is cut off by the area's bottom and over
// fits; shifted sideways into the area. When neither side fits, the side with more room is taken and the
// popup is moved into the area as far as its size allows.
Point popup_in_area(float anchor_left, const ScreenRect& toolbar, Size popup, const ScreenRect& area);

// A tooltip placed first on its own side of the control, then over it, whichever covers neither the control
// nor any of `avoid` (the popups open on the screen), kept inside `window`; none when both would.
std::optional<Point> tooltip_avoiding(Point control_origin, Size control, Size tooltip, Size window, TooltipSide side,
                                      std::span<const ScreenRect> avoid);

// The share cluster's corner: at the top-right corner (12 from the right, 10 from the top), or, when that
// would cover the top bar, 8 under the top bar at the same right edge.
Point top_right_cluster_corner(float canvas_width, Size cluster, const ScreenRect& top_bar);

// A bar centred at the top, `top` from it (the timer bar 12, the vote starter 64), or, where that would cover
// one of `top_bars`, 8 under the lowest bar it would cover.
Point top_centre_corner(float canvas_width, Size bar, std::span<const ScreenRect> top_bars, float top = 12.0F);

// A panel at `corner` moved right of `left_bar` (the palette) when it would cover it.
Point clear_of_left_bar(Point corner, Size size, std::optional<ScreenRect> left_bar);

}  // namespace kavelo::app
