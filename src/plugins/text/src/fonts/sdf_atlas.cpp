/*
 * Builds an SdfAtlas from a text file of metrics and glyphs and a PNG of distances. The text is
 * searched for known keys, quotes and braces instead of being parsed as a language, so parts that
 * cannot be read are skipped, and within parsing only the image can cause an error. The header is
 * read before the decoration metrics are derived from it, and the texture is decoded last. The
 * resulting kerning lookup and URL rules are independent of that sequence.
 */
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"

#include <charconv>
#include <climits>
#include <optional>

#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/png_image.hpp"
#include "model/text_numbers.hpp"

namespace quillmere::plugins::text {
namespace {

constexpr std::string_view kLoaderTarget = "quillmere_plugin_text_element::font_loader";
constexpr std::string_view kAtlasTarget = "quillmere_plugin_text_element::sdf_atlas";
// Matched exactly, single space included; without it the atlas gets no glyphs.
constexpr std::string_view kGlyphSection = "chars: {";

// Pairs a key with a pointer to the float member it fills, so a new metric needs only a new table
// row.
struct HeaderKey {
  std::string_view key;
  float SdfAtlas::*field;
};

// Tested in this order; the first key a line starts with is taken.
constexpr HeaderKey kHeaderKeys[] = {
    {"ix:", &SdfAtlas::ix},
    {"iy:", &SdfAtlas::iy},
    {"row_height:", &SdfAtlas::row_height},
    {"aspect:", &SdfAtlas::aspect},
    {"ascent:", &SdfAtlas::ascent},
    {"descent:", &SdfAtlas::descent},
    {"line_gap:", &SdfAtlas::line_gap},
    {"cap_height:", &SdfAtlas::cap_height},
    {"x_height:", &SdfAtlas::x_height},
    {"space_advance:", &SdfAtlas::space_advance},
    {"underline_position:", &SdfAtlas::underline_position},
    {"underline_thickness:", &SdfAtlas::underline_thickness},
    {"strikeout_position:", &SdfAtlas::strikeout_position},
    {"strikeout_thickness:", &SdfAtlas::strikeout_thickness},
};

// For "  ascent: 0.9," the trimmed line starts with "ascent:", the comma is dropped and 0.9 is
// stored. An unknown key or an unreadable number leaves the atlas as it was, and a later line with
// the same key overwrites an earlier one.
void read_header_line(std::string_view line, SdfAtlas& atlas) {
  line = numbers::trim(line);
  for (const auto& header : kHeaderKeys) {
    if (!line.starts_with(header.key)) continue;
    std::string_view value = numbers::trim(line.substr(header.key.size()));
    while (value.ends_with(',')) value.remove_suffix(1);
    if (auto number = numbers::parse_f32(numbers::trim(value))) atlas.*header.field = *number;
    return;
  }
}

void read_header(std::string_view text, SdfAtlas& atlas) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Accepts files with CRLF line ends, where a carriage return is left before each newline.
    if (line.ends_with('\r')) line.remove_suffix(1);
    read_header_line(line, atlas);
    // The last line may lack a newline; it has been read by now, and end + 1 would wrap around to
    // 0 and loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// A one-byte key is that character; "\u" and hexadecimal digits name a Unicode scalar value; anything else
// names no character.
std::optional<char32_t> decode_key(std::string_view key) {
  if (key.size() == 1) {
    const auto byte = static_cast<unsigned char>(key[0]);
    // In UTF-8 such a byte is only a piece of a longer sequence, not a character.
    if (byte >= 0x80) return std::nullopt;
    return static_cast<char32_t>(byte);
  }
  if (!key.starts_with("\\u")) return std::nullopt;
  const auto value = numbers::parse_u32(key.substr(2), 16);
  // Surrogates (D800 to DFFF) and values above 10FFFF are not Unicode scalar values.
  if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(*value);
}

// The text after "name:" up to the first "," or "}", trimmed; none when the name is absent.
std::optional<std::string_view> scalar_field(std::string_view object, std::string_view name) {
  const auto at = object.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = object.substr(at + name.size());
  // With neither mark present, the search gives npos and substr takes the whole rest.
  return numbers::trim(rest.substr(0, rest.find_first_of(",}")));
}

// Succeeds only with exactly four numbers. Items that do not parse are passed over without being
// counted, so a stray word between commas does no harm, but a fifth number rejects the rectangle.
std::optional<std::array<float, 4>> rect_field(std::string_view object) {
  const auto at = object.find("rect:");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = object.substr(at + 5);
  const auto open = rest.find('[');
  const auto close = rest.find(']');
  // A "]" before the "[" would make the unsigned length below wrap around.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  std::string_view items = rest.substr(open + 1, close - open - 1);
  std::array<float, 4> rect{};
  std::size_t count = 0;
  while (true) {
    const auto comma = items.find(',');
    if (auto number = numbers::parse_f32(numbers::trim(items.substr(0, comma)))) {
      // Checked before the write, so the index stays inside the array.
      if (count == rect.size()) return std::nullopt;
      rect[count++] = *number;
    }
    if (comma == std::string_view::npos) break;
    items.remove_prefix(comma + 1);
  }
  if (count != rect.size()) return std::nullopt;
  return rect;
}

// A field that is absent keeps the default of SdfGlyph; a scalar that is present but unreadable
// becomes 0, while an unreadable rectangle keeps its default. The codepoint is stored as written
// and is not compared with the key the glyph is filed under.
SdfGlyph read_glyph(std::string_view object) {
  SdfGlyph glyph;
  if (auto text = scalar_field(object, "codepoint:")) glyph.codepoint = numbers::parse_u32(*text, 10).value_or(0);
  if (auto rect = rect_field(object)) glyph.rect = *rect;
  if (auto text = scalar_field(object, "bearing_x:")) glyph.bearing_x = numbers::parse_f32(*text).value_or(0.0f);
  if (auto text = scalar_field(object, "advance_x:")) glyph.advance_x = numbers::parse_f32(*text).value_or(0.0f);
  if (auto text = scalar_field(object, "flags:")) glyph.flags = numbers::parse_u32(*text, 10).value_or(0);
  return glyph;
}

// The first `wanted` at or after a position, for positions that never move back: a search that ran past
// the next position's start is reused, so every byte is scanned at most once over the whole walk. A
// truncated file of keys without their closing braces would otherwise rescan its tail for every key.
class ForwardFind {
 public:
  ForwardFind(std::string_view text, char wanted) : text_(text), wanted_(wanted) {}
  std::size_t from(std::size_t position) {
    // With a match at 50, a request from 20 answers 50 without searching. A search that found
    // nothing is final too, since later positions cover only a part of the same text.
    if (!searched_ || (found_ != std::string_view::npos && found_ < position)) {
      found_ = text_.find(wanted_, position);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  char wanted_;
  std::size_t found_ = std::string_view::npos;
  bool searched_ = false;
};

// Each round takes a quoted key, then the next "{" and the first "}" after it as the glyph's
// object, so an object cannot contain another one. The section's own opening brace is never
// mistaken for a glyph's, because braces are looked for only from a key's closing quote onward.
void read_glyphs(std::string_view text, SdfAtlas& atlas) {
  const auto start = text.find(kGlyphSection);
  if (start == std::string_view::npos) return;
  const std::string_view section = text.substr(start);
  ForwardFind next_open(section, '{');
  ForwardFind next_close(section, '}');
  std::size_t p = 0;
  while (p < section.size()) {
    const auto open_quote = section.find('"', p);
    if (open_quote == std::string_view::npos) break;
    const auto close_quote = section.find('"', open_quote + 1);
    if (close_quote == std::string_view::npos) break;
    p = close_quote;
    const auto character = decode_key(section.substr(open_quote + 1, close_quote - open_quote - 1));
    if (!character) {
      // Steps over the closing quote, which would otherwise be taken as the opening quote of the
      // next key.
      ++p;
      continue;
    }
    const auto open_brace = next_open.from(p);
    const auto close_brace = open_brace == std::string_view::npos ? open_brace : next_close.from(open_brace);
    if (close_brace == std::string_view::npos) {
      ++p;
      continue;
    }
    p = close_brace + 1;
    // The slice keeps its closing brace, which ends the last field for scalar_field. A repeated
    // key replaces the earlier glyph.
    atlas.chars[*character] = read_glyph(section.substr(open_brace, close_brace - open_brace + 1));
  }
}

// Decoration metrics written as 0 (or absent) are derived from the cap height.
void derive_decorations(SdfAtlas& atlas) {
  // With cap height 0.7 and descent 0.2, k is 0.035, the underline sits at -0.235 and the
  // strikeout at 0.245.
  const float k = 0.05f * atlas.cap_height;
  if (atlas.underline_position == 0.0f) atlas.underline_position = -(atlas.descent + k);
  if (atlas.underline_thickness == 0.0f) atlas.underline_thickness = k;
  if (atlas.strikeout_position == 0.0f) atlas.strikeout_position = 0.35f * atlas.cap_height;
  if (atlas.strikeout_thickness == 0.0f) atlas.strikeout_thickness = k;
}

// The image is outside input: it is decoded by libpng with its size limited before any pixel is read.
std::expected<void, std::string> decode_texture(std::span<const std::uint8_t> image, SdfAtlas& atlas) {
  auto decoded = utils::decode_png_rgba(image);
  if (!decoded) return std::unexpected("Atlas parse error: " + decoded.error());
  const std::uint8_t* pixels = decoded->pixels.data();
  const std::uint32_t width = decoded->width;
  const std::uint32_t height = decoded->height;
  // Widened before multiplying, so the product is not cut to 32 bits.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  bool opaque = true;
  // Stops at the first pixel whose alpha is not 255; one is enough to choose the alpha channel.
  for (std::size_t i = 0; i < count && opaque; ++i) opaque = pixels[i * 4 + 3] == 255;
  // An opaque image carries its distances in grey (red); any transparency means they are in the alpha.
  const std::size_t channel = opaque ? 0 : 3;
  atlas.texture.resize(count);
  for (std::size_t i = 0; i < count; ++i) atlas.texture[i] = pixels[i * 4 + channel];
  atlas.width = width;
  atlas.height = height;
  return {};
}

}  // namespace

// The file name is the folder's last part without "-sdf": "fonts/sans-sdf" gives
// "fonts/sans-sdf/sans.js" and "fonts/sans-sdf/sans.png". A folder without that ending gives an
// empty stem.
SdfAtlasUrls sdf_atlas_urls(std::string_view folder) {
  const auto slash = folder.rfind('/');
  std::string_view stem = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  stem = stem.ends_with("-sdf") ? stem.substr(0, stem.size() - 4) : std::string_view{};
  std::string base = std::string(folder) + "/" + std::string(stem);
  return {base + ".js", base + ".png"};
}

std::expected<SdfAtlas, std::string> parse_sdf_atlas(std::string_view metadata, std::span<const std::uint8_t> image) {
  auto& log = utils::logger(kAtlasTarget);
  log.info("SdfAtlas: parsing JS ({} bytes) and PNG ({} bytes)", metadata.size(), image.size());
  SdfAtlas atlas;
  read_header(metadata, atlas);
  read_glyphs(metadata, atlas);
  // Has to follow read_header, whose cap height and descent it uses.
  derive_decorations(atlas);
  log.info("SdfAtlas: parsed {} characters", atlas.chars.size());
  if (auto decoded = decode_texture(image, atlas); !decoded) return std::unexpected(std::move(decoded.error()));
  log.info("SdfAtlas: texture {}x{}", atlas.width, atlas.height);
  return atlas;
}

// Fetches one file after the other; if the metadata fails, the image is not requested.
std::expected<SdfAtlas, std::string> load_sdf_atlas(const FetchBytes& fetch, std::string_view folder) {
  const SdfAtlasUrls urls = sdf_atlas_urls(folder);
  utils::logger(kLoaderTarget).info("Loading SDF atlas: {} and {}", utils::url_for_log(urls.metadata),
                                   utils::url_for_log(urls.image));
  auto metadata = fetch_text(fetch, urls.metadata);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  auto image = fetch(urls.image);
  if (!image) return std::unexpected(std::move(image.error()));
  return parse_sdf_atlas(*metadata, *image);
}

// The key is both characters in UTF-8, left one first, so A followed by V is looked up as "AV" and
// the reverse pair as "VA". A pair without an entry gives 0.
float pair_kerning(const SdfAtlas& atlas, char32_t left, char32_t right) {
  // Saves building the key string for atlases that have no kerning.
  if (atlas.kerning.empty()) return 0.0f;
  std::string key = numbers::utf8_encode(left);
  key += numbers::utf8_encode(right);
  const auto found = atlas.kerning.find(key);
  return found == atlas.kerning.end() ? 0.0f : found->second;
}

}  // namespace quillmere::plugins::text
