#!/usr/bin/env bash
# startup_libraries.sh PROGRAM
#   Fails when the program is linked, directly or through another library, to the sound and video
#   libraries (FFmpeg's and SDL's) or to the picture libraries (libtiff, libwebp, libexif, giflib): they
#   are opened at their first use, since linked they and the codec and compression libraries they need
#   are loaded before every start's window.
set -euo pipefail
loaded=$(ldd "$1")
if linked=$(grep -E 'lib(avformat|avcodec|avutil|swresample|swscale|SDL2|tiff|webp|exif|gif)' <<<"$loaded"); then
  echo "FAIL: $1 loads at its start:" >&2
  echo "$linked" >&2
  exit 1
fi
echo "$(wc -l <<<"$loaded") shared objects at the start, none of them for sound, video, TIFF, WebP, EXIF or GIF"
