#!/usr/bin/env bash
# task_options_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and, on the demo board:
#   1. drags the board so that the demo card "Обновить документацию" (no status, no tags) shows, and selects
#      it: the property toolbar shows above it;
#   2. opens the toolbar's status popup, which lists the demo project's statuses, and chooses "В работе":
#      the popup closes and the card shows the status's blue badge;
#   3. opens the tag popup, presses "+ Добавить тег", enters "Срочно" (pasted), picks the red swatch and presses
#      "Добавить": the service is asked to create the tag and lists it, and the card shows a red tag chip.
#   Every step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/task_options for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/task_options"
shot_tool="$source_dir/tests/e2e/sticker_shots.py"
e2e_start

colour_box() { "$python" "$shot_tool" colour-box "$@"; }

# press_until WHAT X Y CHECK...: presses (X, Y) until CHECK sees what the press opens; a press that reached
# the button before it took input is pressed again after a 5-second look.
press_until() {
  local what=$1 x=$2 y=$3
  shift 3
  press_and_look() {
    xdotool mousemove --window "$window" "$x" "$y" click 1
    local until=$((SECONDS + $(e2e_seconds 5)))
    while ((SECONDS < until)); do
      "$@" && return 0
      sleep 0.2
    done
    return 1
  }
  wait_for "$what" press_and_look "$@"
}

# 1. A right-button drag by (-300, 430) from empty canvas brings the third demo card to (232, 310) -
# (572, 356): its teal left edge and its white panel.
drag_board_with_right_button 780 300 -300 430
card_shown() {
  screenshot card &&
    colour_box "$shots/card.png" 20 184 166 226 300 242 366 40 >"$work/card.out" &&
    colour_box "$shots/card.png" 255 255 255 250 316 560 350 5000 >>"$work/card.out"
}
wait_for "the demo card without a status" card_shown
xdotool mousemove --window "$window" 450 333 click 1
# The toolbar's white bar above the card, and the card's selection handle at its top right corner.
selected() {
  screenshot selected &&
    colour_box "$shots/selected.png" 66 133 244 568 306 576 314 10 >"$work/selected.out" &&
    colour_box "$shots/selected.png" 255 255 255 200 255 600 282 4000 >>"$work/selected.out"
}
wait_for "the card selected, with the property toolbar" selected

# 2. The status button (the check mark) opens the list: the blue dot of "В работе" on its second row.
status_listed() {
  screenshot status-popup && colour_box "$shots/status-popup.png" 59 130 246 245 335 260 350 40 >"$work/status.out"
}
press_until "the status popup with the demo statuses" 246 268 status_listed
xdotool mousemove --window "$window" 292 342 click 1
# The popup closes (the grey dot of "Сделать" goes) and the card grows by the badge row: the badge, filled
# with the status's colour, sits under the title.
badge_shown() {
  screenshot status-chosen &&
    colour_box "$shots/status-chosen.png" 59 130 246 244 337 320 352 300 >"$work/badge.out" &&
    ! colour_box "$shots/status-chosen.png" 148 163 184 245 305 260 320 1 >/dev/null
}
wait_for "the card's \"В работе\" badge" badge_shown
echo "status badge: $(cat "$work/badge.out")"

# 3. The toolbar moved up with the grown card: the tag button is at (360, 256). The popup lists "Дизайн"
# (a purple dot) and "Бэкенд"; "+ Добавить тег" opens the add row with its field and swatches.
tags_listed() {
  screenshot tag-popup && colour_box "$shots/tag-popup.png" 168 85 247 345 285 380 315 40 >"$work/tags.out"
}
press_until "the tag popup with the demo tags" 360 256 tags_listed
add_row_open() {
  screenshot add-row && colour_box "$shots/add-row.png" 236 72 153 340 380 600 480 200 >"$work/add-row.out"
}
press_until "the add row" 405 361 add_row_open
# The field shows its focus as a blue border; keys typed before that would go elsewhere.
field_focused() {
  screenshot field && colour_box "$shots/field.png" 31 79 214 356 350 574 392 100 >"$work/field.out"
}
press_until "the focused name field" 465 370 field_focused
# The name goes in through the clipboard and Ctrl+V. The display's keyboard has no Cyrillic keys: xdotool
# would map each letter onto a spare key just before pressing it, and a press the program reads before it
# has the new map is lost. A small Tk program holds the name on the clipboard until it has been pasted.
clipboard_ready="$work/clipboard.ready"
"$python" - "Срочно" "$clipboard_ready" <<'EOF' &
import os, sys, time, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.update()
open(sys.argv[2], "w").close()
until = time.time() + 120
while time.time() < until and os.path.exists(sys.argv[2]):
    root.update()
    time.sleep(0.02)
EOF
clipboard_pid=$!
clipboard_held() { [ -f "$clipboard_ready" ]; }
wait_for "the clipboard holding the name" clipboard_held
xdotool key ctrl+v
typed() {
  screenshot typed && "$python" "$shot_tool" changed "$shots/field.png" "$shots/typed.png" 362 358 470 384 40 >"$work/typed.out"
}
wait_for "the pasted name" typed
rm -f "$clipboard_ready"
wait "$clipboard_pid" 2>/dev/null || true
xdotool mousemove --window "$window" 392 451 click 1
swatch_marked() {
  screenshot red-picked && "$python" "$shot_tool" changed "$shots/typed.png" "$shots/red-picked.png" 378 438 406 464 20 >"$work/red.out"
}
wait_for "the red swatch marked" swatch_marked
requests_before=$(wc -l <"$run_dir/requests.log")
xdotool mousemove --window "$window" 395 479 click 1
created() {
  tail -n +"$((requests_before + 1))" "$run_dir/requests.log" >"$work/after-create.log" &&
    grep -q -x 'POST /api/v1/projects/demo-project/tags' "$work/after-create.log" &&
    grep -q -x 'GET /api/v1/projects/demo-project/tags' "$work/after-create.log"
}
wait_for "the tag created and the lists read again" created
# The card carries the new tag as a red chip beside its badge, and the popup lists it, chosen.
chip_shown() {
  screenshot tag-added &&
    colour_box "$shots/tag-added.png" 239 68 68 236 300 340 345 100 >"$work/chip.out" &&
    colour_box "$shots/tag-added.png" 59 130 246 236 330 340 370 300 >>"$work/chip.out"
}
wait_for "the card's red \"Срочно\" chip" chip_shown
echo "tag chip: $(head -n 1 "$work/chip.out")"

# The service holds the tag as typed, with the picked colour.
api=$(sed -n 's/^listening on //p' "$run_dir/local-service.out")
"$python" - "$api" "$(e2e_seconds 10)" >"$work/service.out" <<'EOF' || fail "the service does not list the tag \"Срочно\" in #EF4444"
import json, sys, urllib.request
api = sys.argv[1]
timeout = float(sys.argv[2])
def call(method, path, body=None, token=None):
    request = urllib.request.Request(api + path, method=method,
                                     data=None if body is None else json.dumps(body).encode())
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return json.load(answer)
token = call("POST", "/login", {"email": "demo@kavelo.local", "password": "demo"})["access_token"]
tags = call("GET", "/projects/demo-project/tags", token=token)
print(json.dumps(tags, ensure_ascii=False))
sys.exit(0 if any(t.get("label") == "Срочно" and t.get("color") == "#EF4444" for t in tags) else 1)
EOF
echo "service tags: $(cat "$work/service.out")"

stop_program
echo "task options end to end: $SECONDS s, screenshots in $shots"
