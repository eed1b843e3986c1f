#!/usr/bin/env bash
# layout_tool_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives the "Макет" tool with xdotool
#   on the demo board:
#   1. "Макет", then a drag on an empty part of the board: a container of the dragged size appears, its
#      slate border and pale fill (#F8FAFC at alpha 64/255) drawn, the select tool active again and the
#      container selected (its toolbar shows above it);
#   2. a step out and a drag of the view bring the demo board's two containers into view, their members
#      arranged inside them: the grid's four shapes in two columns, the flow's three notes in one row.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/layout_tool for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/layout_tool"
layout_tool="$source_dir/tests/e2e/layout_shots.py"

e2e_start

# Positions are the window's own pixels of the 1024 × 768 layout at the demo board's first view (zoom 1,
# the world's origin at (362, 383)).
layout_button=(37 343)
# The free stretch under the green rectangle, left of the gradient note.
drag_from=(255 640)
drag_to=(575 740)
# The container's toolbar ("Sort: Manual" and the element actions) shows above it once it is selected.
toolbar_band=(185 584 645 612)
zoom_out=(890 734)
# After one step out and a drag of the view by 860 pixels to the right, the demo board's two
# containers lie here, left of its file cards.
demo_area=(65 100 480 700)

layout_active() { screenshot tool && shot_check colour-at "$shots/tool.png" 24 343 231 240 255 >/dev/null; }
select_shown() { screenshot select && shot_check colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null; }

# 1. The tool draws a container of the dragged size and hands over to the select tool with it selected. A
#    press that reached the palette before it took input is pressed again.
press_layout() {
  xdotool mousemove --window "$window" "${layout_button[@]}" click 1
  local until=$((SECONDS + 3))
  while ((SECONDS < until)); do
    layout_active && return 0
    sleep 0.2
  done
  return 1
}
wait_for "the layout tool active" press_layout
xdotool mousemove --window "$window" "${drag_from[@]}" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --window "$window" $((drag_from[0] + (drag_to[0] - drag_from[0]) * step / 10)) \
    $((drag_from[1] + (drag_to[1] - drag_from[1]) * step / 10))
done
screenshot dragging
xdotool mouseup 1
drawn_shown() {
  screenshot drawn && "$python" "$layout_tool" container "$shots/drawn.png" "${drag_from[@]}" "${drag_to[@]}" >"$work/drawn.out"
}
wait_for "a drawn container" drawn_shown
echo "drawn container: $(cat "$work/drawn.out")"
wait_for "the select tool active after drawing" select_shown
# Selected: the container's toolbar appeared above it, where the drag showed bare board.
selected_shown() {
  screenshot selected && "$python" "$source_dir/tests/e2e/sticker_shots.py" changed "$shots/dragging.png" \
    "$shots/selected.png" "${toolbar_band[@]}" 3000 >"$work/selected.out"
}
wait_for "the drawn container selected with its toolbar" selected_shown
echo "container toolbar: $(cat "$work/selected.out")"

# 2. Escape ends the selection; one step out and the view dragged right show the demo board's containers:
#    the grid's four shapes in two columns and two rows, the flow's three notes in one row below them.
xdotool key --window "$window" Escape
xdotool mousemove --window "$window" "${zoom_out[@]}" click 1
# The step out animates; the view is dragged once it has settled.
sleep 1
drag_board_with_right_button 300 650 430 0
sleep 0.3
drag_board_with_right_button 300 650 430 0
arranged() {
  screenshot demo-containers && "$python" "$layout_tool" arranged "$shots/demo-containers.png" "${demo_area[@]}" >"$work/arranged.out"
}
wait_for "the demo board's containers with their members arranged" arranged
echo "demo containers: $(cat "$work/arranged.out")"

stop_program
echo "layout tool end to end: $SECONDS s, screenshots in $shots"
