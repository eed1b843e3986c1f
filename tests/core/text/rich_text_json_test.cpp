/*
 * Checks how rich text is read from JSON and written back. Reading is lenient: values of the wrong
 * type fall back to a default or are left out, and blocks without usable content are dropped,
 * while writing yields one normal form with defaults omitted. The stored format and the editor's
 * span format have separate readers with different rules for colours and sizes, so they are tested
 * apart.
 */
#include "quillmere/core/text/rich_text_json.hpp"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rich_text_builders.hpp"

namespace {

using namespace text_test;
using nlohmann::json;

// Reading a blocks array and writing it back.
TEST(RichTextJson, RoundTripTable) {
  struct Case {
    const char* name;
    const char* input;
    const char* written;
  };
  // Hex colours are read as numbers, so #abc means 000ABC, and anything unreadable becomes the
  // default 191919. In a channel array a non-number counts as 0 in its place, and 0.5 is cut to 7F
  // because 127.5 loses its fraction. Indent levels keep their low eight bits, so 300 becomes 44
  // (300 - 256), while negative, fractional or text levels become 0, which is not written. An
  // empty spans array drops the block even if text is present, whereas an empty text keeps it.
  const Case cases[] = {
      {"empty list", R"([])", R"([])"},
      {"colour upper-cased", R"([{"type":"paragraph","spans":[{"text":"a","color":"#ff0000"}]}])",
       R"([{"spans":[{"color":"#FF0000","text":"a"}],"type":"paragraph"}])"},
      {"repeated hash", R"([{"spans":[{"text":"a","color":"##00ff80"}]}])",
       R"([{"spans":[{"color":"#00FF80","text":"a"}],"type":"paragraph"}])"},
      {"three digits are a number", R"([{"spans":[{"text":"a","color":"#abc"}]}])",
       R"([{"spans":[{"color":"#000ABC","text":"a"}],"type":"paragraph"}])"},
      {"plus sign", R"([{"spans":[{"text":"a","color":"+ff"}]}])",
       R"([{"spans":[{"color":"#0000FF","text":"a"}],"type":"paragraph"}])"},
      {"no colour names", R"([{"spans":[{"text":"a","color":"red"}]}])",
       R"([{"spans":[{"color":"#191919","text":"a"}],"type":"paragraph"}])"},
      {"more than 32 bits", R"([{"spans":[{"text":"a","bgColor":"#1ff00ff00"}]}])",
       R"([{"spans":[{"bgColor":"#191919","text":"a"}],"type":"paragraph"}])"},
      {"channel array", R"([{"spans":[{"text":"a","color":[1,0.5,0]}]}])",
       R"([{"spans":[{"color":"#FF7F00","text":"a"}],"type":"paragraph"}])"},
      {"array with a non-number", R"([{"spans":[{"text":"a","color":["x",1,0,0.5]}]}])",
       R"([{"spans":[{"color":"#00FF00","text":"a"}],"type":"paragraph"}])"},
      {"channels clamped", R"([{"spans":[{"text":"a","color":[2,-1,0]}]}])",
       R"([{"spans":[{"color":"#FF0000","text":"a"}],"type":"paragraph"}])"},
      {"short array", R"([{"spans":[{"text":"a","color":[1,0]}]}])",
       R"([{"spans":[{"color":"#191919","text":"a"}],"type":"paragraph"}])"},
      {"null colour is grey", R"([{"spans":[{"text":"a","color":null}]}])",
       R"([{"spans":[{"color":"#191919","text":"a"}],"type":"paragraph"}])"},
      {"flags only when true", R"([{"spans":[{"text":"a","bold":true,"italic":false,"underline":1,"error":true}]}])",
       R"([{"spans":[{"bold":true,"error":true,"text":"a"}],"type":"paragraph"}])"},
      {"span without text", R"([{"spans":[{"bold":true}]}])",
       R"([{"spans":[{"bold":true,"text":""}],"type":"paragraph"}])"},
      {"non-object span is empty", R"([{"spans":[7]}])", R"([{"spans":[{"text":""}],"type":"paragraph"}])"},
      {"float widened from f32", R"([{"spans":[{"text":"a","fontSize":10.1,"fontId":"mono"}]}])",
       R"([{"spans":[{"fontId":"mono","fontSize":10.100000381469727,"text":"a"}],"type":"paragraph"}])"},
      {"paragraph text", R"([{"type":"paragraph","text":"Hi"}])", R"([{"spans":[{"text":"Hi"}],"type":"paragraph"}])"},
      {"empty paragraph text stays", R"([{"text":""}])", R"([{"spans":[{"text":""}],"type":"paragraph"}])"},
      {"empty spans win over text", R"([{"type":"paragraph","spans":[],"text":"Hi"}])", R"([])"},
      {"unknown type skipped", R"([{"type":"heading","text":"T"},{"text":"b"}])",
       R"([{"spans":[{"text":"b"}],"type":"paragraph"}])"},
      {"type not a string is a paragraph", R"([{"type":3,"text":"b"}])",
       R"([{"spans":[{"text":"b"}],"type":"paragraph"}])"},
      {"non-object block skipped", R"([1,"x",null])", R"([])"},
      {"indent levels", R"([{"type":"bulletList","items":[{"text":"a","indentLevel":3},{"text":"b","indentLevel":0},
          {"text":"c","indentLevel":300},{"text":"d","indentLevel":-1},{"text":"e","indentLevel":2.5},
          {"text":"f","indentLevel":258},{"text":"g","indentLevel":"2"}]}])",
       R"([{"items":[{"indentLevel":3,"spans":[{"text":"a"}]},{"spans":[{"text":"b"}]},
          {"indentLevel":44,"spans":[{"text":"c"}]},{"spans":[{"text":"d"}]},{"spans":[{"text":"e"}]},
          {"indentLevel":2,"spans":[{"text":"f"}]},{"spans":[{"text":"g"}]}],"type":"bulletList"}])"},
      {"items without spans dropped", R"([{"type":"numberedList","items":[{"spans":[]},{"indentLevel":1},{"text":"x"}]}])",
       R"([{"items":[{"spans":[{"text":"x"}]}],"type":"numberedList"}])"},
      {"list without items dropped", R"([{"type":"bulletList","items":[]},{"type":"numberedList"}])", R"([])"},
  };
  for (const auto& c : cases) {
    const auto blocks = blocks_from_json(json::parse(c.input));
    // Comparing parsed values ignores key order and white space, so the order needs its own test
    // on the dumped string.
    EXPECT_EQ(blocks_to_json(blocks), json::parse(c.written)) << c.name;
  }
}

TEST(RichTextJson, WrittenKeysInAscendingByteOrder) {
  SpanStyle style;
  style.bold = style.italic = style.underline = style.strikethrough = style.error = true;
  style.color = Color{1, 0, 0, 1};
  style.bg_color = Color{0, 0, 1, 1};
  style.font_id = "mono";
  // 1.1 has no exact binary form, so the widening from single to double precision shows up in the
  // written digits.
  style.font_size = 1.1f;
  const Blocks blocks{Paragraph{{TextSpan::with_style("t", style)}}, BulletList{{item({plain("i")}, 2)}}};
  // The dump is compared byte for byte: keys must come out sorted, with bgColor before bold
  // because the uppercase or lowercase letters are compared as bytes.
  EXPECT_EQ(blocks_to_json(blocks).dump(),
            R"([{"spans":[{"bgColor":"#0000FF","bold":true,"color":"#FF0000","error":true,"fontId":"mono",)"
            R"("fontSize":1.100000023841858,"italic":true,"strikethrough":true,"text":"t","underline":true}],)"
            R"("type":"paragraph"},{"items":[{"indentLevel":2,"spans":[{"text":"i"}]}],"type":"bulletList"}])");
}

// Writing and reading are not symmetric here: an empty paragraph is written with an empty spans
// array, which the reader drops, so blank lines of this form do not survive a round trip.
TEST(RichTextJson, ParagraphWithoutSpansIsWrittenAndSkippedOnRead) {
  const Blocks blocks{Paragraph{}};
  const auto written = blocks_to_json(blocks);
  EXPECT_EQ(written, json::parse(R"([{"spans":[],"type":"paragraph"}])"));
  EXPECT_TRUE(blocks_from_json(written).empty());
}

TEST(RichTextJson, ColourReadsExactChannels) {
  EXPECT_EQ(span_color_from_json("#ff0000"), (Color{1, 0, 0, 1}));
  // The number 0xABC fills the channels from the right: blue is BC, green 0A and red 0.
  EXPECT_EQ(span_color_from_json("#abc"), (Color{0, 0x0A / 255.0f, 0xBC / 255.0f, 1}));
  EXPECT_EQ(span_color_from_json(json::parse("[0.2, 0.4, 0.6, 0.5]")), (Color{0.2f, 0.4f, 0.6f, 0.5f}));
  // A fourth entry that is not a number means opaque, unlike the first three channels, where it
  // counts as 0.
  EXPECT_EQ(span_color_from_json(json::parse("[0.2, 0.4, 0.6, null]")), (Color{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_EQ(span_color_from_json(json::parse("{}")), default_text_color);
  EXPECT_EQ(span_color_from_json("#"), default_text_color);
  // One bad digit rejects the whole string; the valid digits before it are not used.
  EXPECT_EQ(span_color_from_json("#12345g"), default_text_color);
}

// JSON has no notation for NaN or infinity, so null takes their place. In a hex colour a NaN
// channel is written as 00 instead.
TEST(RichTextJson, NonFiniteNumbersAreWrittenAsNull) {
  EXPECT_TRUE(f32_to_json(std::nanf("")).is_null());
  EXPECT_TRUE(f32_to_json(INFINITY).is_null());
  EXPECT_EQ(color_to_hex(Color{std::nanf(""), 1, 0.5f, 1}), "#00FF7F");
}

TEST(RichTextJson, NumbersBeyondSinglePrecisionSaturate) {
  // Converting a double beyond the float range is undefined in C++, so such values must be caught
  // before the cast and turned into an infinity of the same sign.
  EXPECT_EQ(json_number_to_f32(1e300), INFINITY);
  EXPECT_EQ(json_number_to_f32(-1e300), -INFINITY);
  // As a double this literal lies slightly above the largest float but still rounds to it, so it
  // must not saturate.
  EXPECT_EQ(json_number_to_f32(3.4028235e38), 3.4028235e38f);
  EXPECT_EQ(json_number_to_f32(0.5), 0.5f);
}

TEST(RichTextJson, OutOfRangeSpanSizesKeepTheBoxSize) {
  for (const char* size : {"0", "-4", "1e300"}) {
    // The doubled braces are escapes of fmt and produce single ones. The size is inserted as a
    // bare JSON number, not as a string.
    const auto spans = spans_from_json(json::parse(fmt::format(R"([{{"text":"a","fontSize":{}}}])", size)));
    // Has to stop the test on failure, since the next line indexes the first span.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FALSE(spans[0].style.font_size.has_value()) << size;
  }
}

TEST(RichTextJson, EditorSpans) {
  struct Case {
    const char* name;
    const char* input;
    std::vector<TextSpan> expected;
  };
  SpanStyle styled;
  styled.bold = true;
  styled.underline = true;
  // The alpha of 0.5 is kept on reading, although the hex form used for writing has no room for
  // it.
  styled.color = Color{1, 0, 0, 0.5f};
  styled.font_size = 12.0f;
  SpanStyle sized_outside;
  sized_outside.font_size = 9.0f;
  // Input without spans still gives one empty span. Presence of the key decides about the size: 12
  // inside style beats 30 outside, and a string inside style blocks the outer 9 and leaves no
  // size. A non-number in a colour discards the colour here instead of counting as 0.
  const Case cases[] = {
      {"not an array", "{}", {TextSpan{}}},
      {"empty array", "[]", {TextSpan{}}},
      {"styled",
       R"([{"text":"x","style":{"bold":true,"underline":true,"color":[1,0,0,0.5],"fontSize":12},"fontSize":30}])",
       {TextSpan::with_style("x", styled)}},
      {"colour with a non-number gives none", R"([{"text":"y","style":{"color":[1,"x",0]}}])", {plain("y")}},
      {"size outside style used when style has none", R"([{"text":"z","style":{},"fontSize":9}])",
       {TextSpan::with_style("z", sized_outside)}},
      {"size of style wins even when not a number", R"([{"text":"w","style":{"fontSize":"9"},"fontSize":9}])",
       {plain("w")}},
  };
  for (const auto& c : cases) EXPECT_EQ(spans_from_editor_json(json::parse(c.input)), c.expected) << c.name;
}

}  // namespace
