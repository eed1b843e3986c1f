#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QRgb>

// A GIF89a writer for pictures of at most 256 colours: one global colour table, frames of canvas size,
// each with its delay in hundredths of a second, looping for ever.
struct GifFrame {
  std::vector<std::uint8_t> indices;  // one colour index per pixel, rows top to bottom
  std::uint16_t delay_cs = 0;
};

QByteArray write_gif(int width, int height, const std::array<QRgb, 256>& colours, const std::vector<GifFrame>& frames);
