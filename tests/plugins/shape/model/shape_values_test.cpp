/*
 * Checks the small functions that turn record values into shape values and back: sizes, stroke
 * styles, colours, kind names and the text area of a shape in bounds mode. They need no world, so
 * the tests are mostly tables of input and expected result, with the input or a case name as the
 * failure message. The tables pin the fallbacks above all, since a bad value gives a default in
 * some functions and an empty optional in others.
 */
#include "model/shape_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/shape_kinds.hpp"
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::Geometry;
using nlohmann::json;

// The defaults are 100 by 80 throughout, so either number in a result shows that the record gave
// nothing usable for that side. A "size" that is no array does not end the search: {"size": "big",
// "width": 50} still takes 50 from "width" and gives 50 by 80.
TEST(ReadShapeSize, TakesSizeArrayThenWidthAndHeight) {
  struct Case {
    const char* name;
    json record;
    ShapeSize expected;
  };
  const Case cases[] = {
      {"one element keeps the default height", {{"size", {200}}}, {200, 80}},
      {"empty array gives both defaults", {{"size", json::array()}}, {100, 80}},
      {"non-number element takes its default", {{"size", {"a", 30}}}, {100, 30}},
      {"size not an array falls through", {{"size", "big"}, {"width", 50}}, {50, 80}},
      {"string width is the default", {{"width", "50"}}, {100, 80}},
      {"array wins over width", {{"size", {10, 20}}, {"width", 50}, {"height", 60}}, {10, 20}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_shape_size(c.record, 100, 80), c.expected) << c.name;
  }
}

// The whole word has to match, in whatever case: "nones" and the empty string are ordinary values,
// and so is false.
TEST(IsNullOrNone, NullAndNoneInAnyCase) {
  EXPECT_TRUE(is_null_or_none(json(nullptr)));
  EXPECT_TRUE(is_null_or_none(json("None")));
  EXPECT_TRUE(is_null_or_none(json("NONE")));
  EXPECT_FALSE(is_null_or_none(json("")));
  EXPECT_FALSE(is_null_or_none(json(false)));
  EXPECT_FALSE(is_null_or_none(json("nones")));
}

// A null pointer stands for an absent value and gives solid. Unlike "none", style names depend on
// case, so "Dashed" falls back to solid just as the number 2 does.
TEST(ParseStrokeStyle, ExactNamesOnly) {
  const json dashed = "dashed", dotted = "dotted", wavy = "wavy", capital = "Dashed", number = 2;
  EXPECT_EQ(parse_stroke_style(nullptr), stroke_solid);
  EXPECT_EQ(parse_stroke_style(&dashed), stroke_dashed);
  EXPECT_EQ(parse_stroke_style(&dotted), stroke_dotted);
  EXPECT_EQ(parse_stroke_style(&wavy), stroke_wavy);
  EXPECT_EQ(parse_stroke_style(&capital), stroke_solid);
  EXPECT_EQ(parse_stroke_style(&number), stroke_solid);
}

// Each channel is clamped, scaled to 255 and rounded: 0.5 becomes 127.5 and then 80 in hex. Alpha
// is judged after rounding, so 0.999 gives 254.7, rounds to 255 and is left out as opaque. NaN is
// written as 00.
TEST(FormatHexRgba, RoundsClampsAndDropsOpaqueAlpha) {
  struct Case {
    utils::Color color;
    const char* expected;
  };
  const Case cases[] = {
      {{1, 0.5f, 0, 1}, "#FF8000"},
      {{0, 0, 0, 0.5f}, "#00000080"},
      {{0.5f, 0.5f, 0.5f, 0.999f}, "#808080"},
      {{2, -1, 0, 1}, "#FF0000"},
      {{std::nanf(""), 0, 0, 1}, "#000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_hex_rgba(c.color), c.expected);
}

// The number of characters after the leading "#" signs picks the layout, and missing digits count
// as leading zeros: "ff" is 0000FF, which is blue. A sign with no digits after it gives no colour.
TEST(ParseOptionalHexColor, RgbUpToSixDigitsRgbaFromSeven) {
  struct Case {
    const char* text;
    std::optional<utils::Color> expected;
  };
  const Case cases[] = {
      {"none", std::nullopt},
      {"NoNe", std::nullopt},
      {"#FF0000", utils::Color{1, 0, 0, 1}},
      {"##00ff00", utils::Color{0, 1, 0, 1}},
      {"+00ff", utils::Color{0, 0, 1, 1}},
      // The "+" counts towards the length: seven characters read as RGBA.
      {"+0000ff", utils::Color{0, 0, 0, 1}},
      {"ff", utils::Color{0, 0, 1, 1}},
      {"#ff000080", utils::Color{1, 0, 0, 128.0f / 255}},
      {"#1ff000080", std::nullopt},  // beyond 32 bits
      {"#xyz", std::nullopt},
      {"#", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_optional_hex_color(c.text);
    // Stops the test on a mismatch, because the lines below read the expected colour whenever a
    // parsed one is there, and that is valid only if both are present.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
      EXPECT_FLOAT_EQ(parsed->r, c.expected->r) << c.text;
      EXPECT_FLOAT_EQ(parsed->g, c.expected->g) << c.text;
      EXPECT_FLOAT_EQ(parsed->b, c.expected->b) << c.text;
      EXPECT_FLOAT_EQ(parsed->a, c.expected->a) << c.text;
    }
  }
}

// Takes the same digits differently from parse_optional_hex_color: eight digits are not RGBA here,
// so the last two are blue and not alpha. Colour names are not known, and "red" gives nothing.
TEST(ParseLabelColor, LowTwentyFourBitsAsRgb) {
  EXPECT_EQ(parse_label_color("#FF8000"), (utils::Color{1, 128.0f / 255, 0, 1}));
  EXPECT_EQ(parse_label_color("ff8000"), (utils::Color{1, 128.0f / 255, 0, 1}));
  // Eight digits: the top byte is dropped, alpha stays 1.
  EXPECT_EQ(parse_label_color("#11FF8000"), (utils::Color{1, 128.0f / 255, 0, 1}));
  EXPECT_EQ(parse_label_color("red"), std::nullopt);
  EXPECT_EQ(parse_label_color(""), std::nullopt);
}

// Reading and writing are not symmetric: "rhombus" is read as diamond and written back as
// "diamond", so an alias does not survive a round trip. An unknown name gives nothing, whereas an
// unknown kind number is written as "rect".
TEST(ShapeKinds, NamesAreExactAndAliasesWriteTheirKind) {
  struct Case {
    const char* read;
    std::uint32_t kind;
    const char* written;
  };
  const Case cases[] = {
      {"rounded_rect", Geometry::rounded_rect, "roundedRect"}, {"database", Geometry::db, "db"},
      {"callout", Geometry::speech_bubble, "speechBubble"},    {"plus", Geometry::cross, "cross"},
      {"doubleArrow", Geometry::arrow_both, "arrowBoth"},      {"rhombus", Geometry::diamond, "diamond"},
      {"arrow-left", Geometry::arrow_left, "arrowLeft"},       {"speech_bubble", Geometry::speech_bubble, "speechBubble"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(shape_kind_from_name(c.read), c.kind) << c.read;
    EXPECT_EQ(shape_kind_name(c.kind), c.written) << c.read;
  }
  EXPECT_EQ(shape_kind_from_name("Rect"), std::nullopt);
  EXPECT_EQ(shape_kind_from_name("hexagonal"), std::nullopt);
  EXPECT_EQ(shape_kind_name(99), "rect");
}

// The inset is taken once from each full side, half at either edge: 100 by 50 less 4 is 96 by 46,
// and a side stops at 0. The speech bubble's 94 is 96 less 2, and its centre moves up by 12, half
// of the 24 left below.
TEST(BoundsTextArea, InsetByStrokeForBoxKindsOnly) {
  struct Case {
    const char* name;
    Geometry geometry;
    float inset;
    TextArea expected;
  };
  const Case cases[] = {
      {"rect wider inset than the box", {Geometry::rect, {100, 50, 0}}, 120, {0, 0, {0, 0}}},
      {"rounded rect", {Geometry::rounded_rect, {100, 50, 8}}, 4, {96, 46, {0, 0}}},
      {"speech bubble keeps to the upper part", {Geometry::speech_bubble, {160, 120, 0}}, 2, {158, 94, {0, -12}}},
      {"circle ignores the inset", {Geometry::circle, {30, 0, 0}}, 50, {60, 60, {0, 0}}},
      {"cloud takes its extent", {Geometry::cloud, {100, 100, 0}}, 3, {113, 86, {0, 0}}},
  };
  for (const Case& c : cases) {
    const TextArea area = bounds_text_area(c.geometry, c.inset);
    EXPECT_NEAR(area.width, c.expected.width, 1e-4) << c.name;
    EXPECT_NEAR(area.height, c.expected.height, 1e-4) << c.name;
    EXPECT_NEAR(area.offset.x, c.expected.offset.x, 1e-4) << c.name;
    EXPECT_NEAR(area.offset.y, c.expected.offset.y, 1e-4) << c.name;
  }
  const Geometry db{Geometry::db, {120, 80, 0}};
  // For a database only the width is reduced beforehand, 120 - 4 = 116; the full sides are passed
  // beside it.
  EXPECT_EQ(bounds_text_area(db, 4), db_text_area(116, 120, 80));
}

}  // namespace
}  // namespace quillmere::plugins::shape
