/*
 * Trims, classifies and recodes pieces of text. The trimming functions return views into the
 * caller's text, which must outlive them, while lowercasing and percent coding build new strings.
 * White space trimming goes by decoded UTF-8 characters, but percent coding works byte by byte and
 * does not check that the bytes form characters.
 */
#include "quillmere/utils/text.hpp"

#include "quillmere/utils/utf8.hpp"

namespace quillmere::utils {

std::string_view trim_leading(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  // Text made up of blanks alone gives a default view with a null data pointer, not an empty view
  // into the text.
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view trim_trailing(std::string_view text, std::string_view blanks) {
  const auto last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view trim(std::string_view text, std::string_view blanks) {
  return trim_trailing(trim_leading(text, blanks), blanks);
}

bool is_unicode_white_space(char32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
         code == 0x205F || code == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto decoded = decode_utf8_at(text.substr(start));
    if (!decoded || !is_unicode_white_space(decoded->code)) break;
    start += decoded->length;
  }
  // The end moves up after each character that is not white space, so it stops behind the last of
  // them. For "a b " it goes to 1, stays there over the space, goes to 3 and stays.
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const auto decoded = decode_utf8_at(text.substr(at));
    // A byte that starts no sequence is kept, one byte at a time.
    at += decoded ? decoded->length : 1;
    if (!decoded || !is_unicode_white_space(decoded->code)) end = at;
  }
  return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  // This picks the overload for a single char, so the function does not call itself.
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and its shifted value would
    // index outside the digits.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(digits[byte >> 4]);
      encoded.push_back(digits[byte & 0x0F]);
    }
  }
  return encoded;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '%') {
      // An escape needs the percent sign and two more characters, so "%4" at the end fails the
      // whole text. "%41" gives 4 * 16 + 1 = 65, the letter A.
      if (text.size() - at < 3) return std::nullopt;
      const int high = hex_digit_value(text[at + 1]);
      const int low = hex_digit_value(text[at + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded.push_back(static_cast<char>(high * 16 + low));
      at += 2;
    } else if (c == '+' && plus_is_space) {
      decoded.push_back(' ');
    } else {
      decoded.push_back(c);
    }
  }
  return decoded;
}

}  // namespace quillmere::utils
