#!/usr/bin/env bash
# startup_libraries.sh PROGRAM
#   Fails when the program is linked, directly or through another library, to the libraries it opens at
#   their first use: the sound and video libraries (FFmpeg's and SDL's), libcurl and the picture libraries
#   (libtiff, libwebp, libexif, giflib). Linked, they and the codec, protocol and compression libraries they
#   need are loaded before every start's window.
set -euo pipefail
loaded=$(ldd "$1")
if linked=$(grep -E 'lib(avformat|avcodec|avutil|swresample|swscale|SDL2|curl|tiff|webp|exif|gif)' <<<"$loaded"); then
  echo "FAIL: $1 loads at its start:" >&2
  echo "$linked" >&2
  exit 1
fi
echo "$(wc -l <<<"$loaded") shared objects at the start, none of those opened at their first use"
