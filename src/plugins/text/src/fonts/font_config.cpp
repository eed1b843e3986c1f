/*
 * Loads a JSON font list, checks it and answers which atlas path belongs to a font and style.
 * load_font_config fetches the bytes, parse_font_config checks their encoding, and read_config
 * fills a FontConfig through nested record readers, then checks the file names. Later queries work
 * on the finished FontConfig alone: an id leads through find_font and file_for_style to a file
 * name, from which the path is built. Loading failures come back as error texts, while an unknown
 * id gives no path.
 */
#include "quillmere/plugins/text/fonts/font_config.hpp"

#include <array>

#include <fmt/format.h>

#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "model/typed_json.hpp"

namespace quillmere::plugins::text {
namespace {

using typed_json::Document;
using typed_json::Duplicates;
using typed_json::Field;
using typed_json::into;
using typed_json::Node;

// The field entries write straight into the local variants while read_record runs. Only regular is
// a plain string; the other three can stay empty, which file_for_style answers with its fallback.
std::expected<FontVariants, std::string> read_variants(const Document& document, const Node& node) {
  FontVariants variants;
  const std::array fields{
      Field{"regular", true, into(variants.regular, typed_json::read_string, document)},
      Field{"bold", false, into(variants.bold, typed_json::read_optional_string, document)},
      Field{"italic", false, into(variants.italic, typed_json::read_optional_string, document)},
      Field{"boldItalic", false, into(variants.bold_italic, typed_json::read_optional_string, document)},
  };
  if (auto read = typed_json::read_record(document, node, "struct FontVariants", fields, Duplicates::AnyKey); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return variants;
}

std::expected<FontInfo, std::string> read_font(const Document& document, const Node& node) {
  FontInfo font;
  const std::array fields{
      Field{"id", true, into(font.id, typed_json::read_string, document)},
      Field{"name", true, into(font.name, typed_json::read_string, document)},
      Field{"variants", true, into(font.variants, read_variants, document)},
      Field{"sdf", false, into(font.sdf, typed_json::read_bool, document)},
      Field{"vector", false, into(font.vector, typed_json::read_bool, document)},
  };
  if (auto read = typed_json::read_record(document, node, "struct FontInfo", fields, Duplicates::AnyKey); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return font;
}

std::expected<std::vector<FontInfo>, std::string> read_fonts(const Document& document, const Node& node) {
  return typed_json::read_sequence<FontInfo>(document, node, read_font);
}

std::expected<std::vector<std::string>, std::string> read_font_ids(const Document& document, const Node& node) {
  return typed_json::read_sequence<std::string>(document, node, typed_json::read_string);
}

// File names become request paths under the font folder, so a name from the downloaded list must stay a
// plain relative name inside it: no parent step, scheme, absolute or Windows path, control character, or
// character that would end or re-encode the path.
std::optional<std::string> file_name_fault(std::string_view name) {
  // The {:?} format quotes the name and escapes control characters, so a refused name cannot break
  // up the message.
  const auto refuse = [&](std::string_view why) {
    return fmt::format("font file name {:?} is refused: {}", name, why);
  };
  // Two dots are refused anywhere, so a name such as "a..b" is turned down too; a slash further
  // in, as in "sub/a", passes.
  if (name.find("..") != std::string_view::npos) return refuse("it contains \"..\"");
  if (name.starts_with('/')) return refuse("it starts with \"/\"");
  for (const char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters, refusing names with non-ASCII letters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return refuse("it contains a control character");
    if (c == '\\') return refuse("it contains a backslash");
    if (c == ':') return refuse("it contains \":\" (a scheme or drive)");
    if (c == '?' || c == '#' || c == '%') return refuse(fmt::format("it contains \"{}\"", c));
  }
  return std::nullopt;
}

std::optional<std::string> variants_fault(const FontVariants& variants) {
  if (auto fault = file_name_fault(variants.regular)) return fault;
  for (const auto* name : {&variants.bold, &variants.italic, &variants.bold_italic}) {
    if (!*name) continue;
    if (auto fault = file_name_fault(**name)) return fault;
  }
  return std::nullopt;
}

std::expected<FontConfig, std::string> read_config(std::string_view text) {
  auto root = typed_json::parse(text);
  if (!root) return std::unexpected(std::move(root.error()));
  const Document document{text, std::move(*root)};
  FontConfig config;
  const std::array fields{
      Field{"fonts", true, into(config.fonts, read_fonts, document)},
      Field{"defaultFont", true, into(config.default_font, typed_json::read_string, document)},
      Field{"fallbackFonts", false, into(config.fallback_fonts, read_font_ids, document)},
  };
  if (auto read = typed_json::read_record(document, document.root, "struct FontConfig", fields, Duplicates::AnyKey);
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  // One bad file name rejects the whole config, so no FontConfig leaves here with a name that
  // file_name_fault refuses.
  for (const auto& font : config.fonts) {
    if (auto fault = variants_fault(font.variants)) return std::unexpected(std::move(*fault));
  }
  return config;
}

// Adds no file extension: base "assets", file "body-bold" and ending "-sdf" give
// "assets/body-bold-sdf".
std::optional<std::string> atlas_path(std::string_view base_path, const FontConfig& config, std::string_view id,
                                      FontStyle style, std::string_view ending) {
  auto file = file_for_style(config.fonts, id, style);
  if (!file) return std::nullopt;
  std::string path(base_path);
  path += '/';
  path += *file;
  path += ending;
  return path;
}

}  // namespace

// Bold counts 1 and italic 2, so both give 3. The cast names the right style only while
// FontStyle's values run Regular 0, Bold 1, Italic 2, BoldItalic 3.
FontStyle font_style(bool bold, bool italic) {
  return static_cast<FontStyle>((italic ? 2 : 0) + (bold ? 1 : 0));
}

std::string_view font_style_name(FontStyle style) {
  switch (style) {
    case FontStyle::Regular:
      return "Regular";
    case FontStyle::Bold:
      return "Bold";
    case FontStyle::Italic:
      return "Italic";
    case FontStyle::BoldItalic:
      return "BoldItalic";
  }
  // Reached only for a value outside the four enumerators, which a cast from an integer can
  // produce.
  return "Regular";
}

std::expected<FontConfig, std::string> parse_font_config(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The encoding is checked before parsing, and the two prefixes tell damaged bytes from readable
  // text that is not a valid config.
  if (auto fault = utf8_error(text)) return std::unexpected("Font config UTF-8 decode error: " + *fault);
  auto config = read_config(text);
  if (!config) return std::unexpected("Font config parse error: " + config.error());
  return config;
}

std::expected<FontConfig, std::string> load_font_config(const FetchBytes& fetch, std::string_view base_path) {
  const std::string url = std::string(base_path) + "/fonts.json";
  utils::logger("quillmere_plugin_text_element::font_loader").info("Loading font config: {}", utils::url_for_log(url));
  auto bytes = fetch(url);
  // A fetch error is passed on unchanged, without the prefixes that parse_font_config puts before
  // its own.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return parse_font_config(*bytes);
}

// Searches in list order, so the first of several fonts with the same id wins. The pointer refers
// into the caller's list and must not be used after that list is changed or destroyed.
const FontInfo* find_font(std::span<const FontInfo> fonts, std::string_view id) {
  for (const auto& font : fonts) {
    if (font.id == id) return &font;
  }
  return nullptr;
}

// A missing variant falls back to regular directly: a font with regular "a" and bold "b" gives "a"
// for BoldItalic, not "b". Only an unknown id gives no value.
std::optional<std::string> file_for_style(std::span<const FontInfo> fonts, std::string_view id, FontStyle style) {
  const FontInfo* font = find_font(fonts, id);
  if (!font) return std::nullopt;
  const auto& variants = font->variants;
  switch (style) {
    case FontStyle::Regular:
      return variants.regular;
    case FontStyle::Bold:
      return variants.bold.value_or(variants.regular);
    case FontStyle::Italic:
      return variants.italic.value_or(variants.regular);
    case FontStyle::BoldItalic:
      return variants.bold_italic.value_or(variants.regular);
  }
  return variants.regular;
}

std::optional<std::string> sdf_atlas_path(std::string_view base_path, const FontConfig& config, std::string_view id,
                                          FontStyle style) {
  return atlas_path(base_path, config, id, style, "-sdf");
}

std::optional<std::string> vector_atlas_path(std::string_view base_path, const FontConfig& config,
                                             std::string_view id, FontStyle style) {
  return atlas_path(base_path, config, id, style, "-vector");
}

// Lists only styles with a file name of their own, regular first; styles that file_for_style would
// answer by falling back to regular are left out.
std::vector<FontStyle> declared_styles(const FontInfo& font) {
  std::vector<FontStyle> styles{FontStyle::Regular};
  if (font.variants.bold) styles.push_back(FontStyle::Bold);
  if (font.variants.italic) styles.push_back(FontStyle::Italic);
  if (font.variants.bold_italic) styles.push_back(FontStyle::BoldItalic);
  return styles;
}

}  // namespace quillmere::plugins::text
