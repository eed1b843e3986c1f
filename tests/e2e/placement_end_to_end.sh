#!/usr/bin/env bash
# placement_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and checks with xdotool that the
#   floating panels keep clear of the bars:
#   1. the demo board's blue rectangle, panned under the top bar and selected, gets its toolbar under it,
#      below the top bar, and the toolbar's fill button opens the colours, with the button's tooltip off them;
#   2. at 720 px width the share cluster moves under the top bar, so undo and redo stay uncovered;
#   3. "Вписать в экран" there puts the board's content below the bars.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/placement for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/placement"

e2e_start

# Positions are the window's own pixels; the board screen starts 39 px down, under the tab strip.
blue=(66 165 245)
amber=(255 193 7)
icon_ink=(68 68 68)
tooltip_ink=(35 35 40)

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# 1. The rectangle (242..482 × 323..443) panned up by 248 px: its top 75 lies under the top bar (49..93).
drag_board_with_right_button 560 700 0 -248
panned() { screenshot panned && shot_check colour-at "$shots/panned.png" 362 150 "${blue[@]}" >/dev/null; }
wait_for "the board panned" panned
click 362 150
# The toolbar goes under the selection (its bottom 195 + 22), clear of the top bar: the fill button's dark
# disc is at (729, 238), after the text controls.
toolbar_below() { screenshot toolbar && shot_check colour-at "$shots/toolbar.png" 729 238 "${icon_ink[@]}" >/dev/null; }
wait_for "the toolbar under the selection" toolbar_below
fill_open() { screenshot fill && shot_check colour-at "$shots/fill.png" 789 351 "${amber[@]}" >/dev/null; }
open_fill() { click 729 238; sleep 0.5; fill_open; }
wait_for "the fill colours" open_fill
# The pointer rests on the fill button: its tooltip shows over the button, not on the colours under it.
tooltip_over() { screenshot tooltip && shot_check count "$shots/tooltip.png" "${tooltip_ink[@]}" 704 194 754 214 400 >"$work/tooltip.out"; }
wait_for "the fill tooltip over its button" tooltip_over
# Under the button, the popup's own dark text is far less than a tooltip's dark fill.
shot_check count "$shots/tooltip.png" "${tooltip_ink[@]}" 697 262 765 282 500 >/dev/null &&
  fail "the tooltip covers the fill colours"
echo "fill popup open under the toolbar; tooltip: $(cat "$work/tooltip.out")"
xdotool key Escape
click 700 520

# 2. At 720 px the share cluster would reach over undo and redo (550..622 × 49..93): it goes under the bar.
xdotool windowsize "$window" 720 768
share_under() {
  screenshot narrow && shot_check count "$shots/narrow.png" "${icon_ink[@]}" 410 103 715 147 60 >"$work/share.out"
}
wait_for "the share cluster under the top bar" share_under
shot_check count "$shots/narrow.png" "${icon_ink[@]}" 630 49 715 93 1 >/dev/null &&
  fail "the share cluster still beside the top bar"
echo "share cluster under the top bar: $(cat "$work/share.out")"

# 3. Fit to screen: every content pixel below the bars (the cluster ends at 147, the free area at 155).
click 626 734
menu_open() { screenshot zoom_menu && shot_check count "$shots/zoom_menu.png" 250 250 250 500 650 690 705 6000 >/dev/null; }
wait_for "the zoom menu" menu_open
click 556 694
fitted() { screenshot fitted && ! cmp -s "$shots/zoom_menu.png" "$shots/fitted.png" &&
  ! shot_check count "$shots/fitted.png" "${blue[@]}" 68 40 712 150 1 >/dev/null &&
  shot_check count "$shots/fitted.png" "${blue[@]}" 68 155 712 760 200 >"$work/fit.out"; }
wait_for "the content fitted below the bars" fitted
echo "fitted: blue $(cat "$work/fit.out")"

stop_program
echo "PASS"
