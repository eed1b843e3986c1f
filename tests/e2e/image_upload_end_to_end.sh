#!/usr/bin/env bash
# image_upload_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. the demo board, moved up with the right button, shows its still picture and its GIF, whose frame
#      changes between two screenshots;
#   2. "Медиа" → "Image", a PNG path typed into the file dialog: the uploaded picture appears centred in the
#      view.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/image_upload for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/image_upload"
e2e_start

# The picture the test uploads: a muted blue that nothing else on the board has (the demo pictures are all
# saturated colours, the board's own blue is lighter).
upload_png="$work/upload-orange.png"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=0x2060a0:size=200x100" -frames:v 1 \
  "$upload_png" || fail "the picture to upload could not be made"

# 1. The demo pictures lie below the first view: the right button drags the board up by 400 pixels.
drag_board_with_right_button 700 650 0 -400

# Two screenshots taken one right after the other: the GIF's frames last 200 ms and its loop 2 s, so
# pictures taken further apart could land on the same frame.
demo_animated() {
  screenshot demo-a && screenshot demo-b && shot_check animated "$shots/demo-a.png" "$shots/demo-b.png" >"$work/demo.out"
}
wait_for "both demo pictures, the GIF animating" demo_animated
echo "demo board: $(cat "$work/demo.out")"

# 2. "Медиа", then its first entry, "Image" at (137, 397). The entries' white card covers the still demo
#    picture's green bar at (200, 500) once it is open.
entries_open() { screenshot media-open && shot_check colour-at "$shots/media-open.png" 200 500 255 255 255 >/dev/null; }
upload_through_media_entry 137 397 'Выберите изображение' "$upload_png" entries_open

# The middle of the board's canvas, below the 39-pixel tab bar: where an upload is placed at zoom 1.
upload_centred() {
  screenshot uploaded && shot_check centred "$shots/uploaded.png" 32 96 160 512 403 >"$work/upload.out"
}
wait_for "the uploaded picture in the middle of the view" upload_centred
echo "upload: $(cat "$work/upload.out")"

stop_program
echo "image upload end to end: $SECONDS s, screenshots in $shots"
