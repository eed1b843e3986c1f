#include "render/card_texts.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include <utf8proc.h>

#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::task_card {

namespace {

struct SpecialUpperCase {
  char32_t code;
  std::array<char32_t, 3> upper;
  std::uint8_t length;
};

// Sorted by code.
constexpr SpecialUpperCase special_upper_cases[] = {
#include "special_upper_case.inc"
};

const SpecialUpperCase* find_special_upper_case(char32_t code) {
  const auto before = [](const SpecialUpperCase& entry, char32_t wanted) { return entry.code < wanted; };
  const auto found = std::lower_bound(std::begin(special_upper_cases), std::end(special_upper_cases), code, before);
  if (found == std::end(special_upper_cases) || found->code != code) return nullptr;
  return &*found;
}

constexpr char32_t replacement_character = 0xFFFD;

// The code point the text starts with and its length in bytes; a byte that starts no well-formed sequence
// reads as U+FFFD of one byte, so every text is walked to its end.
utils::Utf8CodePoint code_point_at(std::string_view text) {
  if (const auto decoded = utils::decode_utf8_at(text)) return *decoded;
  return utils::Utf8CodePoint{replacement_character, 1};
}

bool ascii_digits(std::string_view text, std::size_t first, std::size_t count) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first),
                     text.begin() + static_cast<std::ptrdiff_t>(first + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view trim_card_text(std::string_view text) {
  const auto printable = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; };
  if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
  return utils::trim_unicode_white_space(text);
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    // ASCII needs no decoding; the pass counts every badge and chip text of every card it runs for.
    const std::size_t length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : code_point_at(text).length;
    text.remove_prefix(length);
    ++count;
  }
  return count;
}

float estimate_text_width(std::string_view text, float font_size) {
  return font_size * static_cast<float>(character_count(text)) * 0.55f;
}

std::optional<std::string> format_card_date(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Digits are required at the other eight places: "20x4-0a-bc" is no date. ASCII digits also mean that
  // the day and month taken below can never split a character.
  if (!ascii_digits(text, 0, 4) || !ascii_digits(text, 5, 2) || !ascii_digits(text, 8, 2)) return std::nullopt;
  std::string shown;
  shown.reserve(5);
  shown.append(text.substr(8, 2));
  shown.push_back('.');
  shown.append(text.substr(5, 2));
  return shown;
}

std::optional<std::string> card_date_text(const std::optional<std::string>& start_date,
                                          const std::optional<std::string>& end_date) {
  std::optional<std::string> start = start_date ? format_card_date(*start_date) : std::nullopt;
  std::optional<std::string> end = end_date ? format_card_date(*end_date) : std::nullopt;
  if (start && end) return *start + "\u2013" + *end;
  return start ? start : end;
}

void append_upper_case(std::string& out, char32_t code) {
  if (const SpecialUpperCase* special = find_special_upper_case(code)) {
    for (std::uint8_t i = 0; i < special->length; ++i) utils::append_utf8(out, special->upper[i]);
    return;
  }
  const utf8proc_int32_t upper = utf8proc_toupper(static_cast<utf8proc_int32_t>(code));
  utils::append_utf8(out, static_cast<std::uint32_t>(upper));
}

std::string assignee_initials(std::string_view name) {
  std::string initials;
  int words = 0;
  bool in_word = false;
  while (!name.empty() && words < 2) {
    const utils::Utf8CodePoint point = code_point_at(name);
    name.remove_prefix(point.length);
    if (utils::is_unicode_white_space(point.code)) {
      in_word = false;
      continue;
    }
    if (in_word) continue;
    in_word = true;
    ++words;
    append_upper_case(initials, point.code);
  }
  return initials;
}

}  // namespace quillmere::plugins::task_card
