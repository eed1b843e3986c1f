#!/usr/bin/env bash
# video_decoder_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display (SDL's dummy sound driver) and plays the demo board's video card
#   with xdotool: a click selects the card, a second one plays it. The program then runs ffmpeg for the
#   video's frames (its pid a child of the program, reading the signed download address with "-f rawvideo"),
#   once playback has ended no ffmpeg child of the program is left, and the log says the 12 s demo clip of 25
#   frames a second was decoded to its 300 frames. Every step waits for what it needs, up to 30 s. The screenshots are
#   kept in BUILD_DIR/test-output/e2e/video_decoder for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
export SDL_AUDIODRIVER=dummy KAVELO_LOG="warn,kavelo::video=info"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/video_decoder"
e2e_start

# The demo card, 320 × 180 at (150, 870), lies below the first view: dragged up by 700 pixels it spans
# (352, 463) to (672, 643). Its poster is fetched once the card is in view.
drag_board_with_right_button 700 650 0 -400
drag_board_with_right_button 700 650 0 -300
poster_fetched() { grep -q '^GET /api/v1/files/download/boards%2Fdemo-welcome%2Ffiles%2Fdemo-video-poster' "$run_dir/requests.log" 2>/dev/null; }
wait_for "the demo card's poster fetched" poster_fetched
screenshot card

program=""
program_found() {
  program=$(ps --ppid "$run_pid" -o pid=,args= | awk -v path="$build_dir/src/desktop/kavelo" '$2 == path { print $1; exit }')
  [ -n "$program" ]
}
wait_for "the program's process" program_found
ffmpeg_children() { ps --ppid "$program" -o args= | grep '^[^ ]*ffmpeg ' || true; }

# A click selects the card, a click on the selected card plays it.
xdotool mousemove --window "$window" 400 520 click 1
sleep 1
xdotool mousemove --window "$window" 400 520 click 1
frames_child() {
  ffmpeg_children >"$work/children.out"
  grep -q -- '-f rawvideo -pix_fmt rgb24 -$' "$work/children.out" &&
    grep -q -- '-protocol_whitelist http,https,tcp,tls,crypto -i http://127.0.0.1:[0-9]*/api/v1/files/download/boards%2Fdemo-welcome%2Ffiles%2Fdemo-video-mp4?' "$work/children.out"
}
wait_for "the frames' ffmpeg child of the program" frames_child
echo "child: $(grep -- rawvideo "$work/children.out" | cut -c1-120)…"
screenshot playing

# An ffmpeg that has written its last frame ends before the picture has shown it; its reader reaps it only
# once every frame has been handed on. So the playback has ended when no child is left, not even a defunct
# one.
no_children() { ! ps --ppid "$program" -o args= | grep -q ffmpeg; }
wait_for "no ffmpeg child left once playback ended" no_children

# The log is written out when the program ends (it is flushed at once only from warnings on).
stop_program
grep -q 'video: decode finished — 300 frames' "$work/run.log" || fail "the demo clip's 300 frames were not decoded"
echo "video decoder end to end: $SECONDS s, screenshots in $shots"
