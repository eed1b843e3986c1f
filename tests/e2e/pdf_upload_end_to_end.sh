#!/usr/bin/env bash
# pdf_upload_end_to_end.sh SOURCE_DIR BUILD_DIR X11_WINDOW PYTHON3
#   Runs scripts/run on a virtual display with an empty home folder and drives it with xdotool:
#   1. the demo board, moved left with the right button, shows the two pages of its PDF: each page's SVG is
#      asked for, and the first page is white with its dark title and text;
#   2. "Медиа" → "PDF", a two-page PDF made here typed into the file dialog: within 20 s the request log
#      shows the upload and then its first page's SVG, and the page lies white with its dark text in the
#      middle of the view;
#   3. a click selects the page and the page-layout button of its toolbar places the second page beside it:
#      its SVG is asked for, and it lies white with its dark text one page width and a gap to the right.
#      Each page's SVG is asked for once.
#   Every other step waits for what it needs, up to 30 s. The screenshots are kept in
#   BUILD_DIR/test-output/e2e/pdf_upload for the developer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"
e2e_on_display "$@"

source_dir=$1
build_dir=$2
x11_window=$3
python=$4
shots="$build_dir/test-output/e2e/pdf_upload"
e2e_start

# count SHOT NAME R G B LEFT TOP RIGHT BOTTOM AT_LEAST: enough pixels of the colour in the box.
count() {
  local shot=$1 name=$2
  shift 2
  shot_check count "$shots/$shot.png" "$@" >"$work/$name.out"
}
# page SHOT NAME LEFT TOP RIGHT BOTTOM: the box is mostly pure white with dark text on it.
page() {
  local shot=$1 name=$2
  shift 2
  "$python" "$source_dir/tests/e2e/pdf_shots.py" page "$shots/$shot.png" "$@" >"$work/$name.out"
}
logged() { grep -c "$1" "$run_dir/requests.log" 2>/dev/null || true; }

# The PDF to upload: two 300 × 200 pages, each one line of black text on white.
upload_pdf="$work/e2e-pages.pdf"
"$python" "$source_dir/tests/e2e/pdf_shots.py" make-pdf "$upload_pdf" || fail "the PDF to upload could not be made"

# 1. The demo pages, 420 × 595 at (2000, 0) and (2460, 0), lie right of the first view, whose centre
#    (512, 403) is the world point (150, 20): dragged 1850 pixels left, the first page spans x 302 to 722
#    and y 86 to 680, its title and text in its upper part.
drag_board_with_right_button 950 650 -800 0
drag_board_with_right_button 950 650 -800 0
drag_board_with_right_button 950 650 -250 0
demo_pages_asked() {
  grep -q '^GET /api/v1/docs/demo-welcome-doc/pages/0.svg$' "$run_dir/requests.log" 2>/dev/null &&
    grep -q '^GET /api/v1/docs/demo-welcome-doc/pages/1.svg$' "$run_dir/requests.log" 2>/dev/null
}
wait_for "the demo pages' SVGs asked for" demo_pages_asked
demo_page_drawn() { screenshot demo-pages && page demo-pages demo-page 322 110 702 290; }
wait_for "the demo board's first PDF page drawn" demo_page_drawn
echo "demo page: $(cat "$work/demo-page.out")"
drag_board_with_right_button 150 650 800 0
drag_board_with_right_button 150 650 800 0
drag_board_with_right_button 150 650 250 0

# 2. "Медиа", then its fifth entry, "PDF" at (130, 529). The entries' card, once open, shows their dark
#    labels where the board has nothing dark.
entries_open() { screenshot media-open && count media-open entries 60 60 60 90 385 250 545 200; }
upload_through_media_entry 130 529 'Выберите PDF' "$upload_pdf" entries_open

# The uploaded document's pages: any document but the demo one.
page_asked() { grep -c "^GET /api/v1/docs/[0-9a-f]*/pages/$1.svg\$" "$run_dir/requests.log" 2>/dev/null || true; }
upload_then_first_page() {
  sed -n '/^POST \/api\/v1\/boards\/demo-welcome\/pdf$/,$p' "$run_dir/requests.log" 2>/dev/null |
    grep -q '^GET /api/v1/docs/[0-9a-f]*/pages/0.svg$'
}
wait_within 20 "the upload and then its first page's SVG in the request log" upload_then_first_page

# The first page is placed at the view centre, (512, 403) below the 39-pixel tab bar at zoom 1: 362 to 662
# and 303 to 503, its text in its left half.
first_page_drawn() { screenshot uploaded && page uploaded first-page 367 308 657 498; }
wait_for "the uploaded first page drawn in the middle of the view" first_page_drawn
echo "first page: $(cat "$work/first-page.out")"

# 3. A click selects the page; its toolbar shows above it: "‹ 1 / 2 ›", then the page-layout button, a dark
#    grey icon centred at (439, 262), where the board has nothing of that grey.
xdotool mousemove --window "$window" 512 403 click 1
toolbar_shown() { screenshot selected && count selected layout-button 68 68 68 428 255 452 272 15; }
wait_for "the selected page's toolbar with its page-layout button" toolbar_shown
xdotool mousemove --window "$window" 439 262 click 1
second_page_asked() { (($(page_asked 1) > 0)); }
wait_for "the second page's SVG asked for" second_page_asked
xdotool key Escape
# A column step is the page width and max(6 % of the height, 20) = 20: the second page spans 682 to 982.
both_pages_drawn() {
  screenshot pages && page pages first-page 367 308 657 498 && page pages second-page 687 308 977 498
}
wait_for "both uploaded pages drawn side by side" both_pages_drawn
echo "pages: $(cat "$work/first-page.out"); $(cat "$work/second-page.out")"
(($(page_asked 0) == 1 && $(page_asked 1) == 1)) ||
  fail "each page's SVG is asked for once: page 0 $(page_asked 0) times, page 1 $(page_asked 1) times"

stop_program
echo "pdf upload end to end: $SECONDS s, screenshots in $shots"
