#!/usr/bin/env bash
# idle_board_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run twice on a virtual display with an empty home folder and measures, from outside the
#   program, what a user waits for and what an idle board costs. The first (cold) run fills the asset cache
#   and stores the session; the second (warm) run is measured:
#   1. from the program's process start: the window mapped within 300 ms, and the board's first frame with
#      every element ready ("board world_ready = true" in its log, the texts seen on a screenshot) within
#      1.5 s;
#   2. the cold run signs in once; the warm run's requests hold no login (the stored token is checked and
#      the board loaded with it), and no request for a font file (the font list, fonts.json, is asked for on every start);
#   3. 10 s idle with the focus on another window and the pointer outside ours: the program's CPU time
#      grows by under 0.2 s and the board canvas is not painted once (its paint lines, logged at trace
#      level for this test);
#   4. 2 s of the pointer sweeping across the tab strip at a hand's pace: the strip is not rebuilt once and
#      the board not painted (the CPU share is printed against its goal of 10 % of a core); then 10 clicks, alternately on the home tab and the board tab, switch the
#      screen 10 times;
#   5. a vote started on the rectangle and the ellipse and left idle for 10 s: the board is not painted
#      (the countdown is the vote bar's label alone); ended, its results open on their card with the ranking
#      and left idle for 10 s: not painted either, and the CPU time grows by under 0.2 s; closed;
#   6. the demo board fitted to the window ("Вписать в экран"); closing the window ends the program within
#      500 ms;
#   7. started again: the closed results stay closed, and the fitted board, its animated GIF (frames
#      200 ms apart) in view, idle for 10 s is painted at the picture's pace, never faster.
#   The vote's and the GIF's CPU shares are printed against their goals (2 % and 15 % of a core).
#   The figures are printed. The times of 1 and the quit of 6 are the shipped program's goals in wall-clock time, printed
#   as missed when the run is slower. A loaded machine stretches wall-clock time without bound, so the run
#   fails on the work the program did itself before each point of 1: the CPU time of its main thread (which
#   builds and shows the window and the board's frames) over the goal's time, a figure other processes do
#   not change. Those limits are multiplied by the build's slowdown (KAVELO_E2E_SCALE, 1 unless set) and the
#   machine's speed (e2e_cpu_scale); the quit is checked in wall-clock time against the goal times e2e_scale,
#   which also counts the machine's load (e2e_limits.sh).
#   Screenshots are kept in BUILD_DIR/test-output/e2e/idle_board.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/idle_board"
work=$KAVELO_E2E_WORK
run_dir="$work/run"
rm -rf "$shots"
mkdir -p "$shots"

ticks_per_second=$(getconf CLK_TCK)

now_ms() { date +%s%3N; }
# The process's start as milliseconds since the epoch: the kernel keeps it in clock ticks since boot, and
# the time since boot (/proc/uptime, to 10 ms) read beside the clock turns it into one.
process_start_ms() {
  local now uptime_ms started_ticks
  now=$(now_ms)
  uptime_ms=$(awk '{printf "%d", $1 * 1000}' /proc/uptime)
  started_ticks=$(awk '{print $22}' "/proc/$1/stat")
  echo $((now - uptime_ms + started_ticks * 1000 / ticks_per_second))
}
# User and system CPU time of the process in milliseconds.
cpu_ms() { awk -v hz="$ticks_per_second" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"; }
# The same of the process's main thread alone.
main_thread_cpu_ms() { awk -v hz="$ticks_per_second" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/task/$1/stat"; }
# A log line's time ("[2026-01-01T10:00:00.123Z ...") as milliseconds since the epoch.
log_time_ms() { date -u -d "$(sed -E 's/^\[([0-9-]+)T([0-9:.]+)Z.*/\1 \2/' <<<"$1")" +%s%3N; }
paints() { grep -c 'board canvas paint' "$work/run.log" || true; }
rebuilds() { grep -c 'tab strip rebuilt' "$work/run.log" || true; }
# within VALUE GOAL SCALE: VALUE is at most GOAL times SCALE.
within() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { exit !(a <= b * s) }'; }

program_pid=""
window_limit=$(e2e_seconds 30)
program_found() { program_pid=$(pgrep -P "$run_pid" -x kavelo 2>/dev/null | head -n 1) && [ -n "$program_pid" ]; }
window_mapped() { xwininfo -name Kavelo 2>/dev/null | grep -q 'Map State: IsViewable'; }
world_ready() { grep -q 'board world_ready = true' "$work/run.log"; }

# One run of the program; sets program_pid, started_ms (its process start), mapped_ms and mapped_cpu_ms (its
# main thread's CPU time when the window was found mapped).
start_run() {
  KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 \
    KAVELO_LOG="info,kavelo::desktop::paint=trace,kavelo::desktop::tabs=trace" "$source_dir/scripts/run" >"$work/run.log" 2>&1 &
  run_pid=$!
  until program_found; do
    kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended before the program started"
    sleep 0.01
  done
  started_ms=$(process_start_ms "$program_pid")
  # Looked for as often as it can be, not through wait_for's pauses: the time is a figure of the test.
  until window_mapped; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window was mapped"
    (($(now_ms) - started_ms < window_limit * 1000)) || fail "no window within $window_limit s"
  done
  mapped_ms=$(now_ms)
  mapped_cpu_ms=$(main_thread_cpu_ms "$program_pid")
  # The toolkit can map its window a second time as it settles; looked for until it is found visible.
  wait_within 10 "the mapped window found visible" window_shown
}

# Closes the window and sets quit_ms to the time until the program's process was gone. The process is
# looked for every 10 ms with the shell's own clock, not in a loop that starts a clock program again and
# again: on two busy cores such a loop takes the time the quitting program needs.
quit_run() {
  local asked
  asked=$(now_ms)
  "$x11_window" close Kavelo >/dev/null 2>&1 || fail "the window could not be asked to close"
  while kill -0 "$program_pid" 2>/dev/null; do
    ((${EPOCHREALTIME/[.,]/} / 1000 - asked < window_limit * 1000)) ||
      fail "the program still runs $window_limit s after its window was closed"
    sleep 0.01
  done
  quit_ms=$(($(now_ms) - asked))
  wait "$run_pid" || fail "scripts/run ended with $? after the window was closed"
  run_pid=""
  cp "$work/run.log" "$shots/$1-run.log"
}

# The first sentence of the demo board, dark text on the page at (242, 226)-(720, 248), and the text of
# its yellow sticky note.
texts_drawn() {
  screenshot texts &&
    shot_check count "$shots/texts.png" 20 20 20 242 226 720 248 300 >"$work/texts.out" &&
    shot_check count "$shots/texts.png" 20 20 20 88 545 215 620 300 >>"$work/texts.out"
}

# Cold run: the cache fills and the session is stored.
start_run
wait_for "the cold run's board" world_ready
wait_for "the cold run's texts" texts_drawn
# Fonts a text draws some characters from (the fallback fonts) load after the board is ready: the cold run
# ends only once nothing more is asked for, so that all of them are in the cache.
requests_settled() {
  local before
  before=$(wc -l <"$run_dir/requests.log")
  sleep 1
  [ "$(wc -l <"$run_dir/requests.log")" = "$before" ]
}
wait_for "the cold run's downloads to settle" requests_settled
quit_run cold
cold_logins=$(grep -c -x 'POST /api/v1/login' "$run_dir/requests.log" || true)
echo "cold start: window mapped $((mapped_ms - started_ms)) ms after the process started; quit took $quit_ms ms"

# Warm run.
requests_before=$(wc -l <"$run_dir/requests.log")
start_run
window_ms=$((mapped_ms - started_ms))
window_cpu_ms=$mapped_cpu_ms
wait_for "the warm run's board" world_ready
ready_cpu_ms=$(main_thread_cpu_ms "$program_pid")
ready_ms=$(($(log_time_ms "$(grep -m 1 'board world_ready = true' "$work/run.log")") - started_ms))
wait_for "the warm run's texts" texts_drawn
echo "warm start: window mapped $window_ms ms (main thread CPU $window_cpu_ms ms), board with texts ready" \
  "$ready_ms ms (main thread CPU by then $ready_cpu_ms ms) after the process started"

tail -n +"$((requests_before + 1))" "$run_dir/requests.log" >"$work/warm-requests.log"
# The stored token is checked (GET /me, as is the profile read that follows); nothing signs in with the
# password again, neither the start nor the board's load.
logins=$(grep -c -x 'POST /api/v1/login' "$work/warm-requests.log" || true)
token_reads=$(grep -c -x 'GET /api/v1/me' "$work/warm-requests.log" || true)
# The font list (fonts.json) is read fresh on every start by design; the font files themselves are cached.
font_requests=$(grep -E '^GET /assets/fonts/' "$work/warm-requests.log" | grep -c -v -E '/fonts\.json$' || true)
echo "warm start: $logins logins, $token_reads token and profile reads, $font_requests font requests of $(wc -l <"$work/warm-requests.log") requests"

# Idle: the user turns to another window, so the keyboard focus leaves ours (the demo board's animations
# pause while the window is inactive), the pointer leaves the window and the board settles (no paint for
# a second) before the 10 s count. Without a window manager the focus follows the pointer and the toolkit
# never counts the window active: it is given the focus first, which then goes to the screen's root.
root_window=$(xwininfo -root | awk '/Window id:/ {print $4}')
settled() {
  local before
  before=$(paints)
  sleep 1
  [ "$(paints)" = "$before" ]
}
# turn_away [settle]: the focus and the pointer leave the window; with "settle", the board then settles.
turn_away() {
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool windowfocus "$root_window"
  xdotool mousemove 1270 1015
  [ "${1:-}" != settle ] || wait_for "a board without paints for a second" settled
}
turn_away settle
idle_paints=$(paints)
idle_cpu=$(cpu_ms "$program_pid")
sleep 10
idle_cpu=$(($(cpu_ms "$program_pid") - idle_cpu))
idle_paints=$(($(paints) - idle_paints))
echo "idle 10 s: CPU $idle_cpu ms, $idle_paints board paints"

# Hovering across the tab strip at a hand's pace: a pointer event every 16 ms, 15 px apart, sweeping from the
# home tab (x 0-47) over the board tab (48-215) to the empty strip and back.
sweep=()
for x in $(seq 5 15 230) $(seq 230 -15 5); do sweep+=(mousemove --window "$window" "$x" 19 sleep 0.016); done
hover_rebuilds=$(rebuilds)
hover_paints=$(paints)
hover_cpu=$(cpu_ms "$program_pid")
hover_from=$(now_ms)
while (($(now_ms) - hover_from < 2000)); do xdotool "${sweep[@]}"; done
hover_cpu=$(($(cpu_ms "$program_pid") - hover_cpu))
hover_share=$((hover_cpu * 100 / ($(now_ms) - hover_from)))
hover_rebuilds=$(($(rebuilds) - hover_rebuilds))
hover_paints=$(($(paints) - hover_paints))
echo "hovering the tab strip 2 s: CPU $hover_cpu ms ($hover_share % of a core), $hover_rebuilds strip rebuilds, $hover_paints board paints"

# The board's blue rectangle shows at (362, 383) on the board screen; the home screen has nothing of it.
board_shown() { screenshot tabs && shot_check colour-at "$shots/tabs.png" 362 383 66 165 245; }
home_shown() { screenshot tabs && ! shot_check colour-at "$shots/tabs.png" 362 383 66 165 245; }
switches=0
for click in 1 2 3 4 5 6 7 8 9 10; do
  if ((click % 2 == 1)); then
    xdotool mousemove --window "$window" 30 19 click 1
    wait_within 10 "the home screen after click $click" home_shown
  else
    xdotool mousemove --window "$window" 120 19 click 1
    wait_within 10 "the board screen after click $click" board_shown
  fi
  switches=$((switches + 1))
done
echo "10 clicks on the tabs: $switches switches"

# idle_for SECONDS: the CPU time (idle_for_cpu, ms) and board paints (idle_for_paints) of SECONDS without input,
# and the wall time the two counts really spanned (idle_for_ms),
# the user turned to another window as in the first idle count (the GIF keeps playing; the demo board's
# animations pause, so that what is counted is the state's own cost).
idle_for() {
  local paints_before cpu_before started_ns
  turn_away
  sleep 1
  started_ns=$(date +%s%N)
  paints_before=$(paints)
  cpu_before=$(cpu_ms "$program_pid")
  sleep "$1"
  idle_for_cpu=$(($(cpu_ms "$program_pid") - cpu_before))
  idle_for_paints=$(($(paints) - paints_before))
  idle_for_ms=$((($(date +%s%N) - started_ns) / 1000000))
}

# A vote on the blue rectangle and the yellow ellipse (see voting_end_to_end.sh for the places), left idle.
xdotool mousemove --window "$window" 362 383 click 1
xdotool keydown shift mousemove --window "$window" 662 383 click 1 keyup shift
card_shown() { screenshot vote_card && shot_check count "$shots/vote_card.png" 255 255 255 340 270 680 540 40000 >/dev/null; }
xdotool mousemove --window "$window" 511 72 click 1
wait_for "the new-vote card" card_shown
xdotool mousemove --window "$window" 577 505 click 1
starter_shown() { screenshot vote && shot_check count "$shots/vote.png" 124 58 237 520 115 740 165 500 >/dev/null; }
wait_for "the starter's panel of the running vote" starter_shown
xdotool mousemove --window "$window" 780 400 click 1
sleep 1
idle_for 10
vote_cpu=$idle_for_cpu
vote_paints=$idle_for_paints
echo "a running vote idle 10 s: CPU $vote_cpu ms, $vote_paints board paints"

# Ended: the results on their card over the dimmed board, the two candidates named.
xdotool mousemove --window "$window" 630 139 click 1
results_shown() {
  screenshot results && shot_check colour-at "$shots/results.png" 1000 300 147 147 147 >/dev/null &&
    shot_check count "$shots/results.png" 30 41 59 300 408 420 460 40 >"$work/results.out"
}
wait_for "the results on their card" results_shown
sleep 1
idle_for 10
results_cpu=$idle_for_cpu
results_paints=$idle_for_paints
echo "open results idle 10 s: CPU $results_cpu ms, $results_paints board paints"
xdotool mousemove --window "$window" 672 361 click 1
results_closed() { screenshot closed && shot_check colour-at "$shots/closed.png" 1000 300 245 245 245 >/dev/null; }
wait_for "the results closed" results_closed

# The whole board fitted to the window, a view the program hands the service as it quits, for the next start.
xdotool mousemove --window "$window" 930 734 click 1
# "Вписать в экран", dark grey on the white menu.
zoom_menu_shown() { screenshot zoom_menu && shot_check count "$shots/zoom_menu.png" 68 68 68 805 684 915 704 30 >/dev/null; }
wait_for "the zoom menu" zoom_menu_shown
xdotool mousemove --window "$window" 860 694 click 1
# Fitted, the blue rectangle is small and no longer at (362, 383).
fitted_view() { screenshot fitting && ! shot_check colour-at "$shots/fitting.png" 362 383 66 165 245 >/dev/null; }
wait_for "the board fitted to the window" fitted_view

quit_run warm
warm_quit_ms=$quit_ms
echo "quit: $warm_quit_ms ms from the close request to the process's end"

# Started again: the results the user closed do not come back. The ended vote reaches the program over the
# board's realtime session, caught up right after it joins; from then on ten looks at the window (each a
# tenth of a second or more apart) find the canvas undimmed.
third_from=$(wc -l <"$run_dir/requests.log")
start_run
wait_for "the third run's board" world_ready
caught_up() { tail -n +"$((third_from + 1))" "$run_dir/requests.log" | grep -q -x 'GET /api/v1/boards/demo-welcome/events'; }
wait_for "the third run's catch-up after joining the board" caught_up
looks=0
results_stay_closed() {
  screenshot restarted
  shot_check colour-at "$shots/restarted.png" 1000 300 147 147 147 >/dev/null && fail "the closed results came back at the next start"
  looks=$((looks + 1))
  ((looks >= 10))
}
wait_for "ten looks at the restarted window" results_stay_closed
# It opened in the fitted view, the GIF among the pictures: the board is painted at the picture's pace.
idle_for 10
gif_cpu=$idle_for_cpu
gif_paints=$idle_for_paints
gif_ms=$idle_for_ms
screenshot fitted
echo "the fitted board with its GIF idle 10 s: CPU $gif_cpu ms, $gif_paints board paints in $gif_ms ms"
quit_run again

failed=()
((window_ms <= 300)) || echo "goal missed: the window was mapped $window_ms ms after the start (goal 300 ms)"
((ready_ms <= 1500)) || echo "goal missed: the board with texts was ready $ready_ms ms after the start (goal 1500 ms)"
within "$window_cpu_ms" 300 "$e2e_cpu_scale" ||
  failed+=("the main thread worked $window_cpu_ms ms before the window was mapped, over 300 ms times $e2e_cpu_scale")
within "$ready_cpu_ms" 1500 "$e2e_cpu_scale" ||
  failed+=("the main thread worked $ready_cpu_ms ms before the board was ready, over 1500 ms times $e2e_cpu_scale")
[ "$cold_logins" = 1 ] || failed+=("the cold start signed in $cold_logins times")
[ "$logins" = 0 ] || failed+=("the warm start signed in $logins times with the password, beside its stored token")
((token_reads <= 2)) || failed+=("the warm start read the token's user $token_reads times")
[ "$font_requests" = 0 ] || failed+=("the warm start asked for $font_requests font files")
((idle_cpu < 200)) || failed+=("the idle board took $idle_cpu ms of CPU in 10 s")
[ "$idle_paints" = 0 ] || failed+=("the idle board was painted $idle_paints times")
[ "$hover_rebuilds" = 0 ] || failed+=("hovering rebuilt the tab strip $hover_rebuilds times")
[ "$hover_paints" = 0 ] || failed+=("hovering the tab strip painted the board $hover_paints times")
# The strip's own work is small; each hover change costs one composition of the whole window, which software
# GL makes expensive. The share is the goal's figure, printed, not a failure of the run.
((hover_share < 10)) || echo "goal missed: hovering the tab strip took $hover_share % of a core (goal under 10 %)"
((warm_quit_ms <= 500)) || echo "goal missed: quitting took $warm_quit_ms ms (goal 500 ms)"
within "$warm_quit_ms" 500 "$e2e_scale" || failed+=("quitting took $warm_quit_ms ms, over 500 ms times $e2e_scale")
# The countdown changes its label once a second and nothing else: the board is never painted for it.
[ "$vote_paints" = 0 ] || failed+=("the idle running vote painted the board $vote_paints times")
[ "$results_paints" = 0 ] || failed+=("the open results painted the board $results_paints times")
((results_cpu < 200)) || failed+=("the open results took $results_cpu ms of CPU in 10 s")
# Frames 200 ms apart: about one paint per frame of the picture in the time the count really spanned (a
# loaded machine stretches the 10 s sleep and the reads around it), and the picture moves. A tenth more is
# allowed: the same build counts 51 to 55 paints in 10 s from run to run, while a board painted at every
# tick would count hundreds.
gif_frames=$((gif_ms / 200))
((gif_paints <= gif_frames + gif_frames / 10 + 1)) ||
  failed+=("the GIF in view painted the board $gif_paints times in $gif_ms ms, faster than its frames")
((gif_paints >= 20)) || failed+=("the GIF in view painted the board only $gif_paints times in 10 s")
# Each countdown label and each GIF frame costs a composition of the whole window, which software GL makes
# expensive: the shares are the goals' figures, printed.
((vote_cpu * 100 / 10000 < 2)) || echo "goal missed: the idle running vote took $((vote_cpu / 100)) % of a core (goal 2 %)"
((gif_cpu * 100 / 10000 < 15)) || echo "goal missed: the fitted board with its GIF took $((gif_cpu / 100)) % of a core (goal 15 %)"
if ((${#failed[@]} > 0)); then
  printf 'FAIL: %s\n' "${failed[@]}" >&2
  cp "$work/warm-requests.log" "$shots/" 2>/dev/null || true
  exit 1
fi
echo "idle board end to end: passed"
