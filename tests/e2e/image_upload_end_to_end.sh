#!/usr/bin/env bash
# image_upload_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. the demo board, moved up with the right button, shows its still picture and its GIF, whose frame
#      changes between two screenshots;
#   2. "Медиа" → "Image", a PNG path typed into the file dialog: the uploaded picture appears centred in the
#      view.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/image_upload for the developer.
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
shots="$build_dir/test-output/e2e/image_upload"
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
  for file in "$work/demo.out" "$work/upload.out"; do [ -f "$file" ] && cat "$file" >&2; done
  stop_program
  for file in "$work/run.out" "$run_dir/local-service.log"; do
    [ -f "$file" ] && { echo "--- $file" >&2; tail -n 60 "$file" >&2; }
  done
  exit 1
}

# Waits for a condition (a shell command) for up to 30 s; fails when the program ends first.
wait_for() {
  local what=$1
  shift
  local until=$((SECONDS + 30))
  until "$@"; do
    kill -0 "$run_pid" 2>/dev/null || fail "the program ended before: $what"
    ((SECONDS < until)) || fail "$what did not happen within 30 s"
    sleep 0.1
  done
}

window=""
window_shown() {
  window=$(xdotool search --onlyvisible --name '^Kavelo$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}

# screenshot NAME: the program's window as NAME.png among the kept screenshots.
screenshot() {
  xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null &&
    "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/shot.xwd" "$shots/$1.png"
}

# The picture the test uploads: a muted blue that nothing else on the board has (the demo pictures are all
# saturated colours, the board's own blue is lighter).
upload_png="$work/upload-orange.png"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=0x2060a0:size=200x100" -frames:v 1 \
  "$upload_png" || fail "the picture to upload could not be made"

KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.out" 2>&1 &
run_pid=$!
wait_for "the window" window_shown
# xdotool's window-relative positions are in the window's own pixels, as the screenshots are.
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"

# The board is there once its first shape, the blue rectangle at the world's origin, shows.
board_drawn() {
  screenshot board && "$python" "$shot_tool" colour-at "$shots/board.png" 362 383 66 165 245 >/dev/null
}
wait_for "the demo board" board_drawn

# 1. The demo pictures lie below the first view: the right button drags the board up by 400 pixels.
xdotool mousemove --window "$window" 700 650 mousedown 3
for y in 600 550 500 450 400 350 300 250; do xdotool mousemove --window "$window" 700 "$y"; done
xdotool mouseup 3

# Two screenshots taken one right after the other: the GIF's frames last 200 ms and its loop 2 s, so
# pictures taken further apart could land on the same frame.
demo_animated() {
  screenshot demo-a && screenshot demo-b &&
    "$python" "$shot_tool" animated "$shots/demo-a.png" "$shots/demo-b.png" >"$work/demo.out"
}
wait_for "both demo pictures, the GIF animating" demo_animated
echo "demo board: $(cat "$work/demo.out")"

# 2. "Медиа" in the tool palette (the upload icon), then its first entry, "Image"; the file dialog takes the
#    typed path. Positions are the window's own pixels of the 1024 × 768 layout.
media_button=(37 462)
image_entry=(137 397)
# The middle of the board's canvas, below the 39-pixel tab bar: where an upload is placed at zoom 1.
canvas_centre=(512 403)

# The entries' white card covers the still demo picture's green bar at (200, 500) once it is open. A press
# that reaches the button before it takes input is pressed again, after a 3-second look for the card.
entries_open() { screenshot media-open && "$python" "$shot_tool" colour-at "$shots/media-open.png" 200 500 255 255 255 >/dev/null; }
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
  dialog=$(xdotool search --onlyvisible --name 'Выберите изображение' 2>/dev/null | head -n 1) && [ -n "$dialog" ]
}
xdotool mousemove --window "$window" "${image_entry[@]}" click 1
wait_for "the file dialog" dialog_shown
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$upload_png"
xdotool key Return

upload_centred() {
  screenshot uploaded &&
    "$python" "$shot_tool" centred "$shots/uploaded.png" 32 96 160 "${canvas_centre[@]}" >"$work/upload.out"
}
wait_for "the uploaded picture in the middle of the view" upload_centred
echo "upload: $(cat "$work/upload.out")"

stop_program
echo "image upload end to end: $SECONDS s, screenshots in $shots"
