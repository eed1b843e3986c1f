#!/usr/bin/env bash
# realistic_board_drag_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3 SEED_TOOL
#   Runs scripts/run on a virtual display with the welcome board replaced by a generated realistic board of
#   10,000 elements (SEED_TOOL writes the local service's seed, the whole board in view), waits for the board
#   to settle, then presses the free shape nearest the board's middle with the left button and moves it
#   180 px to the right in 180 pointer moves 16 ms apart. It counts the board canvas's paints (its trace
#   lines) while the moves last and prints the frame rate against its goal of 30 frames/s. A run whose board
#   never shows, that paints nothing during the drag or after which nothing along the path changed fails; a
#   slow rate is printed, not failed (software GL on a shared machine sets it). KAVELO_E2E_ELEMENTS replaces the 10,000; KAVELO_E2E_IN_VIEW zooms in to about that many elements in
#   view. Screenshots are kept in
#   BUILD_DIR/test-output/e2e/realistic_board_drag.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
seed_tool=$5
shots="$build_dir/test-output/e2e/realistic_board_drag"
elements=${KAVELO_E2E_ELEMENTS:-10000}
work=$KAVELO_E2E_WORK
run_dir="$work/run"
rm -rf "$shots"
mkdir -p "$shots"

now_ms() { date +%s%3N; }
paints() { grep -c 'board canvas paint' "$work/run.log" || true; }

"$seed_tool" "$elements" "$source_dir/assets/demo/seed.json" "$work/seed.json" ${KAVELO_E2E_IN_VIEW:+"$KAVELO_E2E_IN_VIEW"} \
  >"$work/seed.out" ||
  { cat "$work/seed.out" >&2; echo "FAIL: the realistic seed could not be written" >&2; exit 1; }
read -r _ view_x view_y zoom < <(grep '^view ' "$work/seed.out")
read -r _ shape_x shape_y < <(grep '^shape ' "$work/seed.out")
# The board canvas fills the 1024 × 768 window below the 38 px tab strip: the view's centre shows at
# (512, 403) of the window.
read -r press_x press_y < <(awk -v vx="$view_x" -v vy="$view_y" -v z="$zoom" -v sx="$shape_x" -v sy="$shape_y" \
  'BEGIN { printf "%d %d\n", 512 + (sx - vx) * z + 0.5, 403 + (sy - vy) * z + 0.5 }')
echo "board of $elements elements at zoom $zoom; the shape at ($shape_x, $shape_y) shows at ($press_x, $press_y)"

KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 KAVELO_SEED="$work/seed.json" \
  KAVELO_LOG="info,kavelo::desktop::paint=trace" "$source_dir/scripts/run" >"$work/run.log" 2>&1 &
run_pid=$!
wait_for "the window" window_shown
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"
world_ready() { grep -q 'board world_ready = true' "$work/run.log"; }
wait_within 120 "the realistic board" world_ready
# Texts lay out over the first frames: the drag starts once the canvas has not painted for 3 s (a slow
# software-GL frame of the whole board takes seconds).
settled() {
  local before
  before=$(paints)
  sleep 3
  [ "$(paints)" = "$before" ]
}
wait_within 180 "a board without paints for 3 s" settled
screenshot before

moves=()
x=$press_x
for step in $(seq 1 180); do
  x=$((x + 1))
  moves+=(mousemove --window "$window" "$x" "$press_y" sleep 0.016)
done
xdotool mousemove --window "$window" "$press_x" "$press_y" mousedown 1
paints_before=$(paints)
from=$(now_ms)
xdotool "${moves[@]}"
elapsed=$(($(now_ms) - from))
drag_paints=$(($(paints) - paints_before))
xdotool mouseup 1
screenshot after
rate=$(awk -v p="$drag_paints" -v ms="$elapsed" 'BEGIN { printf "%.1f", p * 1000 / ms }')
echo "180 moves in $elapsed ms: $drag_paints board paints, $rate frames/s (goal at least 30)"
cp "$work/run.log" "$shots/run.log"

# The shape left its place and lies at the path's end: the screenshots differ along the path.
path_changed() {
  "$python" - "$shots/before.png" "$shots/after.png" "$press_x" "$press_y" <<'EOF_PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["KAVELO_SOURCE_DIR"], "tools", "screenshot"))
import xwd_png
_, _, before = xwd_png.read_png(sys.argv[1])
_, _, after = xwd_png.read_png(sys.argv[2])
x0, y0 = int(sys.argv[3]), int(sys.argv[4])
changed = sum(1 for y in range(y0 - 8, y0 + 9) for x in range(x0 - 8, x0 + 189)
              if before[y][3 * x:3 * x + 3] != after[y][3 * x:3 * x + 3])
print(f"{changed} pixels along the drag path changed")
sys.exit(0 if changed >= 20 else 1)
EOF_PY
}
KAVELO_SOURCE_DIR="$source_dir" path_changed >"$work/path.out" || fail "the dragged shape did not move"
cat "$work/path.out"

stop_program
((drag_paints > 0)) || { echo "FAIL: the board was not painted once while its shape was dragged" >&2; exit 1; }
awk -v r="$rate" 'BEGIN { exit !(r >= 30) }' || echo "goal missed: $rate frames/s while dragging, under 30"
echo "realistic board drag end to end: passed"
