#!/usr/bin/env bash
# demo-media.sh FFMPEG OUT_DIR
#   Makes the demo board's media from the ffmpeg program's generated test sources (no input files):
#   welcome.png, a 320 × 200 still of colour bars, welcome.gif, a 160 × 120 animation of 10 frames of
#   200 ms each that loops for ever, chime.wav, a 3-second bell-like tone (mono, 44 100 Hz, 16-bit),
#   welcome.mp4, a 12 s 640 × 360 clip of the moving test pattern, and welcome-poster.png, its first frame.
#   Each file is written beside its target and then moved over it, so an interrupted build never leaves
#   half a file for the local service to serve.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 FFMPEG OUT_DIR" >&2
  exit 2
fi
ffmpeg=$1
out=$2
mkdir -p "$out"

make_file() {
  local target=$1
  shift
  local partial="$target.partial.${target##*.}"
  "$ffmpeg" -hide_banner -loglevel error -nostdin -y "$@" "$partial"
  mv -f "$partial" "$target"
}

make_file "$out/welcome.png" -f lavfi -i "testsrc2=size=320x200:rate=1" -frames:v 1 -f image2 -c:v png
# The palette is made from the frames themselves, so the colours stay clean; -loop 0 repeats for ever.
make_file "$out/welcome.gif" -f lavfi -i "testsrc=size=160x120:rate=5:duration=2" \
  -filter_complex "[0:v]split[frames][sample];[sample]palettegen=max_colors=64[palette];[frames][palette]paletteuse" \
  -loop 0 -f gif
# Two decaying partials a fifth apart, fading out before the end.
make_file "$out/chime.wav" -f lavfi \
  -i "aevalsrc=0.5*sin(2*PI*880*t)*exp(-1.6*t)+0.25*sin(2*PI*1320*t)*exp(-2.4*t):s=44100:d=3" \
  -af "afade=t=out:st=2.6:d=0.4" -c:a pcm_s16le -f wav
# The clip plays in any player (H.264 in yuv420p, its index at the front); its poster is its first frame,
# as an upload's poster is. It lasts long enough for a test on a loaded machine, whose every screenshot takes
# a second or two to read, to pause it before its end: once ended, the card is a poster again and a click on
# it plays the clip anew.
make_file "$out/welcome.mp4" -f lavfi -i "testsrc2=size=640x360:rate=25:duration=12" -c:v libx264 \
  -pix_fmt yuv420p -movflags +faststart -f mp4
make_file "$out/welcome-poster.png" -i "$out/welcome.mp4" -frames:v 1 -f image2 -c:v png
