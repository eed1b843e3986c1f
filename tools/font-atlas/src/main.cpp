// font-atlas: makes the program's font configuration and glyph atlases from font files.
//
//   font-atlas --out DIR --id ID --name NAME --regular FILE [--bold FILE] [--italic FILE] [--bold-italic FILE]
//              [--chars 20-7E,A0-FF,...] [--sdf-size 40] [--spread 5] [--grid-size 8]
//              [--texture-width 1024] [--grid-width 1024] [--entry FILE]
//   font-atlas --config FILE --entries FILE,FILE,... --default ID [--fallback ID,ID,...]
//
// The first form makes one font's atlases; with --entry it writes the font's entry of the font list there
// instead of a fonts.json of that font alone. The second writes fonts.json from such entries.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <algorithm>

#include <fmt/format.h>

#include "charset.hpp"
#include "font_assets.hpp"

namespace {

using kavelo::font_atlas::AssetOptions;
using kavelo::font_atlas::StyleFile;

// "fonts/Roboto-Regular.ttf" gives the stem "Roboto-Regular". The stem names the atlas folders and
// files, so the styles of one run need font files with different stems.
StyleFile style_file(const std::string& path) {
  return {std::filesystem::path(path).stem().string(), path};
}

// Accepts whole numbers from 1 to 4096. The end check refuses "40px"; "-1" wraps round to a huge
// unsigned value in strtoul and fails the upper limit.
std::optional<std::uint32_t> number(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value == 0 || value > 4096) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Splits at commas and drops empty items, so "a,,b" gives a and b, and an empty text gives an
// empty list.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    // find returns npos after the last comma; min turns that into the text's length, so the last
    // item is cut there and start moves past the end, which stops the loop.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Returns the exit code 2 so that a caller can print the problem and leave main in one statement.
// Failures while making or writing files exit with 1 instead.
int usage(const std::string& problem) {
  std::fprintf(stderr,
               "font-atlas: %s\nusage: font-atlas --out DIR --id ID --name NAME --regular FILE [--bold FILE]\n"
               "       [--italic FILE] [--bold-italic FILE] [--chars SPEC] [--sdf-size PX] [--spread PX]\n"
               "       [--grid-size CELLS] [--texture-width TEXELS] [--grid-width TEXELS] [--entry FILE]\n"
               "   or: font-atlas --config FILE --entries FILE,... --default ID [--fallback ID,...]\n",
               problem.c_str());
  return 2;
}

}  // namespace

// Collects the arguments as name and value pairs, then either merges font entries (--config) or
// makes one font's atlases. The presence of --config alone decides, before the other form's
// required names are checked.
int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  // Steps over two arguments at a time, so a name without a value is an error and the value itself
  // may begin with dashes. When a name is repeated, its last value counts.
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (!key.starts_with("--") || i + 1 >= argc) return usage("expected --name value pairs");
    args[key.substr(2)] = argv[i + 1];
  }
  if (args.contains("config")) {
    kavelo::font_atlas::ConfigOptions config;
    config.out = args["config"];
    // Indexing the map with a missing name yields an empty string, hence an empty list. That is an
    // error for the entries and the default, checked below, but fine for the fallback fonts.
    for (const auto& entry : split_list(args["entries"])) config.entries.emplace_back(entry);
    config.default_font = args["default"];
    config.fallback_fonts = split_list(args["fallback"]);
    if (config.entries.empty() || config.default_font.empty()) return usage("--config needs --entries and --default");
    if (auto written = kavelo::font_atlas::write_font_config(config); !written) {
      std::fprintf(stderr, "font-atlas: %s\n", written.error().c_str());
      return 1;
    }
    return 0;
  }
  for (const char* required : {"out", "id", "name", "regular"}) {
    if (!args.contains(required)) return usage(fmt::format("--{} is required", required));
  }
  AssetOptions options;
  options.out = args["out"];
  options.font_id = args["id"];
  options.font_name = args["name"];
  options.regular = style_file(args["regular"]);
  // A style not named here stays an empty optional and gets neither atlases nor a place in the
  // entry's variants.
  if (args.contains("bold")) options.bold = style_file(args["bold"]);
  if (args.contains("italic")) options.italic = style_file(args["italic"]);
  if (args.contains("bold-italic")) options.bold_italic = style_file(args["bold-italic"]);
  if (args.contains("entry")) options.entry = args["entry"];
  auto charset = kavelo::font_atlas::parse_charset(args.contains("chars") ? args["chars"]
                                                                          : std::string(kavelo::font_atlas::kDefaultCharset));
  if (!charset) return usage("--chars: " + charset.error());
  options.charset = std::move(*charset);
  // Pairs each numeric option with the field it sets. An option that is not given leaves the
  // default from font_assets.hpp in place.
  const std::pair<const char*, std::uint32_t*> numbers[] = {{"sdf-size", &options.sdf.pixels_per_em},
                                                            {"spread", &options.sdf.spread},
                                                            {"grid-size", &options.vector.grid_size},
                                                            {"texture-width", &options.sdf.texture_width},
                                                            {"grid-width", &options.vector.grid_width}};
  for (const auto& [name, target] : numbers) {
    if (!args.contains(name)) continue;
    auto value = number(args[name]);
    if (!value) return usage(fmt::format("--{} needs a positive whole number", name));
    *target = *value;
  }

  // The steady clock is used because a change of the system time cannot disturb the measured span.
  const auto start = std::chrono::steady_clock::now();
  if (auto made = kavelo::font_atlas::generate_font_assets(options); !made) {
    std::fprintf(stderr, "font-atlas: %s\n", made.error().c_str());
    return 1;
  }
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The count is that of the requested character set; a font may lack some of these characters.
  std::printf("font-atlas: %zu characters of %s in %s in %.2f s\n", options.charset.size(), options.font_name.c_str(),
              options.out.string().c_str(), elapsed);
  return 0;
}
