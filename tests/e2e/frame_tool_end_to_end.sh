#!/usr/bin/env bash
# frame_tool_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives the "Фрейм" flyout with
#   xdotool on the demo board:
#   1. "A4": an A4 frame appears centred in the view, which zooms onto it (its border where that zoom puts
#      it, its fill (#FAFAFA at 30 %) inside and the bare background around it);
#   2. "Custom", then a drag on an empty part of the board: a frame of the dragged size appears, titled
#      "Frame 2" above its top edge;
#   3. two steps of zooming out bring the demo board's own frames into the view with their titles.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/frame_tool for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/frame_tool"
frame_tool="$source_dir/tests/e2e/frame_shots.py"

e2e_start

# Positions are the window's own pixels of the 1024 × 768 layout. The first view has zoom 1 and the world
# point (150, 21) at the canvas centre (512, 404); a preset frame placed there and zoomed onto fills 0.82 of
# the canvas height: an A4 frame (595 × 842) shows at zoom 0.709 as (301, 105)-(723, 702).
frame_button=(37 303)
a4_entry=(183 270)
custom_entry=(113 270)
a4_frame=(301 105 723 702)
# An empty stretch left of the A4 frame, clear of the palette, for the drawn frame and its title band.
drag_from=(90 130)
drag_to=(280 300)
drawn_title=(88 104 190 128)
zoom_out=(890 734)
# At zoom 0.33 around the same centre: the titles of the demo board's "Спринт" frame (#334155) and A4 frame
# (the default title grey #666666).
sprint_title=(255 640 345 700)
a4_title=(688 668 790 722)

# The flyout shows right of the palette once it is open, its "Letter" label in dark grey (its white card is
# too close to the board's own grey to tell apart). A press that reaches the button before it takes input is
# pressed again, after a 3-second look for the label; the flyout counts as open once it is still there half
# a second after it showed (a tool report still on its way closes a flyout opened just before it lands).
flyout_open() {
  screenshot flyout && "$python" "$frame_tool" count "$shots/flyout.png" 60 60 60 230 280 280 296 10 >/dev/null
}
open_flyout() {
  xdotool mousemove --window "$window" "${frame_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    flyout_open && return 0
    sleep 0.2
  done
  return 1
}
steady_flyout() {
  open_flyout || return 1
  sleep 0.5
  flyout_open
}
select_shown() { screenshot select && shot_check colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null; }

# 1. "A4" places an A4 frame at the view centre and zooms onto it.
wait_for "the frame flyout" steady_flyout
xdotool mousemove --window "$window" "${a4_entry[@]}" click 1
# The new frame comes selected, its selection frame and handles over its border: a click on the bare board
# right of it clears the selection before the border is looked at.
wait_for "the select tool active again" select_shown
xdotool mousemove --window "$window" 860 660 click 1
a4_shown() { screenshot a4 && "$python" "$frame_tool" frame "$shots/a4.png" "${a4_frame[@]}" >"$work/a4.out"; }
wait_for "an A4 frame centred in the zoomed view" a4_shown
echo "A4 frame: $(cat "$work/a4.out")"

# 2. "Custom" arms no preset: the next drag draws a frame of its size.
wait_for "the frame flyout again" steady_flyout
xdotool mousemove --window "$window" "${custom_entry[@]}" click 1
# The drag must reach the frame tool, not the select tool still active until the board reports the switch.
frame_tool_active() {
  screenshot custom && ! flyout_open && shot_check colour-at "$shots/custom.png" 24 290 231 240 255 >/dev/null &&
    ! shot_check colour-at "$shots/custom.png" 24 128 231 240 255 >/dev/null
}
wait_for "the flyout closed and the frame tool active" frame_tool_active
xdotool mousemove --window "$window" "${drag_from[@]}" mousedown 1
move_in_steps "${drag_from[@]}" "${drag_to[@]}"
screenshot dragging
xdotool mouseup 1
drawn_shown() {
  screenshot drawn && "$python" "$frame_tool" frame "$shots/drawn.png" "${drag_from[@]}" "${drag_to[@]}" >"$work/drawn.out" &&
    "$python" "$frame_tool" count "$shots/drawn.png" 102 102 102 "${drawn_title[@]}" 10 >>"$work/drawn.out"
}
wait_for "a drawn frame titled above its top edge" drawn_shown
echo "drawn frame: $(tr '\n' ' ' <"$work/drawn.out")"

# 3. Zooming out to 0.5 and then 0.33 shows the demo board's frames below its other content, with titles.
wait_for "the select tool active after drawing" select_shown
xdotool mousemove --window "$window" "${zoom_out[@]}" click 1
sleep 0.5
xdotool mousemove --window "$window" "${zoom_out[@]}" click 1
titles_shown() {
  screenshot demo-frames &&
    "$python" "$frame_tool" count "$shots/demo-frames.png" 51 65 85 "${sprint_title[@]}" 10 >"$work/titles.out" &&
    "$python" "$frame_tool" count "$shots/demo-frames.png" 102 102 102 "${a4_title[@]}" 10 >>"$work/titles.out"
}
wait_for "the demo board's frames with their titles" titles_shown
echo "demo frames: $(tr '\n' ' ' <"$work/titles.out")"

stop_program
echo "frame tool end to end: $SECONDS s, screenshots in $shots"
