#pragma once

// Hand-made GIF files for decoder tests: every frame's rectangle, palette indices, disposal, transparent
// index and delay as the test states them, written with giflib's encoder.

#include <array>
#include <cstdint>
#include <vector>

namespace kavelo::test {

using GifColour = std::array<std::uint8_t, 3>;

struct GifTestFrame {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> indices;  // width × height palette indices, rows top to bottom
  int disposal = 0;
  int transparent_index = -1;  // none
  int delay_centiseconds = 0;
  bool interlaced = false;
  bool graphics_control = true;  // whether a graphics-control block precedes the frame
};

struct GifTestFile {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<GifColour> palette;  // the global colour table, padded to a power of two
  std::vector<GifTestFrame> frames;
};

std::vector<std::uint8_t> write_gif(const GifTestFile& file);

// A frame covering the whole screen in one palette index.
GifTestFrame solid_gif_frame(std::uint16_t width, std::uint16_t height, std::uint8_t index, int delay_centiseconds = 10);

}  // namespace kavelo::test
