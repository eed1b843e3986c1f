#!/usr/bin/env bash
# file_upload_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. the demo board, moved right with the right button, shows its two file cards with their badges (the
#      PDF's red, the text file's black) and their names under them;
#   2. "Медиа" → "File", a text file made here typed into the file dialog: within 15 s the upload is in the
#      local service's request log, and the card appears in the middle of the view with its black badge
#      and its name under it.
#   Every other step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/file_upload for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/file_upload"
e2e_start

# count SHOT NAME R G B LEFT TOP RIGHT BOTTOM AT_LEAST: enough pixels of the colour in the box.
count() {
  local shot=$1 name=$2
  shift 2
  shot_check count "$shots/$shot.png" "$@" >"$work/$name.out"
}

# The file to upload: a text file, so its card's badge is "TXT" in black.
upload_file="$work/e2e-notes.txt"
printf 'A file placed on the board by the end-to-end test.\n' >"$upload_file"

# 1. The demo cards lie left of the first view: the right button drags the board 500 pixels right and
#    100 up, which puts the PDF card's centre at (342, 263) and the text file's at (342, 543).
drag_board_with_right_button 300 700 500 -100

# Each badge is a 90 × 35 rounded rectangle centred 30 left of and 28 above its card's centre, with its
# label in white; the name is written in black under the card.
demo_cards_shown() {
  screenshot demo-cards &&
    count demo-cards pdf-badge 219 38 38 270 220 355 251 1500 &&
    count demo-cards pdf-label 255 255 255 285 225 340 246 40 &&
    count demo-cards pdf-name 40 40 40 290 352 395 370 40 &&
    count demo-cards txt-badge 0 0 0 270 500 355 531 1500 &&
    count demo-cards txt-label 255 255 255 285 505 340 526 40 &&
    count demo-cards txt-name 40 40 40 290 632 395 650 40
}
wait_for "the demo cards with their badges and names" demo_cards_shown
echo "demo cards: $(cat "$work/pdf-badge.out"); $(cat "$work/txt-badge.out")"

# 2. "Медиа", then its fourth entry, "File" at (128, 496). The entries' card, once open, shows their dark
#    labels where the board has nothing dark.
entries_open() { screenshot media-open && count media-open entries 60 60 60 90 385 250 545 200; }
upload_through_media_entry 128 496 'Выберите файл' "$upload_file" entries_open

upload_logged() { grep -q '^POST /api/v1/boards/demo-welcome/files$' "$run_dir/requests.log" 2>/dev/null; }
wait_within 15 "the upload in the request log" upload_logged

# The card is placed at the view centre, (512, 403) below the 39-pixel tab bar at zoom 1, and selected:
# its black "TXT" badge centred at (482, 375) with the label in white, and its name in black under the card.
card_placed() {
  screenshot uploaded &&
    count uploaded badge 0 0 0 440 360 525 391 1500 &&
    count uploaded label 255 255 255 455 365 510 386 40 &&
    count uploaded name 40 40 40 430 490 565 512 40
}
wait_within 15 "the uploaded file's card in the middle of the view" card_placed
echo "upload: $(cat "$work/badge.out"); name $(cat "$work/name.out")"

stop_program
echo "file upload end to end: $SECONDS s, screenshots in $shots"
