#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "quillmere/utils/png_image.hpp"

namespace quillmere::utils {

// How long a GIF frame stays up, as a fraction of milliseconds: the file's hundredths of a second become
// numerator = value × 10 over denominator 1.
struct GifFrameDelay {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 1;

  friend bool operator==(const GifFrameDelay&, const GifFrameDelay&) = default;
};

// One frame as it is shown: the whole logical screen, earlier frames composed in by their disposal
// methods, transparent where nothing was ever drawn.
struct GifFrame {
  RgbaImage image;
  GifFrameDelay delay;
};

struct GifDecodeOptions {
  PngLimits limits;  // the logical screen's width, height and RGBA bytes are checked against these
  std::size_t max_frames = 600;  // later frames are never read
  // The largest screen width × height × frame count that is composed frame by frame; above it only the
  // first frame is composed.
  std::uint64_t animation_pixel_budget = std::numeric_limits<std::uint64_t>::max();
};

struct GifFrames {
  std::uint32_t screen_width = 0;
  std::uint32_t screen_height = 0;
  // Frames in the file, counted up to max_frames before any pixel memory is taken.
  std::size_t frame_count = 0;
  // All frame_count frames, or only the first when the budget is exceeded (and none when there are none).
  std::vector<GifFrame> frames;
};

struct GifError {
  enum class Stage {
    Open,     // the header or the screen descriptor could not be read
    Frames,   // a frame (or a block between frames) is damaged or truncated
    TooLarge  // the logical screen exceeds the limits; its text is "image too large"
  };
  Stage stage = Stage::Open;
  std::string message;
};

// Reads a "GIF87a"/"GIF89a" file record by record. A first pass counts the frames by skipping their data,
// so the budget is decided before any frame is composed; the second composes them (disposal 0 to 3,
// transparency, interlacing, frames clipped to the screen). A file that ends without its trailer after a
// complete frame counts as ended there.
std::expected<GifFrames, GifError> decode_gif_frames(std::span<const std::uint8_t> bytes,
                                                     const GifDecodeOptions& options = {});

}  // namespace quillmere::utils
