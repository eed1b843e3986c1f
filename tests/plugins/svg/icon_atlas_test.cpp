/*
 * Checks how atlas bytes are read into an IconAtlas, and which error text each kind of broken file
 * gives. The tests build their bytes with the support writer or from a bare header, sometimes
 * lengthen or cut them, then parse them and compare the sections, glyph lookups or error. The
 * global allocation operators are replaced for the whole test binary and record the largest single
 * request. The tests about reserved memory share that one counter, so each must reset it just
 * before parsing and read it before other work allocates.
 */
#include "quillmere/plugins/svg/model/icon_atlas.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "support/icon_atlas_writer.hpp"

// operator new below allocates with malloc, so freeing with free matches; GCC cannot see that through
// the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single allocation of this test binary is kept, so a test can show that a hostile header
// reserved nothing in proportion to its counts.
namespace {
// The constant initializer takes effect before dynamic initialization begins, so allocations made
// while other static objects are built already find a valid counter.
std::atomic<std::size_t> largest_allocation{0};

// Raises the recorded maximum without a lock. A failed exchange reloads seen, so the loop ends
// once this size is stored or another thread has stored one at least as large: with 64 to record
// and 100 just stored elsewhere, seen becomes 100 and nothing is written.
void* atlas_test_malloc(std::size_t size) noexcept {
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  // malloc(0) may return null, which the callers would take for a failed allocation, so an empty
  // request asks for one byte.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The plain, array and nothrow forms are replaced together, so that these allocations pass through
// the counter and pair with the free calls below. Over-aligned allocations use other overloads and
// are not counted.
void* operator new(std::size_t size) {
  if (void* memory = atlas_test_malloc(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* memory = atlas_test_malloc(size)) return memory;
  throw std::bad_alloc();
}
// The nothrow forms hand a null from malloc back to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return atlas_test_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return atlas_test_malloc(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace quillmere::plugins::svg {
namespace {

using kavelo::test::atlas_header;
using kavelo::test::AtlasGradientRecord;
using kavelo::test::AtlasPathRecord;
using kavelo::test::IconAtlasFile;
using kavelo::test::write_icon_atlas;

using Bytes = std::vector<std::uint8_t>;

std::expected<IconAtlas, std::string> parse(const Bytes& bytes) { return parse_icon_atlas(bytes); }

// A file that parses gives "(parsed)", so an unexpected success shows up as an ordinary text
// mismatch instead of reading an error that is not there.
std::string error_of(const Bytes& bytes) {
  const auto atlas = parse(bytes);
  return atlas ? "(parsed)" : atlas.error();
}

// Works on its own copy, so the caller can go on using the uncut, unextended bytes for other
// cases.
Bytes with_tail(Bytes bytes, std::initializer_list<std::uint8_t> tail) {
  bytes.insert(bytes.end(), tail);
  return bytes;
}

// The count must not exceed the size, or the unsigned subtraction wraps and asks for an enormous
// vector.
Bytes cut(Bytes bytes, std::size_t less) {
  bytes.resize(bytes.size() - less);
  return bytes;
}

// A version-4 atlas that uses every section: two glyphs, three curves, a 2 × 1 grid, two paths, one
// gradient.
IconAtlasFile full_atlas() {
  // The array lengths must agree with the counts: six floats per curve, six glyph record values
  // per glyph, four values per grid cell, and a start and count per glyph in the path ranges.
  IconAtlasFile file;
  file.names = {"star", "heart"};
  file.curves = {0, 0, 0.5f, 0.5f, 1, 1, 1, 1, 0.5f, 0, 0, 0, 0.25f, 0.25f, 0.5f, 0.75f, 1, 0.5f};
  file.glyph_records = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  file.grid_width = 2;
  file.grid_height = 1;
  file.grid_cells = {1, 2, 3, 4, 5, 6, 7, 8};
  file.glyph_path_ranges = {0, 1, 1, 1};
  // The last two fields of a record are its gradient numbers, which exist only in the 32-byte
  // records of version 4. Each record has a 1 in one of them, so a version 3 read that fails to
  // give 0 is noticed.
  file.paths = {AtlasPathRecord{0, 2, 1, 0xFF0000FFu, 0x80FFFFFFu, 0.05f, 0, 1},
                AtlasPathRecord{2, 1, 0, 0xFF00FF00u, 0, 0, 1, 0}};
  AtlasGradientRecord gradient;
  gradient.kind = 1;
  gradient.second_word = 77;
  gradient.transform = {1, 0, 0, 1, 0.5f, -0.5f};
  gradient.stop_offsets = {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1};
  gradient.stop_colors = {1, 2, 3, 4, 5, 6, 7, 8};
  file.gradients = {gradient};
  return file;
}

TEST(IconAtlasReading, EverySectionIsKeptAsWritten) {
  const IconAtlasFile file = full_atlas();
  const auto atlas = parse(write_icon_atlas(file));
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->glyph_names, file.names);
  EXPECT_EQ(atlas->curves, file.curves);
  EXPECT_EQ(atlas->glyph_records, file.glyph_records);
  EXPECT_EQ(atlas->grid_width, 2u);
  EXPECT_EQ(atlas->grid_height, 1u);
  EXPECT_EQ(atlas->grid_cells, file.grid_cells);
  EXPECT_EQ(atlas->glyph_path_ranges, file.glyph_path_ranges);
  EXPECT_EQ(atlas->paths, (std::vector<AtlasPath>{AtlasPath{0, 2, 1, 0xFF0000FFu, 0x80FFFFFFu, 0.05f, 0, 1},
                                                  AtlasPath{2, 1, 0, 0xFF00FF00u, 0, 0, 1, 0}}));
  ASSERT_EQ(atlas->gradients.size(), 1u);
  const AtlasGradient& gradient = atlas->gradients[0];
  EXPECT_EQ(gradient.kind, 1u);
  EXPECT_EQ(gradient.second_word, 77u);
  EXPECT_EQ(std::vector<float>(std::begin(gradient.transform), std::end(gradient.transform)),
            (std::vector<float>{1, 0, 0, 1, 0.5f, -0.5f}));
  EXPECT_EQ(gradient.stop_offsets[1], 0.25f);
  EXPECT_EQ(gradient.stop_colors[7], 8u);
  EXPECT_EQ(atlas->glyph_index("heart"), 1u);
}

TEST(IconAtlasReading, HeaderOnlyVersionThreeFileIsAnEmptyAtlas) {
  // The six words after magic and version are the curve count, glyph count, grid width, grid
  // height, path count and gradient count. With the first two words that makes 32 bytes, the
  // smallest file accepted.
  const auto atlas = parse(atlas_header(icon_atlas_magic, 3, {0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_TRUE(atlas->glyph_names.empty());
  EXPECT_TRUE(atlas->curves.empty());
  EXPECT_TRUE(atlas->paths.empty());
  EXPECT_EQ(atlas->glyph_index(""), std::nullopt);
  EXPECT_EQ(atlas->glyph_index("star"), std::nullopt);
}

// Version 3 path records are 24 bytes and the gradient word is no count: a version-3 file with a large
// value there and no gradient bytes still reads, and its next path starts 24 bytes after the last.
TEST(IconAtlasReading, VersionThreeIgnoresTheGradientWordAndReadsShortPaths) {
  IconAtlasFile file = full_atlas();
  file.version = 3;
  // In a version 4 file the same value would be a gradient count and end in "Unexpected end of
  // data", as the GradientCountTooLarge case shows.
  file.word_28 = 0xFFFFFFFFu;
  const auto atlas = parse(write_icon_atlas(file));
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_TRUE(atlas->gradients.empty());
  // The gradient numbers of the file's records are not written in version 3 and read as 0.
  EXPECT_EQ(atlas->paths, (std::vector<AtlasPath>{AtlasPath{0, 2, 1, 0xFF0000FFu, 0x80FFFFFFu, 0.05f, 0, 0},
                                                  AtlasPath{2, 1, 0, 0xFF00FF00u, 0, 0, 0, 0}}));
}

TEST(IconAtlasReading, VersionFourWithoutGradientsReadsLongPaths) {
  IconAtlasFile file = full_atlas();
  file.gradients.clear();
  const Bytes bytes = write_icon_atlas(file);
  const auto atlas = parse(bytes);
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  // The path keeps gradient number 1 although the atlas now has no gradients: reading does not
  // compare these numbers with the list, so code that uses them cannot take a valid index for
  // granted.
  EXPECT_EQ(atlas->paths[1], (AtlasPath{2, 1, 0, 0xFF00FF00u, 0, 0, 1, 0}));
  EXPECT_TRUE(atlas->gradients.empty());
  // Four bytes short of the last 32-byte record: it would still fit as a 24-byte one.
  EXPECT_EQ(error_of(cut(bytes, 4)), "Unexpected end of data");
}

TEST(IconAtlasReading, BytesAfterTheLastSectionAreIgnored) {
  const IconAtlasFile file = full_atlas();
  const auto atlas = parse(with_tail(write_icon_atlas(file), {1, 2, 3, 4, 5}));
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->gradients.size(), 1u);
}

// Both stars stay in glyph_names, at 3 and 7, and only the lookup prefers the later one. An empty
// name is a name like others and is found at 5, whereas in an atlas without it the same lookup
// gives nullopt.
TEST(IconAtlasReading, ALaterGlyphOfTheSameNameWinsAndMatchesAreExact) {
  IconAtlasFile file;
  file.names = {"a", "b", "c", "star", "d", "", "e", "star"};
  const auto atlas = parse(write_icon_atlas(file));
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->glyph_index("star"), 7u);
  EXPECT_EQ(atlas->glyph_index("Star"), std::nullopt);
  EXPECT_EQ(atlas->glyph_index("star "), std::nullopt);
  EXPECT_EQ(atlas->glyph_index(""), 5u);
  EXPECT_EQ(atlas->glyph_names[3], "star");
}

// Enough names that probes run over occupied slots; a copied atlas answers as its original.
TEST(IconAtlasReading, EveryNameOfALargeAtlasFindsItsGlyph) {
  IconAtlasFile file;
  for (int i = 0; i < 3000; ++i) file.names.push_back("glyph-" + std::to_string(i));
  file.names.push_back("glyph-17");
  const auto parsed = parse(write_icon_atlas(file));
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const IconAtlas atlas = *parsed;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    // Number 17 is left out because the extra name appended at 3000 takes over its lookup; that is
    // checked after the loop.
    if (i == 17) continue;
    ASSERT_EQ(atlas.glyph_index("glyph-" + std::to_string(i)), i);
  }
  EXPECT_EQ(atlas.glyph_index("glyph-17"), 3000u);
  EXPECT_EQ(atlas.glyph_index("glyph-3000"), std::nullopt);
  EXPECT_EQ(atlas.glyph_index("glyph-"), std::nullopt);
}

// Ranges are stored as written and limited only when glyph_paths is asked. With two paths in the
// list, glyph 0 claims five from 1 and gets just the second path, whose curve_start is 2. Glyph 1
// starts at 9, past the end, and gets none; glyph 2 does not exist and also gets an empty result.
TEST(IconAtlasReading, APathRangePastTheListYieldsThePathsThatExist) {
  IconAtlasFile file = full_atlas();
  file.glyph_path_ranges = {1, 5, 9, 1};
  const auto atlas = parse(write_icon_atlas(file));
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_EQ(atlas->glyph_path_ranges, (std::vector<std::uint32_t>{1, 5, 9, 1}));
  ASSERT_EQ(atlas->glyph_paths(0).size(), 1u);
  EXPECT_EQ(atlas->glyph_paths(0)[0].curve_start, 2u);
  EXPECT_TRUE(atlas->glyph_paths(1).empty());
  EXPECT_TRUE(atlas->glyph_paths(2).empty());
}

// The product is 1,073,676,288, which is 65,536 short of the 2^30 cells that
// GridOverflowsTheCellLimit refuses. At four values a cell, 2^30 cells would be 2^32 values, one
// more than a 32-bit count can hold.
TEST(IconAtlasReading, GridJustUnderTheCellLimitPassesTheOverflowCheck) {
  // 65536 × 16383 cells pass the check; the file then has none of their bytes.
  const Bytes bytes = atlas_header(icon_atlas_magic, 4, {0, 0, 65536, 16383, 0, 0});
  EXPECT_EQ(error_of(bytes), "Unexpected end of data");
}

struct MalformedAtlas {
  // Becomes part of the generated test name, so it must be unique in the table and made of letters
  // and digits.
  const char* name;
  Bytes bytes;
  std::string error;
};

// Each entry pairs a broken file with its complete error text, so changing a message in the reader
// means changing it here. Since the first failed check decides the text, an entry has to be valid
// in everything that is checked before its own defect.
std::vector<MalformedAtlas> malformed_atlases() {
  const Bytes v4_empty = atlas_header(icon_atlas_magic, 4, {0, 0, 0, 0, 0, 0});
  IconAtlasFile one_path = full_atlas();
  const Bytes full = write_icon_atlas(one_path);
  IconAtlasFile bad_name;
  // C3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and not a continuation byte,
  // so the sequence is already wrong at its first byte.
  bad_name.names = {"\xC3\x28"};
  IconAtlasFile late_bad_name;
  // E2 needs two continuation bytes and has one before the name ends. The reported position, 2,
  // counts from the start of this name and not from the start of the file.
  late_bad_name.names = {"ok", "ab\xE2\x82"};
  IconAtlasFile short_curves = full_atlas();
  // The header claims four curves while three are written, leaving the file 24 bytes short of what
  // its counts call for.
  short_curves.curve_count = 4;
  // The two grid entries need different care: 65536 × 16384 is exactly the refused limit of 2^30,
  // while 65536 × 65536 is 2^32, which in 32-bit arithmetic would become 0 and pass as an empty
  // grid.
  return {
      {"ThirtyOneBytes", cut(v4_empty, 1), "Invalid atlas: too small"},
      {"Empty", {}, "Invalid atlas: too small"},
      {"MagicInTheWrongOrder", atlas_header(0x4E4F4349, 4, {0, 0, 0, 0, 0, 0}), "Invalid atlas: wrong magic 4E4F4349"},
      {"SmallMagicIsZeroPadded", atlas_header(0xAB, 4, {0, 0, 0, 0, 0, 0}), "Invalid atlas: wrong magic 000000AB"},
      {"VersionFive", atlas_header(icon_atlas_magic, 5, {0, 0, 0, 0, 0, 0}), "Unsupported atlas version 5"},
      {"VersionTwo", atlas_header(icon_atlas_magic, 2, {0, 0, 0, 0, 0, 0}), "Unsupported atlas version 2"},
      {"NoNameAfterTheHeader", atlas_header(icon_atlas_magic, 4, {0, 1, 0, 0, 0, 0}),
       "Unexpected end of data while reading glyph names"},
      {"SecondNameMissing", with_tail(atlas_header(icon_atlas_magic, 4, {0, 2, 0, 0, 0, 0}), {'a', 0}),
       "Unexpected end of data while reading glyph names"},
      {"NameWithoutTerminator", with_tail(atlas_header(icon_atlas_magic, 4, {0, 1, 0, 0, 0, 0}), {'a', 'b'}),
       "Unterminated glyph name"},
      {"NameNotUtf8", write_icon_atlas(bad_name),
       "Invalid glyph name: invalid UTF-8 sequence starting with byte C3 at byte 0"},
      {"SecondNameCutMidSequence", write_icon_atlas(late_bad_name),
       "Invalid glyph name: invalid UTF-8 sequence starting with byte E2 at byte 2"},
      {"GridOverflowsTheCellLimit", atlas_header(icon_atlas_magic, 4, {0, 0, 65536, 16384, 0, 0}),
       "Grid dimensions overflow"},
      {"GridProductWrapsToZero", atlas_header(icon_atlas_magic, 4, {0, 0, 65536, 65536, 0, 0}),
       "Grid dimensions overflow"},
      {"CurvesPastTheEnd", write_icon_atlas(short_curves), "Unexpected end of data"},
      {"CurveCountNearTheLimit", atlas_header(icon_atlas_magic, 4, {0xFFFFFFFFu, 0, 0, 0, 0, 0}),
       "Unexpected end of data"},
      {"LastGradientShort", cut(full, 1), "Unexpected end of data"},
      {"PathCountTooLarge", atlas_header(icon_atlas_magic, 3, {0, 0, 0, 0, 0xFFFFFFFFu, 0}), "Unexpected end of data"},
      {"GradientCountTooLarge", atlas_header(icon_atlas_magic, 4, {0, 0, 0, 0, 0, 0xFFFFFFFFu}),
       "Unexpected end of data"},
  };
}

class MalformedAtlasFile : public ::testing::TestWithParam<MalformedAtlas> {};

TEST_P(MalformedAtlasFile, FailsWithItsText) { EXPECT_EQ(error_of(GetParam().bytes), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(IconAtlasReading, MalformedAtlasFile, ::testing::ValuesIn(malformed_atlases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconAtlasReading, OnePathRecordShortIsTheEndOfData) {
  IconAtlasFile file = full_atlas();
  file.version = 3;
  const Bytes bytes = write_icon_atlas(file);
  EXPECT_TRUE(parse(bytes).has_value());
  // Version 3 has no gradients, so the paths end the file and cutting 24 bytes removes exactly the
  // last record.
  EXPECT_EQ(error_of(cut(bytes, 24)), "Unexpected end of data");
}

// Four billion glyphs claimed by a 64-byte file: every name section runs out, and nothing near the claimed
// size (names, records or the name map) is reserved on the way.
TEST(IconAtlasReading, HugeGlyphCountReservesNothingInProportion) {
  Bytes bytes = atlas_header(icon_atlas_magic, 4, {0, 4'000'000'000u, 0, 0, 0, 0});
  for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), {'g', 0});
  ASSERT_EQ(bytes.size(), 64u);
  // Reset after the input is built, so that only allocations made during the parse can raise it.
  largest_allocation = 0;
  const auto atlas = parse(bytes);
  // Read before the assertions, whose own messages and strings could allocate.
  const std::size_t largest = largest_allocation.load();
  ASSERT_FALSE(atlas.has_value());
  EXPECT_EQ(atlas.error(), "Unexpected end of data while reading glyph names");
  // The limit leaves room for the sixteen names that are really there, while even one byte for
  // each claimed glyph would be four billion.
  EXPECT_LT(largest, 4096u);
}

TEST(IconAtlasReading, GlyphCountsThatFitTheNamesButNotTheRecordsFailBeforeReserving) {
  Bytes bytes = atlas_header(icon_atlas_magic, 4, {0, 16, 0, 0, 0, 0});
  for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), {'g', 0});
  largest_allocation = 0;
  // All sixteen names are read this time, so the failure comes from a later section and has the
  // general text without the mention of glyph names.
  EXPECT_EQ(error_of(bytes), "Unexpected end of data");
  EXPECT_LT(largest_allocation.load(), 4096u);
}

// The bytes 00 00 80 3F are the little-endian word 3F800000, which is 1.0 as a float. Three bytes
// remain after it, too few for another word, and the failed read must leave the cursor at 4.
TEST(IconAtlasReading, WordReadsStopAtTheEnd) {
  const Bytes bytes = {0x00, 0x00, 0x80, 0x3F, 0x02, 0x00, 0x00};
  std::size_t cursor = 0;
  EXPECT_EQ(read_f32_le(bytes, cursor), 1.0f);
  EXPECT_EQ(cursor, 4u);
  cursor = 0;
  EXPECT_EQ(read_u32_le(bytes, cursor), 0x3F800000u);
  EXPECT_EQ(read_u32_le(bytes, cursor), std::unexpected(std::string("Unexpected end of data")));
  EXPECT_EQ(cursor, 4u);
  // A cursor already past the seven bytes must fail too. A check that subtracts it from the size
  // would wrap to a huge remainder and read out of bounds.
  cursor = 100;
  EXPECT_FALSE(read_u32_le(bytes, cursor).has_value());
}

}  // namespace
}  // namespace quillmere::plugins::svg
