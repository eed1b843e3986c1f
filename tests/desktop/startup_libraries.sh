#!/usr/bin/env bash
# startup_libraries.sh PROGRAM
#   Fails when the program is linked, directly or through another library, to the sound and video
#   libraries (FFmpeg's and SDL's): they are opened at the first sound, since linked they and the codec
#   libraries they need put over a hundred shared objects before every start's window.
set -euo pipefail
loaded=$(ldd "$1")
if linked=$(grep -E 'lib(avformat|avcodec|avutil|swresample|swscale|SDL2)' <<<"$loaded"); then
  echo "FAIL: $1 loads at its start:" >&2
  echo "$linked" >&2
  exit 1
fi
echo "$(wc -l <<<"$loaded") shared objects at the start, none of them for sound or video"
