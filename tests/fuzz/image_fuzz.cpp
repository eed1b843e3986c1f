// Raster images from outside (posters): told by their first bytes, decoded within the limits or refused.
#include "fuzz_input.hpp"
#include "quillmere/utils/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = quillmere::utils::decode_image_rgba({data, size});
  if (image && image->pixels.size() != std::size_t{image->width} * image->height * 4) {
    kavelo::fuzz::fail("pixels do not match the size");
  }
  return 0;
}
