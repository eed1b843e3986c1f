/*
 * Turns a Base64 image in an element's href into RGBA pixels and applies masks to such images.
 * Decoding goes from the href text through the lenient Base64 reader to the raster decoder, and a
 * failed step ends it with nothing. Masking works in place and first checks both buffers against
 * their stated sizes, because its indexing relies on them.
 */
#include "document/data_uri.hpp"

#include <algorithm>
#include <span>

#include "document/paint.hpp"
#include "quillmere/utils/image_decode.hpp"

namespace quillmere::plugins::pdf {
namespace {

int base64_value(char character) {
  if (character >= 'A' && character <= 'Z') return character - 'A';
  if (character >= 'a' && character <= 'z') return character - 'a' + 26;
  if (character >= '0' && character <= '9') return character - '0' + 52;
  if (character == '+') return 62;
  if (character == '/') return 63;
  return -1;
}

// The row or column of the mask that covers the image's row or column `at`; 64-bit because at · mask_size
// passes 2^32 on large images.
std::uint64_t mask_index(std::uint32_t at, std::uint32_t image_size, std::uint32_t mask_size) {
  // Row 99 of a 100-row image on a 50-row mask gives 99 · 50 / 100 = 49. Neither size may be 0
  // here, which apply_image_mask ensures beforehand.
  if (image_size == mask_size) return at;
  return std::min<std::uint64_t>(mask_size - 1, std::uint64_t{at} * mask_size / image_size);
}

}  // namespace

std::vector<std::uint8_t> decode_base64_lenient(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (const char character : text) {
    if (character == '=') break;
    const int value = base64_value(character);
    if (value < 0) continue;
    // Each character adds 6 bits, and a byte leaves from the top once 8 are waiting. "TWE=" yields
    // 77 after the second character and 97 after the third, then the 2 bits left over are dropped.
    // Bits already written out stay above bit_count, and the cast to 8 bits cuts them off.
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> bit_count));
    }
  }
  return bytes;
}

// The zero checks come first so that the division by width is never by 0. A 3 × 2 image needs 24
// bytes: 23 bytes hold 5 whole pixels, hence 1 full row, and fail. A longer buffer passes.
bool image_is_complete(const DecodedImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() / 4 / image.width >= image.height;  // divisions: width · height · 4 may not fit
}

std::optional<DecodedImage> decode_data_uri_image(const pugi::xml_node& element) {
  const auto href = read_href(element);
  if (!href) return std::nullopt;
  static constexpr std::string_view marker = "base64,";
  const std::size_t at = href->find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::vector<std::uint8_t> bytes = decode_base64_lenient(href->substr(at + marker.size()));
  if (bytes.empty()) return std::nullopt;
  auto decoded = utils::decode_image_rgba(std::span<const std::uint8_t>(bytes));
  if (!decoded) return std::nullopt;
  return DecodedImage{std::move(decoded->pixels), decoded->width, decoded->height};
}

void apply_image_mask(DecodedImage& image, const DecodedImage& mask) {
  if (!image_is_complete(image) || !image_is_complete(mask)) return;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint64_t mask_row = mask_index(y, image.height, mask.height);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint64_t mask_column = mask_index(x, image.width, mask.width);
      const std::uint8_t red = mask.pixels[(mask_row * mask.width + mask_column) * 4];
      std::uint8_t& alpha = image.pixels[(std::uint64_t{y} * image.width + x) * 4 + 3];
      // A mask value of 255 keeps the alpha and 0 clears it; the division rounds down, so 200
      // under 128 becomes 100.
      alpha = static_cast<std::uint8_t>(unsigned{alpha} * red / 255);
    }
  }
}

}  // namespace quillmere::plugins::pdf
