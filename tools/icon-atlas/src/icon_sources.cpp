/*
 * Gathers the inputs of an icon atlas: SVG drawings found by folder search or by list, alias
 * lines, emoji code points and font outlines. The text parsers share one line splitter whose
 * callback cannot stop it, so a parser that can fail records its first failure, ignores the
 * remaining lines and returns the error afterwards. The emoji path takes two steps, as the code
 * points parsed from the data text select the outlines read from the font. The readers of drawings
 * and fonts return glyphs in the form the atlas writer takes.
 */
#include "icon_sources.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>

#include "outline.hpp"
#include "svg_reader.hpp"

namespace kavelo::icon_atlas {
namespace {

constexpr std::string_view symbolic_suffix = "-symbolic.svg";

// Dropping '\r' as well makes files with CRLF line ends parse like those with LF.
std::string_view trim_line(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Passes on trimmed lines, empty ones included, so callers can count lines. "a\n\nb" gives "a", ""
// and "b", while a final newline adds no extra empty line.
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    each(trim_line(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are on disk, which a byte-for-byte comparison with new
  // output relies on.
  std::ifstream input(file, std::ios::binary);
  if (!input) return std::unexpected(fmt::format("{} cannot be read", file.string()));
  std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (input.bad()) return std::unexpected(fmt::format("{} cannot be read", file.string()));
  return text;
}

std::expected<std::vector<IconGlyph>, std::string> read_symbolic_icons(const std::filesystem::path& folder,
                                                                       const Log& log) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  // The error_code overloads report a failed listing through `error` instead of throwing. The loop
  // tests it before touching the iterator, and the check after the loop turns it into a failure of
  // the whole read.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string file_name = it->path().filename().string();
    // The strict size comparison rules out a file called just "-symbolic.svg", whose glyph name
    // would be empty.
    if (it->is_regular_file() && file_name.size() > symbolic_suffix.size() && file_name.ends_with(symbolic_suffix))
      files.push_back(it->path());
  }
  if (error) return std::unexpected(fmt::format("{} cannot be listed: {}", folder.string(), error.message()));
  // Directory iteration has no defined order. Sorting makes the choice between files of the same
  // name repeatable.
  std::ranges::sort(files);
  std::map<std::string, IconGlyph> by_name;
  for (const auto& file : files) {
    const std::string file_name = file.filename().string();
    std::string name = file_name.substr(0, file_name.size() - symbolic_suffix.size());
    if (by_name.contains(name)) continue;  // the first file in path order keeps the name
    auto text = read_text_file(file);
    if (!text) return std::unexpected(text.error());
    auto shapes = read_svg_document(*text);
    // A left-out document never enters the map, so a later file of the same name can still supply
    // the glyph. A file that cannot be read, by contrast, ends the whole run.
    if (!shapes) {
      log(fmt::format("icon-atlas: {} left out: {}", file.string(), shapes.error()));
      continue;
    }
    by_name.emplace(name, IconGlyph{name, std::move(*shapes)});
  }
  std::vector<IconGlyph> glyphs;
  // The map iterates by key, which gives the name order. The glyph carries its own copy of the
  // name, so the key can be left behind.
  for (auto& [name, glyph] : by_name) glyphs.push_back(std::move(glyph));
  return glyphs;
}

std::expected<std::vector<GlyphAlias>, std::string> parse_aliases(std::string_view text) {
  std::vector<GlyphAlias> aliases;
  std::string failure;
  int line_number = 0;
  for_each_line(text, [&](std::string_view line) {
    ++line_number;
    // Skipped lines have been counted already, so the number in a message matches the line in the
    // file.
    if (line.empty() || line.starts_with('#') || !failure.empty()) return;
    const std::size_t space = line.find_first_of(" \t");
    // The line is trimmed, so any space found lies between two words. "a b" gives the target "b",
    // "a" gives an empty target, and "a b c" gives "b c", which the next check rejects for its
    // inner space.
    const std::string_view target = space == std::string_view::npos ? std::string_view{} : trim_line(line.substr(space));
    if (target.empty() || target.find_first_of(" \t") != std::string_view::npos) {
      failure = fmt::format("alias line {} is not \"alias target\"", line_number);
      return;
    }
    aliases.push_back({std::string(line.substr(0, space)), std::string(target)});
  });
  if (!failure.empty()) return std::unexpected(failure);
  return aliases;
}

std::expected<std::vector<IconGlyph>, std::string> read_named_drawings(const std::filesystem::path& folder,
                                                                       std::string_view list) {
  std::vector<IconGlyph> glyphs;
  std::string failure;
  // The whole trimmed line is the name, inner spaces included. Unlike the folder search, a drawing
  // that cannot be converted fails the run, because the list asked for it by name.
  for_each_line(list, [&](std::string_view name) {
    if (name.empty() || name.starts_with('#') || !failure.empty()) return;
    const auto file = folder / (std::string(name) + ".svg");
    auto text = read_text_file(file);
    if (!text) {
      failure = text.error();
      return;
    }
    auto shapes = read_svg_document(*text);
    if (!shapes) {
      failure = fmt::format("{} cannot be drawn: {}", file.string(), shapes.error());
      return;
    }
    glyphs.push_back({std::string(name), std::move(*shapes)});
  });
  if (!failure.empty()) return std::unexpected(failure);
  return glyphs;
}

// Reads lines such as "231A..231B ; Emoji_Presentation # ...", here yielding 0x231A and 0x231B.
// The set puts the code points in rising order and drops repeats.
std::vector<char32_t> emoji_presentation_code_points(std::string_view emoji_data) {
  std::set<char32_t> code_points;
  for_each_line(emoji_data, [&](std::string_view line) {
    // Without a '#', find gives npos and substr keeps the full line.
    line = line.substr(0, line.find('#'));
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos || trim_line(line.substr(semicolon + 1)) != "Emoji_Presentation") return;
    const std::string range(trim_line(line.substr(0, semicolon)));
    const std::size_t dots = range.find("..");
    char* end = nullptr;
    // strtoul stops at the first character that is not a hexadecimal digit, so the dots of a range
    // end the first number by themselves.
    const unsigned long first = std::strtoul(range.c_str(), &end, 16);
    unsigned long last = first;
    if (dots != std::string::npos) last = std::strtoul(range.c_str() + dots + 2, &end, 16);
    // Reversed ranges and values past the last Unicode code point are dropped, which also bounds
    // the loop below.
    if (last < first || last > 0x10FFFF) return;
    for (unsigned long c = first; c <= last; ++c) code_points.insert(static_cast<char32_t>(c));
  });
  return {code_points.begin(), code_points.end()};
}

// From here on, FreeType's handles are released by hand, so failures inside the loop are stored
// and reported after the clean-up.
std::expected<std::vector<IconGlyph>, std::string> read_font_emoji(const std::filesystem::path& font,
                                                                   const std::vector<char32_t>& code_points,
                                                                   std::uint32_t fill) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::unexpected(std::string("FreeType cannot start"));
  FT_Face face = nullptr;
  if (FT_New_Face(library, font.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return std::unexpected(fmt::format("{} cannot be opened as a font", font.string()));
  }
  std::vector<IconGlyph> glyphs;
  std::string failure;
  for (char32_t c : code_points) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // FreeType returns index 0 for a character the font does not map.
    if (index == 0) continue;
    // The font's outlines are quadratic already; the tolerance only matters for a cubic one.
    auto outline = font_atlas::load_outline(face, index, face->units_per_EM / 4096.0);
    if (!outline) {
      failure = outline.error();
      // Leaves the loop rather than the function, so that the face and the library are still
      // released.
      break;
    }
    const double side = std::max(outline->bounds.width(), outline->bounds.height());
    // A blank glyph has no size to scale by. The negated comparison also catches a side that is
    // not a number.
    if (outline->empty() || !(side > 0)) continue;
    const double cx = (outline->bounds.x_min + outline->bounds.x_max) / 2;
    const double cy = (outline->bounds.y_min + outline->bounds.y_max) / 2;
    // Moves the centre of the bounds to (0.5, 0.5) and flips y, which rises upwards in fonts. With
    // bounds 0..1000 by 0..500, side is 1000 and the centre (500, 250), so the top left corner (0,
    // 500) becomes (0, 0.25).
    const auto unit = [&](Point p) { return Point{0.5 + (p.x - cx) / side, 0.5 - (p.y - cy) / side}; };
    Shape shape;
    shape.fill.color = fill;
    for (const Quad& q : outline->curves) shape.curves.push_back({unit(q.p0), unit(q.p1), unit(q.p2)});
    IconGlyph glyph{fmt::format("{:x}", static_cast<std::uint32_t>(c)), {}};
    glyph.shapes.push_back(std::move(shape));
    glyphs.push_back(std::move(glyph));
  }
  // The face goes first, since closing the library destroys the faces it still holds.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!failure.empty()) return std::unexpected(failure);
  return glyphs;
}

}  // namespace kavelo::icon_atlas
