#!/usr/bin/env bash
# remote_cursors_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run (signed in as the demo user, user name "demo") and a second program signed in as the demo
#   guest ("guest") on the same board, side by side on a wide virtual display, and checks that each window
#   shows the other user's cursor where that user's pointer is, labelled with that user's name (a label as
#   wide as "Desktop", the name sent when none is known, would fail). Every step waits
#   for what it needs, up to 30 s. The screenshots are kept in BUILD_DIR/test-output/e2e/remote_cursors.
set -euo pipefail

export KAVELO_E2E_SCREEN=2100x800
source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/remote_cursors"
board_shots="$source_dir/tests/e2e/board_shots.py"

e2e_start
start_guest guest@kavelo.local guest
guest_board() { guest_shot guest_board && shot_check colour-at "$shots/guest_board.png" 362 383 66 165 245 >/dev/null; }
wait_for "the guest's board" guest_board

# Both programs show the board at its first view, so a pointer at a window position of one shows at the
# same position of the other. A spot with nothing drawn to its right and below: the label is measured
# against the bare board.
at=(260 690)

# shows_cursor TAKE BEFORE NAME: TAKE's newest screenshot shows NAME's cursor at the spot, beside BEFORE.
shows_cursor() {
  "$1" "$2_now" && "$python" "$board_shots" cursor-label "$shots/$2.png" "$shots/$2_now.png" "${at[@]}" "$3" \
    >"$work/label.out"
}
nudge() { xdotool mousemove --window "$1" $((at[0] + 1)) "${at[1]}" mousemove --window "$1" "${at[@]}"; }

# settled TAKE NAME: two screenshots a moment apart that agree around the spot (fonts still arriving change
# the board's texts), the second kept as NAME.
settled() {
  "$1" "$2_a" && sleep 0.3 && "$1" "$2" &&
    [ "$("$python" "$board_shots" cursor-label "$shots/$2_a.png" "$shots/$2.png" "${at[@]}" none)" = "no cursor label" ]
}

# The demo user's pointer over its own window: the guest sees "demo" there.
xdotool mousemove --window "$guest" 900 700
wait_for "the guest's board settled" settled guest_shot guest_before
demo_seen() { nudge "$window" && shows_cursor guest_shot guest_before "demo"; }
wait_for "the demo user's cursor in the guest's window" demo_seen
echo "guest's window: $(cat "$work/label.out")"

# The guest's pointer over the guest's window: the demo user sees "guest".
xdotool mousemove --window "$window" 900 700
wait_for "the demo user's board settled" settled screenshot demo_before
guest_seen() { nudge "$guest" && shows_cursor screenshot demo_before "guest"; }
wait_for "the guest's cursor in the demo user's window" guest_seen
echo "demo user's window: $(cat "$work/label.out")"

stop_program
wait "$guest_pid" 2>/dev/null || true
echo "PASS"
