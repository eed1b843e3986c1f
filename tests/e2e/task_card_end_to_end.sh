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
shots="$build_dir/test-output/e2e/task_card"
rm -rf "$shots"
mkdir -p "$shots"
image_tool="$source_dir/tests/e2e/image_shots.py"
shot_tool="$source_dir/tests/e2e/sticker_shots.py"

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
  [ -f "$work/check.out" ] && cat "$work/check.out" >&2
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

KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.out" 2>&1 &
run_pid=$!
wait_for "the window" window_shown
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"

# The board is there once its first shape, the blue rectangle at the world's origin, shows.
board_drawn() {
  screenshot board && "$python" "$image_tool" colour-at "$shots/board.png" 362 383 66 165 245 >/dev/null
}
wait_for "the demo board" board_drawn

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
  screenshot select && "$python" "$image_tool" colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null
}
wait_for "the select tool active again" select_shown

stop_program
echo "task card end to end: $SECONDS s, screenshots in $shots"
