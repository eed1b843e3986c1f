#!/usr/bin/env bash
# animation_tool_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives the "Анимация" flyout with
#   xdotool on the demo board:
#   1. within 15 s of the start the demo board's two animations show and play: two screenshots half a
#      second apart differ inside the paper plane's and the laughing cat's boxes and nowhere else; the
#      request log holds the cat's document, its name percent-encoded;
#   2. on an empty stretch of the board (the view moved up past the demo board's top), "Анимация", then
#      "Paper Plane", then a click: a new paper plane appears about the clicked point and plays, and the
#      select tool is active again;
#   3. "Paper Plane" again, then a drag: a larger one fills the dragged box and plays; Ctrl+Z takes it
#      away again, leaving the clicked one.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/animation_tool for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/animation_tool"
shot_tool="$source_dir/tests/e2e/sticker_shots.py"
png_tool="$source_dir/tools/screenshot/xwd_png.py"

started=$SECONDS
e2e_start

# Positions are the window's own pixels of the 1024 × 768 layout at the demo board's first view (zoom 1,
# the board point (x, y) at (x + 362, y + 383)): the paper plane of 140 at (163, 268) and the laughing cat
# of 100 at (397, 126).
plane_box=(455 581 595 721)
cat_box=(709 459 809 559)
animation_button=(37 546)
paper_plane_entry=(146 549)

# 1. Both seeded animations play: a pair of screenshots half a second apart differs inside each box (by
# more than a few pixels) and matches everywhere else. The pair is taken again until it shows that, for
# the fonts and pictures still landing right after the start change the board too.
seeded_playing() {
  screenshot seeded-a && sleep 0.5 && screenshot seeded-b &&
    "$python" "$shot_tool" changed "$shots/seeded-a.png" "$shots/seeded-b.png" "${plane_box[@]}" 40 >"$work/plane.out" &&
    "$python" "$shot_tool" changed "$shots/seeded-a.png" "$shots/seeded-b.png" "${cat_box[@]}" 20 >"$work/cat.out" &&
    "$python" "$png_tool" compare "$shots/seeded-a.png" "$shots/seeded-b.png" --tolerance 8 --max-share 0 \
      --skip "$(IFS=,; echo "${plane_box[*]}")" --skip "$(IFS=,; echo "${cat_box[*]}")" >"$work/elsewhere.out"
}
# The 15 s count (times e2e_scale) from the program's start: e2e_start has used part of it.
seeded_by=$((started + $(e2e_seconds 15)))
E2E_LIMIT_TEXT="within $((seeded_by - started)) s of the start (15 s times $e2e_scale)" \
  wait_until $((seeded_by > SECONDS + 1 ? seeded_by : SECONDS + 1)) \
  "the seeded animations playing in their boxes only" seeded_playing
echo "seeded animations: plane $(cat "$work/plane.out"), cat $(cat "$work/cat.out")"
grep -qx 'GET /assets/lottie/laughing%20cat.json' "$run_dir/requests.log" ||
  fail "the request log holds no GET /assets/lottie/laughing%20cat.json"

# 2. The view moves down by 500, so the strip above the demo board's top edge (world y −480) fills the
# upper half of the window: nothing lies there.
drag_board_with_right_button 600 200 0 500
sleep 0.5

# The flyout's white card beside its entries; the tool counts as picked once the card has gone and the
# palette's "Анимация" button is highlighted.
flyout_open() {
  screenshot flyout && "$python" "$shot_tool" colour-box "$shots/flyout.png" 255 255 255 200 460 270 640 8000 >/dev/null
}
# A press that reaches the button before it takes input is pressed again, after a 3-second look; the
# flyout counts as open once it is still there half a second after it showed.
open_flyout() {
  xdotool mousemove --window "$window" "${animation_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    flyout_open && return 0
    sleep 0.2
  done
  return 1
}
steady_flyout() {
  open_flyout || return 1
  sleep 0.5
  flyout_open
}
tool_armed() {
  screenshot armed && ! flyout_open && shot_check colour-at "$shots/armed.png" 24 546 231 240 255 >/dev/null
}
select_shown() { screenshot select && shot_check colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null; }
pick_paper_plane() {
  wait_for "the animation flyout" steady_flyout
  xdotool mousemove --window "$window" "${paper_plane_entry[@]}" click 1
  wait_for "the flyout closed and the animation tool active" tool_armed
}
# plays NAME X0 Y0 X1 Y1: two screenshots half a second apart differ inside the box.
plays() {
  local name=$1
  shift
  screenshot "$name-a" && sleep 0.5 && screenshot "$name-b" &&
    "$python" "$shot_tool" changed "$shots/$name-a.png" "$shots/$name-b.png" "$@" 40 >"$work/$name-plays.out"
}

# A click places a 200 × 200 animation centred on the pointer.
click_at=(400 230)
click_area=(300 130 500 330)
pick_paper_plane
screenshot before-click
xdotool mousemove --window "$window" "${click_at[@]}" click 1
clicked_shown() {
  screenshot clicked &&
    "$python" "$shot_tool" changed "$shots/before-click.png" "$shots/clicked.png" "${click_area[@]}" 150 >"$work/click.out"
}
wait_for "an animation where the board was clicked" clicked_shown
echo "clicked animation: $(cat "$work/click.out")"
wait_for "the select tool active again" select_shown
wait_for "the clicked animation playing" plays clicked "${click_area[@]}"
echo "clicked animation plays: $(cat "$work/clicked-plays.out")"

# 3. A drag of 280 × 240 places a square of 280 centred on the dragged box.
drag_from=(600 130)
drag_to=(880 370)
drag_area=(600 110 880 390)
pick_paper_plane
screenshot before-drag
xdotool mousemove --window "$window" "${drag_from[@]}" mousedown 1
move_in_steps "${drag_from[@]}" "${drag_to[@]}"
screenshot dragging
xdotool mouseup 1
dragged_shown() {
  screenshot dragged &&
    "$python" "$shot_tool" changed "$shots/before-drag.png" "$shots/dragged.png" "${drag_area[@]}" 300 >"$work/drag.out"
}
wait_for "a larger animation filling the dragged box" dragged_shown
echo "dragged animation: $(cat "$work/drag.out")"
wait_for "the select tool active after the drag" select_shown
wait_for "the dragged animation playing" plays dragged "${drag_area[@]}"
echo "dragged animation plays: $(cat "$work/dragged-plays.out")"

# Undo takes the dragged one away: its box is as it was before the drag, while the clicked one plays on.
xdotool key --window "$window" ctrl+z
undone() {
  screenshot undone && ! "$python" "$shot_tool" changed "$shots/before-drag.png" "$shots/undone.png" "${drag_area[@]}" 20 >"$work/undo.out"
}
wait_for "the dragged animation gone after Ctrl+Z" undone
wait_for "the clicked animation playing after the undo" plays after-undo "${click_area[@]}"
echo "after the undo: the dragged box is as before the drag ($(cat "$work/undo.out")), the clicked animation plays"

stop_program
echo "animation tool end to end: $SECONDS s, screenshots in $shots"
