// Headers of images a user picks for upload: their size read without decoding, and never one that
// disagrees with what the decoder finds in the same bytes (a JPEG's EXIF turn aside).
#include <utility>

#include "fuzz_input.hpp"
#include "quillmere/utils/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto header = quillmere::utils::read_image_size({data, size});
  if (header && (header->width == 0 || header->height == 0)) kavelo::fuzz::fail("a header size with a zero side");
  const auto image = quillmere::utils::decode_image_rgba({data, size});
  if (!image) return 0;
  if (!header) kavelo::fuzz::fail("a decodable image whose header was refused");
  const bool same = header->width == image->width && header->height == image->height;
  const bool turned = header->width == image->height && header->height == image->width;
  const bool gif = quillmere::utils::sniff_image_format({data, size}) == quillmere::utils::ImageFormat::Gif;
  // A GIF's first frame is drawn on its logical screen, whose size is the header's.
  if (!same && !(turned && !gif)) kavelo::fuzz::fail("the header's size differs from the decoded image");
  return 0;
}
