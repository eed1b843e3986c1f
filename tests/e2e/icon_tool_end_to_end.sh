#!/usr/bin/env bash
# icon_tool_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives the icon library with
#   xdotool on the demo board:
#   1. "Иконки" in the tool palette, the library's first icon, then a click on an empty part of the board:
#      an icon appears there, and the select tool is active again;
#   2. the library's first icon again, then a drag: a larger icon fills the dragged box;
#   3. a right-button drag brings the demo board's icons into view: the red tinted heart among them, and
#      the smiling face drawn inside the text below them (the reaction emoji show beside them).
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/icon_tool for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/icon_tool"
shot_tool="$source_dir/tests/e2e/sticker_shots.py"

e2e_start

# Positions are the window's own pixels of the 1024 × 768 layout at the demo board's first view (zoom 1,
# the world's origin at (362, 383)).
icons_button=(37 423)
first_icon=(100 340)
# Free parts of the first view: between the green rectangle and the gradient note for the clicked icon (48
# × 48 world units at zoom 1), above the yellow note for the dragged one.
click_at=(520 680)
click_area=(490 650 550 710)
drag_from=(90 330)
drag_to=(210 450)
drag_area=(90 330 210 450)

# The library's white card: the strip between its search field and its icons.
library_open() {
  screenshot library && "$python" "$shot_tool" colour-box "$shots/library.png" 255 255 255 80 300 330 318 2000 >/dev/null
}
# A press that reaches the button before it takes input is pressed again, after a 3-second look; the
# library counts as open once it is still there half a second after it showed (a tool report still on its
# way closes a flyout opened just before it lands).
open_library() {
  xdotool mousemove --window "$window" "${icons_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    library_open && return 0
    sleep 0.2
  done
  return 1
}
steady_library() {
  open_library || return 1
  sleep 0.5
  library_open
}
# The library's first icon is drawn, in the icon set's dark grey, once its picture has loaded.
icon_listed() {
  screenshot listed && shot_check count "$shots/listed.png" 46 52 52 85 325 118 358 100 >/dev/null
}
icon_tool_active() {
  screenshot armed && ! library_open && shot_check colour-at "$shots/armed.png" 24 423 231 240 255 >/dev/null
}
select_shown() { screenshot select && shot_check colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null; }
pick_first_icon() {
  wait_for "the icon library" steady_library
  wait_for "the library's icons" icon_listed
  xdotool mousemove --window "$window" "${first_icon[@]}" click 1
  wait_for "the library closed and the icon tool active" icon_tool_active
}

# 1. A click places a 48 × 48 icon centred on the pointer.
pick_first_icon
screenshot before-click
xdotool mousemove --window "$window" "${click_at[@]}" click 1
clicked_shown() {
  screenshot clicked &&
    "$python" "$shot_tool" changed "$shots/before-click.png" "$shots/clicked.png" "${click_area[@]}" 150 >"$work/click.out"
}
wait_for "an icon where the board was clicked" clicked_shown
echo "clicked icon: $(cat "$work/click.out")"
wait_for "the select tool active again" select_shown

# 2. A drag of 120 × 120 places an icon that fills the dragged box.
pick_first_icon
screenshot before-drag
xdotool mousemove --window "$window" "${drag_from[@]}" mousedown 1
move_in_steps "${drag_from[@]}" "${drag_to[@]}"
screenshot dragging
xdotool mouseup 1
dragged_shown() {
  screenshot dragged &&
    "$python" "$shot_tool" changed "$shots/before-drag.png" "$shots/dragged.png" "${drag_area[@]}" 900 >"$work/drag.out"
}
wait_for "a larger icon filling the dragged box" dragged_shown
echo "dragged icon: $(cat "$work/drag.out")"
wait_for "the select tool active after the drag" select_shown

# 3. The demo board's icons lie left of the first view: a right-button drag by (700, -300) brings the
# icons at world y 330 to screen y 413, the reaction emoji to 503 and the text to 583, its emoji (the
# system emoji atlas's dark grey, unlike the text's near black) right of its last word.
drag_board_with_right_button 600 600 700 -300
tinted_heart=(229 57 53)
demo_shown() {
  screenshot demo-icons &&
    "$python" "$shot_tool" colour-box "$shots/demo-icons.png" "${tinted_heart[@]}" 250 380 330 450 200 >"$work/demo.out" &&
    shot_check count "$shots/demo-icons.png" 60 63 70 350 592 378 620 40 >>"$work/demo.out"
}
wait_for "the demo board's tinted icon" demo_shown
echo "demo icons: $(cat "$work/demo.out")"

stop_program
echo "icon tool end to end: $SECONDS s, screenshots in $shots"
