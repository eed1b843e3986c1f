/*
 * Builds a lookup from emoji text to atlas glyph names, out of names that spell code points in hex
 * joined by hyphens. Construction decodes the names and marks each text's first byte, so find()
 * can turn away other text before the map lookup. Names that do not decode are skipped.
 */
#include "quillmere/plugins/text/layout/emoji_map.hpp"

#include <charconv>
#include <optional>

#include "model/text_numbers.hpp"

namespace quillmere::plugins::text {

namespace {

constexpr std::string_view variation_selector_16 = "\xEF\xB8\x8F";  // U+FE0F

bool valid_code_point(std::uint32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

std::optional<std::string> text_of_name(std::string_view name) {
  std::string text;
  std::size_t begin = 0;
  // Using <= gives a trailing hyphen or an empty name a pass with an empty part, which is
  // rejected. A decoded text therefore has at least one byte, as the constructor's [0] needs.
  while (begin <= name.size()) {
    std::size_t end = name.find('-', begin);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(begin, end - begin);
    std::uint32_t value = 0;
    const auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    if (part.empty() || error != std::errc{} || rest != part.data() + part.size() || !valid_code_point(value)) {
      return std::nullopt;
    }
    text += numbers::utf8_encode(static_cast<char32_t>(value));
    begin = end + 1;
  }
  return text;
}

}  // namespace

EmojiMap::EmojiMap(const std::vector<std::string>& glyph_names) {
  glyphs_.reserve(glyph_names.size() * 2);
  for (const std::string& name : glyph_names) {
    auto text = text_of_name(name);
    if (!text) continue;
    first_bytes_[static_cast<unsigned char>((*text)[0])] = true;
    // Later names replace earlier ones under the same text, in the atlas's order.
    glyphs_.insert_or_assign(*text, name);
    // A name without U+FE0F is also stored with it appended, so "2764" matches both spellings.
    if (text->find(variation_selector_16) == std::string::npos) {
      glyphs_.insert_or_assign(*text + std::string(variation_selector_16), name);
    }
  }
}

// The returned pointer refers into the map and must not outlive it.
const std::string* EmojiMap::find(std::string_view grapheme) const {
  if (grapheme.empty() || !first_bytes_[static_cast<unsigned char>(grapheme[0])]) return nullptr;
  const auto found = glyphs_.find(grapheme);
  return found == glyphs_.end() ? nullptr : &found->second;
}

}  // namespace quillmere::plugins::text
