#!/usr/bin/env bash
# sticker_tool_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives the "Стикеры" flyout with
#   xdotool on the demo board:
#   1. a swatch, then a click on an empty part of the board: a note of that colour appears there;
#   2. "Stack", then a drag: a stack appears, its title "Sticky stack" above the dragged square;
#   3. the stack's top sheet shows in the stack's colour, a little lighter; with the pointer resting on the
#      card its lower right corner peels up;
#   4. a drag off that stack's card pulls a new note of the stack's colour out of it;
#   5. the pointer over the pink demo note shows its reaction button after its two badges, a click on the
#      button opens the reaction picker, and "Heart" there gives the note a third badge with the heart.
#   Every step waits for what it needs, up to 30 s times e2e_scale. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/sticker_tool for the developer.
set -euo pipefail
# e2e_scale: the limits' factor on this machine as it is now.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_limits.sh"

if [ -z "${KAVELO_E2E_ON_DISPLAY:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  mkdir -p "$work/home"
  unset QUILLMERE_API QUILLMERE_ASSET_BASE QUILLMERE_SESSION_FILE QUILLMERE_CACHE_DIR QUILLMERE_EMAIL \
    QUILLMERE_PASSWORD QUILLMERE_BOARD_ID QUILLMERE_SNAPSHOT XDG_CONFIG_HOME XDG_CACHE_HOME QT_QPA_PLATFORM \
    KAVELO_DEMO_EMAIL KAVELO_DEMO_PASSWORD
  status=0
  HOME="$work/home" KAVELO_E2E_ON_DISPLAY=1 KAVELO_E2E_WORK="$work" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@" || status=$?
  exit "$status"
fi

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
work=$KAVELO_E2E_WORK
run_dir="$work/run"
shots="$build_dir/test-output/e2e/sticker_tool"
rm -rf "$shots"
mkdir -p "$shots"
image_tool="$source_dir/tests/e2e/image_shots.py"
shot_tool="$source_dir/tests/e2e/sticker_shots.py"

run_pid=""
# Closing the window ends the program, and scripts/run then stops the local service.
stop_program() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    "$x11_window" close Kavelo >/dev/null 2>&1 || true
    wait "$run_pid" 2>/dev/null || true
  fi
}
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/check.out" ] && cat "$work/check.out" >&2
  stop_program
  for file in "$work/run.out" "$run_dir/local-service.log"; do
    [ -f "$file" ] && { echo "--- $file" >&2; tail -n 60 "$file" >&2; }
  done
  exit 1
}

# Waits for a condition (a shell command) for up to 30 s times e2e_scale; fails when the program ends first.
wait_for() {
  local what=$1
  shift
  local limit
  limit=$(e2e_seconds 30)
  local until=$((SECONDS + limit))
  until "$@"; do
    kill -0 "$run_pid" 2>/dev/null || fail "the program ended before: $what"
    ((SECONDS < until)) || fail "$what did not happen within $limit s (30 s times $e2e_scale)"
    sleep 0.1
  done
}

window=""
window_shown() {
  window=$(xdotool search --onlyvisible --name '^Kavelo$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}

# screenshot NAME: the program's window as NAME.png among the kept screenshots.
screenshot() {
  xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null &&
    "$python" "$source_dir/tools/screenshot/xwd_png.py" convert "$work/shot.xwd" "$shots/$1.png"
}

KAVELO_RUN_DIR="$run_dir" KAVELO_BUILD_DIR="$build_dir" KAVELO_PASSWORD_ROUNDS=1000 "$source_dir/scripts/run" >"$work/run.out" 2>&1 &
run_pid=$!
wait_for "the window" window_shown
# xdotool's window-relative positions are in the window's own pixels, as the screenshots are.
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1024x768"

# The board is there once its first shape, the blue rectangle at the world's origin, shows.
board_drawn() {
  screenshot board && "$python" "$image_tool" colour-at "$shots/board.png" 362 383 66 165 245 >/dev/null
}
wait_for "the demo board" board_drawn

# Positions are the window's own pixels of the 1024 × 768 layout at the demo board's first view (zoom 1,
# the world's origin at (362, 383)).
sticker_button=(37 585)
purple_swatch=(233 546)  # "#da77f2", a colour nothing on the demo board has
purple=(218 119 242)
stack_toggle=(120 617)
# Free parts of the first view: the top right corner for the note, the left edge above the yellow note for
# the stack (its title band reaches 0.91 of its side above its centre).
note_click=(900 250)
note_area=(780 100 1010 420)
stack_from=(100 330)
stack_to=(200 430)
title_area=(80 290 230 345)

# The flyout's white card covers the seeded yellow note's top right part once it is open. A press that
# reaches the button before it takes input is pressed again, after a 3-second look for the card.
flyout_open() {
  screenshot flyout && "$python" "$shot_tool" colour-box "$shots/flyout.png" 255 255 255 190 590 230 610 600 >/dev/null
}
open_flyout() {
  xdotool mousemove --window "$window" "${sticker_button[@]}" click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    flyout_open && return 0
    sleep 0.2
  done
  return 1
}
# The palette follows the board's own reports of its tool, and a report still on its way (the select tool
# taking over after a placement, or the board's first one) closes a flyout opened just before it lands.
# The flyout counts as open once it is still there half a second after it showed.
steady_flyout() {
  open_flyout || return 1
  sleep 0.5
  flyout_open
}

# 1. A swatch picks the colour and the sticky-note tool; a click places a 160 × 180 note.
wait_for "the sticky-note flyout" steady_flyout
xdotool mousemove --window "$window" "${purple_swatch[@]}" click 1
# The picked swatch gets the selection ring on its left edge.
swatch_picked() {
  screenshot swatch && "$python" "$image_tool" colour-at "$shots/swatch.png" 222 546 31 79 214 >/dev/null
}
wait_for "the purple swatch picked" swatch_picked
xdotool mousemove --window "$window" "${note_click[@]}" click 1
note_shown() {
  screenshot note && "$python" "$shot_tool" colour-box "$shots/note.png" "${purple[@]}" "${note_area[@]}" 20000 >"$work/check.out"
}
wait_for "a purple note where the board was clicked" note_shown
echo "note: $(cat "$work/check.out")"
# The tool hands over to the select tool after one note; the palette shows that a frame or two later. A
# press on "Стикеры" before then would have its flyout closed by that late switch.
select_shown() {
  screenshot select && "$python" "$image_tool" colour-at "$shots/select.png" 24 128 231 240 255 >/dev/null
}
wait_for "the select tool active again" select_shown

# 2. "Stack" switches to stacks; a drag of 100 × 100 places a 100 × 100 stack, whose title shows above it.
wait_for "the sticky-note flyout again" steady_flyout
xdotool mousemove --window "$window" "${stack_toggle[@]}" click 1
stack_mode_on() {
  screenshot before-stack && "$python" "$image_tool" colour-at "$shots/before-stack.png" 150 630 231 240 255 >/dev/null
}
wait_for "the \"Stack\" toggle on" stack_mode_on
xdotool mousemove --window "$window" "${stack_from[@]}" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --window "$window" $((stack_from[0] + step * 10)) $((stack_from[1] + step * 10))
done
xdotool mouseup 1
title_shown() {
  screenshot stack &&
    "$python" "$shot_tool" changed "$shots/before-stack.png" "$shots/stack.png" "${title_area[@]}" 200 >"$work/check.out" &&
    "$python" "$shot_tool" colour-box "$shots/stack.png" 38 41 48 "${title_area[@]}" 30 >>"$work/check.out"
}
wait_for "the stack's title above the dragged square" title_shown
echo "stack: $(tr '\n' ' ' <"$work/check.out")"

# 3. The top sheet: the picked purple 12 to 17 % of the way to white, with the pointer away from the stack;
# then, with the pointer on the card, the corner flap lifts in the card's lower right part.
sheet_colour=(223 138 244)
card_area=(100 330 200 430)
flap_area=(160 388 200 414)
xdotool mousemove --window "$window" 600 470
sheet_shown() {
  screenshot sheet && "$python" "$shot_tool" colour-box "$shots/sheet.png" "${sheet_colour[@]}" "${card_area[@]}" 3000 >"$work/check.out"
}
wait_for "the stack's top sheet" sheet_shown
echo "sheet: $(cat "$work/check.out")"
# At rest the corner is plain sheet down to the fold line near the card's lower edge.
corner_resting() {
  screenshot sheet && "$python" "$shot_tool" colour-box "$shots/sheet.png" "${sheet_colour[@]}" "${flap_area[@]}" 800 >"$work/check.out"
}
wait_for "the stack's corner at rest" corner_resting
nudge=0
corner_raised() {
  nudge=$((1 - nudge))
  xdotool mousemove --window "$window" $((150 + nudge)) 385
  screenshot hovered &&
    "$python" "$shot_tool" changed "$shots/sheet.png" "$shots/hovered.png" "${flap_area[@]}" 60 >"$work/check.out"
}
wait_for "the stack's corner raised under the pointer" corner_raised
echo "raised corner: $(cat "$work/check.out")"

# 4. A drag from the stack's card (in the stack's colour, the picked purple) brings out a new note.
screenshot before-pull
xdotool mousemove --window "$window" 150 390 mousedown 1
# At a hand's pace, a move every 16 ms: moves sent all at once reach a slow build in one go, before the
# pulled note exists to follow them.
for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove --window "$window" $((150 + step * 2)) $((390 + step * 9)) sleep 0.016; done
xdotool sleep 0.1 mouseup 1
pulled() {
  screenshot pulled && "$python" "$shot_tool" colour-box "$shots/pulled.png" "${purple[@]}" 120 440 250 540 5000 >"$work/check.out"
}
wait_for "a note pulled off the stack" pulled
echo "pulled note: $(cat "$work/check.out")"

# 5. Reactions. The pink note (160 × 180 at (540, 120), so (902, 503) on screen) is under 200 pixels wide:
# its bar is compact, 0.8 of full size, its badges 32 pixels square without counts, hanging 24 pixels below
# it: thumbs up centred at x 843, party popper at 881, the reaction button next at 920, all at y 601.
pink_note=(900 480)
button_area=(908 590 932 612)
picker_area=(720 585 1000 620)
picker_heart=(820 602)
heart=(232 54 79)
nudge=0
button_shown() {
  nudge=$((1 - nudge))
  xdotool mousemove --window "$window" $((pink_note[0] + nudge)) "${pink_note[1]}"
  screenshot hovered-note && "$python" "$shot_tool" colour-box "$shots/hovered-note.png" 255 255 255 "${button_area[@]}" 300 >"$work/check.out"
}
wait_for "the pink note's reaction button" button_shown
echo "reaction button: $(cat "$work/check.out")"
# The button keeps its note active under the pointer; a click asks for the picker at the button. A click
# that reached the button before it took input (a busy machine draws the hovered note late) is given again,
# after a 3-second look for the picker.
picker_shown() {
  screenshot picker && "$python" "$shot_tool" colour-box "$shots/picker.png" 255 255 255 "${picker_area[@]}" 6000 >"$work/check.out"
}
open_picker() {
  xdotool mousemove --window "$window" 920 601 sleep 0.3 click 1
  local until=$((SECONDS + $(e2e_seconds 3)))
  while ((SECONDS < until)); do
    picker_shown && return 0
    sleep 0.2
  done
  return 1
}
wait_for "the reaction picker" open_picker
echo "picker: $(cat "$work/check.out")"
# The picker's third reaction is "Heart"; the note gets it as its third badge, where the button was.
xdotool mousemove --window "$window" "${picker_heart[@]}" sleep 0.3 click 1
heart_badge() {
  screenshot reaction && "$python" "$shot_tool" colour-box "$shots/reaction.png" "${heart[@]}" 906 589 934 613 60 >"$work/check.out"
}
wait_for "a heart badge under the pink note" heart_badge
echo "heart badge: $(cat "$work/check.out")"

stop_program
echo "sticker tool end to end: $SECONDS s, screenshots in $shots"
