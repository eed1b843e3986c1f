#!/usr/bin/env bash
# audio_card_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. the demo board, moved up with the right button, shows its audio card: the play triangle in its
#      button, its title "Колокольчик.wav" and its time "00:00 / 00:03";
#   2. "Медиа" → "Audio", a WAV path typed into the file dialog: a card appears centred in the view, and the
#      commit the service received places a card of the file's name and measured duration there.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/audio_card for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/audio_card"
e2e_start

# The sound the test uploads: five seconds of a plain tone, under a name nothing on the board has.
upload_wav="$work/tone-five.wav"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=440:duration=5:sample_rate=22050" \
  -c:a pcm_s16le "$upload_wav" || fail "the sound to upload could not be made"

count() { shot_check count "$shots/$1.png" "${@:2}" >"$work/$1.out"; }
accent=(107 92 232)
title_ink=(33 36 46)
time_ink=(115 117 133)

# 1. The demo card lies below the first view: the right button drags the board up by 400 pixels. The card
#    is 300 wide at world (130, 730); on screen its button's centre is at (377, 701), its title starts at
#    (407, 696) on its baseline and its time at (407, 714).
drag_board_with_right_button 700 650 0 -400
demo_card() {
  screenshot demo &&
    shot_check colour-at "$shots/demo.png" 377 701 255 255 255 >/dev/null &&
    shot_check colour-at "$shots/demo.png" 377 714 "${accent[@]}" >/dev/null &&
    count demo "${accent[@]}" 360 684 395 718 500 &&
    count demo "${title_ink[@]}" 405 683 560 699 60 &&
    count demo "${time_ink[@]}" 405 705 500 717 15
}
wait_for "the demo audio card with its play triangle, title and time" demo_card
echo "demo card: $(cat "$work/demo.out")"

# 2. "Медиа", then its second entry, "Audio" at (137, 430). The entries' white card covers the still demo
#    picture's green bar at (200, 500) once it is open.
entries_open() { screenshot media-open && shot_check colour-at "$shots/media-open.png" 200 500 255 255 255 >/dev/null; }
upload_through_media_entry 137 430 'Выберите аудио' "$upload_wav" entries_open

# The middle of the board's canvas (below the 39-pixel tab bar) is (512, 403.5), world (150, 420) after the
# drag: the new card's button is centred at (397, 392), its play triangle white in its accent disc, and its
# title and time begin at x 427 on the baselines at y 386 and 404.
upload_centred() {
  screenshot uploaded &&
    shot_check colour-at "$shots/uploaded.png" 397 392 255 255 255 >/dev/null &&
    count uploaded "${accent[@]}" 377 372 417 412 500 &&
    count uploaded "${title_ink[@]}" 425 372 560 390 60 &&
    count uploaded "${time_ink[@]}" 425 393 500 405 15
}
wait_for "the uploaded sound's card in the middle of the view" upload_centred
echo "upload: $(cat "$work/uploaded.out")"

stop_program
"$python" "$source_dir/tests/e2e/audio_shots.py" stored-card "$run_dir/service/state.sqlite3" tone-five.wav 5 150 420 \
  >"$work/stored.out" || fail "the service holds no card of the uploaded file at the view centre"
echo "stored: $(cat "$work/stored.out")"
echo "audio card end to end: $SECONDS s, screenshots in $shots"
