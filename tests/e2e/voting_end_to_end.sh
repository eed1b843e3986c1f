#!/usr/bin/env bash
# voting_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder, on the demo board, signed in as the
#   demo user:
#   1. a click on the blue rectangle and a shift-click on the yellow ellipse select both, and the top bar's
#      vote button opens the new-vote card, which counts the two; "−" twice makes it 2 votes and 1 minute;
#   2. "Начать голосование" starts the vote on the local service, which answers with the starter joined:
#      both candidates get a white "+" badge at their top right corners;
#   3. a click on the rectangle's badge casts a vote: the service's answer turns that badge blue with "1",
#      and the ellipse keeps its "+" (one vote is left);
#   4. "Завершить голосование" ends the vote: the results show on their card over the dimmed board, which
#      covers the candidates: the ranking names both ("Фигура", dark ink), the first row's count is the top
#      count's red and the second's the grey of no votes.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/voting for the developer.
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/voting"

e2e_start

# count SHOT R G B X Y RADIUS AT_LEAST: at least AT_LEAST pixels of the square of RADIUS around (X, Y)
# are within 24 of the colour.
count_around() {
  local shot=$1 r=$2 g=$3 b=$4 x=$5 y=$6 radius=$7 at_least=$8
  shot_check count "$shot" "$r" "$g" "$b" $((x - radius)) $((y - radius)) $((x + radius)) $((y + radius)) "$at_least"
}
# fewer SHOT R G B X Y RADIUS BELOW: fewer than BELOW such pixels.
fewer_around() { ! count_around "$@" >/dev/null; }

# The first view has zoom 1 and the world's origin at (362, 383): the blue rectangle spans (242, 323) to
# (482, 443), the yellow ellipse's box (592, 333) to (732, 433). A vote badge is a 26-pixel circle whose
# centre lies 7 pixels left of and below its candidate's top right corner. Empty canvas lies at (780, 400).
rectangle=(362 383)
ellipse=(662 383)
rectangle_badge=(475 330)
ellipse_badge=(725 340)
empty_canvas=(780 400)
vote_button=(511 72)
card_box=(340 270 680 540)
votes_minus=(598 361)
minutes_minus=(598 403)
start_button=(577 505)
end_button=(630 139)
close_button_box=(628 348 718 383)
accent=(92 102 242)
white=(255 255 255)
# The results card, centred over the canvas: its rows' names and counts, the top count's red and the grey
# of no votes; the empty canvas under the backdrop (black at 40 %).
result_names_box=(300 408 420 460)
first_count=(716 421)
second_count=(716 447)
dark_ink=(30 41 59)
top_red=(219 61 28)
zero_grey=(158 163 179)
dimmed_canvas=(147 147 147)

# 1. Two candidates selected; the new-vote card shows over the board, white on the dimmed canvas.
xdotool mousemove --window "$window" "${rectangle[@]}" click 1
xdotool keydown shift mousemove --window "$window" "${ellipse[@]}" click 1 keyup shift
card_open() {
  xdotool mousemove --window "$window" "${vote_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 5)))
  while ((SECONDS < until)); do
    screenshot card && shot_check count "$shots/card.png" "${white[@]}" "${card_box[@]}" 40000 >"$work/card.out" && return 0
    sleep 0.2
  done
  return 1
}
wait_for "the new-vote card" card_open
# The steppers show 3 votes and 2 minutes. Each "−" is seen taking effect, its value to its right redrawn,
# before the next press.
votes_value_box=(616 351 636 371)
minutes_value_box=(616 393 636 413)
value_changed() { "$python" "$source_dir/tests/e2e/voting_shots.py" changed "$@"; }
xdotool mousemove --window "$window" "${votes_minus[@]}" click 1
votes_down() { screenshot votes && value_changed "$shots/card.png" "$shots/votes.png" "${votes_value_box[@]}" 10 >"$work/votes.out"; }
wait_for "2 votes in the card" votes_down
xdotool mousemove --window "$window" "${minutes_minus[@]}" click 1
minutes_down() { screenshot minutes && value_changed "$shots/votes.png" "$shots/minutes.png" "${minutes_value_box[@]}" 10 >"$work/minutes.out"; }
wait_for "1 minute in the card" minutes_down

# 2. The vote starts: "+" badges on both candidates (white circles with the accent's "+").
xdotool mousemove --window "$window" "${start_button[@]}" click 1
plus_badges() {
  screenshot started &&
    count_around "$shots/started.png" "${white[@]}" "${rectangle_badge[@]}" 9 200 >"$work/started.out" &&
    count_around "$shots/started.png" "${accent[@]}" "${rectangle_badge[@]}" 9 5 >>"$work/started.out" &&
    fewer_around "$shots/started.png" "${accent[@]}" "${rectangle_badge[@]}" 9 80 &&
    count_around "$shots/started.png" "${white[@]}" "${ellipse_badge[@]}" 9 200 >>"$work/started.out" &&
    count_around "$shots/started.png" "${accent[@]}" "${ellipse_badge[@]}" 9 5 >>"$work/started.out"
}
wait_for "the two \"+\" badges" plus_badges
grep -q "POST /api/v1/boards/demo-welcome/voting$" "$run_dir/requests.log" || fail "no start call reached the service"

# 3. A click on empty canvas drops the selection (its handles lie near the rectangle's badge), then a click
# on the badge votes: the badge turns the accent blue with a white "1".
xdotool mousemove --window "$window" "${empty_canvas[@]}" click 1
sleep 0.5
xdotool mousemove --window "$window" "${rectangle_badge[0]}" $((rectangle_badge[1] + 1)) click 1
voted() {
  screenshot voted &&
    count_around "$shots/voted.png" "${accent[@]}" "${rectangle_badge[@]}" 9 200 >"$work/voted.out" &&
    count_around "$shots/voted.png" "${white[@]}" "${ellipse_badge[@]}" 9 200 >>"$work/voted.out"
}
wait_for "the rectangle's badge showing one vote" voted
grep -q "POST /api/v1/boards/demo-welcome/voting/vote" "$run_dir/requests.log" || fail "no vote call reached the service"

# 4. The starter's panel ends the vote: the results' card shows "Закрыть", the names and the counts in their
# colours, over the dimmed board.
xdotool mousemove --window "$window" "${end_button[@]}" click 1
results() {
  screenshot results &&
    shot_check count "$shots/results.png" "${white[@]}" "${close_button_box[@]}" 2000 >"$work/results.out" &&
    shot_check colour-at "$shots/results.png" 1000 300 "${dimmed_canvas[@]}" >>"$work/results.out" &&
    shot_check count "$shots/results.png" "${dark_ink[@]}" "${result_names_box[@]}" 40 >>"$work/results.out" &&
    count_around "$shots/results.png" "${top_red[@]}" "${first_count[@]}" 8 8 >>"$work/results.out" &&
    count_around "$shots/results.png" "${zero_grey[@]}" "${second_count[@]}" 8 10 >>"$work/results.out"
}
wait_for "the results on their card with the ranking" results
grep -q "POST /api/v1/boards/demo-welcome/voting/end" "$run_dir/requests.log" || fail "no end call reached the service"

stop_program
echo "voting end to end: $SECONDS s, screenshots in $shots"
