#!/usr/bin/env bash
# layout_tool_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives the "Макет" tool with xdotool
#   on the demo board:
#   1. "Макет", then a drag on an empty part of the board: a container of the dragged size appears, its
#      slate border and pale fill (#F8FAFC at alpha 64/255) drawn, the select tool active again and the
#      container selected (its toolbar shows above it);
#   2. a step out and a drag of the view bring the demo board's two containers into view, their members
#      arranged inside them: the grid's four shapes in two columns, the flow's three notes in one row;
#   3. one more step out brings the blue rectangle at the world's origin into view; the select tool drags
#      it into the grid container below the four shapes: it joins as a third row's first member, scaled
#      down to its cell while the four shapes close up, and Ctrl+Z puts it back where it stood.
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
# The board's part of the window: right of the tool palette, above the zoom controls.
board_area=(80 60 1000 700)
# After one more step out and a drag of the view by 150 pixels to the left, the grid container lies here,
# above the flow container.
grid_area=(65 100 480 440)

layout_active() { screenshot tool && shot_check colour-at "$shots/tool.png" 24 343 231 240 255 >/dev/null; }
select_shown() { screenshot select && shot_check colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null; }

# 1. The tool draws a container of the dragged size and hands over to the select tool with it selected. A
#    press that reached the palette before it took input is pressed again.
press_layout() {
  xdotool mousemove --window "$window" "${layout_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    layout_active && return 0
    sleep 0.2
  done
  return 1
}
wait_for "the layout tool active" press_layout
xdotool mousemove --window "$window" "${drag_from[@]}" mousedown 1
move_in_steps "${drag_from[@]}" "${drag_to[@]}"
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

# 3. The select tool drags the demo board's blue rectangle into the grid container, below its four shapes:
#    the rectangle shows in the first cell of a third row; Ctrl+Z takes it back out to where it stood.
blue_at() { "$python" "$layout_tool" find "$shots/$1.png" "${board_area[@]}" 66 165 245; }
# One more step out and the view dragged left bring the rectangle at the world's origin into view beside
# the containers.
xdotool mousemove --window "$window" "${zoom_out[@]}" click 1
sleep 1
drag_board_with_right_button 600 650 -150 0
# The step out animates: the places count once two screenshots in a row agree on them.
places=""
wider_settled() {
  screenshot wider || return 1
  local now
  now=$(blue_at wider && "$python" "$layout_tool" find "$shots/wider.png" "${grid_area[@]}" 227 242 253 &&
    "$python" "$layout_tool" find "$shots/wider.png" "${grid_area[@]}" 232 245 233) || return 1
  [ "$now" = "$places" ] && return 0
  places=$now
  sleep 0.3
  return 1
}
wait_for "the blue rectangle beside the grid container, settled" wider_settled
sed -n 1p <<<"$places" >"$work/blue.out"
sed -n 2p <<<"$places" >"$work/first.out"
sed -n 3p <<<"$places" >"$work/third.out"
read -r blue_x blue_y <"$work/blue.out"
read -r column_x top_y <"$work/first.out"
read -r _ bottom_y <"$work/third.out"
# Below the second row of shapes, still inside the container: its rows are 154 world units apart, and with
# a fifth member a third row takes the container's lowest 87.
drop_x=$column_x
drop_y=$((bottom_y + (bottom_y - top_y) * 72 / 154))
echo "blue rectangle at ($blue_x, $blue_y), dropped at ($drop_x, $drop_y)"
xdotool mousemove --window "$window" "$blue_x" "$blue_y" mousedown 1
# A short first step starts the drag where the rectangle was grabbed.
xdotool mousemove --window "$window" $((blue_x - 8)) "$blue_y"
for step in $(seq 1 20); do
  xdotool mousemove --window "$window" $((blue_x - 8 + (drop_x - blue_x + 8) * step / 20)) \
    $((blue_y + (drop_y - blue_y) * step / 20))
  sleep 0.02
done
sleep 0.3
screenshot joining
xdotool mouseup 1
# Without the selection, its toolbar leaves the container's shapes in view.
xdotool key --window "$window" Escape
joined_shown() {
  screenshot joined &&
    "$python" "$layout_tool" joined "$shots/joined.png" "${grid_area[@]}" "$bottom_y" >"$work/joined.out"
}
wait_for "the blue rectangle in a third row of the grid" joined_shown
echo "joined: $(cat "$work/joined.out")"
xdotool key --window "$window" ctrl+z
put_back() {
  screenshot put-back && blue_at put-back >"$work/put-back.out" &&
    read -r x y <"$work/put-back.out" && ((x - blue_x < 3 && blue_x - x < 3 && y - blue_y < 3 && blue_y - y < 3))
}
wait_for "the blue rectangle back where it stood after Ctrl+Z" put_back
echo "put back at: $(cat "$work/put-back.out")"

stop_program
echo "layout tool end to end: $SECONDS s, screenshots in $shots"
