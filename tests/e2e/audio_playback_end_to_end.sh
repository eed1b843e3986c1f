#!/usr/bin/env bash
# audio_playback_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display (SDL's dummy sound driver, which plays in real time) and plays the
#   demo board's audio card with xdotool:
#   1. its play button: the button shows the pause icon, and its time and progress move on between two
#      screenshots 1.5 s apart (or, when the first look came after the sound's 3 s, the bar is full);
#   2. the button again: the play triangle is back;
#   3. a click in the middle of its progress bar: the fill ends near the middle (half the duration).
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/audio_playback for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
export SDL_AUDIODRIVER=dummy
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/audio_playback"
e2e_start

accent=(107 92 232)
white=(255 255 255)

# The demo card lies below the first view: the right button drags the board up by 400 pixels. Its button's
# centre is then at (377, 701); its time is drawn in (405, 705) to (500, 717); its progress bar runs from
# x 360 to 624 along y 742, the middle at 492.
drag_board_with_right_button 700 650 0 -400
play_triangle() { shot_check colour-at "$shots/$1.png" 377 701 "${white[@]}" >/dev/null; }
pause_icon() {
  shot_check colour-at "$shots/$1.png" 377 701 "${accent[@]}" >/dev/null &&
    shot_check colour-at "$shots/$1.png" 382 701 "${white[@]}" >/dev/null
}
card_shown() { screenshot demo && play_triangle demo; }
wait_for "the demo audio card with its play triangle" card_shown

# 1. Playing: the pause icon, then the time and the progress move on. A machine slow enough to take the
#    sound's whole 3 s over its first look finds it ended instead: the bar full and the play triangle back.
xdotool mousemove --window "$window" 377 701 click 1
ended() { shot_check colour-at "$shots/$1.png" 615 742 "${accent[@]}" >/dev/null && play_triangle "$1"; }
started() { screenshot playing-a && { pause_icon playing-a || ended playing-a; }; }
wait_for "the pause icon (or the end of the sound) after the play button" started
if pause_icon playing-a; then
  sleep 1.5
  screenshot playing-b
  "$python" "$source_dir/tests/e2e/audio_shots.py" region-changed "$shots/playing-a.png" "$shots/playing-b.png" 360 705 625 748 \
    >"$work/advanced.out" || fail "the time and progress did not move on while playing"
  echo "playing: $(cat "$work/advanced.out")"
else
  echo "playing: the sound had ended by the first look"
fi

# 2. Paused (or, on a machine slow enough to reach the sound's 3 s end, ended): the play triangle.
xdotool mousemove --window "$window" 377 701 click 1
paused() { screenshot paused && play_triangle paused; }
wait_for "the play triangle after the second click" paused

# 3. The middle of the bar: the fill ends there, where the thumb sits; beyond it the track shows.
xdotool mousemove --window "$window" 492 742 click 1
seeked() {
  screenshot seeked &&
    shot_check colour-at "$shots/seeked.png" 470 742 "${accent[@]}" >/dev/null &&
    ! shot_check colour-at "$shots/seeked.png" 515 742 "${accent[@]}" >/dev/null &&
    play_triangle seeked
}
wait_for "the progress at the middle of the bar after a click there" seeked

stop_program
echo "audio playback end to end: $SECONDS s, screenshots in $shots"
