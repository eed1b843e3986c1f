/*
 * Turns one JSON metadata text and four little-endian binary tables into a single VectorAtlas, or
 * into an error string. Loading fetches the five files in turn and hands them to the parser, which
 * fills one atlas step by step: metadata, curves, glyphs, grid records, grid texels. The tables
 * refer to each other by index, so those references are checked only once all of them are read.
 * The per-glyph advances and bounds come last because the glyph table sets their size. The first
 * failing step ends the work, and no partial atlas is returned.
 */
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

#include <bit>

#include <fmt/format.h>

#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/utf8.hpp"
#include "model/typed_json.hpp"

namespace quillmere::plugins::text {
namespace {

using typed_json::Document;
using typed_json::Duplicates;
using typed_json::Field;
using typed_json::into;
using typed_json::Node;

constexpr std::string_view kPrefix = "Vector atlas parse error: ";

// Reads a JSON array of exactly two numbers. The length is checked before any element, since both
// are then read by fixed index; [1, 2, 3] fails with "invalid length 3, expected 2 numbers",
// reported at the array itself.
std::expected<std::array<float, 2>, std::string> read_pair(const Document& document, const Node& node) {
  auto items = typed_json::read_array(document, node, "an array of two numbers");
  if (!items) return std::unexpected(std::move(items.error()));
  if (items->size() != 2) {
    return std::unexpected(document.error(node, fmt::format("invalid length {}, expected 2 numbers", items->size())));
  }
  std::array<float, 2> pair{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto value = typed_json::read_f32(document, (*items)[i]);
    if (!value) return std::unexpected(std::move(value.error()));
    pair[i] = *value;
  }
  return pair;
}

std::expected<CharMapping, std::string> read_mapping(const Document& document, const Node& node) {
  CharMapping mapping;
  const std::array fields{
      Field{"char", true, into(mapping.character, typed_json::read_string, document)},
      Field{"index", true, into(mapping.index, typed_json::read_u32, document)},
      Field{"advance_width", true, into(mapping.advance_width, typed_json::read_f32, document)},
      Field{"bounds_min", false, into(mapping.bounds_min, read_pair, document)},
      Field{"bounds_max", false, into(mapping.bounds_max, read_pair, document)},
  };
  if (auto read = typed_json::read_record(document, node, "struct CharMapping", fields, Duplicates::ListedKeys); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return mapping;
}

std::expected<std::vector<CharMapping>, std::string> read_char_map(const Document& document, const Node& node) {
  return typed_json::read_sequence<CharMapping>(document, node, read_mapping);
}

std::expected<LineMetrics, std::string> read_line_metrics(const Document& document, const Node& node) {
  LineMetrics metrics;
  const std::array fields{
      Field{"units_per_em", true, into(metrics.units_per_em, typed_json::read_f32, document)},
      Field{"ascender", true, into(metrics.ascender, typed_json::read_f32, document)},
      Field{"descender", true, into(metrics.descender, typed_json::read_f32, document)},
      Field{"line_gap", true, into(metrics.line_gap, typed_json::read_f32, document)},
      Field{"underline_position", true, into(metrics.underline_position, typed_json::read_f32, document)},
      Field{"underline_thickness", true, into(metrics.underline_thickness, typed_json::read_f32, document)},
      Field{"strikeout_position", true, into(metrics.strikeout_position, typed_json::read_f32, document)},
      Field{"strikeout_thickness", true, into(metrics.strikeout_thickness, typed_json::read_f32, document)},
  };
  if (auto read = typed_json::read_record(document, node, "struct LineMetrics", fields, Duplicates::ListedKeys); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return metrics;
}

// Parses the text first, then reads the root object into a local AtlasMeta, with read_char_map and
// read_line_metrics handling the two nested members. A failed read drops the half-filled result.
std::expected<AtlasMeta, std::string> read_meta(std::string_view text) {
  auto root = typed_json::parse(text);
  if (!root) return std::unexpected(std::move(root.error()));
  const Document document{text, std::move(*root)};
  AtlasMeta meta;
  const std::array fields{
      Field{"version", true, into(meta.version, typed_json::read_u32, document)},
      Field{"grid_size", true, into(meta.grid_size, typed_json::read_u32, document)},
      Field{"units_per_em", true, into(meta.units_per_em, typed_json::read_u16, document)},
      Field{"glyphs_per_row", false, into(meta.glyphs_per_row, typed_json::read_u32, document)},
      Field{"grid_width", true, into(meta.grid_width, typed_json::read_u32, document)},
      Field{"grid_height", true, into(meta.grid_height, typed_json::read_u32, document)},
      Field{"glyph_count", true, into(meta.glyph_count, typed_json::read_u32, document)},
      Field{"curve_count", true, into(meta.curve_count, typed_json::read_u32, document)},
      Field{"char_map", true, into(meta.char_map, read_char_map, document)},
      Field{"line_metrics", false, into(meta.line_metrics, read_line_metrics, document)},
  };
  if (auto read = typed_json::read_record(document, document.root, "struct AtlasMeta", fields, Duplicates::ListedKeys);
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  return meta;
}

// Reads little-endian words from one table file; every announced size is checked against what is left.
class TableReader {
 public:
  TableReader(std::string_view file, std::span<const std::uint8_t> bytes) : file_(file), bytes_(bytes) {}

  // Reads a header word with its own size check, unlike word(). The subtraction cannot wrap as
  // long as at_ stays within the buffer, which holds because the reads after a header are first
  // covered by expect(). Exactly 4 bytes left is enough.
  std::expected<std::uint32_t, std::string> count(std::string_view what) {
    if (bytes_.size() - at_ < 4) {
      return std::unexpected(fmt::format("{} holds {} bytes, too few for its {} count", file_, bytes_.size(), what));
    }
    return word();
  }

  // Checks that `items` records of `record_size` bytes follow; computed in 64 bits so no count can wrap.
  std::expected<void, std::string> expect(std::uint64_t items, std::uint64_t record_size, std::string_view what) {
    const std::uint64_t left = bytes_.size() - at_;
    // Dividing what is left, rather than multiplying the count, keeps the comparison from
    // overflowing. With 71 bytes left and 24-byte records the quotient is 2, so 3 items are
    // refused; with 72 bytes they pass. Bytes beyond the announced records are accepted.
    if (record_size != 0 && items > left / record_size) {
      return std::unexpected(fmt::format("{} announces {} {} ({} bytes) but holds {} bytes after its header",
                                         file_, items, what, items * record_size, left));
    }
    return {};
  }

  // Does no bounds check: the caller must have had the bytes confirmed by count() or expect().
  // Joining the bytes by shifts gives the same value on any host byte order and needs no
  // alignment; 01 02 00 00 yields 1 + 2 * 256 = 513. Each byte is widened first, as an int shifted
  // by 24 could reach the sign bit.
  std::uint32_t word() {
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += 4;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  float number() { return std::bit_cast<float>(word()); }
  // Returns a view into the original buffer, not a copy, and moves past it. The size must already
  // be confirmed by expect(), because subspan does not reject a range that is too long.
  std::span<const std::uint8_t> take(std::size_t size) {
    auto part = bytes_.subspan(at_, size);
    at_ += size;
    return part;
  }

 private:
  std::string_view file_;
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::expected<void, std::string> read_curves(std::span<const std::uint8_t> bytes, VectorAtlas& atlas) {
  TableReader reader("curves.bin", bytes);
  auto n = reader.count("curve");
  if (!n) return std::unexpected(std::move(n.error()));
  // A curve is 24 bytes, six 32-bit floats. The check has to come before reserve(), or a corrupt
  // count could ask for a huge allocation, and before the loop, whose reads are unchecked.
  if (auto fits = reader.expect(*n, 24, "curves"); !fits) return fits;
  atlas.curves.reserve(static_cast<std::size_t>(*n) * 6);
  // Curves are stored flat, so curve k starts at element 6 * k. The counter is 64 bits wide
  // because a count of 715827883 times 6 already exceeds the 32-bit range.
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(*n) * 6; ++i) atlas.curves.push_back(reader.number());
  return {};
}

std::expected<void, std::string> read_glyphs(std::span<const std::uint8_t> bytes, VectorAtlas& atlas) {
  TableReader reader("glyphs.bin", bytes);
  auto g = reader.count("glyph");
  if (!g) return std::unexpected(std::move(g.error()));
  if (auto fits = reader.expect(*g, 16, "glyphs"); !fits) return fits;
  atlas.glyphs.reserve(*g);
  for (std::uint32_t i = 0; i < *g; ++i) {
    Glyph glyph;
    glyph.start = reader.word();
    glyph.count = reader.word();
    // The record is four words and only two are kept. The other two still have to be consumed, or
    // the next glyph would start 8 bytes too early.
    reader.word();
    reader.word();
    atlas.glyphs.push_back(glyph);
  }
  return {};
}

std::expected<void, std::string> read_grid_infos(std::span<const std::uint8_t> bytes, VectorAtlas& atlas) {
  TableReader reader("grid_info.bin", bytes);
  auto m = reader.count("record");
  if (!m) return std::unexpected(std::move(m.error()));
  if (auto fits = reader.expect(*m, 16, "records"); !fits) return fits;
  atlas.grid_infos.reserve(*m);
  for (std::uint32_t i = 0; i < *m; ++i) {
    const std::uint32_t x = reader.word();
    const std::uint32_t y = reader.word();
    const std::uint32_t z = reader.word();
    reader.word();
    atlas.grid_infos.push_back({x, y, z, 0});
  }
  return {};
}

// The grid's width (offset 0) or height (offset 4); read_grid has already checked that both are there.
std::uint32_t grid_dimension(std::span<const std::uint8_t> grid, std::size_t offset) {
  return static_cast<std::uint32_t>(grid[offset]) | (static_cast<std::uint32_t>(grid[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(grid[offset + 2]) << 16) | (static_cast<std::uint32_t>(grid[offset + 3]) << 24);
}

std::expected<void, std::string> read_grid(std::span<const std::uint8_t> bytes, VectorAtlas& atlas) {
  TableReader reader("grid.bin", bytes);
  auto a = reader.count("width");
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = reader.count("height");
  if (!b) return std::unexpected(std::move(b.error()));
  // Widened before multiplying: 65536 x 65536 would come out as 0 in 32 bits and slip past the
  // size check. A zero width or height is accepted and gives an empty grid.
  const std::uint64_t texels = static_cast<std::uint64_t>(*a) * *b;
  if (auto fits = reader.expect(texels, 4, "texels"); !fits) return fits;
  const auto data = reader.take(static_cast<std::size_t>(texels * 4));
  atlas.grid.assign(data.begin(), data.end());
  return {};
}

// The vector shader reads a glyph's curves and its grid block by the numbers the tables give, without
// bounds checks of its own, so every glyph's record must stay inside the tables it names.
std::expected<void, std::string> check_shader_reach(const VectorAtlas& atlas, std::uint32_t grid_width,
                                                    std::uint32_t grid_height) {
  constexpr std::uint32_t max_curves_per_glyph = 254;  // slot bytes 2..255 name a glyph's curves
  const std::uint64_t curve_total = atlas.curves.size() / 6;
  // Glyph i uses grid record i, so there must be at least as many records as glyphs; the loop
  // below indexes on that basis. Surplus records are allowed.
  if (atlas.grid_infos.size() < atlas.glyphs.size()) {
    return std::unexpected(fmt::format("grid_info.bin holds {} records for {} glyphs", atlas.grid_infos.size(),
                                       atlas.glyphs.size()));
  }
  for (std::size_t i = 0; i < atlas.glyphs.size(); ++i) {
    const Glyph& glyph = atlas.glyphs[i];
    if (glyph.count > max_curves_per_glyph) {
      return std::unexpected(fmt::format("glyph {} has {} curves, more than {}", i, glyph.count, max_curves_per_glyph));
    }
    // The sum is taken in 64 bits so that a large start cannot wrap back into range. The end is
    // exclusive: start 10 with 5 curves passes when there are 15 and fails with 14.
    if (std::uint64_t{glyph.start} + glyph.count > curve_total) {
      return std::unexpected(fmt::format("glyph {} names curves {}..{} of {}", i, glyph.start,
                                         std::uint64_t{glyph.start} + glyph.count, curve_total));
    }
    const auto& info = atlas.grid_infos[i];
    // Holding the cells per side in 64 bits also lifts the sums below to 64 bits. At x 8 with 3
    // cells the block reaches 8 + 4 * 3 = 20 texels, so a grid of width 20 is just wide enough.
    const std::uint64_t cells = info[2];
    if (cells == 0) return std::unexpected(fmt::format("glyph {} has zero grid cells per side", i));
    // A block is 4 * cells texels wide (four slots texels per cell) and cells texels high.
    if (info[0] + 4 * cells > grid_width || info[1] + cells > grid_height) {
      return std::unexpected(fmt::format("glyph {} grid block at ({}, {}) of {} cells lies outside the {}x{} grid", i,
                                         info[0], info[1], cells, grid_width, grid_height));
    }
  }
  return {};
}

// The first character of a UTF-8 string (valid: the JSON reader checked it), or none for an empty one.
std::optional<char32_t> first_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // A byte that announces no length cannot lead checked text; it is taken for a lead of four.
  const std::size_t announced = utils::utf8_lead_length(lead);
  const std::size_t length = announced == 0 ? 4 : announced;
  if (length > text.size()) return std::nullopt;
  // Masks off the length bits of the lead byte; the loop then appends six bits from each following
  // byte. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
  char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return code;
}

// Builds the lookup from character to glyph and spreads the metadata's advances and bounds over
// arrays parallel to atlas.glyphs. Glyphs that no entry names keep zeros. When entries repeat a
// character or share a glyph, the later one wins.
void map_characters(VectorAtlas& atlas) {
  const std::size_t count = atlas.glyphs.size();
  atlas.advances.assign(count, 0.0f);
  atlas.bounds.assign(count, {0.0f, 0.0f, 0.0f, 0.0f});
  for (const auto& mapping : atlas.meta.char_map) {
    const auto character = first_character(mapping.character);
    if (!character) continue;
    atlas.glyph_index[*character] = mapping.index;
    // The index goes into glyph_index whatever its value, but only one inside the glyph table has
    // a slot in the two arrays.
    if (mapping.index < count) {
      atlas.advances[mapping.index] = mapping.advance_width;
      atlas.bounds[mapping.index] = {mapping.bounds_min[0], mapping.bounds_min[1], mapping.bounds_max[0],
                                     mapping.bounds_max[1]};
    }
  }
}

}  // namespace

std::expected<VectorAtlas, std::string> parse_vector_atlas(std::string_view metadata,
                                                           std::span<const std::uint8_t> curves,
                                                           std::span<const std::uint8_t> glyphs,
                                                           std::span<const std::uint8_t> grid_info,
                                                           std::span<const std::uint8_t> grid) {
  auto fail = [](std::string error) { return std::unexpected(std::string(kPrefix) + error); };
  VectorAtlas atlas;
  auto meta = read_meta(metadata);
  if (!meta) return fail(std::move(meta.error()));
  atlas.meta = std::move(*meta);
  if (auto read = read_curves(curves, atlas); !read) return fail(std::move(read.error()));
  if (auto read = read_glyphs(glyphs, atlas); !read) return fail(std::move(read.error()));
  if (auto read = read_grid_infos(grid_info, atlas); !read) return fail(std::move(read.error()));
  if (auto read = read_grid(grid, atlas); !read) return fail(std::move(read.error()));
  // Must follow read_grid, which proved that the 8 header bytes read here exist. The limits are
  // those of the grid table, not the metadata's grid_width and grid_height.
  if (auto reach = check_shader_reach(atlas, grid_dimension(grid, 0), grid_dimension(grid, 4)); !reach) {
    return fail(std::move(reach.error()));
  }
  map_characters(atlas);
  return atlas;
}

std::expected<VectorAtlas, std::string> load_vector_atlas(const FetchBytes& fetch, std::string_view folder) {
  utils::logger("quillmere_plugin_text_element::font_loader").info("Loading Vector atlas from: {}", utils::url_for_log(folder));
  auto metadata = fetch_text(fetch, std::string(folder) + std::string(kVectorAtlasFiles[0]));
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  std::array<Bytes, 4> tables;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // Entries 1 to 4 of kVectorAtlasFiles have to be in the order curves, glyphs, grid info, grid.
    // The parser's four spans share one type, so a swapped order would still compile.
    auto bytes = fetch(std::string(folder) + std::string(kVectorAtlasFiles[i + 1]));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    tables[i] = std::move(*bytes);
  }
  return parse_vector_atlas(*metadata, tables[0], tables[1], tables[2], tables[3]);
}

}  // namespace quillmere::plugins::text
