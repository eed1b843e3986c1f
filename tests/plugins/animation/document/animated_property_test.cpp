/*
 * Feeds JSON text to the readers of one animated property and of a layer's transform, and checks
 * the value or the error that comes back. Two small wrappers bind each reader to the shared text
 * helper, and the table of faults goes through both. The tests after it cover what a successful
 * read keeps, which fields may be absent or null, and the array form, in which fields go by
 * position. The last test carries on to the parse functions, which turn a transform that was read
 * into values with defaults filled in.
 */
#include "document/read/animated_property.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "document/model/transform.hpp"
#include "lottie_test_support.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using test::ExpectedFault;
using test::read_text_with;
using Kind = LottieReadErrorKind;

LottieRead<AnimatedProperty> read_property(std::string_view text) {
  return read_text_with(text, animated_property_from_content);
}

LottieRead<LottieTransform> read_transform(std::string_view text) {
  return read_text_with(text, read_lottie_transform);
}

// One row of the fault table. The message is given without the position that ends it;
// FaultEndsWithItsPositionInTheText covers that part.
struct PropertyFault {
  const char* name;
  bool transform;  // read as a layer's "ks", else as one property
  const char* text;
  ExpectedFault fault;
};

// The order of checks matters where a text has two faults. In the row with `a` repeated as true,
// the repeat is reported and not the wrong type, so the key is judged before its value is read. A
// split position fails at its `x`, which is a map where a string is expected, before the absent
// `k` is noticed.
TEST(LottieAnimatedPropertyRead, FaultsNameTheKeyOrTheExpectation) {
  // Integers must fit 32 bits: 3000000000 is above 2147483647, and -2147483649 is one below the
  // lowest value. Too short an array reports the index of the first item it cannot do without. For
  // `[]` that is 1 and not 0, since `a` at index 0 has a default and `k` at index 1 has none. Too
  // long an array reports its full length.
  const std::vector<PropertyFault> cases = {
      {"property without k", false, R"({"a": 0})", {Kind::MissingField, "missing field `k`"}},
      {"k matched by case", false, R"({"K": 1})", {Kind::MissingField, "missing field `k`"}},
      {"a twice", false, R"({"a": 0, "a": 1, "k": 1})", {Kind::DuplicateField, "duplicate field `a`"}},
      {"repeat judged before its value", false, R"({"k": 1, "a": 0, "a": true})",
       {Kind::DuplicateField, "duplicate field `a`"}},
      {"k twice", false, R"({"k": 1, "k": 1})", {Kind::DuplicateField, "duplicate field `k`"}},
      {"a as a float", false, R"({"a": 1.0, "k": 1})",
       {Kind::InvalidType, "invalid type: floating point `1.0`, expected i32"}},
      {"a with an exponent", false, R"({"a": 1e0, "k": 1})",
       {Kind::InvalidType, "invalid type: floating point `1.0`, expected i32"}},
      {"a as a flag", false, R"({"a": true, "k": 1})", {Kind::InvalidType, "invalid type: boolean `true`, expected i32"}},
      {"a as text", false, R"({"a": "1", "k": 1})", {Kind::InvalidType, "invalid type: string \"1\", expected i32"}},
      {"a as null", false, R"({"a": null, "k": 1})", {Kind::InvalidType, "invalid type: null, expected i32"}},
      {"ix beyond i32", false, R"({"k": 1, "ix": 3000000000})",
       {Kind::InvalidValue, "invalid value: integer `3000000000`, expected i32"}},
      {"a below i32", false, R"({"k": 1, "a": -2147483649})",
       {Kind::InvalidValue, "invalid value: integer `-2147483649`, expected i32"}},
      {"x as a number", false, R"({"k": 1, "x": 5})", {Kind::InvalidType, "invalid type: integer `5`, expected a string"}},
      {"property as a number", false, "7", {Kind::InvalidType, "invalid type: integer `7`, expected struct AnimatedProperty"}},
      {"short property array", false, "[0, [1, 2]]",
       {Kind::InvalidLength, "invalid length 2, expected struct AnimatedProperty with 4 elements"}},
      {"empty property array", false, "[]",
       {Kind::InvalidLength, "invalid length 1, expected struct AnimatedProperty with 4 elements"}},
      {"property array with null a", false, "[null, 1, null, null]",
       {Kind::InvalidType, "invalid type: null, expected i32"}},
      {"long property array", false, "[0, 1, null, null, 5]",
       {Kind::InvalidLength, "invalid length 5, expected 4 elements in sequence"}},
      {"transform member a number", true, R"({"p": 7})",
       {Kind::InvalidType, "invalid type: integer `7`, expected struct AnimatedProperty"}},
      {"transform as text", true, R"("t")",
       {Kind::InvalidType, "invalid type: string \"t\", expected struct LottieTransform"}},
      {"six-item transform", true, "[null, null, null, null, null, null]",
       {Kind::InvalidLength, "invalid length 6, expected struct LottieTransform with 7 elements"}},
      {"eight-item transform", true, "[null, null, null, null, null, null, null, null]",
       {Kind::InvalidLength, "invalid length 8, expected 7 elements in sequence"}},
      {"split position", true, R"({"p": {"x": {"a": 0, "k": 1}, "y": {"a": 0, "k": 2}}})",
       {Kind::InvalidType, "invalid type: map, expected a string"}},
      {"transform key twice", true, R"({"p": null, "r": {"k": 0}, "p": null})", {Kind::DuplicateField, "duplicate field `p`"}},
      {"fault inside a transform member", true, R"({"o": {"a": 1}})", {Kind::MissingField, "missing field `k`"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The error is copied out, because the result of the read is a temporary that ends with this
    // statement.
    const LottieReadError error = row.transform ? read_transform(row.text).error() : read_property(row.text).error();
    test::expect_fault(error, row.fault);
  }
}

TEST(LottieAnimatedPropertyRead, FaultEndsWithItsPositionInTheText) {
  const auto property = read_property("{\"k\": 1,\n \"a\": 0, \"a\": 1}");
  ASSERT_FALSE(property);
  // Lines and columns count from 1. In the second line the space is column 1 and the repeated key
  // takes columns 10 to 12, so the position is that of its closing quote: the fault is raised as
  // soon as the key has been read.
  EXPECT_EQ(property.error().message, "duplicate field `a` at line 2, column 12");
}

TEST(LottieAnimatedPropertyRead, ObjectKeepsKWholeWithItsNumberKinds) {
  // The unknown key `q` appears twice without a fault: repeats are refused for known fields, while
  // other keys are skipped.
  const auto property = read_property(R"({"ix": 4, "x": "expr", "q": [1], "q": {}, "a": 1, "k": [3, -2, 0.5, {"z": 1, "z": 2}]})");
  ASSERT_TRUE(property) << property.error().message;
  EXPECT_EQ(property->a, 1);
  EXPECT_EQ(property->x, "expr");
  EXPECT_EQ(property->ix, 4);
  ASSERT_EQ(property->k.size(), 4u);
  EXPECT_TRUE(property->k[0].is_number_unsigned());
  // is_number_integer() is true for unsigned numbers as well, so the second half is what shows
  // that -2 is kept as a signed one.
  EXPECT_TRUE(property->k[1].is_number_integer() && !property->k[1].is_number_unsigned());
  EXPECT_TRUE(property->k[2].is_number_float());
  // Inside `k` the content is taken as plain JSON, so the rule against repeated keys does not
  // reach it.
  EXPECT_EQ(property->k[3], nlohmann::json({{"z", 2}})) << "a key repeated inside k keeps its last value";
}

// `k` must be there but may be null, which is then its value. For `x` and `ix` null means the same
// as absent, and `a` falls back to 0 when absent; a null `a` is a fault, as the table shows.
TEST(LottieAnimatedPropertyRead, AbsentAndNullFieldsTakeTheirDefaults) {
  const auto property = read_property(R"({"k": null, "x": null, "ix": null})");
  ASSERT_TRUE(property) << property.error().message;
  EXPECT_EQ(*property, (AnimatedProperty{0, nullptr, std::nullopt, std::nullopt}));
}

TEST(LottieAnimatedPropertyRead, ArrayFormTakesFieldsByPosition) {
  // The positions are a, k, x, ix. All four must be given, so the optional ones at the end are
  // written as null.
  const auto property = read_property("[0, [1, 2], null, null]");
  ASSERT_TRUE(property) << property.error().message;
  EXPECT_EQ(*property, (AnimatedProperty{0, nlohmann::json::array({1, 2}), std::nullopt, std::nullopt}));
  const auto full = read_property(R"([2, 5, "x", -1])");
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(*full, (AnimatedProperty{2, 5, "x", -1}));
}

TEST(LottieTransformRead, NullAndAbsentMembersLeaveFieldsEmpty) {
  const auto nulls = read_transform("[null, null, null, null, null, null, null]");
  ASSERT_TRUE(nulls) << nulls.error().message;
  EXPECT_EQ(*nulls, LottieTransform{});
  // The object form and the array form can be mixed: `r` is an array inside an object, and its 45
  // is `k` by position. The unknown `zz` may repeat, as in a property.
  const auto object = read_transform(R"({"a": null, "zz": 1, "zz": 2, "r": [0, 45, null, null], "sk": {"k": 0}})");
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_FALSE(object->a);
  ASSERT_TRUE(object->r);
  EXPECT_EQ(object->r->k, 45);
  EXPECT_TRUE(object->sk);
  EXPECT_FALSE(object->p || object->s || object->o || object->sa);
}

TEST(LottieTransformDefaults, OnlyEmptyFieldsTakeTheDefaults) {
  const auto empty = read_transform("{}");
  ASSERT_TRUE(empty) << empty.error().message;
  // An absent scale means 100 on both axes and an absent opacity 100, so an empty transform leaves
  // the layer as it is.
  EXPECT_EQ(parse_layer_transform(*empty), (ParsedTransform{Vec2{0, 0}, Vec2{0, 0}, Vec2{100, 100}, 0.0f}));
  EXPECT_EQ(parse_layer_opacity(*empty), AnimatedScalar{100.0f});

  // Defaults stand in for absent fields, not for unusable ones. A single number where the scale
  // needs two gives (0, 0), and a text as opacity gives 0; neither goes back to 100.
  const auto unusable = read_transform(R"({"s": {"a": 0, "k": 100}, "o": {"k": "full"}})");
  ASSERT_TRUE(unusable) << unusable.error().message;
  EXPECT_EQ(parse_layer_transform(*unusable).scale, (AnimatedVec2{Vec2{0, 0}}));
  EXPECT_EQ(parse_layer_opacity(*unusable), AnimatedScalar{0.0f});

  // The position has a third number, 9, which is dropped: two are taken.
  const auto given = read_transform(R"({"a": {"k": [1, 2]}, "p": {"k": [3, 4, 9]}, "s": {"k": [50, 60]}, "r": {"k": 90}, "o": {"k": 40}})");
  ASSERT_TRUE(given) << given.error().message;
  EXPECT_EQ(parse_layer_transform(*given), (ParsedTransform{Vec2{1, 2}, Vec2{3, 4}, Vec2{50, 60}, 90.0f}));
  EXPECT_EQ(parse_layer_opacity(*given), AnimatedScalar{40.0f});
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
