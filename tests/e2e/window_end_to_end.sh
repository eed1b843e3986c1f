#!/usr/bin/env bash
# window_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3 GOLDEN
#   Runs scripts/run on a virtual display with an empty home folder and checks, from outside the program:
#   within KAVELO_E2E_LIMIT seconds (10 unless set; times e2e_scale, the machine's factor) the local service
#   has recorded the demo login and a 1024×768 window titled "Kavelo" is shown whose screenshot matches
#   GOLDEN; closing that window ends the program with 0 and stops the service. A second run finds the token
#   the first one stored and has it checked (GET /me) instead of signing in again. With
#   KAVELO_UPDATE_GOLDENS=1 the golden is written from the screenshot instead.
set -euo pipefail
# e2e_scale: the limits' factor on this machine as it is now.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_limits.sh"

if [ -z "${KAVELO_E2E_ON_DISPLAY:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  mkdir -p "$work/home"
  # Nothing of the caller's settings or services leaks in.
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
limit=$(e2e_seconds "${KAVELO_E2E_LIMIT:-10}")
run_dir="$work/run"
started=$SECONDS

run_pid=""
service_pid=""
fail() {
  echo "FAIL: $*" >&2
  # Nothing of the run may outlive the test.
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    "$x11_window" close Kavelo >/dev/null 2>&1 || true
    sleep 1
    kill -TERM "$run_pid" 2>/dev/null || true
  fi
  if [ -n "$service_pid" ]; then kill -TERM "$service_pid" 2>/dev/null || true; fi
  for file in "$work/run.out" "$run_dir/local-service.log" "$run_dir/requests.log"; do
    [ -f "$file" ] && { echo "--- $file" >&2; cat "$file" >&2; }
  done
  exit 1
}

# One run of scripts/run: the service must record the request EXPECTED within the limit, and the
# window must show; the screenshot is compared with the golden when CHECK_GOLDEN is 1. Closing the window
# must end the program with 0 and stop the service.
run_once() {
  local expected=$1 check_golden=$2
  started=$SECONDS
  run_pid=""
  service_pid=""
  KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.out" 2>&1 &
  run_pid=$!

  wait_for "the local service started" service_pid_known || fail "the local service did not start within $limit s"
  service_pid=$(cat "$run_dir/local-service.pid")

  request_recorded() { grep -qx "$expected" "$run_dir/requests.log" 2>/dev/null; }
  wait_for "$expected" request_recorded || fail "$expected did not reach the service within $limit s"

  wait_for "the window" window_shown || fail "no window titled Kavelo was shown within $limit s"
  width=$(sed -n 's/^ *Width: *//p' <<<"$window_info")
  height=$(sed -n 's/^ *Height: *//p' <<<"$window_info")
  [ "$width" = 1024 ] && [ "$height" = 768 ] || fail "the window is ${width}x${height}, not 1024x768"

  if [ "$check_golden" = 1 ]; then
    if [ "${KAVELO_UPDATE_GOLDENS:-}" = 1 ]; then
      # Long enough for the board's fonts to load and its text to be drawn: the golden is the settled window.
      sleep 5
      screenshot || fail "no screenshot"
      mkdir -p "$(dirname "$golden")"
      cp "$shot" "$golden"
      echo "golden written: $golden"
    elif ! wait_for "the screenshot" matches_golden; then
      mkdir -p "$build_dir/test-output/e2e"
      cp "$shot" "$work/window-diff.png" "$build_dir/test-output/e2e/" 2>/dev/null || true
      fail "screenshot: $(cat "$work/compare.out" 2>/dev/null) (pictures in $build_dir/test-output/e2e) within $limit s"
    fi
  fi

  "$x11_window" close Kavelo || fail "the window could not be asked to close"
  local status=0
  wait "$run_pid" || status=$?
  [ "$status" = 0 ] || fail "the program ended with $status after its window was closed"
  if kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid"
    fail "the local service still runs after the program ended"
  fi
  echo "end to end ($expected): $((SECONDS - started)) s"
}

# Waits for a condition (a shell command) until the limit after the start; fails when the run ends first.
wait_for() {
  local what=$1
  shift
  until "$@"; do
    kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended before: $what"
    ((SECONDS - started < limit)) || return 1
    sleep 0.05
  done
}

service_pid_known() { [ -s "$run_dir/local-service.pid" ]; }

window_info=""
window_shown() {
  window_info=$(xwininfo -name Kavelo 2>/dev/null) && grep -q 'Map State: IsViewable' <<<"$window_info"
}

# The first paint may follow the mapping by a moment: the screenshot is taken until it matches.
shot="$work/window.png"
screenshot() {
  xwd -silent -name Kavelo -out "$work/window.xwd" 2>/dev/null &&
    "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/window.xwd" "$shot"
}
# The demo board's two animations play by themselves, so their boxes (the board point (x, y) shows at
# window pixel (x + 362, y + 383)) are left out of the golden comparison: the paper plane of 140 at
# (163, 268) and the laughing cat of 100 at (397, 126).
animation_boxes=(--skip 455,581,595,721 --skip 709,459,809,559)
matches_golden() {
  screenshot && "$python" "$source_dir/tools/screenshot/xwd_png.py" compare "$shot" "$golden" \
    --tolerance 8 --max-share 0.002 "${animation_boxes[@]}" --diff "$work/window-diff.png" >"$work/compare.out"
}

run_once 'POST /api/v1/login' 1
run_once 'GET /api/v1/me' 0
