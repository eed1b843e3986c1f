/*
 * Checks how the font list is parsed, how it is loaded through a fetcher, and how a font id and
 * style lead to an atlas path. Most tests hand JSON text straight to the parser and compare either
 * the resulting records or the error text, whose prefix tells a parse fault from a UTF-8 fault.
 * The loading tests put a fake or file-backed fetcher in front of the same parser. The lookup
 * tests work on parsed lists and cover fallback between styles, repeated ids and unknown fonts.
 */
#include "quillmere/plugins/text/fonts/font_config.hpp"

#include <utility>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "plugins/text/fake_fetcher.hpp"
#include "plugins/text/file_fetcher.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::bytes_of;
using kavelo::testing::FakeFetcher;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Shared by several tests, so its odd parts matter: the second font leaves out both flags and has
// a null bold, and the third repeats the id of the first.
constexpr std::string_view kFullConfig = R"({
  "fonts": [
    {"id": "roboto", "name": "Roboto", "sdf": true, "vector": true,
     "variants": {"regular": "Roboto-Regular", "bold": "Roboto-Bold", "italic": "Roboto-Italic",
                  "boldItalic": "Roboto-BoldItalic"}},
    {"id": "mono", "name": "Mono", "variants": {"regular": "Mono-Regular", "bold": null, "italic": "Mono-Italic"}},
    {"id": "roboto", "name": "Second Roboto", "variants": {"regular": "Other"}}
  ],
  "defaultFont": "roboto"
})";

// EXPECT is used because ASSERT cannot return from a function with a result. After a failed parse
// the caller gets an empty config, so a test should check the number of fonts before indexing
// them.
FontConfig parse_ok(std::string_view text) {
  auto config = parse_font_config(bytes_of(text));
  EXPECT_TRUE(config.has_value()) << config.error();
  return config.value_or(FontConfig{});
}

TEST(FontConfig, ReadsFontsInDocumentOrderWithDefaults) {
  const FontConfig config = parse_ok(kFullConfig);
  ASSERT_EQ(config.fonts.size(), 3u);
  EXPECT_EQ(config.default_font, "roboto");
  const FontInfo& roboto = config.fonts[0];
  EXPECT_EQ(roboto.name, "Roboto");
  EXPECT_TRUE(roboto.sdf);
  EXPECT_TRUE(roboto.vector);
  EXPECT_EQ(roboto.variants.bold_italic, "Roboto-BoldItalic");
  const FontInfo& mono = config.fonts[1];
  EXPECT_FALSE(mono.sdf);
  EXPECT_FALSE(mono.vector);
  EXPECT_EQ(mono.variants.bold, std::nullopt);  // null is the same as absent
  EXPECT_EQ(mono.variants.italic, "Mono-Italic");
  // A repeated id is not an error: both records stay in the list, and a lookup by id takes the
  // first.
  EXPECT_EQ(config.fonts[2].name, "Second Roboto");
}

TEST(FontConfig, RecordsMayBeWrittenAsArrays) {
  // Values are read by place: fonts, then the default; within a font the id, name, variants and
  // flags. The lone true is therefore the sdf flag, and the values left off the end, vector and
  // boldItalic, take their defaults.
  const FontConfig config = parse_ok(R"([[["a", "A", ["A-Regular", null, "A-Italic"], true]], "a"])");
  ASSERT_EQ(config.fonts.size(), 1u);
  EXPECT_EQ(config.fonts[0].id, "a");
  EXPECT_TRUE(config.fonts[0].sdf);
  EXPECT_FALSE(config.fonts[0].vector);
  EXPECT_EQ(config.fonts[0].variants.italic, "A-Italic");
  EXPECT_EQ(config.fonts[0].variants.bold_italic, std::nullopt);
}

TEST(FontConfig, UnknownKeysAreSkippedWhateverTheirValue) {
  // Unknown keys appear at three levels here, in the document, the font and the variants, and one
  // of them holds nested values that must be skipped as a whole.
  const FontConfig config = parse_ok(
      R"({"version": {"x": [1, {"y": null}]}, "defaultFont": "f",
          "fonts": [{"id": "f", "name": "F", "extra": [true], "variants": {"regular": "F", "weight": 400}}]})");
  ASSERT_EQ(config.fonts.size(), 1u);
  EXPECT_EQ(config.fonts[0].variants.regular, "F");
}

TEST(FontConfig, EmptyFontListIsValid) {
  // The default font is not in the list, and that is accepted, so a caller has to expect a failed
  // lookup even for the default id. The spaces around the document are allowed as well.
  const FontConfig config = parse_ok(R"(  {"fonts": [], "defaultFont": "roboto"}  )");
  EXPECT_TRUE(config.fonts.empty());
  EXPECT_EQ(find_font(config.fonts, "roboto"), nullptr);
  EXPECT_EQ(file_for_style(config.fonts, "roboto", FontStyle::Regular), std::nullopt);
}

struct BadConfig {
  const char* name;
  std::string_view text;
  const char* fault;  // part of the reader's message after the prefix
};

// Each row breaks one rule and gives a part of the message that must appear. Repeated keys are
// refused even when the key is unknown and would otherwise be skipped, and null is refused for a
// flag or the regular file although it is fine for the other styles.
TEST(FontConfig, ParseErrorsNameTheFaultAndItsPlace) {
  const BadConfig cases[] = {
      {"duplicate key", R"({"fonts": [], "defaultFont": "a", "fonts": []})", "duplicate field `fonts` at line 1"},
      {"duplicate unknown key", R"({"fonts": [], "defaultFont": "a", "x": 1, "x": 2})", "duplicate field `x`"},
      {"duplicate variant", R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": "r", "regular": "s"}}],
          "defaultFont": "a"})",
       "duplicate field `regular` at line 1"},
      {"null style", R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": null}}], "defaultFont": "a"})",
       "invalid type: null, expected a string"},
      {"string flag", R"({"fonts": [{"id": "a", "name": "A", "sdf": "true", "variants": {"regular": "r"}}],
          "defaultFont": "a"})",
       "invalid type: string \"true\", expected a boolean"},
      {"null flag", R"({"fonts": [{"id": "a", "name": "A", "vector": null, "variants": {"regular": "r"}}],
          "defaultFont": "a"})",
       "expected a boolean"},
      {"trailing object", R"({"fonts": [], "defaultFont": "a"} {"fonts": []})", "trailing characters at line 1"},
      {"missing default", R"({"fonts": []})", "missing field `defaultFont`"},
      {"missing regular", R"({"fonts": [{"id": "a", "name": "A", "variants": {}}], "defaultFont": "a"})",
       "missing field `regular`"},
      {"missing name in array form", R"([[["a"]], "a"])", "invalid length 1"},
      {"too many values", R"([[], "a", [], 4])", "invalid length 4"},
      {"fallback not a list", R"({"fonts": [], "defaultFont": "a", "fallbackFonts": "b"})", "expected a sequence"},
      {"not an object", R"("fonts")", "expected struct FontConfig"},
      {"syntax", R"({"fonts": [,]})", "at line 1, column"},
      {"empty", "", "at line 1"},
  };
  for (const auto& c : cases) {
    auto config = parse_font_config(bytes_of(c.text));
    // The assertion stops the test at the first text that parses, since reading error() from a
    // config that holds a value would be undefined.
    ASSERT_FALSE(config.has_value()) << c.name;
    EXPECT_THAT(config.error(), StartsWith("Font config parse error: ")) << c.name;
    EXPECT_THAT(config.error(), HasSubstr(c.fault)) << c.name;
  }
}

// A list nested a million deep is refused while it is read, and nothing of it overflows the stack when freed.
TEST(FontConfig, NestingPastTheLimitIsRefusedWhileParsing) {
  // The outer object counts as a level too, and the position in the message shows that the reader
  // stopped inside the text instead of after it.
  const std::string deep = R"({"fonts": )" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  auto config = parse_font_config(bytes_of(deep));
  ASSERT_FALSE(config.has_value());
  EXPECT_THAT(config.error(), StartsWith("Font config parse error: recursion limit exceeded at line 1, column "));
  // At the limit the text still parses (and fails on its type instead).
  const std::string at_limit = R"({"fonts": )" + std::string(511, '[') + std::string(511, ']') + "}";
  // With the object around them, the 511 brackets make 512 levels, which must get past the depth
  // check.
  auto shallow = parse_font_config(bytes_of(at_limit));
  ASSERT_FALSE(shallow.has_value());
  EXPECT_THAT(shallow.error(), Not(HasSubstr("recursion limit")));
}

TEST(FontConfig, AFileNameFromTheListThatLeavesTheFontFolderIsRefused) {
  // The downloaded list names a style file that would climb out of the font folder.
  const auto fetch = kavelo::testing::file_fetcher(KAVELO_FIXTURES_DIR "/fonts/hostile");
  auto config = load_font_config(fetch, kFontBasePath);
  ASSERT_FALSE(config.has_value());
  EXPECT_THAT(config.error(), StartsWith("Font config parse error: font file name \"../../..//%2e%2e/?#\\\\\""));
  // The name also holds other refused characters, but ".." is the reason given. The quotes matter:
  // the name itself begins with "../, so only the reason can match "..".
  EXPECT_THAT(config.error(), HasSubstr("\"..\""));
}

TEST(FontConfig, FileNamesThatAreNotPlainRelativeNamesAreRefused) {
  // Each name is paired with a part of the reason expected in the message.
  const std::pair<const char*, const char*> cases[] = {
      {"up/../Regular", "\"..\""},
      {"/etc/Regular", "starts with \"/\""},
      {"https://evil.example.com/Regular", "\":\""},
      {"C:Regular", "\":\""},
      {"fonts\\Regular", "backslash"},
      {"Regular\n", "control character"},
      {"Regular\x7f", "control character"},
      {"Regular?x=1", "\"?\""},
      {"Regular#top", "\"#\""},
      {"%2e%2e/Regular", "\"%\""},
  };
  for (const auto& [name, why] : cases) {
    // Optional styles go through the same check as the regular file, which has its own case after
    // the loop.
    for (const char* field : {"bold", "boldItalic"}) {
      // Dumping the name through the JSON library adds the quotes and escapes the line feed and
      // backslash. Put in raw, they would fail as JSON syntax and the name check would not be
      // reached. Doubled braces are literal braces to fmt.
      const std::string text = fmt::format(
          R"({{"fonts": [{{"id": "a", "name": "A", "variants": {{"regular": "A-Regular", "{}": {}}}}}],
              "defaultFont": "a"}})",
          field, nlohmann::json(name).dump());
      auto config = parse_font_config(bytes_of(text));
      ASSERT_FALSE(config.has_value()) << name << " as " << field;
      EXPECT_THAT(config.error(), StartsWith("Font config parse error: font file name ")) << name;
      EXPECT_THAT(config.error(), HasSubstr(why)) << name;
    }
  }
  auto regular = parse_font_config(bytes_of(R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": "../A"}}],
                                                "defaultFont": "a"})"));
  ASSERT_FALSE(regular.has_value());
  EXPECT_THAT(regular.error(), HasSubstr("font file name \"../A\" is refused"));
  // Sub-folders, dots and dashes inside a name stay allowed.
  EXPECT_EQ(parse_ok(R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": "roboto/Roboto-Regular.v2"}}],
                         "defaultFont": "a"})")
                .fonts[0]
                .variants.regular,
            "roboto/Roboto-Regular.v2");
}

TEST(FontConfig, PositionOfAFaultIsItsLineAndColumn) {
  auto config = parse_font_config(bytes_of("{\n  \"fonts\": [],\n  \"fonts\": [],\n  \"defaultFont\": \"a\"}"));
  ASSERT_FALSE(config.has_value());
  // The column is that of the last character of the repeated key: two spaces and the seven
  // characters of "fonts" with its quotes end at column 9.
  EXPECT_EQ(config.error(), "Font config parse error: duplicate field `fonts` at line 3, column 9");
}

TEST(FontConfig, InvalidUtf8IsADecodeErrorNotAParseError) {
  std::string text = R"({"fonts": [], "defaultFont": "ab"})";
  // Index 31 is the "b" of the default font, and the closing quote after it cannot continue a
  // two-byte sequence. The error must name the lead byte, not the byte after it.
  text[31] = '\xC3';  // a lead byte followed by an ASCII byte
  auto config = parse_font_config(bytes_of(text));
  ASSERT_FALSE(config.has_value());
  EXPECT_THAT(config.error(), StartsWith("Font config UTF-8 decode error: "));
  EXPECT_THAT(config.error(), HasSubstr("at byte 31"));
}

TEST(FontConfig, LoadFetchesTheDocumentAndLogsItsUrl) {
  FakeFetcher fake;
  fake.serve("/assets/fonts/fonts.json", kFullConfig);
  // The capture has to be in place before the load, because the line is logged while loading.
  kavelo::testing::LogCapture log("info");
  auto config = load_font_config(fake.fetcher(), kFontBasePath);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->fonts.size(), 3u);
  // Comparing the whole list also proves that the document is fetched exactly once.
  EXPECT_EQ(fake.requested(), std::vector<std::string>{"/assets/fonts/fonts.json"});
  EXPECT_THAT(log.lines(), ::testing::Contains(
                               "info quillmere_plugin_text_element::font_loader: "
                               "Loading font config: /assets/fonts/fonts.json"));
}

TEST(FontConfig, LoadHandsAFetchFailureOnUnchanged) {
  FakeFetcher fake;
  fake.fail("base/fonts.json", "Fetch error: connection refused");
  auto config = load_font_config(fake.fetcher(), "base");
  ASSERT_FALSE(config.has_value());
  // The fetcher's text arrives without the "Font config" prefix, so a failed download can be told
  // from a bad document.
  EXPECT_EQ(config.error(), "Fetch error: connection refused");
}

TEST(FontLookup, FileForStyleFallsBackToRegularOnly) {
  const FontConfig config = parse_ok(R"({"fonts": [
      {"id": "bi", "name": "BI", "variants": {"regular": "r", "bold": "b", "italic": "i"}},
      {"id": "all", "name": "All", "variants": {"regular": "r", "bold": "b", "italic": "i", "boldItalic": "bi"}}],
      "defaultFont": "bi"})");
  struct Case {
    const char* id;
    FontStyle style;
    std::optional<std::string> file;
  };
  // The first font has bold and italic files but none for both together, and that style must give
  // "r", not "b" or "i".
  const Case cases[] = {
      {"bi", FontStyle::Regular, "r"},      {"bi", FontStyle::Bold, "b"},   {"bi", FontStyle::Italic, "i"},
      {"bi", FontStyle::BoldItalic, "r"},   {"all", FontStyle::BoldItalic, "bi"},
      {"BI", FontStyle::Regular, std::nullopt},  // ids are compared exactly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_for_style(config.fonts, c.id, c.style), c.file) << c.id << " " << font_style_name(c.style);
  }
  EXPECT_EQ(sdf_atlas_path(kFontBasePath, config, "bi", FontStyle::BoldItalic), "/assets/fonts/r-sdf");
  // The base and file are joined with a slash whatever the base ends in, so "base/" yields a
  // double slash.
  EXPECT_EQ(vector_atlas_path("base/", config, "all", FontStyle::Bold), "base//b-vector");
  // An unknown font gives no path at all, so callers must check the result before they use it.
  EXPECT_EQ(vector_atlas_path(kFontBasePath, config, "none", FontStyle::Bold), std::nullopt);
}

TEST(FontLookup, DeclaredStylesFollowTheGivenVariants) {
  const FontConfig config = parse_ok(kFullConfig);
  EXPECT_EQ(declared_styles(config.fonts[0]),
            (std::vector{FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldItalic}));
  // Only files named in the list count here: the null bold is left out, although asking for its
  // file would fall back to the regular one.
  EXPECT_EQ(declared_styles(config.fonts[1]), (std::vector{FontStyle::Regular, FontStyle::Italic}));
  // Comparing addresses shows that the result points into the list itself, so it is good only
  // while that list lives and is not changed.
  EXPECT_EQ(find_font(config.fonts, "roboto"), &config.fonts[0]);  // the first of two equal ids
}

TEST(FontStyleTest, StyleIsItalicTimesTwoPlusBold) {
  EXPECT_EQ(font_style(false, false), FontStyle::Regular);
  // Bold is the first argument and italic the second. This check and the next would fail if the
  // two were swapped, while the other two pairs would not notice.
  EXPECT_EQ(font_style(true, false), FontStyle::Bold);
  EXPECT_EQ(font_style(false, true), FontStyle::Italic);
  EXPECT_EQ(font_style(true, true), FontStyle::BoldItalic);
  EXPECT_EQ(font_style_name(FontStyle::BoldItalic), "BoldItalic");
}

}  // namespace
