/*
 * Makes the SDF and vector atlases of a font's styles and the JSON that lists fonts. For an atlas
 * run, one thread per style opens its font file, reads the outlines once, drops glyphs the vector
 * grid cannot hold and builds both atlases from what remains. The threads share read-only options
 * and each writes its own result slot; the font entry is written after they have joined and every
 * style has succeeded. A separate step merges such entries into one list and checks the ids it
 * refers to.
 */
#include "font_assets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>
#include FT_TRUETYPE_TABLES_H

#include "sdf_atlas_writer.hpp"
#include "vector_atlas_writer.hpp"

namespace kavelo::font_atlas {
namespace {

// Takes the line metrics from the face, then widens ascender and descender to the outlines
// actually loaded. cap_height and x_height may come back as 0, which StyleFont::open then fills
// from glyphs.
FontMetrics read_metrics(FT_Face face, const std::vector<GlyphEntry>& glyphs) {
  FontMetrics m;
  m.units_per_em = face->units_per_EM;
  m.ascender = face->ascender;
  m.descender = face->descender;
  // FreeType's height is the distance between baselines and the descender is negative: height
  // 1200, ascender 900 and descender -250 leave a gap of 50. A font whose height is less than its
  // extent gets 0.
  m.line_gap = std::max(0.0, static_cast<double>(face->height - face->ascender + face->descender));
  m.underline_position = face->underline_position;
  m.underline_thickness = face->underline_thickness;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    m.strikeout_position = os2->yStrikeoutPosition;
    m.strikeout_thickness = os2->yStrikeoutSize;
    // The OS/2 table has these two fields only from version 2 on.
    if (os2->version >= 2) {
      m.cap_height = os2->sCapHeight;
      m.x_height = os2->sxHeight;
    }
  }
  // A glyph above the ascender or below the descender would be cut off in its SDF cell.
  for (const auto& glyph : glyphs) {
    // Blank glyphs such as the space have no outline, so their bounds must not take part.
    if (glyph.outline.empty()) continue;
    m.ascender = std::max(m.ascender, std::ceil(glyph.outline.bounds.y_max));
    m.descender = std::min(m.descender, std::floor(glyph.outline.bounds.y_min));
  }
  return m;
}

// Height of a character's outline above the baseline, or 0 when the font lacks it or it was not in
// the character set, since only loaded glyphs are in the index.
double glyph_top(FT_Face face, char32_t c, const std::vector<GlyphEntry>& glyphs,
                 const std::unordered_map<FT_UInt, std::size_t>& index) {
  const FT_UInt id = FT_Get_Char_Index(face, c);
  const auto found = index.find(id);
  if (id == 0 || found == index.end()) return 0.0;
  return glyphs[found->second].outline.bounds.y_max;
}

// Makes both atlases of one style, and runs on a worker thread. keep_glyphs must come before
// either build, because it renumbers the glyphs that the character entries point to.
std::expected<void, std::string> make_style(const AssetOptions& options, const StyleFile& style) {
  auto font = StyleFont::open(style.font, options.charset, options.cubic_tolerance_em);
  if (!font) return std::unexpected(style.font.string() + ": " + font.error());
  // Symbol fonts hold a few pictures too intricate for the vector grid; such a glyph is left out of both
  // atlases, so that layout and drawing alike take it from the next font that has it.
  const FontMetrics metrics = (*font)->metrics();
  if (const std::size_t dropped = (*font)->keep_glyphs([&](const GlyphEntry& glyph) {
        return vector_glyph_fits(metrics, glyph, options.vector);
      })) {
    std::printf("font-atlas: %s: %zu characters too intricate for the vector atlas are left out\n",
                style.stem.c_str(), dropped);
  }
  auto sdf = build_sdf_atlas(**font, options.sdf, style.stem);
  if (!sdf) return std::unexpected(style.stem + " SDF atlas: " + sdf.error());
  // Clipped fields fail the style before its SDF files are written.
  if (sdf->clipped_glyphs > 0) {
    return std::unexpected(fmt::format("{} SDF atlas: {} glyph fields do not fit their cells", style.stem,
                                       sdf->clipped_glyphs));
  }
  if (auto w = write_sdf_atlas(options.out / (style.stem + "-sdf"), style.stem, *sdf); !w) return w;
  auto vector = build_vector_atlas((*font)->metrics(), (*font)->glyphs(), (*font)->chars(), options.vector);
  if (!vector) return std::unexpected(style.stem + " vector atlas: " + vector.error());
  return write_vector_atlas(options.out / (style.stem + "-vector"), *vector);
}

}  // namespace

// The object is owned from the start, so each early return below releases whatever FreeType
// handles were already opened through the destructor.
std::expected<std::unique_ptr<StyleFont>, std::string> StyleFont::open(const std::filesystem::path& file,
                                                                       const std::vector<char32_t>& charset,
                                                                       double cubic_tolerance_em) {
  std::unique_ptr<StyleFont> font(new StyleFont());
  if (FT_Error error = FT_Init_FreeType(&font->library_)) {
    return std::unexpected(fmt::format("FreeType could not start (error {})", error));
  }
  if (FT_Error error = FT_New_Face(font->library_, file.c_str(), 0, &font->face_)) {
    return std::unexpected(fmt::format("cannot open the font (FreeType error {})", error));
  }
  font->file_ = file;
  FT_Face face = font->face_;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return std::unexpected("the font has no outlines");
  // The tolerance is given in ems and outlines are in font units: 1/4096 em in a font of 2048
  // units per em is half a unit.
  const double tolerance = cubic_tolerance_em * face->units_per_EM;
  std::unordered_map<FT_UInt, std::size_t> index;
  for (char32_t c : charset) {
    const FT_UInt id = FT_Get_Char_Index(face, c);
    if (id == 0) continue;
    // Several characters may map to one glyph. The first adds it under the index it is about to
    // get in glyphs_; later ones find that index and add just a character entry, so an outline is
    // loaded once.
    auto [at, added] = index.try_emplace(id, font->glyphs_.size());
    if (added) {
      auto outline = load_outline(face, id, tolerance);
      if (!outline) return std::unexpected(outline.error());
      GlyphEntry entry;
      entry.glyph_id = id;
      // The advance is read from the face's glyph slot, which the next glyph load overwrites.
      entry.advance = static_cast<double>(face->glyph->metrics.horiAdvance);
      entry.outline = std::move(*outline);
      font->glyphs_.push_back(std::move(entry));
    }
    font->chars_.push_back({c, at->second});
  }
  font->metrics_ = read_metrics(face, font->glyphs_);
  // Heights the font does not state are measured on H and x. If there is no H either, cap height
  // becomes 0.7 em, while x_height may stay 0.
  if (font->metrics_.cap_height <= 0.0) font->metrics_.cap_height = glyph_top(face, U'H', font->glyphs_, index);
  if (font->metrics_.x_height <= 0.0) font->metrics_.x_height = glyph_top(face, U'x', font->glyphs_, index);
  if (font->metrics_.cap_height <= 0.0) font->metrics_.cap_height = 0.7 * face->units_per_EM;
  // The space is measured directly, so its advance is known even when the character set leaves it
  // out. NO_SCALE keeps the value in font units; a font without a space gets a quarter em.
  if (const FT_UInt space = FT_Get_Char_Index(face, U' ');
      space != 0 && FT_Load_Glyph(face, space, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
    font->metrics_.space_advance = static_cast<double>(face->glyph->metrics.horiAdvance);
  } else {
    font->metrics_.space_advance = 0.25 * face->units_per_EM;
  }
  return font;
}

// The face goes first, because closing the library also frees its faces. Null handles are those an
// unsuccessful open never reached.
StyleFont::~StyleFont() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

std::expected<void, std::string> generate_font_assets(const AssetOptions& options) {
  std::error_code error;
  std::filesystem::create_directories(options.out, error);
  if (error) return std::unexpected("cannot create " + options.out.string() + ": " + error.message());
  // This is a global of stb_image_write, so it is set before the workers start.
  stbi_write_png_compression_level = 6;

  std::vector<const StyleFile*> styles{&options.regular};
  for (const auto* style : {&options.bold, &options.italic, &options.bold_italic}) {
    if (*style) styles.push_back(&**style);
  }
  // Sized up front: each worker assigns its own element and the vector never grows, so no lock is
  // needed.
  std::vector<std::expected<void, std::string>> results(styles.size());
  AssetOptions shared = options;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Divides the cores among the styles running side by side: 16 cores and 4 styles give 4 threads
  // each. hardware_concurrency may return 0, and there can be fewer cores than styles, hence both
  // lower limits of 1.
  shared.sdf.threads = std::max(1u, cores / static_cast<unsigned>(styles.size()));
  {
    // The jthreads join at the end of this block, so results is complete before it is read and the
    // captured references outlive their users.
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < styles.size(); ++i) {
      workers.emplace_back([&, i] { results[i] = make_style(shared, *styles[i]); });
    }
  }
  // Reports the first failure in style order, regular first, whichever thread failed earlier.
  // Atlases already written by other styles stay on disk, but no font entry is written.
  for (const auto& result : results) {
    if (!result) return result;
  }

  nlohmann::json variants{{"regular", options.regular.stem}};
  if (options.bold) variants["bold"] = options.bold->stem;
  if (options.italic) variants["italic"] = options.italic->stem;
  if (options.bold_italic) variants["boldItalic"] = options.bold_italic->stem;
  const nlohmann::json entry{
      {"id", options.font_id}, {"name", options.font_name}, {"variants", variants}, {"sdf", true}, {"vector", true}};
  if (!options.entry.empty()) {
    const std::string text = entry.dump(2) + "\n";
    return write_file(options.entry, text.data(), text.size());
  }
  const nlohmann::json config{{"fonts", nlohmann::json::array({entry})}, {"defaultFont", options.font_id}};
  const std::string text = config.dump(2) + "\n";
  return write_file(options.out / "fonts.json", text.data(), text.size());
}

// Entries are copied whole, in the order given; only their "id" is examined. Nothing is written
// unless every check passes.
std::expected<void, std::string> write_font_config(const ConfigOptions& options) {
  nlohmann::json fonts = nlohmann::json::array();
  std::vector<std::string> ids;
  for (const auto& path : options.entries) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // check turns into an error.
    nlohmann::json entry = nlohmann::json::parse(in, nullptr, false);
    if (entry.is_discarded() || !entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
      return std::unexpected(path.string() + " is not a font entry");
    }
    std::string id = entry["id"].get<std::string>();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return std::unexpected("font \"" + id + "\" is listed twice");
    ids.push_back(std::move(id));
    fonts.push_back(std::move(entry));
  }
  // The default and fallback ids are checked after the loop, so they may name an entry at any
  // position.
  const auto listed = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  if (!listed(options.default_font)) return std::unexpected("the default font \"" + options.default_font + "\" is not listed");
  for (const auto& id : options.fallback_fonts) {
    if (!listed(id)) return std::unexpected("the fallback font \"" + id + "\" is not listed");
  }
  nlohmann::json config{{"fonts", std::move(fonts)}, {"defaultFont", options.default_font}};
  // The key is left out altogether when there are no fallback fonts.
  if (!options.fallback_fonts.empty()) config["fallbackFonts"] = options.fallback_fonts;
  const std::string text = config.dump(2) + "\n";
  return write_file(options.out, text.data(), text.size());
}

}  // namespace kavelo::font_atlas
