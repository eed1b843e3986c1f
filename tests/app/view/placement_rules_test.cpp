#include "kavelo/app/view/placement_rules.hpp"

#include <array>

#include <gtest/gtest.h>

namespace kavelo::app {
namespace {

// A board screen as the desktop lays it out: the top bar at (12, 10), 44 high; the share cluster at the
// top-right corner; the palette at the left, vertically centred.
struct WindowLayout {
  float width;
  float height;
  float top_bar_width = 520.0F;
  float cluster_width = 290.0F;
};

ScreenRect top_bar_of(const WindowLayout& s) { return {12.0F, 10.0F, 12.0F + s.top_bar_width, 54.0F}; }

ScreenRect cluster_of(const WindowLayout& s) {
  const Size size{s.cluster_width, 44.0F};
  return rect_at(top_right_cluster_corner(s.width, size, top_bar_of(s)), size);
}

ScreenRect palette_of(const WindowLayout& s) { return {12.0F, s.height / 2 - 200.0F, 60.0F, s.height / 2 + 200.0F}; }

ScreenRect area_of(const WindowLayout& s) {
  const std::array bars{top_bar_of(s), cluster_of(s)};
  return free_canvas_area(Size{s.width, s.height}, bars, palette_of(s));
}

std::string describe(const ScreenRect& r) {
  return "(" + std::to_string(r.min_x) + ", " + std::to_string(r.min_y) + ") - (" + std::to_string(r.max_x) + ", " +
         std::to_string(r.max_y) + ")";
}

TEST(FreeCanvasArea, LiesBelowTheLowestTopBarAndRightOfThePalette) {
  const std::array bars{ScreenRect{12, 10, 500, 54}, ScreenRect{700, 10, 988, 102}};
  const ScreenRect area = free_canvas_area(Size{1000, 800}, bars, ScreenRect{12, 200, 60, 600});
  EXPECT_EQ(area, (ScreenRect{68, 110, 992, 792}));
  EXPECT_EQ(margin_area(Size{1000, 800}), (ScreenRect{8, 8, 992, 792}));
}

TEST(FreeCanvasArea, ACanvasTheBarsFillIsEmptyNotInverted) {
  const std::array bars{ScreenRect{0, 0, 100, 300}};
  const ScreenRect area = free_canvas_area(Size{100, 200}, bars, ScreenRect{0, 0, 120, 10});
  EXPECT_EQ(width_of(area), 0.0F);
  EXPECT_EQ(height_of(area), 0.0F);
  EXPECT_EQ(area.min_y, 308.0F);
}

TEST(FreeCanvasArea, APanelIsPulledInsideAndKeepsToTheTopLeftWhenLarger) {
  const ScreenRect area{68, 62, 992, 692};
  struct Case {
    const char* name;
    Point corner;
    Size size;
    Point at;
  };
  const Case cases[] = {
      {"inside stays", {300, 300}, {306, 52}, {300, 300}},
      {"under the top bar", {300, 8}, {306, 52}, {300, 62}},
      {"over the palette", {8, 300}, {306, 52}, {68, 300}},
      {"past the bottom right", {900, 680}, {306, 52}, {686, 640}},
      {"larger than the area", {300, 300}, {2000, 900}, {68, 62}},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_in_area(c.corner, c.size, area), c.at) << c.name;
}

TEST(ShareCluster, StaysAtTheTopWhenItClearsTheTopBar) {
  EXPECT_EQ(top_right_cluster_corner(1400, Size{290, 44}, ScreenRect{12, 10, 532, 54}), (Point{1098, 10}));
}

TEST(ShareCluster, GoesUnderTheTopBarWhereTheyWouldMeet) {
  for (const float width : {720.0F, 800.0F, 540.0F, 300.0F}) {
    const WindowLayout s{width, 600};
    const ScreenRect cluster = cluster_of(s);
    EXPECT_FALSE(intersects(cluster, top_bar_of(s))) << width;
    EXPECT_GE(cluster.min_x, 8.0F) << width;
    EXPECT_GE(cluster.min_y, top_bar_of(s).max_y + 8.0F) << width;
  }
  // Without a top bar (still loading) it keeps to the corner.
  EXPECT_EQ(top_right_cluster_corner(720, Size{290, 44}, ScreenRect{}).y, 10.0F);
}

TEST(TimerBar, CentredAtTheTopUnlessItWouldCoverABar) {
  const Size bar{360, 52};
  // Clear of both: at the top.
  const std::array wide{ScreenRect{12, 10, 400, 54}, ScreenRect{1100, 10, 1388, 54}};
  EXPECT_EQ(top_centre_corner(1400, bar, wide), (Point{520, 12}));
  // Over the top bar's end (undo and redo): under it.
  const std::array reaching{ScreenRect{12, 10, 622, 54}, ScreenRect{1100, 10, 1388, 54}};
  EXPECT_EQ(top_centre_corner(1400, bar, reaching), (Point{520, 62}));
  // At 720 px the cluster lies under the top bar: under both.
  const WindowLayout narrow{720, 800};
  const std::array bars{top_bar_of(narrow), cluster_of(narrow)};
  const Point at = top_centre_corner(720, bar, bars);
  for (const ScreenRect& other : bars) EXPECT_FALSE(intersects(rect_at(at, bar), other)) << describe(other);
  EXPECT_EQ(at.y, cluster_of(narrow).max_y + 8);
}

TEST(VoteBar, MovesRightOfThePaletteOnlyWhereItWouldCoverIt) {
  const ScreenRect palette{12, 62, 62, 638};
  EXPECT_EQ(clear_of_left_bar(Point{24, 600}, Size{300, 60}, palette), (Point{70, 600}));
  EXPECT_EQ(clear_of_left_bar(Point{24, 640}, Size{300, 36}, palette), (Point{24, 640}));
  EXPECT_EQ(clear_of_left_bar(Point{24, 600}, Size{300, 60}, std::nullopt), (Point{24, 600}));
  // The starter panel starts 64 down, under the top bar; at 720 px under the share cluster instead.
  const WindowLayout narrow{720, 800};
  const std::array bars{top_bar_of(narrow), cluster_of(narrow)};
  EXPECT_EQ(top_centre_corner(1400, Size{240, 80}, std::array{top_bar_of(WindowLayout{1400, 800})}, 64).y, 64.0F);
  EXPECT_EQ(top_centre_corner(720, Size{240, 80}, bars, 64).y, cluster_of(narrow).max_y + 8);
}

// Selections near each edge of the screen, and the popups the toolbar opens there, at a wide and at a 720 px
// window: the toolbar and every popup lie inside the free area.
TEST(FloatingPlacement, ToolbarsAndPopupsStayInsideTheFreeArea) {
  struct Case {
    const char* name;
    WindowLayout screen;
    ScreenRect selection;
  };
  const Case cases[] = {
      {"top edge", {1400, 900}, {600, 60, 800, 120}},
      {"under the top bar", {1400, 900}, {100, 0, 300, 40}},
      {"bottom edge", {1400, 900}, {600, 820, 800, 890}},
      {"left edge", {1400, 900}, {0, 400, 50, 500}},
      {"right edge", {1400, 900}, {1350, 400, 1400, 500}},
      {"whole screen", {1400, 900}, {0, 0, 1400, 900}},
      {"720 wide, top", {720, 900}, {300, 30, 400, 90}},
      {"720 wide, bottom right", {720, 900}, {650, 840, 720, 900}},
      {"720 wide, low window", {720, 520}, {200, 150, 400, 250}},
  };
  const Size popups[] = {{240, 0}, {240, 160}, {216, 330}, {320, 250}};
  for (const Case& c : cases) {
    const ScreenRect area = area_of(c.screen);
    for (const float width : {317.0F, 600.0F}) {
      const Point at = toolbar_in_area(c.selection, width, 40, area);
      const ScreenRect toolbar = rect_at(at, Size{width, 40});
      EXPECT_TRUE(contains(area, toolbar)) << c.name << " toolbar " << describe(toolbar) << " in " << describe(area);
      for (const Size popup : popups) {
        const ScreenRect box = rect_at(popup_in_area(at.x + 44, toolbar, popup, area), popup);
        EXPECT_TRUE(contains(area, box)) << c.name << " popup " << describe(box) << " in " << describe(area);
        // Where there is room on either side, the popup leaves its toolbar visible.
        const bool room = popup.height + 4 <= area.max_y - toolbar.max_y || popup.height + 4 <= toolbar.min_y - area.min_y;
        if (room) {
          EXPECT_FALSE(intersects(box, toolbar)) << c.name << " popup " << describe(box);
        }
      }
    }
  }
}

TEST(FloatingPlacement, ToolbarGoesBelowASelectionUnderTheTopBar) {
  const ScreenRect area{8, 62, 992, 692};
  bool below = false;
  const Point at = toolbar_in_area({400, 70, 600, 200}, 317, 40, area, &below);
  EXPECT_TRUE(below);
  EXPECT_FLOAT_EQ(at.y, 222.0F);
  // Neither side fits: kept inside the area over the selection.
  EXPECT_FLOAT_EQ(toolbar_in_area({400, 70, 600, 680}, 317, 40, area, &below).y, 62.0F);
  EXPECT_FALSE(below);
}

TEST(FloatingPlacement, PopupFlipsOverItsToolbarNearTheBottom) {
  const ScreenRect area{8, 62, 992, 692};
  struct Case {
    const char* name;
    ScreenRect toolbar;
    Size popup;
    Point at;
  };
  const Case cases[] = {
      {"room under", {300, 200, 617, 240}, {240, 200}, {300, 244}},
      {"cut off under: over", {300, 600, 617, 640}, {240, 200}, {300, 396}},
      {"fits under exactly", {300, 448, 617, 488}, {240, 200}, {300, 492}},
      {"neither: the roomier side, inside", {300, 300, 617, 340}, {240, 600}, {300, 92}},
      {"right edge shifts left", {800, 200, 1117, 240}, {240, 100}, {752, 244}},
      {"left of the area shifts right", {0, 200, 317, 240}, {240, 100}, {8, 244}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(popup_in_area(c.toolbar.min_x, c.toolbar, c.popup, area), c.at) << c.name;
  }
}

TEST(TooltipPlacement, NeverCoversAnOpenPopup) {
  const Size window{1000, 700};
  const Point control{400, 200};
  const Size button{32, 32};
  const Size tip{90, 24};
  const ScreenRect own = rect_at(control, button);
  // Nothing open: under the control.
  EXPECT_EQ(tooltip_avoiding(control, button, tip, window, TooltipSide::Below, {}), (Point{371, 238}));
  // The popup the button opened lies under the toolbar: the tooltip goes over the control.
  const std::array under{ScreenRect{400, 236, 640, 500}};
  const std::optional<Point> over = tooltip_avoiding(control, button, tip, window, TooltipSide::Below, under);
  ASSERT_TRUE(over);
  EXPECT_EQ(*over, (Point{371, 170}));
  EXPECT_FALSE(intersects(rect_at(*over, tip), under[0]));
  EXPECT_FALSE(intersects(rect_at(*over, tip), own));
  // Popups on both sides: no place clear of them.
  const std::array both{ScreenRect{400, 236, 640, 500}, ScreenRect{300, 100, 600, 198}};
  EXPECT_FALSE(tooltip_avoiding(control, button, tip, window, TooltipSide::Below, both));
  // A control at the window's top has no room over it: none rather than over the control.
  EXPECT_FALSE(tooltip_avoiding(Point{400, 10}, button, tip, window, TooltipSide::Below,
                                std::array{ScreenRect{300, 48, 700, 300}}));
  // The palette's tooltips go right of the control. With its flyout open there, over the button is wider
  // than the button and reaches the flyout as well: no tooltip.
  EXPECT_EQ(tooltip_avoiding(Point{12, 300}, button, tip, window, TooltipSide::Right, {}), (Point{50, 304}));
  const std::array flyout{ScreenRect{70, 200, 400, 420}};
  EXPECT_FALSE(tooltip_avoiding(Point{12, 300}, button, tip, window, TooltipSide::Right, flyout));
  // A flyout lower down leaves over the button free.
  const std::array lower{ScreenRect{70, 300, 400, 520}};
  EXPECT_EQ(tooltip_avoiding(Point{12, 300}, button, tip, window, TooltipSide::Right, lower), (Point{5, 270}));
}

}  // namespace
}  // namespace kavelo::app
