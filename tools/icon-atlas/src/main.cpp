// icon-atlas icons   --source DIR --aliases FILE --out DIR   icons.atlas, manifest.json, <name>.svg
// icon-atlas drawings --source DIR --list FILE --out DIR     emoji.atlas, manifest.json, <name>.svg
// icon-atlas font    --font FILE --emoji-data FILE --out FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "atlas_writer.hpp"
#include "icon_sources.hpp"

namespace {

using namespace kavelo::icon_atlas;

// Symbola's emoji are monochrome; they take the text colour of the board's dark grey.
constexpr std::uint32_t font_emoji_fill = 0xFF443D3A;  // #3A3D44

// Writes only when the bytes differ, so that an unchanged output keeps its time stamp.
bool write_if_changed(const std::filesystem::path& file, std::string_view bytes) {
  // A file that cannot be read, such as one that does not exist yet, counts as changed and is
  // written.
  if (auto old = read_text_file(file); old && *old == bytes) return true;
  std::filesystem::create_directories(file.parent_path());
  // The new bytes go to a neighbour in the same folder and are then renamed over the target, so a
  // failed write leaves the old file in place. The inner block closes the stream before the
  // rename.
  const auto temporary = std::filesystem::path(file.string() + ".tmp");
  {
    std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
    output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!output) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  return !error;
}

// Only a view: the vector must outlive it and stay unchanged while it is used.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Returns the exit code, so callers can report and leave in one statement.
int fail(const std::string& text) {
  std::fprintf(stderr, "icon-atlas: %s\n", text.c_str());
  return 1;
}

// Writes the SVG files, then the manifest, then the atlas. The atlas is built in memory first, so
// a bad alias stops the run before any file is touched.
int write_set(const std::filesystem::path& out, const std::string& atlas_name, const std::vector<IconGlyph>& glyphs,
              const std::vector<GlyphAlias>& aliases) {
  auto atlas = write_icon_atlas(glyphs, aliases);
  if (!atlas) return fail(atlas.error());
  std::vector<std::string> names;
  std::map<std::string, const IconGlyph*> by_name;
  for (const IconGlyph& glyph : glyphs) {
    names.push_back(glyph.name);
    by_name.emplace(glyph.name, &glyph);
  }
  // Glyphs first, then aliases: the same order as the names in the atlas, so a position in the
  // manifest is also a position there.
  for (const GlyphAlias& alias : aliases) names.push_back(alias.name);
  for (const IconGlyph& glyph : glyphs) {
    if (!write_if_changed(out / (glyph.name + ".svg"), glyph_svg(glyph))) return fail("cannot write " + glyph.name);
  }
  for (const GlyphAlias& alias : aliases) {
    // at() finds its target here, because write_icon_atlas has already refused aliases whose
    // target is not a glyph. The copy draws the target's shapes under the alias's file name.
    IconGlyph copy{alias.name, by_name.at(alias.target)->shapes};
    if (!write_if_changed(out / (alias.name + ".svg"), glyph_svg(copy))) return fail("cannot write " + alias.name);
  }
  if (!write_if_changed(out / "manifest.json", manifest_json(names))) return fail("cannot write the manifest");
  if (!write_if_changed(out / atlas_name, as_text(*atlas))) return fail("cannot write " + atlas_name);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: icon-atlas icons|drawings|font --option value ...");
  const std::string mode = argv[1];
  std::map<std::string, std::string> options;
  // Options come in pairs from argv[2] on, and a repeated option keeps its last value. The i + 1
  // bound leaves a trailing option without a value unread, and the parity check below reports it:
  // with argc 5, three arguments remain and the run fails.
  for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  if ((argc - 2) % 2 != 0) return fail("every option takes a value");
  // An absent option comes back as an empty string. Only --out is checked for that here; the other
  // values go straight to the readers.
  const auto option = [&](const std::string& name) -> std::string {
    const auto it = options.find(name);
    return it == options.end() ? std::string{} : it->second;
  };
  // A folder for "icons" and "drawings", but the atlas file itself for "font".
  const std::filesystem::path out = option("--out");
  if (out.empty()) return fail("--out is missing");
  const Log log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };

  // Each step returns through fail on its first error, and nothing is written before write_set.
  if (mode == "icons") {
    auto glyphs = read_symbolic_icons(option("--source"), log);
    if (!glyphs) return fail(glyphs.error());
    auto alias_text = read_text_file(option("--aliases"));
    if (!alias_text) return fail(alias_text.error());
    auto aliases = parse_aliases(*alias_text);
    if (!aliases) return fail(aliases.error());
    return write_set(out, "icons.atlas", *glyphs, *aliases);
  }
  if (mode == "drawings") {
    auto list = read_text_file(option("--list"));
    if (!list) return fail(list.error());
    auto glyphs = read_named_drawings(option("--source"), *list);
    if (!glyphs) return fail(glyphs.error());
    // Drawings have no aliases, so the manifest follows the list's order.
    return write_set(out, "emoji.atlas", *glyphs, {});
  }
  if (mode == "font") {
    auto emoji_data = read_text_file(option("--emoji-data"));
    if (!emoji_data) return fail(emoji_data.error());
    // Code points the font lacks are skipped by the reader, so the data file may name more emoji
    // than the font has.
    auto glyphs = read_font_emoji(option("--font"), emoji_presentation_code_points(*emoji_data), font_emoji_fill);
    if (!glyphs) return fail(glyphs.error());
    // This mode bypasses write_set: it produces the atlas alone, with no manifest and no SVG
    // files.
    auto atlas = write_icon_atlas(*glyphs, {});
    if (!atlas) return fail(atlas.error());
    if (!write_if_changed(out, as_text(*atlas))) return fail("cannot write " + out.string());
    return 0;
  }
  return fail("unknown mode " + mode);
}
