// PNGs from outside: decoded within the limits or refused.
#include "fuzz_input.hpp"
#include "quillmere/utils/png_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = quillmere::utils::decode_png_rgba({data, size});
  if (image && image->pixels.size() != std::size_t{image->width} * image->height * 4) {
    kavelo::fuzz::fail("pixels do not match the size");
  }
  return 0;
}
