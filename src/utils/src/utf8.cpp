/*
 * Checks, decodes, repairs, counts and builds UTF-8. utf8_sequence_length holds the strict rules,
 * and validation, decoding and lossy conversion step through text by the length it returns, with
 * zero meaning an ill-formed or cut-off sequence. Counting and finding a character's start look at
 * continuation bits alone, so their answers match characters just in well-formed text.
 */
#include "quillmere/utils/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillmere::utils {

std::size_t utf8_sequence_length(std::string_view bytes) {
  // Empty input gives the same zero as a bad sequence, so the loops below test for emptiness
  // first.
  if (bytes.empty()) return 0;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t left = bytes.size();
  const unsigned char lead = at[0];
  if (lead < 0x80) return 1;
  // The ranges of well-formed sequences: the second byte's range depends on the lead, which is what rules out
  // overlong forms, surrogates and values past U+10FFFF without decoding the value.
  auto in = [&](std::size_t offset, unsigned char low = 0x80, unsigned char high = 0xBF) {
    // The bounds test comes first, so a sequence cut off by the end of the view fails without
    // reading past it.
    return offset < left && at[offset] >= low && at[offset] <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return in(1) ? 2 : 0;
  if (lead == 0xE0) return in(1, 0xA0) && in(2) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return in(1) && in(2) ? 3 : 0;
  // Stopping at 0x9F keeps surrogates out: ED A0 80 would decode to U+D800.
  if (lead == 0xED) return in(1, 0x80, 0x9F) && in(2) ? 3 : 0;
  if (lead == 0xF0) return in(1, 0x90) && in(2) && in(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return in(1) && in(2) && in(3) ? 4 : 0;
  if (lead == 0xF4) return in(1, 0x80, 0x8F) && in(2) && in(3) ? 4 : 0;
  // What is left is continuation bytes, C0 and C1, which could start nothing but overlong forms,
  // and F5 upwards, whose values lie past the last code point.
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::optional<Utf8CodePoint> decode_utf8_at(std::string_view bytes) {
  const std::size_t length = utf8_sequence_length(bytes);
  if (length == 0) return std::nullopt;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  // The lead keeps 7, 5, 4 or 3 payload bits for lengths 1 to 4; each continuation byte adds 6.
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // For E2 82 AC the lead gives 2, the next byte makes it 0x82 and the last one 0x20AC, the euro
  // sign.
  char32_t code = at[0] & lead_mask[length];
  for (std::size_t offset = 1; offset < length; ++offset) code = (code << 6) | (at[offset] & 0x3F);
  return Utf8CodePoint{code, length};
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      // One replacement stands for one bad byte, so a cut-off E2 82 yields two. The result can
      // therefore grow past the reserved size.
      text.append(replacement);
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

// Callers must pass a scalar value up to U+10FFFF: a surrogate would come out as three bytes that
// utf8_sequence_length rejects. 0xE9 takes the two-byte branch and becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Eight bytes at a time: a continuation byte (10xxxxxx) has its top bit set and the bit below it clear. The
// marks, one per byte, are summed by a multiplication rather than a bit count, which has no instruction on
// the baseline target.
std::size_t utf8_code_point_count(std::string_view text) {
  constexpr std::uint64_t low_bits = 0x0101010101010101ull;
  constexpr std::uint64_t top_bits = 0x8080808080808080ull;
  std::size_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // The shift brings each byte's second-highest bit up to its top bit. The bit that crosses over
    // from the neighbouring byte lands at the bottom, where the mask drops it.
    const std::uint64_t marks = (word & ~(word << 1) & top_bits) >> 7;
    // The product's top byte is the sum of the eight marks. It is at most 8, so no carry spoils
    // it, and the machine's byte order does not matter.
    continuations += static_cast<std::size_t>((marks * low_bits) >> 56);
  }
  for (; i < text.size(); ++i) {
    if (is_utf8_continuation(text[i])) ++continuations;
  }
  return text.size() - continuations;
}

std::size_t utf8_character_start(std::string_view text, std::size_t offset) {
  // An offset at or past the end gives the text's size; one inside a character moves back to its
  // first byte.
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && is_utf8_continuation(text[offset])) --offset;
  return offset;
}

bool is_single_printable_utf8(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || length != text.size()) return false;
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
  // four.
  char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (!is_utf8_continuation(next)) return false;
    code = (code << 6) | (next & 0x3F);
  }
  // Control characters, including DEL and the range 0x80 to 0x9F, do not count as printable; a
  // space does.
  return !(code <= 0x1F || (code >= 0x7F && code <= 0x9F));
}

}  // namespace quillmere::utils
