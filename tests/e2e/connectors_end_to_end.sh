#!/usr/bin/env bash
# connectors_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3 GOLDEN
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. within 10 s (times e2e_scale, the machine's factor) of the start the demo board shows its connectors
#      and shape strokes (probed by colour), and once its fonts are in the window matches GOLDEN
#      (KAVELO_UPDATE_GOLDENS=1 writes it instead);
#   2. the shape tool's rectangle dragged on an empty stretch of the board shows its outline while the
#      button is held and the new shape's stroke after the release;
#   3. the demo rectangle that the straight arrow is bound to, dragged down and to the left, takes the
#      arrow's start along while the button is held, and the arrow stays attached after the release.
#   The screenshots are kept in BUILD_DIR/test-output/e2e/connectors for the developer.
set -euo pipefail
# e2e_scale: the limits' factor on this machine as it is now.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_limits.sh"

if [ -z "${KAVELO_E2E_ON_DISPLAY:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  mkdir -p "$work/home"
  unset QUILLMERE_API QUILLMERE_ASSET_BASE QUILLMERE_SESSION_FILE QUILLMERE_CACHE_DIR QUILLMERE_EMAIL \
    QUILLMERE_PASSWORD QUILLMERE_BOARD_ID QUILLMERE_SNAPSHOT XDG_CONFIG_HOME XDG_CACHE_HOME QT_QPA_PLATFORM \
    KAVELO_DEMO_EMAIL KAVELO_DEMO_PASSWORD
  status=0
  HOME="$work/home" KAVELO_E2E_ON_DISPLAY=1 KAVELO_E2E_WORK="$work" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@" || status=$?
  exit "$status"
fi

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
golden=$5
work=$KAVELO_E2E_WORK
run_dir="$work/run"
shots="$build_dir/test-output/e2e/connectors"
rm -rf "$shots"
mkdir -p "$shots"
shot_tool="$source_dir/tests/e2e/connector_shots.py"
png_tool="$source_dir/tools/screenshot/xwd_png.py"

run_pid=""
stop_program() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    "$x11_window" close Kavelo >/dev/null 2>&1 || true
    wait "$run_pid" 2>/dev/null || true
  fi
}
fail() {
  echo "FAIL: $*" >&2
  for file in "$work/probes.out" "$work/outline.out" "$work/compare.out"; do [ -f "$file" ] && cat "$file" >&2; done
  stop_program
  for file in "$work/run.out" "$run_dir/local-service.log"; do
    [ -f "$file" ] && { echo "--- $file" >&2; tail -n 60 "$file" >&2; }
  done
  exit 1
}

# wait_for LIMIT WHAT COMMAND...: the command until it succeeds, up to LIMIT seconds (times e2e_scale)
# after the start.
started=$SECONDS
wait_for() {
  local limit what=$2
  limit=$(e2e_seconds "$1")
  shift 2
  until "$@"; do
    kill -0 "$run_pid" 2>/dev/null || fail "the program ended before: $what"
    ((SECONDS - started < limit)) || fail "$what did not happen within $limit s"
    sleep 0.1
  done
}

window=""
window_shown() {
  window=$(xdotool search --onlyvisible --name '^Kavelo$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}
screenshot() {
  xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null && "$python" "$png_tool" convert "$work/shot.xwd" "$shots/$1.png"
}

KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.out" 2>&1 &
run_pid=$!
wait_for 10 "the window" window_shown
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"

# 1. The demo board's view puts the board point (x, y) at window pixel (x + 362, y + 383). Probed: the
#    solid rectangle's blue stroke, the straight arrow, the database's green outline, the elbow's last run
#    and the dashed curve's purple.
#    The time that counts is when the matching screenshot was taken, not when reading it ended.
shot_at=0
connectors_drawn() {
  shot_at=$((SECONDS - started))
  screenshot connectors &&
    "$python" "$shot_tool" colours-near "$shots/connectors.png" 799 133 21 101 192 1 902 133 55 71 79 1 \
      803 253 46 125 50 2 982 361 0 131 143 1 941 251 106 27 154 8 >"$work/probes.out"
}
wait_for 40 "the demo connectors and strokes" connectors_drawn
((shot_at <= $(e2e_seconds 10))) || fail "the demo connectors and strokes showed only $shot_at s after the start"
echo "connectors and strokes shown in the screenshot taken $shot_at s after the start"

# The demo board's two animations play by themselves, so their boxes (the board point (x, y) shows at
# window pixel (x + 362, y + 383)) are left out of the golden comparison: the paper plane of 140 at
# (163, 268) and the laughing cat of 100 at (397, 126).
animation_boxes=(--skip 455,581,595,721 --skip 709,459,809,559)
matches_golden() {
  screenshot settled && "$python" "$png_tool" compare "$shots/settled.png" "$golden" --tolerance 8 --max-share 0.002 \
    "${animation_boxes[@]}" --diff "$shots/settled-diff.png" >"$work/compare.out"
}
if [ "${KAVELO_UPDATE_GOLDENS:-}" = 1 ]; then
  # Long enough for the fonts to load and the texts to be drawn.
  sleep 8
  screenshot settled
  cp "$shots/settled.png" "$golden"
  echo "golden written: $golden"
else
  wait_for 40 "the window matching $golden" matches_golden
fi

# 2. The shape tool: the shapes button of the palette, then the rectangle of its card.
shapes_button=(37 263)
rectangle_entry=(100 224)
card_open() { screenshot card && "$python" "$shot_tool" colours-near "$shots/card.png" 180 300 255 255 255 0 >/dev/null; }
xdotool mousemove --window "$window" "${shapes_button[@]}" click 1
wait_for 60 "the shapes card" card_open
xdotool mousemove --window "$window" "${rectangle_entry[@]}" click 1
sleep 0.3

# Between the green rectangle and the gradient sticker nothing lies on the board.
box=(470 580 580 700)
xdotool mousemove --window "$window" "${box[0]}" "${box[1]}" mousedown 1
for step in 1 2 3 4 5; do
  xdotool mousemove --window "$window" $((box[0] + (box[2] - box[0]) * step / 5)) $((box[1] + (box[3] - box[1]) * step / 5))
done
outline_while_dragging() { screenshot dragging && "$python" "$shot_tool" outlined "$shots/dragging.png" "${box[@]}" >"$work/outline.out"; }
wait_for 70 "the rectangle's outline while dragging" outline_while_dragging
echo "while dragging: $(cat "$work/outline.out")"
xdotool mouseup 1
stroke_after_release() { screenshot released && "$python" "$shot_tool" outlined "$shots/released.png" "${box[@]}" >"$work/outline.out"; }
wait_for 80 "the new rectangle's stroke" stroke_after_release
echo "after release: $(cat "$work/outline.out")"

# 3. The select tool again (Escape leaves the shape tool), then the demo rectangle at board (470, -250)
#    dragged by (-72, 64). The arrow then runs from the rectangle's right side to the ellipse: its colour
#    lies on that run and no longer where it was drawn before the drag.
xdotool key --window "$window" Escape
sleep 0.3
xdotool mousemove --window "$window" 832 133 mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$window" $((832 - 9 * step)) $((133 + 8 * step))
  sleep 0.05
done
arrow_follows() {
  screenshot "$1" && "$python" "$shot_tool" colours-near "$shots/$1.png" 823 181 55 71 79 3 >"$work/probes.out" &&
    ! "$python" "$shot_tool" colours-near "$shots/$1.png" 900 133 55 71 79 2 >/dev/null
}
wait_for 110 "the bound arrow following the dragged rectangle" arrow_follows arrow-dragging
echo "while dragging the bound rectangle: the arrow follows"
xdotool mouseup 1
arrow_attached() { screenshot arrow-released && "$python" "$shot_tool" colours-near "$shots/arrow-released.png" 823 181 55 71 79 3 >"$work/probes.out"; }
wait_for 120 "the bound arrow attached after the release" arrow_attached
echo "after release: the arrow stays attached"

stop_program
echo "connectors end to end: $SECONDS s, screenshots in $shots"
