# The steps the end-to-end tests that drive the running program share; sourced by them, never run.
#
# e2e_on_display "$@" re-runs the calling script on a virtual display (1280 × 1024, or KAVELO_E2E_SCREEN's
# WIDTHxHEIGHT) with an empty home folder and none of the caller's settings or services, and exits with its
# status; inside that run it returns at once.
# Inside, the script sets source_dir, build_dir, x11_window, python and shots, then calls e2e_start, which
# starts scripts/run and waits for the 1024 × 768 window. The helpers below wait for what they need, fail
# with what the run printed and always close the program. Every limit in these scripts is seconds on an
# idle, fast machine, multiplied by e2e_scale (e2e_limits.sh): the build's, the machine's speed and its load.

# Status of a run whose display never answered: xvfb-run -a can hand out a display number another server
# takes at the same moment, and then either its server does not start or the script finds no display. Such
# a run (one that never saw its display, or whose program could not reach it) is started again on a new
# display, at most three times. The server runs with -noreset: by default it resets whenever its last
# client leaves, and a client connecting during the reset (the program starting while a probe such as
# xwininfo quits) is refused with "could not connect to display".
display_lost=75

# e2e_scale and e2e_cpu_scale: the limits' factors on this machine as it is now; the waits below use the first.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_limits.sh"

e2e_on_display() {
  if [ -n "${KAVELO_E2E_ON_DISPLAY:-}" ]; then
    local until=$((SECONDS + $(e2e_seconds 5)))
    until xdpyinfo >/dev/null 2>&1; do
      ((SECONDS < until)) || exit "$display_lost"
      sleep 0.1
    done
    touch "$KAVELO_E2E_WORK/display_answered"
    return 0
  fi
  local home_work
  home_work=$(mktemp -d)
  # shellcheck disable=SC2064  # the folder is fixed now
  trap "rm -rf -- '$home_work'" EXIT
  mkdir -p "$home_work/home"
  unset QUILLMERE_API QUILLMERE_ASSET_BASE QUILLMERE_SESSION_FILE QUILLMERE_CACHE_DIR QUILLMERE_EMAIL \
    QUILLMERE_PASSWORD QUILLMERE_BOARD_ID QUILLMERE_SNAPSHOT XDG_CONFIG_HOME XDG_CACHE_HOME QT_QPA_PLATFORM \
    KAVELO_DEMO_EMAIL KAVELO_DEMO_PASSWORD
  local status attempt
  for attempt in 1 2 3; do
    status=0
    rm -f "$home_work/display_answered"
    HOME="$home_work/home" KAVELO_E2E_ON_DISPLAY=1 KAVELO_E2E_WORK="$home_work" \
      xvfb-run -a -s "-screen 0 ${KAVELO_E2E_SCREEN:-1280x1024}x24 -nolisten tcp -noreset" "$0" "$@" || status=$?
    { [ "$status" = "$display_lost" ] || { [ "$status" != 0 ] && [ ! -e "$home_work/display_answered" ]; }; } || break
    echo "the virtual display did not answer (attempt $attempt); starting again" >&2
  done
  exit "$status"
}

run_pid=""
window=""

# Closing the window ends the program, and scripts/run then stops the local service.
stop_program() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    "$x11_window" close Kavelo >/dev/null 2>&1 || true
    wait "$run_pid" 2>/dev/null || true
  fi
}

# Prints the checks' own outputs (WORK/*.out), closes the program, prints the ends of its logs and fails;
# a program that could not reach the display ends the run as one whose display was lost.
fail() {
  echo "FAIL: $*" >&2
  local file
  for file in "$work"/*.out; do [ -f "$file" ] && { echo "--- $file" >&2; cat "$file" >&2; }; done
  stop_program
  for file in "$work/run.log" "$run_dir/local-service.log" "$run_dir/requests.log"; do
    [ -f "$file" ] && { echo "--- $file" >&2; tail -n 60 "$file" >&2; }
  done
  grep -qs "could not connect to display" "$work/run.log" && exit "$display_lost"
  exit 1
}

# wait_until DEADLINE WHAT COMMAND...: runs the command until it succeeds; fails when SECONDS reaches
# DEADLINE (set from e2e_seconds) or the program ended first.
wait_until() {
  local deadline=$1 what=$2
  shift 2
  until "$@"; do
    kill -0 "$run_pid" 2>/dev/null || fail "the program ended before: $what"
    ((SECONDS < deadline)) || fail "$what did not happen ${E2E_LIMIT_TEXT:-in time (its limit times $e2e_scale)}"
    sleep 0.1
  done
}
# wait_within SECONDS WHAT COMMAND...: the same for up to SECONDS, times e2e_scale, from now.
wait_within() {
  local limit
  limit=$(e2e_seconds "$1")
  E2E_LIMIT_TEXT="within $limit s ($1 s times $e2e_scale)" wait_until $((SECONDS + limit)) "${@:2}"
}
wait_for() { wait_within 30 "$@"; }

# move_in_steps X0 Y0 X1 Y1: the pointer goes from (X0, Y0) to (X1, Y1) in the window in ten even steps, as a
# hand drags.
move_in_steps() {
  local step
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$window" $(($1 + ($3 - $1) * step / 10)) $(($2 + ($4 - $2) * step / 10))
  done
}

window_shown() {
  window=$(xdotool search --onlyvisible --name '^Kavelo$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}

# screenshot NAME: the program's window as NAME.png among the kept screenshots.
screenshot() {
  xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null &&
    "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/shot.xwd" "$shots/$1.png"
}

# shot_check ARGS...: the screenshot reader of these tests (image_shots.py) with the arguments.
shot_check() { "$python" "$source_dir/tests/e2e/image_shots.py" "$@"; }

# Starts the program against the local service in a run folder of the work folder, waits for its window
# (xdotool's window-relative positions are in the window's own pixels, as the screenshots are) and then for
# the demo board, whose first shape, the blue rectangle at the world's origin, shows at (362, 383).
e2e_start() {
  work=$KAVELO_E2E_WORK
  run_dir="$work/run"
  rm -rf "$shots"
  mkdir -p "$shots"
  KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.log" 2>&1 &
  run_pid=$!
  wait_for "the window" window_shown
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"
  board_drawn() { screenshot board && shot_check colour-at "$shots/board.png" 362 383 66 165 245 >/dev/null; }
  wait_for "the demo board" board_drawn
}

# start_guest EMAIL PASSWORD: a second program with a home of its own, signed in as EMAIL on the local
# service e2e_start started and opening the demo board, moved to the right of the first window; sets guest
# (its window) and guest_pid. guest_shot NAME is its screenshot as NAME.png among the kept ones.
start_guest() {
  local api first_window=$window
  api=$(sed -n 's/^listening on //p' "$run_dir/local-service.out")
  mkdir -p "$work/guest/home"
  HOME="$work/guest/home" QUILLMERE_API="$api" QUILLMERE_ASSET_BASE="${api%/api/v1}" QUILLMERE_EMAIL="$1" \
    QUILLMERE_PASSWORD="$2" QUILLMERE_BOARD_ID=demo-welcome QUILLMERE_SESSION_FILE="$work/guest/session.json" \
    "$build_dir/src/desktop/kavelo" >"$work/guest.log" 2>&1 &
  guest_pid=$!
  guest=""
  guest_shown() {
    guest=$(xdotool search --onlyvisible --name '^Kavelo$' 2>/dev/null | grep -vx "$first_window" | head -n 1) &&
      [ -n "$guest" ]
  }
  wait_for "the guest's window" guest_shown
  xdotool windowmove "$guest" 1060 0
}
guest_shot() {
  xwd -silent -id "$guest" -out "$work/guest.xwd" 2>/dev/null &&
    "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/guest.xwd" "$shots/$1.png"
}

# drag_board_with_right_button X Y DX DY: a right-button drag from (X, Y) by (DX, DY) in eight steps.
drag_board_with_right_button() {
  local x=$1 y=$2 dx=$3 dy=$4 step
  xdotool mousemove --window "$window" "$x" "$y" mousedown 3
  for step in 1 2 3 4 5 6 7 8; do xdotool mousemove --window "$window" $((x + dx * step / 8)) $((y + dy * step / 8)); done
  xdotool mouseup 3
}

# upload_through_media_entry ENTRY_X ENTRY_Y DIALOG_TITLE PATH OPEN_CHECK...: "Медиа" in the tool palette
# (the upload icon at (37, 462)) until OPEN_CHECK sees its entries, then the entry, then PATH typed into the
# file dialog titled DIALOG_TITLE. A press that reached the button before it took input is pressed again,
# but only after at least five looks over at least 5 s (times e2e_scale: a loaded machine takes seconds per
# screenshot), and the entries must still be there half a second after they were seen: a second press on
# its way would close them again.
upload_through_media_entry() {
  local entry_x=$1 entry_y=$2 title=$3 path=$4
  shift 4
  open_media_entries() {
    xdotool mousemove --window "$window" 37 462 click 1
    local until=$((SECONDS + $(e2e_seconds 5))) looks=0
    while ((SECONDS < until || looks < 5)); do
      if "$@"; then
        sleep 0.5
        "$@" && return 0
      fi
      looks=$((looks + 1))
      sleep 0.2
    done
    return 1
  }
  wait_for "the media entries" open_media_entries "$@"
  dialog=""
  dialog_shown() { dialog=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) && [ -n "$dialog" ]; }
  xdotool mousemove --window "$window" "$entry_x" "$entry_y" click 1
  wait_for "the file dialog" dialog_shown
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 5 "$path"
  xdotool key Return
}
