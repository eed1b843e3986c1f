#!/usr/bin/env bash
# mind_map_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder, on the demo board:
#   1. a right-button drag brings the demo map "План запуска" into the view: its root's tinted fill, the red
#      connector to the folded "Маркетинг" branch and that branch's red badge show;
#   2. the pointer on the root shows its add-branch buttons; a click on the right one adds a red branch
#      below the others, whose title is typed at once ("Идея", then Escape);
#   3. a click on the folded branch's badge unfolds it (the badge goes), and Ctrl+Z folds it again;
#   4. "Интеллект-карта" in the tool palette, then a click on empty canvas: an outlined root appears there
#      and the tool hands back to select.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/mind_map for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/mind_map"

e2e_start

# The first view has zoom 1 and the world point (150, 21) at the canvas centre (512, 404). The demo map's
# root stands at (1100, -350); a drag by (-762, 317) brings it to (700, 350), its folded left branch to
# about (400, 350) and that branch's badge just left of it.
pan_from=(900 200)
pan_by=(-762 317)
root_box=(640 335 760 365)
connector_box=(520 340 600 360)
badge_box=(290 335 345 365)
root_fill=(234 229 255)
branch_red=(239 68 68)
mindmap_button=(37 665)
# Empty canvas above the map (world (1000, -520) after the drag).
new_root_at=(600 180)
new_root_box=(575 165 625 195)

map_shown() {
  screenshot map &&
    shot_check count "$shots/map.png" "${root_fill[@]}" "${root_box[@]}" 1500 >"$work/map.out" &&
    shot_check count "$shots/map.png" "${branch_red[@]}" "${connector_box[@]}" 60 >>"$work/map.out" &&
    shot_check count "$shots/map.png" "${branch_red[@]}" "${badge_box[@]}" 40 >>"$work/map.out"
}
panned=0
pan_to_map() {
  if ((panned == 0)); then
    drag_board_with_right_button "${pan_from[@]}" "${pan_by[@]}"
    panned=1
  fi
  map_shown
}
wait_for "the demo map with its connector and badge" pan_to_map
echo "demo map: $(tr '\n' ' ' <"$work/map.out")"

# The root has children on both sides: its add-branch buttons stand past its collapse toggles, the right one
# at (813, 350), its plus sign grey. The new branch is the root's fourth child: red, placed below the right
# side's two, its connector curving down through the box below them.
add_branch_button=(813 350)
plus_grey=(102 102 117)
new_branch_box=(830 380 925 520)
# The folded branch's badge is a filled red disc; unfolded, only the thin ring of its collapse toggle is red.
# Its disc's middle, through which the unfolded branch's connectors pass too.
badge_middle=(308 344 320 356)
badge_filled=60
buttons_shown() {
  xdotool mousemove --window "$window" 690 350 sleep 0.2 mousemove --window "$window" 700 350
  screenshot hover && shot_check colour-at "$shots/hover.png" "${add_branch_button[@]}" "${plus_grey[@]}" >/dev/null
}
wait_for "the root's add-branch buttons" buttons_shown
xdotool mousemove --window "$window" "${add_branch_button[@]}" sleep 0.3 click 1
new_branch_shown() {
  screenshot branch &&
    shot_check count "$shots/branch.png" "${branch_red[@]}" "${new_branch_box[@]}" 30 >"$work/branch.out"
}
wait_for "a new branch below the right side" new_branch_shown
echo "new branch: $(cat "$work/branch.out")"
xdotool type --delay 80 "Идея"
sleep 0.5
xdotool key Escape
xdotool mousemove --window "$window" 300 350 sleep 0.2 mousemove --window "$window" 314 350 sleep 0.3 click 1
unfolded() {
  screenshot unfolded &&
    ! shot_check count "$shots/unfolded.png" "${branch_red[@]}" "${badge_middle[@]}" "$badge_filled" >"$work/unfolded.out"
}
wait_for "the folded branch unfolded by its badge" unfolded
echo "unfolded: $(cat "$work/unfolded.out")"
xdotool key ctrl+z
folded_again() {
  screenshot folded && shot_check count "$shots/folded.png" "${branch_red[@]}" "${badge_middle[@]}" "$badge_filled" >/dev/null
}
wait_for "Ctrl+Z folding the branch again" folded_again

# The new root is selected, and its toolbar then covers the select button: the tool has handed over once the
# mind-map button is no longer lit.
mindmap_left() { screenshot select && ! shot_check colour-at "$shots/select.png" 24 665 231 240 255 >/dev/null; }
mindmap_active() {
  screenshot tool && shot_check colour-at "$shots/tool.png" 24 665 231 240 255 >/dev/null &&
    ! shot_check colour-at "$shots/tool.png" 24 128 231 240 255 >/dev/null
}
press_mindmap() {
  xdotool mousemove --window "$window" "${mindmap_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    mindmap_active && return 0
    sleep 0.2
  done
  return 1
}
wait_for "the mind-map tool active" press_mindmap
xdotool mousemove --window "$window" "${new_root_at[@]}" click 1
new_root_shown() {
  screenshot new-root &&
    shot_check count "$shots/new-root.png" "${root_fill[@]}" "${new_root_box[@]}" 600 >"$work/new-root.out"
}
wait_for "a new root where the canvas was clicked" new_root_shown
echo "new root: $(cat "$work/new-root.out")"
wait_for "the mind-map tool handing back to select" mindmap_left

stop_program
echo "mind map end to end: $SECONDS s, screenshots in $shots"
