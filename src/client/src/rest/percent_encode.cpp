/*
 * Percent-encodes text byte by byte for use as one URL component; a slash is encoded too, so whole
 * paths must not be passed through it.
 */
#include "quillmere/client/rest/percent_encode.hpp"

namespace quillmere::client {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char character : text) {
    // A plain char may be negative, which would spoil the table index below. Byte 0x2F becomes
    // "%2F".
    const auto byte = static_cast<unsigned char>(character);
    if (is_unreserved(byte)) {
      encoded += character;
      continue;
    }
    encoded += '%';
    encoded += hex_digits[byte >> 4];
    encoded += hex_digits[byte & 0x0F];
  }
  return encoded;
}

}  // namespace quillmere::client
