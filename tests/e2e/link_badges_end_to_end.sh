#!/usr/bin/env bash
# link_badges_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder, on the demo board:
#   1. the demo board's three linked shapes show their badges at their top right corners: the help page's
#      cached favicon on a white card, the up-right arrow of a web link whose favicon the local service has
#      not cached, and the right arrow of a link to an element of the board itself;
#   2. a click selects the green rectangle, the property toolbar's link button opens the link editor, a URL
#      is typed and "Сохранить" pressed: a badge appears at the rectangle's top right corner, and with the
#      selection gone the demo badges are still there;
#   3. a drag of the board takes the badges along with their elements.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/link_badges for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/link_badges"

e2e_start

badge_check() { "$python" "$source_dir/tests/e2e/link_shots.py" badge "$@"; }

# The first view has zoom 1 and the world's origin at (362, 383). A badge is the 24 × 24 square 4 pixels in
# from its element's top right corner: the help shape's right edge is at x 575 and its top at y 463, the
# example.org shape's at 970 and 625, the board link's at 695 and 462.
favicon_badge=(547 467)
web_badge=(942 629)
board_badge=(667 466)
badges_shown() {
  screenshot badges &&
    badge_check "$shots/badges.png" "${favicon_badge[@]}" favicon >"$work/favicon.out" &&
    badge_check "$shots/badges.png" "${web_badge[@]}" up-right >"$work/web.out" &&
    badge_check "$shots/badges.png" "${board_badge[@]}" right >"$work/board.out"
}
wait_for "the demo board's three link badges" badges_shown
echo "favicon badge: $(cat "$work/favicon.out")"
echo "web badge: $(cat "$work/web.out")"
echo "board badge: $(cat "$work/board.out")"

# 2. The green rectangle spans (282, 543) to (442, 623). Selected, it gets the property toolbar above it, its
# text controls first and its shape ones after; the link editor button (the box with an arrow, right of the
# chain that copies the element's link) opens the editor card below the toolbar, pushed left to keep inside
# the window's right margin, over the pink sticker's lower part; its text field takes the keys at once.
# "Сохранить" closes the card, and the rectangle's badge then shows 4 pixels in from its top right corner: the
# typed site's favicon is not cached, so the up-right arrow.
rectangle=(362 583)
selection_handle=(442 543)
handle_blue=(66 133 244)
editor_button=(811 502)
editor_field_box=(790 540 1000 570)
save_button=(827 594)
new_badge=(414 547)
xdotool mousemove --window "$window" "${rectangle[@]}" click 1
selected() {
  screenshot selected && shot_check count "$shots/selected.png" "${handle_blue[@]}" \
    $((selection_handle[0] - 4)) $((selection_handle[1] - 4)) $((selection_handle[0] + 4)) $((selection_handle[1] + 4)) 20 >"$work/selected.out" &&
    shot_check count "$shots/selected.png" 255 255 255 210 490 510 515 3000 >>"$work/selected.out"
}
wait_for "the green rectangle selected, with the property toolbar" selected
# A press that reaches the button before it takes input is pressed again, after a 5-second look for the card.
editor_open() {
  xdotool mousemove --window "$window" "${editor_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 5)))
  while ((SECONDS < until)); do
    screenshot editor && shot_check count "$shots/editor.png" 255 255 255 "${editor_field_box[@]}" 4000 >"$work/editor.out" &&
      return 0
    sleep 0.2
  done
  return 1
}
wait_for "the link editor" editor_open
xdotool type --delay 20 "https://example.org/docs"
screenshot typed
xdotool mousemove --window "$window" "${save_button[@]}" click 1
# The card covered the pink sticker's lower part, (830, 565) to (975, 588).
badge_added() {
  screenshot saved &&
    shot_check count "$shots/saved.png" 255 193 217 830 565 975 588 3000 >"$work/saved.out" &&
    badge_check "$shots/saved.png" "${new_badge[@]}" up-right >>"$work/saved.out"
}
wait_for "the editor closed and a badge on the green rectangle" badge_added
echo "new badge: $(sed -n 2p "$work/saved.out")"
# The toolbar reaches over the lower part of the help shape's and the board link's badges: a click on empty
# canvas (below the green rectangle, left of the paper plane animation) takes the selection and its toolbar
# away, and the demo badges are all there beside the new one.
xdotool mousemove --window "$window" 380 700 click 1
badges_kept() {
  screenshot kept &&
    badge_check "$shots/kept.png" "${new_badge[@]}" up-right >"$work/kept.out" &&
    badge_check "$shots/kept.png" "${favicon_badge[@]}" favicon >>"$work/kept.out" &&
    badge_check "$shots/kept.png" "${web_badge[@]}" up-right >>"$work/kept.out" &&
    badge_check "$shots/kept.png" "${board_badge[@]}" right >>"$work/kept.out"
}
wait_for "the selection gone, the new badge and the demo badges all shown" badges_kept

# 3. Badges keep to their elements' corners when the board moves: a right-button drag by (-40, -30) from
# empty canvas takes the board link's badge to (627, 436).
drag_board_with_right_button 780 470 -40 -30
moved_badge=(627 436)
badge_moved() {
  screenshot moved && badge_check "$shots/moved.png" "${moved_badge[@]}" right >"$work/moved.out"
}
wait_for "the board link's badge at its moved corner" badge_moved

stop_program
echo "link badges end to end: $SECONDS s, screenshots in $shots"
