/*
 * Checks how SDF atlas metadata text and a PNG become an SdfAtlas, and how a loader fetches the
 * two. Most tests pass literal metadata through parse_atlas_ok, which pairs it with a tiny shared
 * image, so header and glyph rules are tested without any fetching. Texture tests vary the image
 * instead and expect bad ones to come back as errors with a fixed prefix. Load tests put a
 * FakeFetcher in front of the parser and also check which paths were requested and in what order,
 * since a failed first step must end the load.
 */
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "plugins/text/fake_fetcher.hpp"
#include "support/cpu_timing.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::bytes_of;
using kavelo::testing::FakeFetcher;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Encodes the pixels in memory, so the tests need no image files for the good cases. Rows are
// packed without padding (stride width * channels), so pixels must hold width * height * channels
// bytes; the encoder gets no length to check that against.
Bytes png(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
  Bytes out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // The context is the address of out, handed back by the encoder. Appending keeps the
        // result right however many pieces the data arrives in.
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, width, height, channels, pixels.data(), width * channels);
  return out;
}

// Built on first use and then shared; the static keeps the returned reference valid for the whole
// run, so it can serve as a default argument.
const Bytes& grey_png() {
  static const Bytes image = png(2, 2, 1, {10, 20, 30, 40});
  return image;
}

// For metadata that must parse. A failure is recorded with EXPECT because ASSERT needs a void
// function; the caller then goes on with a default atlas instead of reading a missing value.
SdfAtlas parse_atlas_ok(std::string_view metadata, const Bytes& image = grey_png()) {
  auto atlas = parse_sdf_atlas(metadata, image);
  EXPECT_TRUE(atlas.has_value()) << atlas.error();
  return atlas.value_or(SdfAtlas{});
}

// Empty metadata is valid. The aspect defaults to 1 while the other header values checked are 0,
// and the size still comes from the image.
TEST(SdfAtlasHeader, DefaultsWithoutHeaderLines) {
  const SdfAtlas atlas = parse_atlas_ok("");
  EXPECT_EQ(atlas.aspect, 1.0f);
  EXPECT_EQ(atlas.ix, 0.0f);
  EXPECT_EQ(atlas.cap_height, 0.0f);
  EXPECT_TRUE(atlas.chars.empty());
  EXPECT_TRUE(atlas.kerning.empty());
  EXPECT_EQ(atlas.width, 2u);
}

// A line counts when its key matches exactly and a colon follows. Of several lines with the same
// key the last readable one wins, so "ascent: x" after 0.5 leaves 0.5.
TEST(SdfAtlasHeader, LinesAreFoundByKeyWithTrailingCommas) {
  struct Case {
    const char* name;
    std::string_view text;
    float ascent;
  };
  const Case cases[] = {
      {"plain", "ascent: 0.9", 0.9f},
      {"trailing commas", "ascent: 0.9,,,", 0.9f},
      {"leading spaces and CRLF", "   ascent:0.9 , \r\n", 0.9f},
      {"without colon", "ascent 0.9,", 0.0f},
      {"unparsable", "ascent: zero,", 0.0f},
      {"last of several", "ascent: 0.5,\nascent: 0.75,", 0.75f},
      {"unparsable later line keeps earlier", "ascent: 0.5,\nascent: x,", 0.5f},
      {"exponent and plus", "ascent: +9e-1", 0.9f},
      {"case sensitive", "Ascent: 0.9", 0.0f},
  };
  // Exact comparison is right here: "0.9" and "+9e-1" must both round to the same float as the
  // literal 0.9f.
  for (const auto& c : cases) EXPECT_EQ(parse_atlas_ok(c.text).ascent, c.ascent) << c.name;
}

// The lines that open and close the script object carry no known key and must not disturb the
// rest. The four decoration values are non-zero because a zero would be replaced by a derived one.
TEST(SdfAtlasHeader, ReadsEveryKey) {
  const SdfAtlas atlas = parse_atlas_ok(
      "export default {\n ix: 0.01,\n iy: 0.125,\n row_height: 1.5,\n aspect: 21.5,\n ascent: 0.93,\n"
      " descent: 0.24,\n line_gap: 0.02,\n cap_height: 0.71,\n x_height: 0.53,\n space_advance: 0.01,\n"
      " underline_position: -0.1,\n underline_thickness: 0.05,\n strikeout_position: 0.3,\n"
      " strikeout_thickness: 0.06,\n};");
  EXPECT_EQ(atlas.ix, 0.01f);
  EXPECT_EQ(atlas.iy, 0.125f);
  EXPECT_EQ(atlas.row_height, 1.5f);
  EXPECT_EQ(atlas.aspect, 21.5f);
  EXPECT_EQ(atlas.descent, 0.24f);
  EXPECT_EQ(atlas.line_gap, 0.02f);
  EXPECT_EQ(atlas.x_height, 0.53f);
  EXPECT_EQ(atlas.space_advance, 0.01f);
  EXPECT_EQ(atlas.underline_position, -0.1f);
  EXPECT_EQ(atlas.underline_thickness, 0.05f);
  EXPECT_EQ(atlas.strikeout_position, 0.3f);
  EXPECT_EQ(atlas.strikeout_thickness, 0.06f);
}

// An explicit 0 counts as absent, as underline_position shows. With cap height 0.7 and descent
// 0.2, the thickness is 0.05 * 0.7 = 0.035, the underline sits at -(0.2 + 0.035) = -0.235 and the
// strikeout at 0.35 * 0.7 = 0.245.
TEST(SdfAtlasHeader, ZeroDecorationsAreDerivedFromCapHeight) {
  const SdfAtlas atlas = parse_atlas_ok("cap_height: 0.7,\ndescent: 0.2,\nunderline_position: 0,\n");
  const float k = 0.05f * 0.7f;
  EXPECT_FLOAT_EQ(atlas.underline_thickness, 0.035f);
  // Stricter than the line above: the parser's float arithmetic must give the very bits of k, so
  // reordering its products can break this.
  EXPECT_EQ(atlas.underline_thickness, k);
  EXPECT_EQ(atlas.underline_position, -(0.2f + k));
  EXPECT_EQ(atlas.strikeout_position, 0.35f * 0.7f);
  EXPECT_EQ(atlas.strikeout_thickness, k);

  // Without a cap height the derived values are 0 (no division anywhere).
  const SdfAtlas bare = parse_atlas_ok("descent: 0.2");
  EXPECT_EQ(bare.underline_thickness, 0.0f);
  EXPECT_EQ(bare.underline_position, -0.2f);
  EXPECT_EQ(bare.strikeout_position, 0.0f);
}

TEST(SdfAtlasGlyphs, KeysNameCharacters) {
  struct Case {
    const char* name;
    std::string_view key;
    std::optional<char32_t> character;
  };
  const Case cases[] = {
      {"one byte", "A", U'A'},
      {"escape", "\\u0041", U'A'},
      {"escape with plus", "\\u+41", U'A'},
      {"long escape", "\\u00000416", U'\u0416'},
      {"cyrillic escape", "\\u0416", U'\u0416'},
      {"literal non-ASCII", "\xD0\x96", std::nullopt},
      {"several characters", "AB", std::nullopt},
      {"surrogate", "\\uD800", std::nullopt},
      {"above range", "\\u110000", std::nullopt},
      {"not hexadecimal", "\\u00G1", std::nullopt},
      {"empty escape", "\\u", std::nullopt},
  };
  for (const auto& c : cases) {
    // The codepoint 7 matches none of the keys, so the test passes only if the map is keyed by the
    // quoted name and not by this field.
    const std::string text = "chars: {\n  \"" + std::string(c.key) + "\": { codepoint: 7 },\n}";
    const SdfAtlas atlas = parse_atlas_ok(text);
    if (c.character) {
      ASSERT_EQ(atlas.chars.size(), 1u) << c.name;
      EXPECT_TRUE(atlas.chars.contains(*c.character)) << c.name;
    } else {
      EXPECT_TRUE(atlas.chars.empty()) << c.name;
    }
  }
}

// The second entry replaces the first, and its codepoint 66 is kept as given although the key is A
// (65): the two are not compared.
TEST(SdfAtlasGlyphs, LetterAndEscapeNameTheSameCharacterAndTheLaterWins) {
  const SdfAtlas atlas = parse_atlas_ok(
      "chars: {\n \"A\": { codepoint: 65, advance_x: 0.5 },\n \"\\u0041\": { codepoint: 66, advance_x: 0.25 },\n}");
  ASSERT_EQ(atlas.chars.size(), 1u);
  EXPECT_EQ(atlas.chars.at(U'A').codepoint, 66u);
  EXPECT_EQ(atlas.chars.at(U'A').advance_x, 0.25f);
}

// Fields may come in any order, and a bad one falls back to 0 by itself while its entry stays,
// hence six glyphs. A rect needs exactly four readable numbers: "b" has five items but one is
// dropped, whereas "c" with three and "d" with five give all zeros.
TEST(SdfAtlasGlyphs, FieldsAreReadAnywhereInTheObject) {
  const SdfAtlas atlas = parse_atlas_ok(
      "ascent: 1,\nchars: {\n"
      " \"a\": { flags: 3, rect: [0.1, 0.2, 0.3, 0.4], bearing_x: -0.5, advance_x: 0.75, codepoint: 97 },\n"
      " \"b\": { rect: [1, x, 2, 3, 4], codepoint: +98 },\n"
      " \"c\": { rect: [1, 2, 3] },\n"
      " \"d\": { rect: [1, 2, 3, 4, 5], flags: -1, codepoint: 1.5 },\n"
      " \"e\": { rect: ] [1, 2, 3, 4] },\n"
      " \"f\": { bearing_x: nope, advance_x: 2 }\n"
      "}");
  ASSERT_EQ(atlas.chars.size(), 6u);
  const SdfGlyph& a = atlas.chars.at(U'a');
  EXPECT_THAT(a.rect, ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(a.bearing_x, -0.5f);
  EXPECT_EQ(a.advance_x, 0.75f);
  EXPECT_EQ(a.codepoint, 97u);
  EXPECT_EQ(a.flags, 3u);
  EXPECT_THAT(atlas.chars.at(U'b').rect, ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));  // the bad item is dropped
  EXPECT_EQ(atlas.chars.at(U'b').codepoint, 98u);
  EXPECT_THAT(atlas.chars.at(U'c').rect, ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THAT(atlas.chars.at(U'd').rect, ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(atlas.chars.at(U'd').flags, 0u);  // negative
  EXPECT_EQ(atlas.chars.at(U'd').codepoint, 0u);
  EXPECT_THAT(atlas.chars.at(U'e').rect, ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));  // "]" before "["
  EXPECT_EQ(atlas.chars.at(U'f').bearing_x, 0.0f);
  EXPECT_EQ(atlas.chars.at(U'f').advance_x, 2.0f);
  EXPECT_EQ(atlas.chars.at(U'f').codepoint, 0u);
}

// "x" looks like an entry but stands before the marker, so it is ignored. "z" has no closing brace
// and is dropped, while the complete "y" before it is kept.
TEST(SdfAtlasGlyphs, SectionStartsAtTheMarkerAndUnclosedEntriesStop) {
  const SdfAtlas atlas = parse_atlas_ok("\"x\": { codepoint: 1 }\nchars: {\n \"y\": { codepoint: 2 },\n \"z\": { codepoint: 3 ");
  ASSERT_EQ(atlas.chars.size(), 1u);
  EXPECT_TRUE(atlas.chars.contains(U'y'));
}

// The metadata is outside input: whatever its shape, its parse is linear in its size. Each shape is timed at
// n and 8n keys (the least CPU time of five runs) and may take at most 12 times as long at 8n, give or take
// 25 ms for the larger text leaving the cache (a rescan per key takes seconds here); 512k keys also parse in
// under a second of CPU time (in the plain build: the sanitized one is allowed its slowdown).
TEST(SdfAtlasGlyphs, ParseGrowsLinearlyWhateverTheShape) {
  // key writes the i-th piece of the text and tail ends it. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Shape {
    const char* name;
    std::string (*key)(std::size_t i);
    const char* tail;
  };
  // The first shape's decimal numbers, 1000 to 50999, are read as hexadecimal; without letters
  // they can never fall on a surrogate, so each names a character. The others are built to punish
  // a search that runs on to the end of the text for every key: no closing brace, a single opening
  // brace at the very end, or keys that are rejected.
  const Shape shapes[] = {
      {"well formed", [](std::size_t i) { return "\"\\u" + std::to_string(1000 + i % 50000) + "\": { codepoint: 7 },\n"; }, "}"},
      {"entries never closed", [](std::size_t) { return std::string("\"a\": {\n"); }, ""},
      {"keys without objects, one brace at the end", [](std::size_t) { return std::string("\"a\" "); }, "{"},
      {"keys naming no character", [](std::size_t) { return std::string("\"ab\": { "); }, ""},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const auto seconds_for = [&](std::size_t keys) {
      std::string metadata = "chars: {\n";
      for (std::size_t i = 0; i < keys; ++i) metadata += shape.key(i);
      metadata += shape.tail;
      const Bytes& image = grey_png();
      // The text is built before the clock starts, so only the parse and the decoding of the 2x2
      // image are timed. The result is dropped because this test is about time alone.
      return kavelo::testing::best_cpu_seconds([&] { (void)parse_sdf_atlas(metadata, image); });
    };
    // 65536 keys in a plain build, so the larger run has 524288; instrumented builds divide this
    // to stay quick.
    const std::size_t keys = 64 * 1024 / kavelo::testing::instrumented_size_divisor;
    const double small = seconds_for(keys);
    const double large = seconds_for(8 * keys);
    // If the small run takes 0.01 s, the limit is 0.145 s: linear growth needs about 0.08 s,
    // quadratic growth about 0.64 s.
    EXPECT_LE(large, 12 * small + 0.025) << small << " s for " << keys << " keys, " << large << " s for 8 times";
    EXPECT_LT(large, 1.0 * kavelo::testing::instrumented_slowdown) << large << " s for " << 8 * keys << " keys";
  }
}

TEST(SdfAtlasTexture, OpaqueImageGivesItsGreyValues) {
  const SdfAtlas atlas = parse_atlas_ok("", grey_png());
  EXPECT_EQ(atlas.width, 2u);
  EXPECT_EQ(atlas.height, 2u);
  EXPECT_THAT(atlas.texture, ElementsAre(10, 20, 30, 40));
}

// A single alpha below 255 switches the whole texture to alpha, so the first pixel gives 255 and
// not its colour. With every alpha at 255 the colour is used instead.
TEST(SdfAtlasTexture, AnyTransparencyGivesTheAlphaChannel) {
  const Bytes rgba = png(2, 1, 4, {1, 2, 3, 255, 4, 5, 6, 128});
  EXPECT_THAT(parse_atlas_ok("", rgba).texture, ElementsAre(255, 128));
  const Bytes opaque = png(2, 1, 4, {1, 2, 3, 255, 4, 5, 6, 255});
  EXPECT_THAT(parse_atlas_ok("", opaque).texture, ElementsAre(1, 4));
}

// Damaged images as a misbehaving server would send them: refused with the decoder's reason.
TEST(SdfAtlasTexture, HostileImagesAreAtlasParseErrors) {
  for (const char* name : {"truncated.png", "huge_dimensions.png", "bad_idat_crc.png", "broken_deflate.png",
                           "short_image_data.png", "bad_filter.png"}) {
    std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/png/" + name, std::ios::binary);
    const Bytes image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A missing fixture would read as an empty image, which is refused too, and the test would
    // pass without having tried the damaged file.
    ASSERT_FALSE(image.empty()) << name;
    auto atlas = parse_sdf_atlas("ascent: 1", image);
    ASSERT_FALSE(atlas.has_value()) << name;
    EXPECT_THAT(atlas.error(), StartsWith("Atlas parse error: ")) << name;
    // Something must follow the prefix, so an error without a reason fails here.
    EXPECT_GT(atlas.error().size(), std::string_view("Atlas parse error: ").size()) << name;
  }
}

TEST(SdfAtlasTexture, CorruptImageIsAnAtlasParseError) {
  // The last image is cut inside its header chunk: a PNG has 8 signature bytes and then 25 for
  // IHDR, so 30 bytes end within that chunk's checksum. The metadata is valid, which leaves the
  // image as the cause of each error.
  for (const Bytes& image : {bytes_of("not an image"), Bytes{}, Bytes(grey_png().begin(), grey_png().begin() + 30)}) {
    auto atlas = parse_sdf_atlas("ascent: 1", image);
    ASSERT_FALSE(atlas.has_value());
    EXPECT_THAT(atlas.error(), StartsWith("Atlas parse error: "));
    EXPECT_GT(atlas.error().size(), std::string_view("Atlas parse error: ").size());
  }
}

// The files lie inside the folder and take its last path part up to "-sdf" as their name. Without
// that ending the name is empty, which gives "/.js".
TEST(SdfAtlasLoad, FolderEndingNamesTheFiles) {
  EXPECT_EQ(sdf_atlas_urls("/assets/fonts/Roboto-Regular-sdf").metadata,
            "/assets/fonts/Roboto-Regular-sdf/Roboto-Regular.js");
  EXPECT_EQ(sdf_atlas_urls("/assets/fonts/Roboto-Regular-sdf").image,
            "/assets/fonts/Roboto-Regular-sdf/Roboto-Regular.png");
  EXPECT_EQ(sdf_atlas_urls("/assets/fonts/plain").metadata, "/assets/fonts/plain/.js");
  EXPECT_EQ(sdf_atlas_urls("Mono-sdf").image, "Mono-sdf/Mono.png");
}

TEST(SdfAtlasLoad, FetchesTextThenImageAndLogs) {
  FakeFetcher fake;
  fake.serve("f/R-sdf/R.js", std::string_view("chars: { \"A\": { codepoint: 65 } }"));
  fake.serve("f/R-sdf/R.png", grey_png());
  // The capture must exist before the load, or the messages would be missed.
  kavelo::testing::LogCapture log("info");
  auto atlas = load_sdf_atlas(fake.fetcher(), "f/R-sdf");
  ASSERT_TRUE(atlas.has_value()) << atlas.error();
  EXPECT_THAT(fake.requested(), ElementsAre("f/R-sdf/R.js", "f/R-sdf/R.png"));
  EXPECT_EQ(atlas->chars.size(), 1u);
  // The order of the messages is checked too. The JS text is 33 bytes long; the PNG size is
  // computed because it depends on the encoder.
  EXPECT_THAT(log.messages(), ElementsAre("Loading SDF atlas: f/R-sdf/R.js and f/R-sdf/R.png",
                                          "SdfAtlas: parsing JS (33 bytes) and PNG (" +
                                              std::to_string(grey_png().size()) + " bytes)",
                                          "SdfAtlas: parsed 1 characters", "SdfAtlas: texture 2x2"));
}

// The image is available here, so the single request shows that the load stopped by itself after
// the 404.
TEST(SdfAtlasLoad, MissingMetadataEndsTheLoadBeforeTheImage) {
  FakeFetcher fake;
  fake.serve("f/R-sdf/R.png", grey_png());
  auto atlas = load_sdf_atlas(fake.fetcher(), "f/R-sdf");
  ASSERT_FALSE(atlas.has_value());
  EXPECT_EQ(atlas.error(), "HTTP error: 404 Not Found");
  EXPECT_THAT(fake.requested(), ElementsAre("f/R-sdf/R.js"));
}

// Fetch errors keep their own text and get no "Atlas parse error: " prefix, so a caller can tell a
// failed transfer from a bad file.
TEST(SdfAtlasLoad, FailuresAreHandedOnUnchanged) {
  FakeFetcher fake;
  fake.serve("f/R-sdf/R.js", std::string_view("ascent: 1"));
  fake.fail("f/R-sdf/R.png", "Body read error: reset");
  EXPECT_EQ(load_sdf_atlas(fake.fetcher(), "f/R-sdf").error(), "Body read error: reset");

  FakeFetcher not_text;
  // The byte 0xFF never occurs in UTF-8. The text is checked before the image is requested, so one
  // path appears in the list.
  not_text.serve("f/R-sdf/R.js", std::string_view("ascent: \xFF"));
  EXPECT_THAT(load_sdf_atlas(not_text.fetcher(), "f/R-sdf").error(), StartsWith("UTF-8 decode error: "));
  EXPECT_THAT(not_text.requested(), ElementsAre("f/R-sdf/R.js"));
}

TEST(SdfAtlasKerning, AbsentPairsGiveZero) {
  SdfAtlas atlas = parse_atlas_ok("");
  EXPECT_EQ(pair_kerning(atlas, U'A', U'V'), 0.0f);
  // The key is the two characters' UTF-8 bytes joined, first character first, so the reversed pair
  // is another key and gives 0. The literal is split because "a" is a hexadecimal digit and would
  // otherwise be read as part of the \x96 escape.
  atlas.kerning["\xD0\x96" "a"] = 0.5f;  // Ж followed by a
  EXPECT_EQ(pair_kerning(atlas, U'\u0416', U'a'), 0.5f);
  EXPECT_EQ(pair_kerning(atlas, U'a', U'\u0416'), 0.0f);
}

}  // namespace
