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

if [ -z "${KAVELO_E2E_ON_DISPLAY:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  mkdir -p "$work/home"
  unset QUILLMERE_API QUILLMERE_ASSET_BASE QUILLMERE_SESSION_FILE QUILLMERE_CACHE_DIR QUILLMERE_EMAIL \
    QUILLMERE_PASSWORD QUILLMERE_BOARD_ID QUILLMERE_SNAPSHOT XDG_CONFIG_HOME XDG_CACHE_HOME QT_QPA_PLATFORM \
    KAVELO_DEMO_EMAIL KAVELO_DEMO_PASSWORD
  status=0
  HOME="$work/home" KAVELO_E2E_ON_DISPLAY=1 KAVELO_E2E_WORK="$work" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@" || status=$?
  exit "$status"
fi

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
work=$KAVELO_E2E_WORK
run_dir="$work/run"
shots="$build_dir/test-output/e2e/file_upload"
rm -rf "$shots"
mkdir -p "$shots"
shot_tool="$source_dir/tests/e2e/image_shots.py"

run_pid=""
# Closing the window ends the program, and scripts/run then stops the local service.
stop_program() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    "$x11_window" close Kavelo >/dev/null 2>&1 || true
    wait "$run_pid" 2>/dev/null || true
  fi
}
fail() {
  echo "FAIL: $*" >&2
  for file in "$work"/*.out; do [ -f "$file" ] && { echo "--- $file" >&2; cat "$file" >&2; }; done
  stop_program
  for file in "$run_dir/local-service.log" "$run_dir/requests.log"; do
    [ -f "$file" ] && { echo "--- $file" >&2; tail -n 60 "$file" >&2; }
  done
  exit 1
}

# Waits for a condition (a shell command) for up to LIMIT seconds; fails when the program ends first.
wait_within() {
  local limit=$1 what=$2
  shift 2
  local until=$((SECONDS + limit))
  until "$@"; do
    kill -0 "$run_pid" 2>/dev/null || fail "the program ended before: $what"
    ((SECONDS < until)) || fail "$what did not happen within $limit s"
    sleep 0.1
  done
}
wait_for() { wait_within 30 "$@"; }

window=""
window_shown() {
  window=$(xdotool search --onlyvisible --name '^Kavelo$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}

# screenshot NAME: the program's window as NAME.png among the kept screenshots.
screenshot() {
  xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null &&
    "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/shot.xwd" "$shots/$1.png"
}

# count SHOT NAME R G B LEFT TOP RIGHT BOTTOM AT_LEAST: enough pixels of the colour in the box.
count() {
  local shot=$1 name=$2
  shift 2
  "$python" "$shot_tool" count "$shots/$shot.png" "$@" >"$work/$name.out"
}

# The file to upload: a text file, so its card's badge is "TXT" in black.
upload_file="$work/e2e-notes.txt"
printf 'A file placed on the board by the end-to-end test.\n' >"$upload_file"

KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" "$source_dir/scripts/run" >"$work/run.log" 2>&1 &
run_pid=$!
wait_for "the window" window_shown
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"

# The board is there once its first shape, the blue rectangle at the world's origin, shows.
board_drawn() {
  screenshot board && "$python" "$shot_tool" colour-at "$shots/board.png" 362 383 66 165 245 >/dev/null
}
wait_for "the demo board" board_drawn

# 1. The demo cards lie left of the first view: the right button drags the board 500 pixels right and
#    100 up, which puts the PDF card's centre at (342, 263) and the text file's at (342, 543).
xdotool mousemove --window "$window" 300 700 mousedown 3
for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove --window "$window" $((300 + 50 * step)) $((700 - 10 * step)); done
xdotool mouseup 3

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

# 2. "Медиа" in the tool palette (the upload icon), then its fourth entry, "File"; the file dialog takes the
#    typed path. Positions are the window's own pixels of the 1024 × 768 layout.
media_button=(37 462)
file_entry=(128 496)

# The entries' card, once open, shows their dark labels where the board has nothing dark. A press that
# reaches the button before it takes input is pressed again, after a 3-second look for the card.
entries_open() { screenshot media-open && count media-open entries 60 60 60 90 385 250 545 200; }
open_media_entries() {
  xdotool mousemove --window "$window" "${media_button[@]}" click 1
  local until=$((SECONDS + 3))
  while ((SECONDS < until)); do
    entries_open && return 0
    sleep 0.2
  done
  return 1
}
wait_for "the media entries" open_media_entries
dialog=""
dialog_shown() {
  dialog=$(xdotool search --onlyvisible --name 'Выберите файл' 2>/dev/null | head -n 1) && [ -n "$dialog" ]
}
xdotool mousemove --window "$window" "${file_entry[@]}" click 1
wait_for "the file dialog" dialog_shown
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$upload_file"
xdotool key Return

upload_logged() { grep -q '^POST /api/v1/boards/demo-welcome/files$' "$run_dir/requests.log" 2>/dev/null; }
wait_within 15 "the upload in the request log" upload_logged

# The card is placed at the view centre, (512, 403) below the 39-pixel tab bar at zoom 1, and selected:
# its black "TXT" badge centred at (482, 375) and its name in black under the card.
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
