#pragma once

#include <optional>
#include <string>
#include <string_view>

// Byte-level text helpers: trimming, blank tests, ASCII case and percent-encoding. None of them looks at a
// locale: the same bytes give the same answer on every machine.
namespace quillmere::utils {

// The ASCII white space of the C locale's isspace: space, tab, line feed, vertical tab, form feed, return.
inline constexpr std::string_view ascii_white_space = " \t\n\v\f\r";
// The blanks that may surround a header field's value or parameter.
inline constexpr std::string_view spaces_and_tabs = " \t";

// `text` without the leading / trailing / both runs of bytes that are in `blanks`.
std::string_view trim_leading(std::string_view text, std::string_view blanks);
std::string_view trim_trailing(std::string_view text, std::string_view blanks);
std::string_view trim(std::string_view text, std::string_view blanks);

// One of ascii_white_space.
constexpr bool is_ascii_white_space(char c) { return ascii_white_space.find(c) != std::string_view::npos; }

// Empty, or nothing but ascii_white_space (a byte of a longer UTF-8 sequence is never white space here).
constexpr bool is_ascii_blank(std::string_view text) {
  return text.find_first_not_of(ascii_white_space) == std::string_view::npos;
}

// Unicode's White_Space property.
bool is_unicode_white_space(char32_t code);

// `text` without leading and trailing Unicode white space. Sequences are decoded strictly: a byte that starts
// no well-formed sequence (an overlong space included) is not white space and stays.
std::string_view trim_unicode_white_space(std::string_view text);

// Empty, or nothing but Unicode white space by the strict reading above.
bool is_blank(std::string_view text);

// A copy with A-Z lowered; every other byte (UTF-8 included) as it is.
std::string ascii_lower(std::string_view text);
// The byte lowered if it is A-Z, else as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value (0 to 15) of a hexadecimal digit of either case; -1 for any other byte.
int hex_digit_value(char c);

// Letters, digits and "-._~" stay; every other byte becomes %XX with upper-case digits.
std::string percent_encode(std::string_view text);

// Decodes %XX escapes (and "+" as a space when `plus_is_space`); none when an escape is cut short or its
// digits are not hexadecimal, so a malformed text is never half-decoded. The bytes are not checked as UTF-8.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

}  // namespace quillmere::utils
