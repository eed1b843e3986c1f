/*
 * Prepares decoded frames for the loading animation and picks the one to show at a given time. One
 * crop box is found across the frames, each usable frame is cut to it, and running end times are
 * stored beside the pictures. Playback then needs only a search in those times, looping over the
 * total.
 */
#include "kavelo/app/view/loading_animation.hpp"

#include <algorithm>
#include <cstring>

namespace kavelo::app {
namespace {

// Widening to size_t before multiplying keeps a large canvas from overflowing 32 bits.
bool has_canvas(const RgbaFrame& image, std::uint32_t width, std::uint32_t height) {
  return image.width == width && image.height == height && image.pixels.size() >= std::size_t{width} * height * 4;
}

// Nearly transparent pixels, and those with all three colours at 245 or above, count as
// background.
bool is_content(const std::uint8_t* px) { return px[3] > 16 && (px[0] < 245 || px[1] < 245 || px[2] < 245); }

RgbaFrame crop(const RgbaFrame& frame, const CropBox& box) {
  RgbaFrame out{box.width, box.height, std::vector<std::uint8_t>(std::size_t{box.width} * box.height * 4)};
  for (std::uint32_t row = 0; row < box.height; ++row) {
    // The row is copied without a bounds check, so the box must lie inside the frame;
    // animation_crop sees to that by limiting it to the shared canvas.
    const std::uint8_t* src = frame.pixels.data() + ((std::size_t{box.y} + row) * frame.width + box.x) * 4;
    std::memcpy(out.pixels.data() + std::size_t{row} * box.width * 4, src, std::size_t{box.width} * 4);
  }
  return out;
}

}  // namespace

// Uses the union of the content in all usable frames, so the picture does not shift from one frame
// to the next.
std::optional<CropBox> animation_crop(const std::vector<DecodedFrame>& frames) {
  if (frames.empty()) return std::nullopt;
  const std::uint32_t width = frames.front().image.width;
  const std::uint32_t height = frames.front().image.height;
  // The bounds start inside out, so the first content pixel sets all four.
  std::uint32_t min_x = width, min_y = height, max_x = 0, max_y = 0;
  bool found = false;
  for (const DecodedFrame& frame : frames) {
    const RgbaFrame& image = frame.image;
    if (!has_canvas(image, width, height)) continue;
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = image.pixels.data() + std::size_t{y} * width * 4;
      for (std::uint32_t x = 0; x < width; ++x) {
        if (!is_content(row + std::size_t{x} * 4)) continue;
        found = true;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
  }
  if (!found) return std::nullopt;
  const std::int64_t cx = (std::int64_t{min_x} + max_x) / 2;
  const std::int64_t cy = (std::int64_t{min_y} + max_y) / 2;
  const std::int64_t half = std::max<std::int64_t>(max_x - min_x, max_y - min_y) / 2;
  // Both axes use the longer side's half, which makes the box square unless the canvas edge cuts
  // it. With content in columns 10 to 29 as the longer side, the centre is 19 and half is 9, so it
  // runs from 6 up to but not including 33: 27 wide.
  const auto span = [half](std::int64_t centre, std::uint32_t limit) {
    const std::int64_t start = std::max<std::int64_t>(0, centre - half - 4);
    const std::int64_t end = std::min<std::int64_t>(limit, centre + half + 5);
    return std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(start),
                                                   static_cast<std::uint32_t>(end - start));
  };
  const auto [x, w] = span(cx, width);
  const auto [y, h] = span(cy, height);
  return CropBox{x, y, w, h};
}

std::uint32_t frame_delay_ms(std::uint32_t numerator, std::uint32_t denominator) {
  // A zero denominator cannot be divided by, so it gets a fixed delay.
  if (denominator == 0) return 80;
  return std::max<std::uint32_t>(numerator / denominator, 20);
}

std::optional<LoadingAnimation> build_loading_animation(std::vector<DecodedFrame> frames,
                                                        std::chrono::steady_clock::time_point decoded_at) {
  const std::optional<CropBox> box = animation_crop(frames);
  if (!box) return std::nullopt;
  LoadingAnimation animation;
  animation.decoded_at = decoded_at;
  animation.width = box->width;
  animation.height = box->height;
  std::uint64_t end = 0;
  for (const DecodedFrame& frame : frames) {
    // The same test as in animation_crop: a box was found, so at least one frame passes and the
    // end times are not empty below.
    if (!has_canvas(frame.image, frames.front().image.width, frames.front().image.height)) continue;
    animation.frames.push_back(crop(frame.image, *box));
    end += frame_delay_ms(frame.delay_numerator, frame.delay_denominator);
    // Summing in 64 bits and capping here keeps the end times from wrapping, so they stay sorted
    // for the binary search.
    animation.end_times_ms.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX)));
  }
  // animation_frame_at takes a remainder by this value, so it must not be zero.
  animation.total_ms = std::max<std::uint32_t>(animation.end_times_ms.back(), 1);
  return animation;
}

// With end times 80, 160 and 240, an elapsed 250 wraps to 10 and gives frame 0, while exactly 80
// already gives frame 1.
std::size_t animation_frame_at(const LoadingAnimation& animation, std::uint64_t elapsed_ms) {
  if (animation.end_times_ms.empty()) return 0;
  const std::uint64_t t = elapsed_ms % animation.total_ms;
  // The first frame whose end lies after t.
  const auto it = std::upper_bound(animation.end_times_ms.begin(), animation.end_times_ms.end(), t);
  if (it == animation.end_times_ms.end()) return animation.end_times_ms.size() - 1;
  return static_cast<std::size_t>(it - animation.end_times_ms.begin());
}

}  // namespace kavelo::app
