/*
 * Fills the per-style SDF and vector atlas maps from an asset folder on disk, by giving the font
 * readers a fetch function that opens files. A style enters both maps or neither, so the size
 * ratio finds a pair for each style loaded here.
 */
#include "fonts/roboto_font.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text/fonts/font_scale.hpp"

namespace kavelo::testing {

using namespace quillmere::plugins::text;

RobotoFont::RobotoFont(const std::string& asset_base) {
  const FetchBytes fetch = [base = std::filesystem::path(asset_base)](const std::string& url)
      -> std::expected<Bytes, std::string> {
    // Joining a path to an absolute one would drop the base, so the leading slash goes first:
    // "/a/b" is read as base/a/b.
    std::ifstream in(base / std::filesystem::path(url).relative_path(), std::ios::binary);
    if (!in) return std::unexpected("HTTP error: 404 Not Found");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto config = load_font_config(fetch, kFontBasePath);
  if (!config) {
    error = config.error();
    return;
  }
  const FontInfo* roboto = find_font(config->fonts, config->default_font);
  if (!roboto) {
    error = "no default font";
    return;
  }
  for (FontStyle style : declared_styles(*roboto)) {
    auto sdf_atlas = load_sdf_atlas(fetch, *sdf_atlas_path(kFontBasePath, *config, roboto->id, style));
    auto vector_atlas = load_vector_atlas(fetch, *vector_atlas_path(kFontBasePath, *config, roboto->id, style));
    // When both atlases fail the SDF error is kept, and a later style's failure overwrites an
    // earlier one.
    if (!sdf_atlas || !vector_atlas) {
      error = sdf_atlas ? vector_atlas.error() : sdf_atlas.error();
      continue;
    }
    sdf.emplace(style, std::move(*sdf_atlas));
    vector.emplace(style, std::move(*vector_atlas));
  }
}

float RobotoFont::atlas_metric_ratio(std::string_view, bool bold, bool italic) const {
  const FontStyle style = resolve_font_style({}, bold, italic);
  const auto s = sdf.find(style);
  const auto v = vector.find(style);
  // A style without an atlas has already fallen back to Regular here, so 1 is returned only when
  // that is missing too.
  if (s == sdf.end() || v == vector.end()) return 1.0f;
  return sdf_to_vector_size_ratio(s->second, v->second);
}

}  // namespace kavelo::testing
