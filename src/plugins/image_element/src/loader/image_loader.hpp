#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/utils/gif_image.hpp"
#include "quillmere/utils/png_image.hpp"

namespace quillmere::plugins::image_element {

// 8-bit RGBA, straight alpha, rows top to bottom, 4 × width × height bytes.
using RgbaBitmap = utils::RgbaImage;

inline constexpr std::size_t MAX_GIF_FRAMES = 600;
inline constexpr std::uint64_t GIF_ANIMATION_PIXEL_BUDGET = 64'000'000;
inline constexpr std::uint32_t MIN_FRAME_DELAY_MS = 20;
inline constexpr std::uint32_t DEFAULT_FRAME_DELAY_MS = 100;

struct StillImage {
  RgbaBitmap bitmap;
};

// At least two frames, all of the GIF's logical screen size, each with its display time.
struct AnimatedImage {
  std::vector<RgbaBitmap> frames;
  std::vector<std::uint32_t> delays_ms;
};

using ImageContent = std::variant<StillImage, AnimatedImage>;

struct DecodedImage {
  std::string url;  // exactly as the renderer asked for it, before resolution: its cache key
  ImageContent content;
};

struct ImageLoadFailure {
  std::string url;
  std::string error;
};

// The two lists that loads append to and the renderer empties. Shared by reference count between the
// renderer and every running load, borrowed only on the engine's thread, never across an await.
class DecodedQueue : public text::SharedCell<std::vector<DecodedImage>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_image_element::decoded_queue";
  DecodedQueue() : SharedCell(type_name) {}
};

class FailedQueue : public text::SharedCell<std::vector<ImageLoadFailure>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_image_element::failed_queue";
  FailedQueue() : SharedCell(type_name) {}
};

// Whether a GIF of that screen and frame count stays an animation: w × h × n at most the budget.
bool gif_animates(std::uint64_t width, std::uint64_t height, std::uint64_t frames);

// A GIF frame's display time: numerator ÷ denominator, or DEFAULT_FRAME_DELAY_MS for a zero denominator
// or a quotient below MIN_FRAME_DELAY_MS.
std::uint32_t frame_delay_ms(utils::GifFrameDelay delay);

// The fetched bytes as a still picture or an animation. GIF files (by their signature, whatever the
// address says) go through the frame decoder: "gif decode: ...", "gif frames: ...", "gif: no frames";
// over the pixel budget only the first frame is kept, with a warning. Everything else goes through the
// general decoder: "decode: ..." with its reason. A picture whose RGBA would pass 512 MiB is refused
// before any pixel memory is taken ("decode: image too large").
std::expected<ImageContent, std::string> decode_image(std::span<const std::uint8_t> bytes);

// Image loads on a task set of their own, which the owner advances with poll() on the engine's thread.
// Each load fetches the address through `fetch` (relative addresses against the asset base, a cached copy
// without a request), decodes it on the background pool and appends exactly one record, on the owner's
// thread, to one of the two queues. Bytes that decode to no picture have their cache file deleted; when
// they came from that file they are fetched once more first. Destroying the loads cancels the downloads
// in flight and ends the tasks unfinished: their records are never appended.
class ImageLoads {
 public:
  ImageLoads();
  explicit ImageLoads(text::AsyncFetch fetch);
  ~ImageLoads();
  ImageLoads(const ImageLoads&) = delete;
  ImageLoads& operator=(const ImageLoads&) = delete;

  // Starts one load of `url` (load_image); loads already running for it are not asked about.
  void load_image(std::string url) const;
  // Runs what is ready, without waiting.
  void poll();

  const DecodedQueue& decoded_queue() const { return decoded_queue_; }
  const FailedQueue& failed_queue() const { return failed_queue_; }

 private:
  std::unique_ptr<text::OwnTaskSet> tasks_;
  text::AsyncFetch fetch_;
  DecodedQueue decoded_queue_;
  FailedQueue failed_queue_;
};

}  // namespace quillmere::plugins::image_element
