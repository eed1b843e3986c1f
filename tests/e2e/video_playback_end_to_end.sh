#!/usr/bin/env bash
# video_playback_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display (SDL's dummy sound driver, which plays in real time) and plays the
#   demo board's video card with xdotool:
#   1. its play button, once the card is selected: within 2 s the card's box shows the clip instead of the
#      poster, the picture moves on between two looks (the poster never does), and the bar along its bottom
#      shows the time going on;
#   2. the bar's pause button: the picture and the time stand still;
#   3. a click near the start of the bar's slider: the time and the picture jump there.
#   Every other step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/video_playback for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
export SDL_AUDIODRIVER=dummy
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/video_playback"
e2e_start

# changed A B LEFT TOP RIGHT BOTTOM: at least 20 pixels of the box differ between two screenshots.
changed() {
  "$python" "$source_dir/tests/e2e/audio_shots.py" region-changed "$shots/$1.png" "$shots/$2.png" "$3" "$4" "$5" "$6" \
    >"$work/changed-$1-$2.out"
}

# The demo card, 320 × 180 at (150, 870), lies below the first view: dragged up by 700 pixels its box runs
# from (352, 463) to (672, 643), its play button in the middle at (512, 553). The video's bar, 20 high
# (0.11 of 180), lies along the bottom of the box, from y 623: its pause button at its left end (361, 633),
# its slider from about x 378 to 600, the time and the sound button after it. The picture is the box above
# the bar.
drag_board_with_right_button 700 650 0 -400
drag_board_with_right_button 700 650 0 -300
picture=(356 467 668 619)
bar=(376 625 668 641)
demo_card_shown() {
  screenshot poster &&
    shot_check count "$shots/poster.png" 255 255 255 502 545 526 561 120 >"$work/poster.out"
}
wait_for "the demo card with its play button" demo_card_shown

# A first click selects the card: the selection's toolbar over it shows its dark icons.
xdotool mousemove --window "$window" 512 553 click 1
selected() { screenshot selected && shot_check count "$shots/selected.png" 70 70 70 360 410 660 432 20 >"$work/selected.out"; }
wait_for "the card selected" selected
# Far enough from the first click not to make a double click.
sleep 0.6

# 1. Playing: a click on the selected card plays it. The clip replaces the poster within 2 s and moves on;
#    the bar's time goes on.
#    Reading a screenshot takes a second or two on a loaded machine, longer than the clip may take to show:
#    the window is captured until 2 s after the click, and the last capture taken within them is read.
xdotool mousemove --window "$window" 512 553 click 1
now_ms() { local us=${EPOCHREALTIME/./}; echo $((us / 1000)); }
clicked=$(now_ms)
taken=""
while true; do
  kill -0 "$run_pid" 2>/dev/null || fail "the program ended before: the clip's picture over the card"
  at=$(now_ms)
  ((at - clicked <= 2000)) || break
  xwd -silent -id "$window" -out "$work/look.xwd.part" 2>/dev/null && mv -f "$work/look.xwd.part" "$work/look.xwd" && taken=$at
  sleep 0.1
done
[ -n "$taken" ] && "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/look.xwd" "$shots/playing-a.png" ||
  fail "no capture of the window within 2 s of the click"
changed poster playing-a "${picture[@]}" || fail "the clip's picture over the card did not happen within 2 s"
echo "the picture shows in a capture $((taken - clicked)) ms after the click: $(cat "$work/changed-poster-playing-a.out")"
sleep 0.6
screenshot playing-b
changed playing-a playing-b "${picture[@]}" || fail "the picture did not move on while playing"
changed playing-a playing-b "${bar[@]}" || fail "the bar's time did not go on while playing"
echo "playing: picture $(cat "$work/changed-playing-a-playing-b.out")"

# 2. Paused: nothing moves any more.
xdotool mousemove --window "$window" 361 633 click 1
sleep 0.5
screenshot paused-a
sleep 1
screenshot paused-b
! changed paused-a paused-b "${picture[@]}" || fail "the picture still moved after the pause button"
! changed paused-a paused-b "${bar[@]}" || fail "the time still went on after the pause button"

# 3. A tenth into the slider (1.2 s, before any time the pause can have come at): the paused video shows
#    the picture and the time of that moment.
xdotool mousemove --window "$window" 400 633 click 1
seeked() { screenshot seeked && changed paused-b seeked "${bar[@]}" && changed paused-b seeked "${picture[@]}"; }
wait_for "the time and the picture a tenth into the video" seeked

stop_program
echo "video playback end to end: $SECONDS s, screenshots in $shots"
