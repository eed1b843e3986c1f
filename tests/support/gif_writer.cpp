/*
 * Encodes a test's description of a GIF into a byte vector through giflib, with no file on disk.
 * Giflib hands its output to a callback that appends to the vector, and a failed step becomes an
 * exception naming that step. Blocks are written in file order: screen and palette, then for each
 * frame its optional control block, its descriptor and its rows.
 */
#include "support/gif_writer.hpp"

#include <cstdlib>
#include <stdexcept>

#include <gif_lib.h>

namespace kavelo::test {
namespace {

// `UserData` is the vector given to EGifOpen. Giflib takes a count smaller than the one asked for
// as a failed write, so the full count is returned.
int append_gif_bytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

// Giflib accepts only power-of-two palette sizes, so five colours become eight entries, the last
// three black. The map object copies the entries, so the local vector may go.
ColorMapObject* make_gif_palette(const std::vector<GifColour>& colours) {
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  for (std::size_t at = 0; at < colours.size(); ++at) entries[at] = {colours[at][0], colours[at][1], colours[at][2]};
  return GifMakeMapObject(size, entries.data());
}

void gif_check(int status, const char* what) {
  if (status == GIF_ERROR) throw std::runtime_error(what);
}

// Interlaced rows go out in four passes; for height 10 the order is 0, 8, then 4, then 2, 6, then
// 1, 3, 5, 7, 9.
std::vector<int> rows_in_file_order(const GifTestFrame& frame) {
  std::vector<int> rows;
  if (!frame.interlaced) {
    for (int row = 0; row < frame.height; ++row) rows.push_back(row);
    return rows;
  }
  constexpr int starts[] = {0, 4, 2, 1};
  constexpr int steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = starts[pass]; row < frame.height; row += steps[pass]) rows.push_back(row);
  }
  return rows;
}

}  // namespace

std::vector<std::uint8_t> write_gif(const GifTestFile& file) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_gif_bytes, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  EGifSetGifVersion(gif, true);
  ColorMapObject* palette = make_gif_palette(file.palette);
  gif_check(EGifPutScreenDesc(gif, file.width, file.height, 8, 0, palette), "screen");
  // The screen descriptor keeps its own copy of the palette.
  GifFreeMapObject(palette);
  for (const GifTestFrame& frame : file.frames) {
    if (frame.graphics_control) {
      GraphicsControlBlock control{frame.disposal, false, frame.delay_centiseconds, frame.transparent_index};
      GifByteType extension[4];
      const std::size_t length = EGifGCBToExtension(&control, extension);
      gif_check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), "control");
    }
    gif_check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr),
              "image");
    for (const int row : rows_in_file_order(frame)) {
      // Rows are found by their place in the picture, whatever the writing order, so `indices`
      // must hold width × height entries.
      auto* line = const_cast<GifPixelType*>(frame.indices.data() + static_cast<std::size_t>(row) * frame.width);
      gif_check(EGifPutLine(gif, line, frame.width), "line");
    }
  }
  // Closing writes the trailer, so `out` is a complete file only after this.
  gif_check(EGifCloseFile(gif, &error), "close");
  return out;
}

GifTestFrame solid_gif_frame(std::uint16_t width, std::uint16_t height, std::uint8_t index, int delay_centiseconds) {
  GifTestFrame frame;
  frame.width = width;
  frame.height = height;
  // Widened before multiplying, as 65535 × 65535 does not fit in an int.
  frame.indices.assign(std::size_t{width} * height, index);
  frame.delay_centiseconds = delay_centiseconds;
  return frame;
}

}  // namespace kavelo::test
