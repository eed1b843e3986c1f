/*
 * Builds small binary tables and JSON metadata in memory and checks what the vector atlas parser
 * makes of them. A default set of five mutually consistent files is the starting point; a test
 * swaps one of them, parses, and then inspects either the decoded tables or the error text. Parse
 * errors share one prefix, so the fault cases look for a distinguishing piece of text behind it.
 * The loader is run against a fake fetcher that records request order. The last test leaves
 * parsing aside and checks the scale arithmetic for fonts whose metrics are still unset.
 */
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

#include <bit>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugins/text/fake_fetcher.hpp"
#include "quillmere/plugins/text/fonts/font_scale.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::bytes_of;
using kavelo::testing::FakeFetcher;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Writes the low byte first, whatever the byte order of the host: 0x01020304 becomes 04 03 02 01.
// The cast keeps the lowest eight bits of the shifted word.
void put(Bytes& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}
// Stores the bit pattern, not a converted number: 1.0f is 0x3F800000 and is written as 00 00 80
// 3F.
void put(Bytes& out, float number) { put(out, std::bit_cast<std::uint32_t>(number)); }

// The count is written as given and is not compared with the words that follow. The fault cases
// depend on this: table(10, {}) announces ten records and holds none. For the grid file the first
// word is the width and the next one the height.
Bytes table(std::uint32_t count, std::initializer_list<std::uint32_t> words) {
  Bytes out;
  put(out, count);
  for (auto word : words) put(out, word);
  return out;
}

// Six floats make one curve, so the count is the number of floats divided by six.
Bytes curves_of(std::initializer_list<float> floats) {
  Bytes out;
  // The cast picks the integer overload of put. A plain size_t would convert equally well to
  // uint32_t or float, and the call would be ambiguous.
  put(out, static_cast<std::uint32_t>(floats.size() / 6));
  for (float f : floats) put(out, f);
  return out;
}

// Both arguments are pasted into the JSON as raw text, so extra has to bring its own leading
// comma. The doubled braces are literal braces to the formatter. glyph_count says 1 while the
// default glyph table holds two records, which lets a test tell which of the two counts sizes the
// per-glyph lists.
std::string meta(std::string_view char_map = R"([{"char": "A", "index": 0, "advance_width": 1200,
    "bounds_min": [10, -5], "bounds_max": [1100, 1400]}])",
                 std::string_view extra = "") {
  return fmt::format(R"({{"version": 1, "grid_size": 8, "units_per_em": 2048, "grid_width": 2, "grid_height": 1,
      "glyph_count": 1, "curve_count": 1, "char_map": {}{}}})",
                     char_map, extra);
}

// A set of files that agree with one another. A case that replaces one member therefore fails
// because of that member, as long as the others keep their defaults.
struct Files {
  std::string metadata = meta();
  Bytes curves = curves_of({0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f});
  // Four words per glyph: first curve, curve count and two padding words, filled with non-zero
  // values here to show that they are dropped. The second glyph starts at curve 1 with no curves,
  // which ends exactly at the end of the one-curve table and is accepted.
  Bytes glyphs = table(2, {0, 1, 7, 9, 1, 0, 5, 5});
  // Two blocks of one cell each: four texels wide, side by side in a grid of 8 x 1 texels.
  Bytes grid_info = table(2, {0, 0, 1, 99, 4, 0, 1, 99});
  // The header gives 8 x 1 texels at four bytes per texel, so 32 bytes must follow it: the eight
  // listed and 24 zeros.
  Bytes grid = [] {
    Bytes out = table(8, {1});
    for (std::uint8_t b : {2, 0, 0, 1, 0, 0, 1, 0}) out.push_back(b);
    out.resize(out.size() + 24, 0);
    return out;
  }();

  std::expected<VectorAtlas, std::string> parse() const {
    return parse_vector_atlas(metadata, curves, glyphs, grid_info, grid);
  }
};

TEST(VectorAtlasParse, DecodesEveryTable) {
  auto atlas = Files{}.parse();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->meta.units_per_em, 2048);
  EXPECT_EQ(atlas->meta.grid_size, 8u);
  EXPECT_EQ(atlas->meta.glyphs_per_row, 32u);  // default
  EXPECT_EQ(atlas->meta.line_metrics, LineMetrics{});
  EXPECT_THAT(atlas->curves, ElementsAre(0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f));
  // Padding words are 0 in the record whatever the file holds.
  EXPECT_THAT(atlas->glyphs, ElementsAre(Glyph{0, 1, 0, 0}, Glyph{1, 0, 0, 0}));
  EXPECT_THAT(atlas->grid_infos, ElementsAre(std::array<std::uint32_t, 4>{0, 0, 1, 0},
                                             std::array<std::uint32_t, 4>{4, 0, 1, 0}));
  // Eight texels of four bytes each; the width and height words are not part of the pixel data.
  ASSERT_EQ(atlas->grid.size(), 32u);
  EXPECT_THAT(std::vector<std::uint8_t>(atlas->grid.begin(), atlas->grid.begin() + 8),
              ElementsAre(2, 0, 0, 1, 0, 0, 1, 0));
  EXPECT_EQ(atlas->glyph_index.at(U'A'), 0u);
  // Sized by the glyph table's count, not by "glyph_count".
  EXPECT_THAT(atlas->advances, ElementsAre(1200.0f, 0.0f));
  EXPECT_THAT(atlas->bounds[0], ElementsAre(10.0f, -5.0f, 1100.0f, 1400.0f));
  EXPECT_THAT(atlas->bounds[1], ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(VectorAtlasParse, CharMapRules) {
  Files files;
  // The escape stays unprocessed in the raw string and is decoded by the JSON parser. Of the two
  // characters in the first element just the leading one is mapped. The element for C is an array,
  // its fields taken by position with the bounds left out. The index for D is the largest 32-bit
  // value, where index + 1 would wrap to 0.
  files.metadata = meta(R"([
      {"char": "\u0416x", "index": 1, "advance_width": 5},
      {"char": "", "index": 0, "advance_width": 9},
      {"char": "B", "index": 0, "advance_width": 3, "bounds_min": [1, 2], "bounds_max": [3, 4]},
      {"char": "B", "index": 1, "advance_width": 4},
      ["C", 7, 8.5],
      {"char": "D", "index": 4294967295, "advance_width": 1}])");
  auto atlas = files.parse();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->glyph_index.size(), 4u);  // Ж, B, C, D; the empty string maps nothing
  EXPECT_EQ(atlas->glyph_index.at(U'\u0416'), 1u);
  EXPECT_EQ(atlas->glyph_index.at(U'B'), 1u);  // the later element wins
  EXPECT_EQ(atlas->glyph_index.at(U'C'), 7u);  // out of the table: mapped, writes nothing
  EXPECT_EQ(atlas->glyph_index.at(U'D'), 4294967295u);
  // Each element still writes its own index's advance and bounds.
  EXPECT_THAT(atlas->advances, ElementsAre(3.0f, 4.0f));
  EXPECT_THAT(atlas->bounds[0], ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));
  // Neither element for slot 1 carries bounds, so the zeros remain.
  EXPECT_THAT(atlas->bounds[1], ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(VectorAtlasParse, LineMetricsAndArrayForms) {
  Files files;
  // The object may also be written as an array in field order. The optional glyphs_per_row then
  // has its own place, fourth, after units_per_em, and the line metrics are a nested array in the
  // last place.
  files.metadata = R"([2, 4, 1000, 16, 2, 1, 1, 1, [], [1000, 900, -250, 10, -100, 50, 300, 50]])";
  auto atlas = files.parse();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->meta.glyphs_per_row, 16u);
  EXPECT_EQ(atlas->meta.line_metrics.ascender, 900.0f);
  EXPECT_EQ(atlas->meta.line_metrics.strikeout_thickness, 50.0f);
}

// The fault is a fragment expected somewhere in the error message, not the whole message.
struct BadMeta {
  const char* name;
  std::string metadata;
  const char* fault;
};

TEST(VectorAtlasParse, MetadataFaults) {
  // Where a case edits the default text, the position comes from a second call of meta with the
  // same argument, which yields the same string; 12 is the length of "version": 1 with its quotes.
  // The million nested brackets sit under an unlisted key, so skipping an unknown value must
  // respect the depth limit too, or recursion could exhaust the stack.
  const BadMeta cases[] = {
      {"missing units per em",
       R"({"version": 1, "grid_size": 8, "grid_width": 2, "grid_height": 1, "glyph_count": 1, "curve_count": 1,
           "char_map": []})",
       "missing field `units_per_em`"},
      {"missing char map",
       R"({"version": 1, "grid_size": 8, "units_per_em": 10, "grid_width": 2, "grid_height": 1, "glyph_count": 1,
           "curve_count": 1})",
       "missing field `char_map`"},
      {"units per em above 16 bits", meta("[]", "").replace(meta("[]").find("2048"), 4, "70000"), "70000"},
      {"negative unsigned", meta("[]").replace(meta("[]").find("\"version\": 1"), 12, "\"version\": -1"),
       "invalid value"},
      {"fractional unsigned", meta("[]").replace(meta("[]").find("\"version\": 1"), 12, "\"version\": 1.5"),
       "invalid type: floating point"},
      {"incomplete line metrics",
       meta("[]", R"(, "line_metrics": {"units_per_em": 1, "ascender": 1, "descender": 1, "line_gap": 1,
            "underline_position": 1, "underline_thickness": 1, "strikeout_position": 1})"),
       "missing field `strikeout_thickness`"},
      {"listed key twice", meta("[]", R"(, "grid_size": 9)"), "duplicate field `grid_size`"},
      {"trailing text", meta("[]") + " x", "trailing characters"},
      {"string index", meta(R"([{"char": "A", "index": "0", "advance_width": 1}])"), "expected u32"},
      {"nested a million deep", meta("[]", R"(, "extra": )" + std::string(1'000'000, '[') + std::string(1'000'000, ']')),
       "recursion limit exceeded at line"},
      {"bounds of three", meta(R"([{"char": "A", "index": 0, "advance_width": 1, "bounds_min": [1, 2, 3]}])"),
       "invalid length 3"},
  };
  for (const auto& c : cases) {
    Files files;
    files.metadata = c.metadata;
    auto atlas = files.parse();
    // Reading error() is valid just while no value is held, so the test stops here if the parse
    // succeeded.
    ASSERT_FALSE(atlas.has_value()) << c.name;
    EXPECT_THAT(atlas.error(), StartsWith("Vector atlas parse error: ")) << c.name;
    EXPECT_THAT(atlas.error(), HasSubstr(c.fault)) << c.name << ": " << atlas.error();
  }
}

TEST(VectorAtlasParse, UnlistedKeysMayRepeat) {
  Files files;
  // The same key appears twice with values of different types and is still accepted, in contrast
  // to the repeated grid_size above, which is an error.
  files.metadata = meta("[]", R"(, "note": 1, "note": "again")");
  EXPECT_TRUE(files.parse().has_value());
}

TEST(VectorAtlasParse, ShortTablesFailAndExtraBytesAreIgnored) {
  struct Case {
    const char* name;
    // A pointer to member names the file that the case replaces, so one loop serves all the
    // tables.
    Bytes Files::*file;
    Bytes bytes;
    bool ok;
  };
  // Nine records of four zero words behind a count of ten: the table is one record short.
  Bytes nine_of_ten = table(10, {});
  for (int i = 0; i < 9 * 4; ++i) put(nine_of_ten, 0u);
  // One full record and two surplus words. The default grid info still has two records, so having
  // more grid records than glyphs is accepted as well.
  Bytes glyphs_with_extra = table(1, {0, 1, 0, 0, 77, 77});
  // With the size wrapped to 0, a file holding just its header would look complete, so the size
  // has to be computed in a wider type.
  Bytes huge_grid = table(65536, {65536});  // 4 * A * B wraps to 0 in 32 bits
  const Case cases[] = {
      {"glyphs announcing 10 holding 9", &Files::glyphs, nine_of_ten, false},
      {"glyphs with extra bytes", &Files::glyphs, glyphs_with_extra, true},
      {"curves announcing 0xFFFFFFFF", &Files::curves, table(0xFFFFFFFFu, {1, 2, 3, 4, 5, 6}), false},
      {"empty curve file", &Files::curves, Bytes{}, false},
      {"no curves for a glyph that names one", &Files::curves, table(0, {}), false},
      {"grid infos short", &Files::grid_info, table(1, {0, 0, 1}), false},
      {"grid without height", &Files::grid, table(2, {}), false},
      {"grid announcing 2^32 texels", &Files::grid, huge_grid, false},
      {"grid of zero texels under blocks", &Files::grid, table(0, {5}), false},
  };
  for (const auto& c : cases) {
    Files files;
    files.*c.file = c.bytes;
    auto atlas = files.parse();
    EXPECT_EQ(atlas.has_value(), c.ok) << c.name;
    if (!c.ok && !atlas) {
      EXPECT_THAT(atlas.error(), StartsWith("Vector atlas parse error: ")) << c.name;
    }
  }
}

// Records the shader would follow out of its tables.
TEST(VectorAtlasParse, RecordsOutsideTheTablesFail) {
  struct Case {
    const char* name;
    Bytes Files::*file;
    Bytes bytes;
    const char* fault;
  };
  // The start 0xFFFFFFFF plus one curve wraps to 0 in 32 bits and would then seem to lie inside
  // the table. The 255 curves also run past the single curve present, yet the message names the
  // limit of 254. The block at x 5 is four texels wide and ends at 9, beyond the width of 8.
  const Case cases[] = {
      {"curves past the table", &Files::glyphs, table(2, {0, 2, 0, 0, 1, 0, 0, 0}), "names curves 0..2 of 1"},
      {"start past the table", &Files::glyphs, table(2, {0, 1, 0, 0, 0xFFFFFFFFu, 1, 0, 0}), "glyph 1 names curves"},
      {"255 curves", &Files::glyphs, table(2, {0, 1, 0, 0, 0, 255, 0, 0}), "255 curves, more than 254"},
      {"fewer grid records than glyphs", &Files::grid_info, table(1, {0, 0, 1, 0}), "1 records for 2 glyphs"},
      {"zero cells per side", &Files::grid_info, table(2, {0, 0, 1, 0, 4, 0, 0, 0}), "zero grid cells"},
      {"block past the right edge", &Files::grid_info, table(2, {0, 0, 1, 0, 5, 0, 1, 0}), "outside the 8x1 grid"},
      {"block past the bottom", &Files::grid_info, table(2, {0, 0, 1, 0, 0, 1, 1, 0}), "outside the 8x1 grid"},
      {"block too tall", &Files::grid_info, table(2, {0, 0, 2, 0, 4, 0, 1, 0}), "outside the 8x1 grid"},
  };
  for (const auto& c : cases) {
    Files files;
    files.*c.file = c.bytes;
    auto atlas = files.parse();
    ASSERT_FALSE(atlas.has_value()) << c.name;
    EXPECT_THAT(atlas.error(), StartsWith("Vector atlas parse error: ")) << c.name;
    EXPECT_THAT(atlas.error(), HasSubstr(c.fault)) << c.name << ": " << atlas.error();
  }
  Files exact;  // blocks that end exactly at the grid's edges are inside
  // The second block ends at 4 + 4 = 8 and at row 0 + 1 = 1, both equal to the grid's size, so the
  // bounds check must allow equality.
  exact.grid_info = table(2, {0, 0, 1, 0, 4, 0, 1, 0});
  EXPECT_TRUE(exact.parse().has_value());
}

TEST(VectorAtlasParse, EmptyGlyphTableGivesEmptyPerGlyphLists) {
  Files files;
  // The character map still names index 0, which no longer has a slot. The mapping is kept and
  // nothing is written to the empty lists.
  files.glyphs = table(0, {});
  auto atlas = files.parse();
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_TRUE(atlas->advances.empty());
  EXPECT_TRUE(atlas->bounds.empty());
  EXPECT_EQ(atlas->glyph_index.at(U'A'), 0u);
}

TEST(VectorAtlasLoad, FetchesTheFiveFilesInOrder) {
  const Files files;
  FakeFetcher fake;
  fake.serve("f/R-vector/atlas_meta.json", std::string_view(files.metadata));
  fake.serve("f/R-vector/curves.bin", files.curves);
  fake.serve("f/R-vector/glyphs.bin", files.glyphs);
  fake.serve("f/R-vector/grid_info.bin", files.grid_info);
  fake.serve("f/R-vector/grid.bin", files.grid);
  kavelo::testing::LogCapture log("info");
  auto atlas = load_vector_atlas(fake.fetcher(), "f/R-vector");
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_THAT(fake.requested(), ElementsAre("f/R-vector/atlas_meta.json", "f/R-vector/curves.bin",
                                            "f/R-vector/glyphs.bin", "f/R-vector/grid_info.bin",
                                            "f/R-vector/grid.bin"));
  EXPECT_THAT(log.messages(), ElementsAre("Loading Vector atlas from: f/R-vector"));
}

// The glyph file is not served, so its request gets the 404. The grid info is served but does not
// appear among the requests, which shows that the load stopped at the failure. The fetch error is
// passed on without the parse prefix.
TEST(VectorAtlasLoad, FirstFailingFetchEndsTheLoad) {
  const Files files;
  FakeFetcher fake;
  fake.serve("f/R-vector/atlas_meta.json", std::string_view(files.metadata));
  fake.serve("f/R-vector/curves.bin", files.curves);
  fake.serve("f/R-vector/grid_info.bin", files.grid_info);
  auto atlas = load_vector_atlas(fake.fetcher(), "f/R-vector");
  ASSERT_FALSE(atlas.has_value());
  EXPECT_EQ(atlas.error(), "HTTP error: 404 Not Found");
  EXPECT_THAT(fake.requested(), ElementsAre("f/R-vector/atlas_meta.json", "f/R-vector/curves.bin",
                                            "f/R-vector/glyphs.bin"));
}

TEST(FontScale, DivisorsThatAreMissingNeverDivide) {
  // The same two atlases are filled in step by step, so each expectation depends on the
  // assignments before it. With no cap height yet, the scale is 0 instead of a division by zero.
  SdfAtlas sdf;
  EXPECT_EQ(sdf_units_to_world(sdf, 16.0f), 0.0f);
  sdf.cap_height = 0.5f;
  EXPECT_EQ(sdf_units_to_world(sdf, 16.0f), 32.0f);

  VectorAtlas vector;
  EXPECT_EQ(vector_units_to_world(vector, 16.0f), 0.0f);
  // The line metrics' units per em serve as the divisor while the atlas's own value is unset: 16 /
  // 1000. Once the atlas has 2048, that value takes precedence.
  vector.meta.line_metrics.units_per_em = 1000.0f;
  EXPECT_EQ(vector_units_to_world(vector, 16.0f), 0.016f);
  vector.meta.units_per_em = 2048;
  EXPECT_EQ(vector_units_to_world(vector, 16.0f), 16.0f / 2048.0f);

  // No ascender, or an SDF atlas without ascent and descent: ratio 1.
  EXPECT_EQ(sdf_to_vector_size_ratio(sdf, vector), 1.0f);
  vector.meta.line_metrics.ascender = 1900.0f;
  EXPECT_EQ(sdf_to_vector_size_ratio(sdf, vector), 1.0f);
  sdf.ascent = 0.9f;
  sdf.descent = 0.25f;
  sdf.cap_height = 0.7f;
  // The sum is built from the same float operands so that the exact comparison below can hold; the
  // expected ratio is about 0.72.
  const float total = 0.9f + 0.25f;
  EXPECT_EQ(sdf_to_vector_size_ratio(sdf, vector), (0.7f / total) * ((1900.0f / 2048.0f) / (0.9f / total)));
}

}  // namespace
