/*
 * Computes where floating panels go on the canvas, as plain arithmetic on rectangles whose y grows
 * downward. free_canvas_area first cuts the margins and bars out of the canvas, and functions such
 * as toolbar_in_area and popup_in_area then fit a panel into that area through fit_span. Nothing
 * is stored between calls, so callers pass the current sizes each time.
 */
#include "kavelo/app/view/placement_rules.hpp"

#include <algorithm>
#include <array>


namespace kavelo::app {
namespace {

// `start` moved so that a span of `length` lies within [low, high]; a span longer than the room keeps to
// `low`.
float fit_span(float start, float length, float low, float high) {
  // The inner max keeps the upper bound from falling below `low`, which std::clamp does not allow.
  // In [10, 100], a span of 30 starting at 90 moves to 70; one of 200 would get the bound -100 and
  // so starts at 10.
  return std::clamp(start, low, std::max(high - length, low));
}

constexpr float kToolbarAbove = 62.0F;     // from the selection's top to the toolbar's top
// 62 less 40 leaves 22 between a one-line toolbar and the selection, the same gap as
// kToolbarBelow.
constexpr float kOneLineToolbar = 40.0F;   // the toolbar height that distance counts with
constexpr float kToolbarBelow = 22.0F;     // from the selection's bottom to the toolbar's top
constexpr float kClusterRight = 12.0F;
constexpr float kClusterTop = 10.0F;

}  // namespace

float width_of(const ScreenRect& rect) { return rect.max_x - rect.min_x; }
float height_of(const ScreenRect& rect) { return rect.max_y - rect.min_y; }

bool contains(const ScreenRect& outer, const ScreenRect& inner) {
  return inner.min_x >= outer.min_x && inner.min_y >= outer.min_y && inner.max_x <= outer.max_x &&
         inner.max_y <= outer.max_y;
}

// The comparisons are strict: rectangles that merely share an edge do not intersect.
bool intersects(const ScreenRect& a, const ScreenRect& b) {
  return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

ScreenRect rect_at(Point corner, Size size) {
  return {corner.x, corner.y, corner.x + size.width, corner.y + size.height};
}

ScreenRect margin_area(Size canvas) { return free_canvas_area(canvas, {}); }

ScreenRect free_canvas_area(Size canvas, std::span<const ScreenRect> top_bars, std::optional<ScreenRect> left_bar) {
  ScreenRect area{kFreeAreaMargin, kFreeAreaMargin, canvas.width - kFreeAreaMargin, canvas.height - kFreeAreaMargin};
  for (const ScreenRect& bar : top_bars) area.min_y = std::max(area.min_y, bar.max_y + kFreeAreaMargin);
  if (left_bar) area.min_x = std::max(area.min_x, left_bar->max_x + kFreeAreaMargin);
  // On a canvas too small for its margins and bars, the area shrinks to zero size instead of
  // turning inside out.
  area.max_x = std::max(area.max_x, area.min_x);
  area.max_y = std::max(area.max_y, area.min_y);
  return area;
}

Point keep_in_area(Point corner, Size size, const ScreenRect& area) {
  return {fit_span(corner.x, size.width, area.min_x, area.max_x), fit_span(corner.y, size.height, area.min_y, area.max_y)};
}

Point toolbar_in_area(const ScreenRect& selection, float width, float height, const ScreenRect& area, bool* below) {
  const float x = fit_span((selection.min_x + selection.max_x) / 2.0F - width / 2.0F, width, area.min_x, area.max_x);
  // A wrapped, taller toolbar keeps the same gap above the selection.
  const float above_y = selection.min_y - kToolbarAbove - std::max(height - kOneLineToolbar, 0.0F);
  const float below_y = selection.max_y + kToolbarBelow;
  // Below is chosen only when the toolbar would pass the area's top and fits underneath; otherwise
  // it stays above, pushed into the area. With the selection's top at 100 and the area's at 10, a
  // height of 40 gives 38 and stays, while 80 gives -2 and tries below.
  const bool go_below = above_y < area.min_y && below_y + height <= area.max_y;
  if (below != nullptr) *below = go_below;
  return {x, fit_span(go_below ? below_y : above_y, height, area.min_y, area.max_y)};
}

Point popup_in_area(float anchor_left, const ScreenRect& toolbar, Size popup, const ScreenRect& area) {
  const float x = fit_span(anchor_left, popup.width, area.min_x, area.max_x);
  const float under = toolbar.max_y + kPopupGap;
  const float over = toolbar.min_y - kPopupGap - popup.height;
  const float room_under = area.max_y - under;
  const float room_over = toolbar.min_y - kPopupGap - area.min_y;
  float y = under;
  // Under the toolbar is preferred, then over it. When neither has the room, the roomier side is
  // taken and the popup is pushed into the area, where it may cover the toolbar.
  if (popup.height > room_under) {
    if (popup.height <= room_over) {
      y = over;
    } else {
      y = fit_span(room_over > room_under ? over : under, popup.height, area.min_y, area.max_y);
    }
  }
  return {x, y};
}

std::optional<Point> tooltip_avoiding(Point control_origin, Size control, Size tooltip, Size window, TooltipSide side,
                                      std::span<const ScreenRect> avoid) {
  const Point first = tooltip_position(control_origin, control, tooltip, window, side);
  const Point under = tooltip_position(control_origin, control, tooltip, window, TooltipSide::Below);
  // Keeping to the window margin can push this place onto the control itself, which the test
  // against `own` catches.
  const Point over{under.x, std::max(control_origin.y - kTooltipGap - tooltip.height, kTooltipWindowMargin)};
  const ScreenRect own = rect_at(control_origin, control);
  for (const Point at : std::array{first, over}) {
    const ScreenRect box = rect_at(at, tooltip);
    const bool covers = intersects(box, own) ||
                        std::any_of(avoid.begin(), avoid.end(), [&](const ScreenRect& r) { return intersects(box, r); });
    if (!covers) return at;
  }
  return std::nullopt;
}

Point top_right_cluster_corner(float canvas_width, Size cluster, const ScreenRect& top_bar) {
  const float x = std::max(canvas_width - kClusterRight - cluster.width, kFreeAreaMargin);
  // The cluster sits beside the top bar if a margin still fits between them, otherwise beneath it.
  if (x >= top_bar.max_x + kFreeAreaMargin) return {x, kClusterTop};
  return {x, top_bar.max_y + kFreeAreaMargin};
}

Point clear_of_left_bar(Point corner, Size size, std::optional<ScreenRect> left_bar) {
  if (!left_bar || !intersects(rect_at(corner, size), *left_bar)) return corner;
  return {left_bar->max_x + kFreeAreaMargin, corner.y};
}

Point top_centre_corner(float canvas_width, Size bar, std::span<const ScreenRect> top_bars, float top) {
  Point at{(canvas_width - bar.width) / 2.0F, top};
  // Moving under one bar can bring the bar onto a lower one (the share cluster under the top bar): each pass
  // moves it lower, so it ends after at most one pass per bar.
  for (std::size_t pass = 0; pass <= top_bars.size(); ++pass) {
    float lowest = at.y;
    for (const ScreenRect& other : top_bars) {
      // `at` stays fixed during a pass, so each bar is tested against the same position; the
      // lowest demand is applied afterwards.
      if (intersects(rect_at(at, bar), other)) lowest = std::max(lowest, other.max_y + kFreeAreaMargin);
    }
    if (lowest == at.y) break;
    at.y = lowest;
  }
  return at;
}

}  // namespace kavelo::app
