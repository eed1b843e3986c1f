#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "atlas_writer.hpp"
#include "icon_shape.hpp"

namespace kavelo::icon_atlas {

using Log = std::function<void(const std::string&)>;

// Every "*-symbolic.svg" below `folder`, named without "-symbolic", in the order of their names. A name
// found twice keeps its first file in path order; a document outside the reader's subset is left out with
// one log line.
std::expected<std::vector<IconGlyph>, std::string> read_symbolic_icons(const std::filesystem::path& folder,
                                                                       const Log& log);

// "alias target" per line; blank lines and lines starting with '#' are skipped.
std::expected<std::vector<GlyphAlias>, std::string> parse_aliases(std::string_view text);

// The drawings named by the list (one name per line, in order), each read from "<name>.svg" in `folder`.
// A missing or unreadable drawing fails.
std::expected<std::vector<IconGlyph>, std::string> read_named_drawings(const std::filesystem::path& folder,
                                                                       std::string_view list);

// The code points of emoji-data.txt that have the Emoji_Presentation property, rising.
std::vector<char32_t> emoji_presentation_code_points(std::string_view emoji_data);

// The font's outlines of those code points it has, scaled by their bounds' longer side into the unit square
// and centred (y down), one non-zero filled shape each in `fill`; named by the code point in lower-case
// hexadecimal ("1f600").
std::expected<std::vector<IconGlyph>, std::string> read_font_emoji(const std::filesystem::path& font,
                                                                   const std::vector<char32_t>& code_points,
                                                                   std::uint32_t fill);

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& file);

}  // namespace kavelo::icon_atlas
