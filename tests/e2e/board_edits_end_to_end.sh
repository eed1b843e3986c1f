#!/usr/bin/env bash
# board_edits_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a wide virtual display with an empty home folder and checks with xdotool that what a
#   user did is what the board shows:
#   1. a click with the text tool opens a text box that takes "Привет" key by key, and ten clicks with
#      nothing typed leave no text element behind;
#   2. a drawn rectangle, resized and refilled, is still resized 1 s and 5 s after the program starts again,
#      and so it is for a second program signed in as the demo guest;
#   3. text typed into a star by the first program is laid out the same in the guest's window.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/board_edits for the developer.
set -euo pipefail

export KAVELO_E2E_SCREEN=2100x800
source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/board_edits"
board_shots="$source_dir/tests/e2e/board_shots.py"

e2e_start
state_db="$run_dir/service/state.sqlite3"

# Positions are the window's own pixels of the 1024 × 768 layout at the first view (zoom 1).
text_tool=(37 183)
text_tool_lit=(24 172)
shape_tool=(37 263)
shape_tool_lit=(24 252)
rect_entry=(100 223)
star_entry=(180 263)
amber=(255 193 7)
lit=(231 240 255)
empty_spot=(150 740)

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
drag() {
  local target=$1 x=$2 y=$3 dx=$4 dy=$5 step
  xdotool mousemove --window "$target" "$x" "$y" mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$target" $((x + dx * step / 8)) $((y + dy * step / 8))
    sleep 0.03
  done
  xdotool mouseup 1
}
lit_at() { screenshot tool && shot_check colour-at "$shots/tool.png" "$1" "$2" "${lit[@]}" >/dev/null; }
pick_text_tool() {
  click "$window" "${text_tool[@]}"
  wait_for "the text tool active" lit_at "${text_tool_lit[@]}"
}
# The palette's shape button, then a shape of its flyout: the drag that follows reaches the shape tool.
pick_shape() {
  click "$window" "${shape_tool[@]}"
  flyout_open() { screenshot flyout && shot_check count "$shots/flyout.png" 255 255 255 80 205 280 320 4000 >/dev/null; }
  wait_for "the shape flyout" flyout_open
  click "$window" "$1" "$2"
  wait_for "the shape tool active" lit_at "${shape_tool_lit[@]}"
}
dark_pixels() { shot_check count "$shots/$1.png" 25 25 25 "$2" "$3" "$4" "$5" 0 | sed -n 's/^\([0-9]*\).*/\1/p'; }

# 1. A click with the text tool, then "Привет" key by key: each key shows in the box.
# The letters are typed on the Russian keyboard layout. On the Latin one xdotool types a letter the map
# lacks through a spare key that it maps for the moment and maps back a fixed pause later; the program reads
# the key map when it handles the change, so a program busy for longer than the pause (a sanitizer build on
# a loaded machine, laying out the new box) read the key after it was mapped back and the letter was lost.
# The layout stays until every letter has shown.
latin_layout=$(setxkbmap -query | sed -n 's/^layout: *//p')
setxkbmap -layout ru
pick_text_tool
click "$window" 300 700
typed=0
for letter in П р и в е т; do
  xdotool type "$letter"
  grew() {
    screenshot typing || return 1
    local now
    now=$(dark_pixels typing 300 700 460 735)
    [ -n "$now" ] && [ "$now" -gt "$typed" ] && typed=$now
  }
  wait_for "the letter $letter in the text box" grew
done
echo "typed: $typed dark pixels in the text box"
xdotool key Escape
setxkbmap -layout "${latin_layout:-us}"
# Ten clicks that type nothing: each empty box goes when its editing ends.
for x in 600 630 660 690 720 750 780 810 840 870; do
  pick_text_tool
  click "$window" "$x" 130
done
xdotool key Escape
one_text_left() { [ "$("$python" "$board_shots" live-texts "$state_db" demo-welcome)" = 1 ]; }
wait_for "the empty text boxes removed" one_text_left
echo "text elements standing: 1"

# 2. A rectangle, drawn, resized by its corner handle and filled amber.
pick_shape "${rect_entry[@]}"
last_shape() { "$python" "$board_shots" last-shape "$state_db" demo-welcome; }
drawn() { screenshot rect && [ "$(last_shape)" = "scale 1.0 1.0 fill None" ]; }
drag "$window" 300 470 80 48
wait_for "the drawn rectangle" drawn
drag "$window" 380 518 40 32
resized() { screenshot resized && last_shape | grep -qv '^scale 1.0 1.0 '; }
wait_for "the resized rectangle" resized
echo "resized: $(last_shape)"
fill_popup() { screenshot popup && shot_check colour-at "$shots/popup.png" 790 541 "${amber[@]}" >/dev/null; }
open_fill() { click "$window" 729 428; sleep 0.5; fill_popup; }
wait_for "the fill colours" open_fill
click "$window" 790 541
filled() { screenshot filled && shot_check colour-at "$shots/filled.png" 405 530 "${amber[@]}" >/dev/null; }
wait_for "the amber fill" filled
xdotool key Escape
sleep 1  # the edits reach the service with the next frames' commits
stop_program

# The program again: the rectangle is as it was left, at once and later.
KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.log" 2>&1 &
run_pid=$!
wait_for "the window again" window_shown
board_drawn() { screenshot board && shot_check colour-at "$shots/board.png" 362 383 66 165 245 >/dev/null; }
wait_for "the demo board again" board_drawn
for at in 1 5; do
  sleep $((at == 1 ? 1 : 4))
  screenshot "restart_${at}s"
  shot_check colour-at "$shots/restart_${at}s.png" 405 530 "${amber[@]}" >/dev/null ||
    fail "${at} s after the restart the rectangle is not resized"
done
echo "restart: resized at 1 s and 5 s"

# The guest's program beside it, on the same service.
start_guest guest@kavelo.local guest
guest_board() { guest_shot guest_board && shot_check colour-at "$shots/guest_board.png" 362 383 66 165 245 >/dev/null; }
wait_for "the guest's board" guest_board
for at in 1 5; do
  sleep $((at == 1 ? 1 : 4))
  guest_shot "guest_${at}s"
  shot_check colour-at "$shots/guest_${at}s.png" 405 530 "${amber[@]}" >/dev/null ||
    fail "${at} s after the guest's start the rectangle is not resized there"
done
echo "guest: resized at 1 s and 5 s"

# 3. A star with "Hi there" typed into it by the first program looks the same in both windows.
pick_shape "${star_entry[@]}"
drag "$window" 500 560 96 96
star_drawn() { screenshot star && shot_check count "$shots/star.png" 0 0 0 500 560 596 656 80 >/dev/null; }
wait_for "the drawn star" star_drawn
xdotool mousemove --window "$window" 548 608 click --repeat 2 --delay 60 1
sleep 0.5
xdotool type --delay 120 "Hi there"
xdotool key Escape
click "$window" "${empty_spot[@]}"
label=(520 585 576 630)
label_alike() {
  screenshot star_text && guest_shot guest_star_text &&
    "$python" "$board_shots" same "$shots/star_text.png" "$shots/guest_star_text.png" "${label[@]}" >"$work/label.out"
}
wait_for "the star's text alike in both windows" label_alike
echo "star label: $(cat "$work/label.out")"

stop_program
wait "$guest_pid" 2>/dev/null || true
echo "PASS"
