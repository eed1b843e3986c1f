#!/usr/bin/env bash
# task_card_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and, on the demo board:
#   1. zooms out to 50 % and waits for the demo's three task cards above the shapes: the first one's status
#      badge (#F59E0B) and the pinned one's white panel show;
#   2. picks "Задача" in the palette, clicks an empty part of the board, types "Новая задача" and presses
#      Escape: a white card with dark title ink shows where the board was clicked, and "Выделение" is the
#      active tool again.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/task_card for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/task_card"
shot_tool="$source_dir/tests/e2e/sticker_shots.py"
e2e_start

# 1. Two steps of the zoom control's "−" bring the cards above the shapes into view at 50 %.
zoom_out=(886 734)
at_half() {
  screenshot zoom && "$python" "$shot_tool" colour-box "$shots/zoom.png" 66 165 245 376 364 496 422 3000 >/dev/null
}
for step in 1 2; do
  xdotool mousemove --window "$window" "${zoom_out[@]}" click 1
  sleep 0.8
done
wait_for "the board at 50 %" at_half
cards_shown() {
  screenshot cards &&
    "$python" "$shot_tool" colour-box "$shots/cards.png" 245 158 11 120 120 300 190 20 >"$work/check.out" &&
    "$python" "$shot_tool" colour-box "$shots/cards.png" 255 255 255 330 130 480 175 1500 >>"$work/check.out"
}
wait_for "the demo's task cards" cards_shown
echo "demo cards: $(tr '\n' ' ' <"$work/check.out")"

# 2. "Задача", a click on an empty part of the board, a title typed, Escape.
task_button=(37 626)
place_at=(480 640)
card_area=(380 600 580 680)
xdotool mousemove --window "$window" "${task_button[@]}" click 1
sleep 1
screenshot before-card
xdotool mousemove --window "$window" "${place_at[@]}" click 1
card_placed() {
  screenshot placed && "$python" "$shot_tool" colour-box "$shots/placed.png" 255 255 255 "${card_area[@]}" 3000 >/dev/null
}
wait_for "a card where the board was clicked" card_placed
xdotool type --delay 120 "Новая задача"
sleep 0.5
xdotool key Escape
titled() {
  screenshot titled &&
    "$python" "$shot_tool" changed "$shots/placed.png" "$shots/titled.png" 390 625 560 655 20 >"$work/check.out"
}
wait_for "the typed title on the card" titled
echo "title: $(cat "$work/check.out")"
select_shown() {
  screenshot select && shot_check colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null
}
wait_for "the select tool active again" select_shown

stop_program
echo "task card end to end: $SECONDS s, screenshots in $shots"
