#!/usr/bin/env bash
# buttons_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder, on the demo board:
#   1. the demo board's three buttons show left of the blue rectangle: the blue one with an icon and a
#      label, the white one with a label only and the small white one with an icon only;
#   2. the pointer moved onto the white label button turns its body the hover grey #F0F0F0;
#   3. the pointer moved off it gives it its white back.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/buttons for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/buttons"

e2e_start

# The first view has zoom 1 and the world's origin at (362, 383). The buttons are centred on the world's
# x = -210, at y = -50, 0 and 50: 130 × 36 (the blue and the label button) and 36 × 36, so their bodies span
# x 87..217 (and 134..170) with their left parts, clear of icon and label, at x 95.
blue_body=(95 333)
label_body=(95 383)
icon_body=(137 433)
buttons_shown() {
  screenshot buttons &&
    shot_check colour-at "$shots/buttons.png" "${blue_body[@]}" 30 136 229 &&
    shot_check colour-at "$shots/buttons.png" "${label_body[@]}" 255 255 255 &&
    shot_check colour-at "$shots/buttons.png" "${icon_body[@]}" 255 255 255
}
wait_for "the demo board's three buttons" buttons_shown

# 2. The pointer on the label button, right of its label.
xdotool mousemove --window "$window" 205 390
hovered() { screenshot hovered && shot_check colour-at "$shots/hovered.png" "${label_body[@]}" 240 240 240; }
wait_for "the hover grey on the label button" hovered

# 3. The pointer on empty board below the buttons.
xdotool mousemove --window "$window" 150 520
left() {
  screenshot left && shot_check colour-at "$shots/left.png" "${label_body[@]}" 255 255 255 &&
    shot_check colour-at "$shots/left.png" "${blue_body[@]}" 30 136 229
}
wait_for "the label button white again" left

stop_program
echo "the demo buttons show, and the hover grey comes and goes with the pointer"
