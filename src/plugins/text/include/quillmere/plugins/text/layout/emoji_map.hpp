#pragma once

// Emoji are drawn from the system emoji atlas, whose glyphs are named by their code points in hexadecimal
// joined by "-" ("1f600", "2764-fe0f"). Layout looks every grapheme up by its text to find them.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmere::plugins::text {

struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Grapheme text to glyph name. A name with a part that is not hexadecimal or not a valid code point is
// skipped; a text without U+FE0F is also entered with U+FE0F appended, so both forms find the glyph.
class EmojiMap {
 public:
  explicit EmojiMap(const std::vector<std::string>& glyph_names);

  // The glyph name of a grapheme, or nullptr when it is not an emoji of the atlas.
  const std::string* find(std::string_view grapheme) const;

  std::size_t size() const { return glyphs_.size(); }

 private:
  std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>> glyphs_;
  std::array<bool, 256> first_bytes_{};  // most text never reaches the hash lookup
};

// World resource published once the emoji atlas has loaded: its glyph names. The map is built once per
// value, here, and shared by every copy, so layouts do not rebuild it.
class EmojiAtlasGlyphNames {
 public:
  static constexpr std::string_view type_path = "quillmere_plugin_svg::EmojiAtlasGlyphNames";

  explicit EmojiAtlasGlyphNames(std::vector<std::string> names)
      : names_(std::move(names)), map_(std::make_shared<const EmojiMap>(names_)) {}

  const std::vector<std::string>& names() const { return names_; }
  const EmojiMap& map() const { return *map_; }

 private:
  std::vector<std::string> names_;
  std::shared_ptr<const EmojiMap> map_;
};

}  // namespace quillmere::plugins::text
