/*
 * Renders a font's glyphs as distance fields, packs them into one grey texture and describes that
 * texture in a JavaScript module. build_sdf_atlas first fixes a cell height and baseline shared by
 * the whole font, then lets worker threads fill one Field per glyph. After the workers have
 * joined, a single thread places the fields on shelves, copies their texels and writes the metrics
 * and the PNG into memory. Glyph index ties fields, cells and font entries together, so their
 * order must not change in between. write_sdf_atlas puts the finished result on disk.
 */
#include "sdf_atlas_writer.hpp"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <stb_image_write.h>
#include FT_MODULE_H
#include FT_OUTLINE_H

namespace kavelo::font_atlas {
namespace {

// One rendered glyph, rows from top to bottom without padding bytes. A width of 0 marks a glyph
// with nothing to draw.
struct Field {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int rows = 0;
  int left = 0;  // texels from the pen to the field's left edge
  int top = 0;   // texels from FreeType's origin line up to the field's top edge
};

std::string key_for(char32_t c) {
  if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') return std::string(1, static_cast<char>(c));
  return fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
}

// Needs a face whose pixel size is already set, as FieldRenderer::open does. The glyph slot
// belongs to the face and is overwritten by the next load, so the pixels are copied out before
// returning.
std::expected<Field, std::string> render_field(FT_Face face, FT_UInt glyph, double lift) {
  if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
    return std::unexpected(fmt::format("glyph {} could not be loaded (FreeType error {})", glyph, error));
  }
  FT_GlyphSlot slot = face->glyph;
  Field field;
  // A blank glyph gives an empty field, which still gets an entry with its advance later.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return field;
  // Lifting the outline by a fraction of a texel puts the true baseline where the cell expects it.
  FT_Outline_Translate(&slot->outline, 0, static_cast<FT_Pos>(std::lround(lift * 64.0)));
  if (FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF)) {
    return std::unexpected(fmt::format("glyph {} could not be rendered (FreeType error {})", glyph, error));
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  field.width = static_cast<int>(bitmap.width);
  field.rows = static_cast<int>(bitmap.rows);
  field.left = slot->bitmap_left;
  field.top = slot->bitmap_top;
  field.pixels.resize(static_cast<std::size_t>(field.width) * field.rows);
  for (int row = 0; row < field.rows; ++row) {
    // Row 0 must be the top one. With a negative pitch FreeType stores the bottom row first, so
    // the rows are then read from the end of the buffer.
    const unsigned char* source = bitmap.pitch >= 0 ? bitmap.buffer + row * bitmap.pitch
                                                    : bitmap.buffer + (field.rows - 1 - row) * -bitmap.pitch;
    // Copies only the visible width, leaving out the bytes by which the pitch may exceed it.
    std::copy_n(source, field.width, field.pixels.begin() + static_cast<std::ptrdiff_t>(row) * field.width);
  }
  return field;
}

// A FreeType library and face of its own for one rendering thread.
struct FieldRenderer {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  FieldRenderer() = default;
  // Leaves the source with null handles so that its destructor does not release them a second
  // time.
  FieldRenderer(FieldRenderer&& other) noexcept
      : library(std::exchange(other.library, nullptr)), face(std::exchange(other.face, nullptr)) {}
  ~FieldRenderer() {
    // The face goes first, because FT_Done_FreeType also destroys the faces that still belong to
    // the library.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // The spread is a property of the library's SDF module, so it is set before any glyph is
  // rendered. On an early return the destructor releases whatever has been opened so far.
  static std::expected<FieldRenderer, std::string> open(const std::filesystem::path& file, const SdfOptions& options) {
    FieldRenderer renderer;
    if (FT_Error error = FT_Init_FreeType(&renderer.library)) {
      return std::unexpected(fmt::format("FreeType could not start (error {})", error));
    }
    FT_Int spread = static_cast<FT_Int>(options.spread);
    if (FT_Error error = FT_Property_Set(renderer.library, "sdf", "spread", &spread)) {
      return std::unexpected(fmt::format("the SDF spread {} is refused (FreeType error {})", spread, error));
    }
    if (FT_Error error = FT_New_Face(renderer.library, file.c_str(), 0, &renderer.face)) {
      return std::unexpected(fmt::format("cannot open the font (FreeType error {})", error));
    }
    if (FT_Error error = FT_Set_Pixel_Sizes(renderer.face, 0, options.pixels_per_em)) {
      return std::unexpected(
          fmt::format("cannot set {} pixels per em (FreeType error {})", options.pixels_per_em, error));
    }
    return renderer;
  }
};

void append_png(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

}  // namespace

std::expected<SdfAtlasFiles, std::string> build_sdf_atlas(const StyleFont& font, const SdfOptions& options,
                                                          const std::string& title) {
  const FontMetrics& m = font.metrics();
  const double ppem = options.pixels_per_em;
  const int pad = static_cast<int>(options.spread);
  // Example with 1000 units per em, ascender 930, descender -240, 40 pixels per em and a spread of
  // 8: ascent_px is 37.2, ascent_whole 38 and lift 0.8. origin_row is then 46 and row_px is 38 +
  // 16 + 9 = 63. The lifted baseline lies at 46 - 0.8 = 45.2, which is exactly ascent plus
  // padding.
  const double ascent_px = m.ascender / m.units_per_em * ppem;
  const double descent_px = -m.descender / m.units_per_em * ppem;
  const int ascent_whole = static_cast<int>(std::ceil(ascent_px));
  const double lift = ascent_whole - ascent_px;
  const int origin_row = ascent_whole + pad;  // FreeType's origin line, lift below the true baseline
  const int row_px = ascent_whole + 2 * pad + static_cast<int>(std::ceil(descent_px - lift));

  const std::size_t count = font.glyphs().size();
  std::vector<Field> fields(count);
  // No more threads than glyphs, but at least one even for an empty font.
  const unsigned threads = std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(count)));
  std::vector<std::string> errors(threads);
  {
    // The jthreads join when this block ends, so fields and errors are complete before they are
    // read below.
    std::vector<std::jthread> workers;
    for (unsigned w = 0; w < threads; ++w) {
      // w is captured by value because the loop goes on changing it while the thread runs.
      workers.emplace_back([&, w] {
        // A FreeType library and its faces must not be used by several threads at once, so each
        // worker opens its own.
        auto renderer = FieldRenderer::open(font.file(), options);
        if (!renderer) {
          errors[w] = renderer.error();
          return;
        }
        // Workers take interleaved glyphs: with 3 threads and 8 glyphs, worker 1 renders 1, 4 and
        // 7. No two workers write the same element of fields or errors and neither vector is
        // resized, so no lock is needed.
        for (std::size_t i = w; i < count; i += threads) {
          auto field = render_field(renderer->face, font.glyphs()[i].glyph_id, lift);
          if (!field) {
            errors[w] = field.error();
            return;
          }
          fields[i] = std::move(*field);
        }
      });
    }
  }
  for (const auto& error : errors) {
    if (!error.empty()) return std::unexpected(error);
  }

  // Shelves of equal height with one empty texel between cells so that filtering never reaches a neighbour.
  const int width = static_cast<int>(options.texture_width);
  struct Cell {
    int x = 0;
    int y = 0;
  };
  std::vector<Cell> cells(fields.size());
  int x = 1, y = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Leaves room for the empty texel on both sides, which guarantees that a field fits once it
    // starts a new shelf.
    if (fields[i].width + 2 > width) return std::unexpected("a glyph field is wider than the texture");
    // With a texture 64 wide and fields of 30, 30 and 10 texels, the first two start at 1 and 32;
    // the third would need 63 + 10 + 1 = 74 and moves to the next shelf.
    if (x + fields[i].width + 1 > width) {
      x = 1;
      y += row_px + 1;
    }
    cells[i] = {x, y};
    x += fields[i].width + 1;
  }
  const int height = y + row_px + 1;

  SdfAtlasFiles files;
  files.width = static_cast<std::uint32_t>(width);
  files.height = static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(width) * height, 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    // The cell row of the field's top edge: with origin_row 46 and field.top 40 the field starts
    // at row 6.
    const int top = origin_row - field.top;
    bool clipped = false;
    for (int row = 0; row < field.rows; ++row) {
      const int cell_row = top + row;
      if (cell_row < 0 || cell_row >= row_px) {
        // Cut rows count as clipping only if they hold a value above 0, since 0 lies at or beyond
        // the spread and its loss changes nothing.
        clipped = clipped || *std::max_element(field.pixels.begin() + row * field.width,
                                               field.pixels.begin() + (row + 1) * field.width) > 0;
        continue;
      }
      std::copy_n(field.pixels.begin() + static_cast<std::ptrdiff_t>(row) * field.width, field.width,
                  texture.begin() + static_cast<std::ptrdiff_t>(cells[i].y + cell_row) * width + cells[i].x);
    }
    files.clipped_glyphs += clipped ? 1 : 0;
  }

  const double aspect = width / ppem;  // texture width in em
  const double em = m.units_per_em;
  std::string text;
  text += fmt::format("// {}: signed distance field atlas, one channel, edge at 0.5, inside higher,\n", title);
  text += fmt::format("// {} texels of spread (the cell padding) at {} texels per em. Vertical metrics are in em;\n",
                      pad, options.pixels_per_em);
  text += "// horizontal ones in texture widths, which aspect (the texture width in em) turns into em.\n";
  text += "export default {\n";
  const auto header = [&text](std::string_view key, double value) {
    // Narrowing to float makes fmt print the shortest digits that restore the float, not the
    // longer ones of a double.
    text += fmt::format("  {}: {},\n", key, static_cast<float>(value));
  };
  header("ix", pad / static_cast<double>(width));
  header("iy", pad / ppem);
  header("row_height", row_px / ppem);
  header("aspect", aspect);
  header("ascent", m.ascender / em);
  header("descent", -m.descender / em);
  header("line_gap", m.line_gap / em);
  header("cap_height", m.cap_height / em);
  header("x_height", m.x_height / em);
  // Dividing by em gives em and dividing by aspect gives texture widths: 500 of 1000 units with an
  // aspect of 25.6 becomes about 0.0195.
  header("space_advance", m.space_advance / em / aspect);
  header("underline_position", m.underline_position / em);
  header("underline_thickness", m.underline_thickness / em);
  header("strikeout_position", m.strikeout_position / em);
  header("strikeout_thickness", m.strikeout_thickness / em);
  text += fmt::format("  width: {},\n  height: {},\n", width, height);
  text += "  chars: {\n";
  for (const auto& entry : font.chars()) {
    // entry.glyph is an index into the font's glyph list, not the font's own glyph id, so
    // characters with the same index share one cell.
    const Field& field = fields[entry.glyph];
    const Cell& cell = cells[entry.glyph];
    const double advance = font.glyphs()[entry.glyph].advance / em / aspect;
    float rect[4] = {0, 0, 0, 0};
    float bearing = 0.0f;
    if (field.width > 0) {
      rect[0] = static_cast<float>(cell.x / static_cast<double>(width));
      rect[1] = static_cast<float>(cell.y / static_cast<double>(height));
      rect[2] = static_cast<float>((cell.x + field.width) / static_cast<double>(width));
      // The rectangle spans the full cell height and not just the field's rows, so the baseline
      // sits at the same depth in each rectangle.
      rect[3] = static_cast<float>((cell.y + row_px) / static_cast<double>(height));
      // field.left reaches to the padded edge; adding the padding gives the distance to the shape
      // itself. A left of -6 with 8 texels of padding makes a bearing of 2 texels.
      bearing = static_cast<float>((field.left + pad) / static_cast<double>(width));
    }
    text += fmt::format("    \"{}\": {{ codepoint: {}, rect: [{}, {}, {}, {}], bearing_x: {}, advance_x: {}, flags: 0 }},\n",
                        key_for(entry.character), static_cast<std::uint32_t>(entry.character), rect[0], rect[1],
                        rect[2], rect[3], bearing, static_cast<float>(advance));
  }
  text += "  }\n};\n";
  files.metadata = std::move(text);

  if (!stbi_write_png_to_func(append_png, &files.png, width, height, 1, texture.data(), width)) {
    return std::unexpected("the PNG image could not be written");
  }
  return files;
}

std::expected<void, std::string> write_sdf_atlas(const std::filesystem::path& folder, const std::string& stem,
                                                 const SdfAtlasFiles& files) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create " + folder.string() + ": " + error.message());
  // The metadata goes first, and if it cannot be written the PNG is not attempted.
  if (auto w = write_file(folder / (stem + ".js"), files.metadata.data(), files.metadata.size()); !w) return w;
  return write_file(folder / (stem + ".png"), files.png.data(), files.png.size());
}

}  // namespace kavelo::font_atlas
