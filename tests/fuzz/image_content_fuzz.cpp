// Fetched picture bytes as an image element decodes them: GIF files into composed frames with their
// delays, everything else into one picture. Every frame must have the screen's size, every delay its floor.
#include <variant>

#include "fuzz_input.hpp"
#include "loader/image_loader.hpp"

namespace {

bool bitmap_is_whole(const quillmere::utils::RgbaImage& bitmap) {
  return bitmap.pixels.size() == std::size_t{bitmap.width} * bitmap.height * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::image_element;
  const auto content = decode_image({data, size});
  if (!content) {
    if (content.error().empty()) kavelo::fuzz::fail("a failure without a text");
    return 0;
  }
  if (const auto* still = std::get_if<StillImage>(&*content)) {
    if (!bitmap_is_whole(still->bitmap)) kavelo::fuzz::fail("pixels do not match the size");
    return 0;
  }
  const auto& animation = std::get<AnimatedImage>(*content);
  if (animation.frames.size() < 2 || animation.frames.size() > MAX_GIF_FRAMES ||
      animation.frames.size() != animation.delays_ms.size()) {
    kavelo::fuzz::fail("frame and delay lists disagree");
  }
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const auto& frame = animation.frames[i];
    if (!bitmap_is_whole(frame) || frame.width != animation.frames[0].width || frame.height != animation.frames[0].height) {
      kavelo::fuzz::fail("a frame is not the screen's size");
    }
    if (animation.delays_ms[i] < MIN_FRAME_DELAY_MS) kavelo::fuzz::fail("a delay below the floor");
  }
  return 0;
}
