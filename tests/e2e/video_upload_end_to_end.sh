#!/usr/bin/env bash
# video_upload_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. the demo board, moved up with the right button, shows its video card: its poster is fetched, and the
#      card shows the white triangle of its play button and its title under it;
#   2. "Медиа" → "Video", a 2 s clip made here typed into the file dialog: within 30 s the request log shows
#      the video's upload, its poster's upload and the poster's fetch, and the card lies in the middle of the
#      view in the poster's colour, with the dark pill and the white triangle;
#   3. a click on the (selected) card makes the program ask the service for the video's presigned address.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/video_upload for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/video_upload"
e2e_start

# count SHOT NAME R G B LEFT TOP RIGHT BOTTOM AT_LEAST: enough pixels of the colour in the box.
count() {
  local shot=$1 name=$2
  shift 2
  shot_check count "$shots/$shot.png" "$@" >"$work/$name.out"
}
logged() { grep -c "$1" "$run_dir/requests.log" 2>/dev/null || true; }

# The clip to upload: a green that nothing on the demo board has, so its poster is that green.
upload_clip="$work/e2e-clip.mp4"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=0x30a050:size=640x360:rate=25:duration=2" \
  -c:v libx264 -pix_fmt yuv420p "$upload_clip" || fail "the clip to upload could not be made"

# 1. The demo card, 320 × 180 at (150, 870), lies below the first view: dragged up by 700 pixels its centre
#    is at (512, 553). Its poster is presigned when the board loads and fetched once the card is in view.
drag_board_with_right_button 700 650 0 -400
drag_board_with_right_button 700 650 0 -300
poster_fetched() { grep -q '^GET /api/v1/files/download/boards%2Fdemo-welcome%2Ffiles%2Fdemo-video-poster' "$run_dir/requests.log" 2>/dev/null; }
wait_for "the demo card's poster fetched" poster_fetched
# The play button's dark circle is 25.2 in radius around the centre: the triangle is white inside it. The
# title, "Демо.mp4" in dark grey, starts at the card's left edge under it.
demo_card_shown() {
  screenshot demo-card &&
    count demo-card demo-triangle 255 255 255 502 545 526 561 120 &&
    count demo-card demo-title 33 36 46 352 644 430 662 10
}
wait_for "the demo card with its play button and its title" demo_card_shown
echo "demo card: $(cat "$work/demo-triangle.out"); title $(cat "$work/demo-title.out")"
drag_board_with_right_button 700 150 0 400
drag_board_with_right_button 700 150 0 300

# 2. "Медиа", then its third entry, "Video" at (130, 463). The entries' card, once open, shows their dark
#    labels where the board has nothing dark.
presigns_before=$(logged '^GET /api/v1/boards/demo-welcome/files/presign$')
entries_open() { screenshot media-open && count media-open entries 60 60 60 90 385 250 545 200; }
upload_through_media_entry 130 463 'Выберите видео' "$upload_clip" entries_open

uploads_logged() {
  grep -q '^POST /api/v1/boards/demo-welcome/video$' "$run_dir/requests.log" 2>/dev/null &&
    grep -q '^POST /api/v1/boards/demo-welcome/images$' "$run_dir/requests.log" 2>/dev/null &&
    # The poster's fetch: a download after the poster's upload.
    sed -n '/^POST \/api\/v1\/boards\/demo-welcome\/images$/,$p' "$run_dir/requests.log" | grep -q '^GET /api/v1/files/download/'
}
wait_for "the video's upload, its poster's upload and the poster's fetch" uploads_logged

# The card (480 × 270 for a 16:9 clip) is placed at the view centre, (512, 403) below the 39-pixel tab bar at
# zoom 1: the poster's green over it; the pill, 0.45 of that green, 13.5 in from its bottom-right corner; the
# white triangle just right of the centre.
card_placed() {
  screenshot uploaded &&
    count uploaded poster 48 160 80 280 275 745 530 20000 &&
    count uploaded pill 22 72 36 676 498 732 520 400 &&
    count uploaded triangle 255 255 255 502 395 526 411 120
}
wait_for "the uploaded video's card with its poster, pill and play button" card_placed
echo "upload: $(cat "$work/poster.out"); pill $(cat "$work/pill.out"); triangle $(cat "$work/triangle.out")"

# 3. A click on the selected card asks for the video: its address is presigned again, now for playing.
xdotool mousemove --window "$window" 400 330 click 1
play_asked() { (($(logged '^GET /api/v1/boards/demo-welcome/files/presign$') > presigns_before)); }
wait_for "the video's presigned address asked for" play_asked
screenshot clicked

stop_program
echo "video upload end to end: $SECONDS s, screenshots in $shots"
