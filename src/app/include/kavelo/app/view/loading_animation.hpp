#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The loading animation as the views play it: frames cropped to the square around their content, and
// when each frame ends. Decoding the embedded picture is the shell's; this is what it makes of the frames.
namespace kavelo::app {

// 8-bit straight RGBA, rows top to bottom.
struct RgbaFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// One decoded full-canvas frame and its delay as a ratio of milliseconds.
struct DecodedFrame {
  RgbaFrame image;
  std::uint32_t delay_numerator = 0;
  std::uint32_t delay_denominator = 1;
};

struct LoadingAnimation {
  std::vector<RgbaFrame> frames;
  std::vector<std::uint32_t> end_times_ms;  // the sum of the delays up to and including each frame
  std::uint32_t total_ms = 1;
  std::chrono::steady_clock::time_point decoded_at;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct CropBox {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const CropBox&, const CropBox&) = default;
};

// The square of side 2 × half + 9 around the content of every frame, cut by the canvas; none when no frame
// has a content pixel (alpha above 16 and a channel below 245). Frames of another size than the first are
// not looked at.
std::optional<CropBox> animation_crop(const std::vector<DecodedFrame>& frames);

// A frame's delay in whole milliseconds: 80 for a zero denominator, at least 20.
std::uint32_t frame_delay_ms(std::uint32_t numerator, std::uint32_t denominator);

// The frames cropped and timed; none when there are no frames or no content.
std::optional<LoadingAnimation> build_loading_animation(std::vector<DecodedFrame> frames,
                                                        std::chrono::steady_clock::time_point decoded_at);

// The index of the frame shown `elapsed_ms` after decoding; the animation repeats.
std::size_t animation_frame_at(const LoadingAnimation& animation, std::uint64_t elapsed_ms);

}  // namespace kavelo::app
