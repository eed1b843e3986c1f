/*
 * Pins down which JSON values each typed field reader accepts and what it returns for the rest. A
 * missing key, a holder that is no object and a value of the wrong type all read as no value, or
 * as the caller's fallback in the readers that take one. The larger tests are tables of values
 * with expected results, run through several related readers so that their differences show side
 * by side. Text that merely looks like a number or a boolean is not converted.
 */
#include "quillmere/core/json/json_fields.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
namespace fields = quillmere::core::json_fields;

// Each row puts `value` under "k" of an object, or, when `holder` is set, reads "k" of that holder instead
// (a missing member, or a holder that is no object).
template <typename Expected>
struct Row {
  // Shown by SCOPED_TRACE when a check fails, since the rows share one assertion line.
  const char* name;
  json value;
  Expected expected;
  std::optional<json> holder = std::nullopt;
};

// A given holder wins and the row's value is then ignored, which is why such rows simply put null
// there.
json holder_of(const json& value, const std::optional<json>& holder) {
  return holder ? *holder : json{{"k", value}};
}

// An object that lacks "k", as opposed to a holder that is no object at all.
const json missing = json{{"other", 1}};
// The array's element does have a "k", so a reader that looked inside arrays would be caught.
const json not_an_object = json::array({json{{"k", 1}}});
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Expected is deduced when the rows come as a named initializer_list. It cannot be deduced from a
// bare braced list, so such callers spell it out.
template <typename Expected, typename Read>
void expect_rows(Read read, std::initializer_list<Row<Expected>> rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The holder is a temporary that lives until the comparison is done, so a reader may return a
    // view into it here, but the result must not be kept longer.
    EXPECT_EQ(read(holder_of(row.value, row.holder)), row.expected);
  }
}

TEST(JsonFields, MemberIsAnyTypeAndNullOnlyWhenMissing) {
  const json object = {{"a", nullptr}, {"b", json::array()}};
  // A member holding JSON null is found, so the result is a pointer to a null value and not a null
  // pointer.
  ASSERT_NE(fields::member(object, "a"), nullptr);
  EXPECT_TRUE(fields::member(object, "a")->is_null());
  // Comparing addresses shows that the result points into the object itself and is not a copy.
  EXPECT_EQ(fields::member(object, "b"), &object["b"]);
  EXPECT_EQ(fields::member(object, "c"), nullptr);
  EXPECT_EQ(fields::member(not_an_object, "k"), nullptr);
  // This holder is a JSON string whose text equals the key, which still does not make it an object
  // with that member.
  EXPECT_EQ(fields::member(json("k"), "k"), nullptr);
  // The cast selects the overload that takes a pointer; a bare nullptr could also convert to a
  // JSON null value.
  EXPECT_EQ(fields::member(static_cast<const json*>(nullptr), "a"), nullptr);
  EXPECT_EQ(fields::member(&object, "b"), &object["b"]);
}

TEST(JsonFields, MutableMemberChangesTheObject) {
  json object = {{"a", 1}};
  json* found = fields::member(object, "a");
  ASSERT_NE(found, nullptr);
  *found = "changed";
  EXPECT_EQ(object["a"], "changed");
  // A missing key gives null, where operator[] on a non-const object would insert the key.
  EXPECT_EQ(fields::member(object, "b"), nullptr);
  json array = json::array();
  EXPECT_EQ(fields::member(array, "a"), nullptr);
}

TEST(JsonFields, NonNullMemberCountsNullAsMissing) {
  const json object = {{"n", nullptr}, {"z", 0}, {"f", false}, {"s", ""}, {"a", json::array()}};
  EXPECT_EQ(fields::non_null_member(object, "n"), nullptr);
  EXPECT_EQ(fields::non_null_member(object, "missing"), nullptr);
  EXPECT_EQ(fields::non_null_member(not_an_object, "k"), nullptr);
  // Zero, false, empty text and an empty array are real values; only JSON null is treated like a
  // missing member.
  for (const char* key : {"z", "f", "s", "a"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(fields::non_null_member(object, key), &object[key]);
  }
}

TEST(JsonFields, ObjectAndArrayMembersOnlyOfTheirType) {
  const json object = {{"o", json::object()}, {"a", json::array({1})}, {"n", nullptr}, {"s", "x"}};
  EXPECT_EQ(fields::object_member(object, "o"), &object["o"]);
  EXPECT_EQ(fields::object_member(object, "a"), nullptr);
  // A null member is neither an object nor an array, so callers need no separate null check before
  // using the result.
  EXPECT_EQ(fields::object_member(object, "n"), nullptr);
  EXPECT_EQ(fields::object_member(object, "missing"), nullptr);
  EXPECT_EQ(fields::array_member(object, "a"), &object["a"]);
  EXPECT_EQ(fields::array_member(object, "o"), nullptr);
  EXPECT_EQ(fields::array_member(object, "s"), nullptr);
  EXPECT_EQ(fields::array_member(not_an_object, "k"), nullptr);
}

TEST(JsonFields, TextReadersTakeStringsOnly) {
  using Text = std::optional<std::string>;
  // Empty text counts as a value here, which keeps it apart from a missing member. The same rows
  // serve all the owning text readers below.
  const std::initializer_list<Row<Text>> rows = {
      {"String", "abc", "abc"},
      {"EmptyString", "", ""},
      {"Number", 5, std::nullopt},
      {"Null", nullptr, std::nullopt},
      {"Boolean", true, std::nullopt},
      {"ArrayOfText", json::array({"abc"}), std::nullopt},
      {"Missing", nullptr, std::nullopt, missing},
      {"HolderNotAnObject", nullptr, std::nullopt, not_an_object},
  };
  expect_rows([](const json& o) { return fields::optional_string(o, "k"); }, rows);
  expect_rows(
      [](const json& o) -> Text {
        // This reader returns a pointer into the holder, so the text is copied out while the
        // holder still exists.
        const std::string* text = fields::string_member(o, "k");
        return text == nullptr ? Text{} : Text{*text};
      },
      rows);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json holder = holder_of(row.value, row.holder);
    // The fallback replaces only a missing or mistyped value: the EmptyString row reads as "" and
    // not as "fallback".
    EXPECT_EQ(fields::string_or(holder, "k", "fallback"), row.expected.value_or("fallback"));
    EXPECT_EQ(fields::string_or(holder, "k"), row.expected.value_or(""));
    // Here the empty text does turn into no value, the one point where non_empty_string departs
    // from optional_string.
    const Text non_empty = row.expected && !row.expected->empty() ? row.expected : std::nullopt;
    EXPECT_EQ(fields::non_empty_string(holder, "k"), non_empty);
  }
}

// The views follow the same rule as the owning text readers and point into the object itself.
TEST(JsonFields, TextViewsTakeStringsOnlyAndPointIntoTheObject) {
  using View = std::optional<std::string_view>;
  expect_rows<View>([](const json& o) { return fields::optional_string_view(o, "k"); },
                    {
                        {"String", "abc", "abc"},
                        {"EmptyString", "", ""},
                        {"Number", 5, std::nullopt},
                        {"Null", nullptr, std::nullopt},
                        {"ArrayOfText", json::array({"abc"}), std::nullopt},
                        {"Missing", nullptr, std::nullopt, missing},
                        {"HolderNotAnObject", nullptr, std::nullopt, not_an_object},
                    });
  const json object = {{"s", "abc"}, {"n", 1}};
  // Equal data addresses prove that no copy is made, so the view is valid only as long as the
  // object lives and the text is unchanged.
  EXPECT_EQ(fields::optional_string_view(object, "s")->data(), object["s"].get_ref<const std::string&>().data());
  EXPECT_EQ(fields::string_view_or(object, "s", "fallback"), "abc");
  EXPECT_EQ(fields::string_view_or(object, "s").data(), object["s"].get_ref<const std::string&>().data());
  EXPECT_EQ(fields::string_view_or(object, "n", "fallback"), "fallback");
  // Without a given fallback the result is an empty view, so it cannot tell a missing member from
  // empty text.
  EXPECT_EQ(fields::string_view_or(object, "missing"), "");
  EXPECT_EQ(fields::string_view_or(not_an_object, "k", "fallback"), "fallback");
}

TEST(JsonFields, NumberReadersTakeEveryNumberForm) {
  // Integers and fractions alike come back as double, so -3 reads as -3.0, while the text "5" and
  // true are refused.
  expect_rows<std::optional<double>>(
      [](const json& o) { return fields::optional_number(o, "k"); },
      {
          {"Unsigned", 5, 5.0},
          {"Negative", -3, -3.0},
          {"Fraction", 2.5, 2.5},
          {"WholeFloat", 5.0, 5.0},
          {"Large", 1e300, 1e300},
          {"NumericText", "5", std::nullopt},
          {"Boolean", true, std::nullopt},
          {"Null", nullptr, std::nullopt},
          {"Missing", nullptr, std::nullopt, missing},
          {"HolderNotAnObject", nullptr, std::nullopt, not_an_object},
      });
  // Values built in code can hold NaN or infinity, although JSON text has no way to write them.
  const json object = {{"n", 2.5}, {"s", "2.5"}, {"nan", nan}, {"inf", -infinity}};
  EXPECT_EQ(fields::number_or(object, "n", 7.0), 2.5);
  EXPECT_EQ(fields::number_or(object, "s", 7.0), 7.0);
  EXPECT_EQ(fields::number_or(object, "missing", 7.0), 7.0);
  // number_or passes an infinity through; finite_number_or below returns 7.0 for the same member.
  // Code that computes with the result has to pick the reader accordingly.
  EXPECT_EQ(fields::number_or(object, "inf", 7.0), -infinity);
  EXPECT_EQ(fields::finite_number_or(object, "n", 7.0), 2.5);
  EXPECT_EQ(fields::finite_number_or(object, "nan", 7.0), 7.0);
  EXPECT_EQ(fields::finite_number_or(object, "inf", 7.0), 7.0);
  EXPECT_EQ(fields::finite_number_or(object, "s", 7.0), 7.0);
}

// The two 32-bit readers differ only past the float range: one keeps the infinity, one refuses it.
TEST(JsonFields, F32ReadersDifferOnlyPastTheFloatRange) {
  const struct {
    const char* name;
    json value;
    // The result of optional_f32. The largest float is about 3.4e38, so 1e39 becomes infinity and
    // still counts as a value.
    std::optional<float> narrowed;
    // The result of optional_finite_f32, which gives no value for 1e39 and otherwise matches the
    // column above.
    std::optional<float> finite;
  } rows[] = {
      {"Fraction", 0.1, 0.1F, 0.1F},
      {"Integer", -4, -4.0F, -4.0F},
      {"LargestFloat", static_cast<double>(std::numeric_limits<float>::max()),
       std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
      {"PastTheRange", 1e39, std::numeric_limits<float>::infinity(), std::nullopt},
      {"PastTheRangeNegative", -1e39, -std::numeric_limits<float>::infinity(), std::nullopt},
      {"Text", "1", std::nullopt, std::nullopt},
      {"Null", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json object = {{"k", row.value}};
    EXPECT_EQ(fields::optional_f32(object, "k"), row.narrowed);
    // The fallback stands in for a missing result only: for 1e39 f32_or returns infinity, not 9.
    EXPECT_EQ(fields::f32_or(object, "k", 9.0F), row.narrowed.value_or(9.0F));
    EXPECT_EQ(fields::optional_finite_f32(object, "k"), row.finite);
    EXPECT_EQ(fields::finite_f32_or(object, "k", 9.0F), row.finite.value_or(9.0F));
  }
  EXPECT_EQ(fields::f32_or(missing, "k", 9.0F), 9.0F);
  EXPECT_EQ(fields::finite_f32_or(not_an_object, "k", 9.0F), 9.0F);
  // NaN is not equal to itself, so it cannot be a row compared with EXPECT_EQ and is checked on
  // its own.
  EXPECT_TRUE(std::isnan(*fields::optional_f32(json{{"k", nan}}, "k")));
  EXPECT_EQ(fields::optional_finite_f32(json{{"k", nan}}, "k"), std::nullopt);
}

TEST(JsonFields, IntegerReadersTakeIntegerFormOnly) {
  constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();
  constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();
  constexpr auto uint64_max = std::numeric_limits<std::uint64_t>::max();
  // What counts is how the number is stored: 5.0 is whole but held as floating point, so both
  // readers refuse it.
  const struct {
    const char* name;
    json value;
    // Accepts up to 2^64 - 1. A positive value stored as a signed integer is taken too; a negative
    // one is refused rather than wrapped.
    std::optional<std::uint64_t> as_unsigned;
    // Stops at 2^63 - 1. One more, which only the unsigned type can hold, gives no value instead
    // of turning negative.
    std::optional<std::int64_t> as_int64;
  } rows[] = {
      {"Zero", 0, 0, 0},
      {"Positive", 5, 5, 5},
      {"BuiltSignedPositive", json(std::int64_t{5}), 5, 5},
      {"Negative", -1, std::nullopt, -1},
      {"LowestSigned", json(int64_min), std::nullopt, int64_min},
      {"HighestSigned", json(int64_max), static_cast<std::uint64_t>(int64_max), int64_max},
      {"AboveSignedRange", json(static_cast<std::uint64_t>(int64_max) + 1),
       static_cast<std::uint64_t>(int64_max) + 1, std::nullopt},
      {"HighestUnsigned", json(uint64_max), uint64_max, std::nullopt},
      {"WholeFloat", 5.0, std::nullopt, std::nullopt},
      {"Fraction", 5.5, std::nullopt, std::nullopt},
      {"NumericText", "5", std::nullopt, std::nullopt},
      {"Boolean", true, std::nullopt, std::nullopt},
      {"Null", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json object = {{"k", row.value}};
    EXPECT_EQ(fields::optional_unsigned(object, "k"), row.as_unsigned);
    // 77 and -77 occur in no row, so a fallback cannot be mistaken for a value that was read.
    EXPECT_EQ(fields::unsigned_or(object, "k", 77), row.as_unsigned.value_or(77));
    EXPECT_EQ(fields::optional_int64(object, "k"), row.as_int64);
    EXPECT_EQ(fields::int64_or(object, "k", -77), row.as_int64.value_or(-77));
  }
  EXPECT_EQ(fields::unsigned_or(missing, "k", 77), 77U);
  EXPECT_EQ(fields::int64_or(not_an_object, "k", -77), -77);
  // As parsed text, too: the parser's own integer types are what the readers judge.
  EXPECT_EQ(fields::optional_int64(json::parse(R"({"k":9223372036854775808})"), "k"), std::nullopt);
  // 1e3 equals 1000, but the parser stores a number written with an exponent as floating point, so
  // the integer reader refuses it.
  EXPECT_EQ(fields::optional_unsigned(json::parse(R"({"k":1e3})"), "k"), std::nullopt);
}

// The 32-bit reader bounded before narrowing parts from optional_finite_f32 only in the last half unit
// above the largest float, which it refuses and the other rounds down.
TEST(JsonFields, F32WithinRangeRefusesWhatRoundsIntoTheRange) {
  constexpr double largest = std::numeric_limits<float>::max();
  // The next double above the largest float. No float lies there, and the nearest one is the
  // largest float itself, so narrowing first would hide that the value was out of range.
  const double just_above = std::nextafter(largest, infinity);
  const struct {
    const char* name;
    json value;
    // Compared with the limit while still a double, so just_above is already too large and is
    // refused.
    std::optional<float> within_range;
    // Narrowed first and then tested for finiteness, so just_above rounds down to the largest
    // float and passes.
    std::optional<float> finite;
  } rows[] = {
      {"Fraction", 0.5, 0.5F, 0.5F},
      {"Negative", -3, -3.0F, -3.0F},
      {"Largest", largest, std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
      {"NegativeLargest", -largest, -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()},
      {"JustAboveLargest", just_above, std::nullopt, std::numeric_limits<float>::max()},
      {"JustBelowNegativeLargest", -just_above, std::nullopt, -std::numeric_limits<float>::max()},
      {"PastTheRange", 1e39, std::nullopt, std::nullopt},
      {"NaN", nan, std::nullopt, std::nullopt},
      {"Infinity", infinity, std::nullopt, std::nullopt},
      {"Text", "1", std::nullopt, std::nullopt},
      {"Null", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json object = {{"k", row.value}};
    EXPECT_EQ(fields::optional_f32_within_range(object, "k"), row.within_range);
    EXPECT_EQ(fields::optional_finite_f32(object, "k"), row.finite);
  }
  EXPECT_EQ(fields::optional_f32_within_range(missing, "k"), std::nullopt);
  EXPECT_EQ(fields::optional_f32_within_range(not_an_object, "k"), std::nullopt);
}

// Three rules for a non-negative integer, side by side: any integer type, the unsigned type alone, and the
// signed 64-bit range with saturation above it.
TEST(JsonFields, NonNegativeIntegerRulesDifferOnBuiltSignedValuesAndTheSignedRange) {
  constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();
  constexpr auto uint64_max = std::numeric_limits<std::uint64_t>::max();
  // The rows build their values with explicit types, because a plain 5 is stored as signed and 0U
  // as unsigned, and one of the readers tells them apart.
  const struct {
    const char* name;
    json value;
    // Looks at the value alone: 5 is accepted from signed or unsigned storage, and -1 is refused.
    std::optional<std::uint64_t> any_integer;
    // Looks at the storage type, so json(5) built from an int is refused although its value is not
    // negative.
    std::optional<std::uint64_t> stored_unsigned;
    // Values above the signed range are clamped, so 2^63 reads as 2^63 - 1. Negative ones are not
    // clamped to 0 but give no value.
    std::optional<std::int64_t> saturated;
  } rows[] = {
      {"Zero", 0U, 0, 0, 0},
      {"BuiltUnsigned", json(std::uint64_t{5}), 5, 5, 5},
      {"BuiltSigned", json(std::int64_t{5}), 5, std::nullopt, 5},
      {"BuiltInt", json(5), 5, std::nullopt, 5},
      {"Negative", -1, std::nullopt, std::nullopt, std::nullopt},
      {"HighestSigned", json(static_cast<std::uint64_t>(int64_max)), static_cast<std::uint64_t>(int64_max),
       static_cast<std::uint64_t>(int64_max), int64_max},
      {"AboveSignedRange", json(static_cast<std::uint64_t>(int64_max) + 1),
       static_cast<std::uint64_t>(int64_max) + 1, static_cast<std::uint64_t>(int64_max) + 1, int64_max},
      {"HighestUnsigned", json(uint64_max), uint64_max, uint64_max, int64_max},
      {"WholeFloat", 5.0, std::nullopt, std::nullopt, std::nullopt},
      {"NumericText", "5", std::nullopt, std::nullopt, std::nullopt},
      {"Boolean", true, std::nullopt, std::nullopt, std::nullopt},
      {"Null", nullptr, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json object = {{"k", row.value}};
    EXPECT_EQ(fields::optional_unsigned(object, "k"), row.any_integer);
    EXPECT_EQ(fields::optional_stored_unsigned(object, "k"), row.stored_unsigned);
    EXPECT_EQ(fields::optional_saturated_non_negative_int64(object, "k"), row.saturated);
  }
  // Parsed text stores every non-negative integer as unsigned, so there the first two agree.
  const json parsed = json::parse(R"({"k":5,"n":-5,"f":5.0})");
  EXPECT_EQ(fields::optional_stored_unsigned(parsed, "k"), 5U);
  // The parser keeps -5 as a signed integer and 5.0 as floating point, so neither has the unsigned
  // type this reader asks for.
  EXPECT_EQ(fields::optional_stored_unsigned(parsed, "n"), std::nullopt);
  EXPECT_EQ(fields::optional_stored_unsigned(parsed, "f"), std::nullopt);
  EXPECT_EQ(fields::optional_stored_unsigned(missing, "k"), std::nullopt);
  EXPECT_EQ(fields::optional_saturated_non_negative_int64(not_an_object, "k"), std::nullopt);
}

TEST(JsonFields, U32LowBitsWrapsAboveTheRange) {
  // Only the low 32 bits are kept: 0x1'0000'0005 is 2^32 + 5 and reads as 5. The wrap applies to
  // large values only; a negative number is refused.
  const std::initializer_list<Row<std::optional<std::uint32_t>>> rows = {
      {"Zero", 0, 0U},
      {"Largest", json(std::uint64_t{0xFFFF'FFFF}), 0xFFFF'FFFFU},
      {"Wraps", json(std::uint64_t{0x1'0000'0005}), 5U},
      {"BuiltSigned", json(std::int64_t{7}), 7U},
      {"Negative", -1, std::nullopt},
      {"WholeFloat", 5.0, std::nullopt},
      {"NumericText", "5", std::nullopt},
      {"Null", nullptr, std::nullopt},
      {"Missing", nullptr, std::nullopt, missing},
      {"HolderNotAnObject", nullptr, std::nullopt, not_an_object},
  };
  expect_rows([](const json& o) { return fields::optional_u32_low_bits(o, "k"); }, rows);
}

TEST(JsonFields, EntityIdNeedsAGeneration) {
  using quillmere::core::Entity;
  // An id packs the generation into the high 32 bits and the index into the low 32, so (1 << 32) |
  // 7 is index 7 of generation 1. A bare 7 has generation 0 and is no entity. The packed number is
  // refused when given as text, and 2^32 when held as floating point.
  const std::initializer_list<Row<std::optional<Entity>>> rows = {
      {"GenerationOneIndexSeven", (std::uint64_t{1} << 32) | 7, Entity::from_parts(7, 1)},
      {"ZeroGeneration", 7, std::nullopt},
      {"Negative", -1, std::nullopt},
      {"FloatForm", static_cast<double>(std::uint64_t{1} << 32), std::nullopt},
      {"Text", "4294967303", std::nullopt},
      {"Missing", nullptr, std::nullopt, missing},
  };
  expect_rows([](const json& o) { return fields::entity_id(o, "k"); }, rows);
}

TEST(JsonFields, BooleanReadersTakeJsonBooleansOnly) {
  // There is no notion of truthiness: 1 and "true" are not booleans and read as no value.
  const std::initializer_list<Row<std::optional<bool>>> rows = {
      {"True", true, true},
      {"False", false, false},
      {"One", 1, std::nullopt},
      {"TrueText", "true", std::nullopt},
      {"Null", nullptr, std::nullopt},
      {"Missing", nullptr, std::nullopt, missing},
      {"HolderNotAnObject", nullptr, std::nullopt, not_an_object},
  };
  expect_rows([](const json& o) { return fields::optional_bool(o, "k"); }, rows);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json holder = holder_of(row.value, row.holder);
    // With true as the fallback, a stored false stays false while null, 1 and a missing key become
    // true, so the two cases cannot be confused.
    EXPECT_EQ(fields::bool_or(holder, "k", true), row.expected.value_or(true));
    // Equivalent to a fallback of false: anything but a stored true, including "true" and 1,
    // answers no.
    EXPECT_EQ(fields::is_true(holder, "k"), row.expected.value_or(false));
  }
}

// A holder given by pointer reads as its value does, and an absent one as a holder without the key.
TEST(JsonFields, AbsentHoldersReadAsMissing) {
  const json object = {{"s", "abc"}, {"e", ""}, {"n", 2.5}, {"i", -4}, {"b", true}};
  // Lets a caller pass on the result of an earlier lookup, such as object_member, without testing
  // it for null first.
  const json* absent = nullptr;
  // The pointer leads to the string inside the object, so the pointer form of the call makes no
  // copy either.
  EXPECT_EQ(fields::string_member(&object, "s"), &object["s"].get_ref<const std::string&>());
  EXPECT_EQ(fields::string_member(absent, "s"), nullptr);
  EXPECT_EQ(fields::optional_string(&object, "s"), "abc");
  EXPECT_EQ(fields::optional_string(absent, "s"), std::nullopt);
  EXPECT_EQ(fields::string_or(&object, "s", "fallback"), "abc");
  EXPECT_EQ(fields::string_or(&object, "n", "fallback"), "fallback");
  EXPECT_EQ(fields::string_or(absent, "s", "fallback"), "fallback");
  EXPECT_EQ(fields::string_or(absent, "s"), "");
  EXPECT_EQ(fields::non_empty_string(&object, "s"), "abc");
  // Empty text and an absent holder give the same answer here, whereas optional_string would keep
  // them apart.
  EXPECT_EQ(fields::non_empty_string(&object, "e"), std::nullopt);
  EXPECT_EQ(fields::non_empty_string(absent, "s"), std::nullopt);
  EXPECT_EQ(fields::optional_number(&object, "n"), 2.5);
  EXPECT_EQ(fields::optional_number(&object, "s"), std::nullopt);
  EXPECT_EQ(fields::optional_number(absent, "n"), std::nullopt);
  EXPECT_EQ(fields::number_or(&object, "n", 7.0), 2.5);
  EXPECT_EQ(fields::number_or(absent, "n", 7.0), 7.0);
  EXPECT_EQ(fields::int64_or(&object, "i", 9), -4);
  // 2.5 is a number but not in integer form, so the fallback is used and nothing is rounded.
  EXPECT_EQ(fields::int64_or(&object, "n", 9), 9);
  EXPECT_EQ(fields::int64_or(absent, "i", 9), 9);
  EXPECT_TRUE(fields::is_true(&object, "b"));
  EXPECT_FALSE(fields::is_true(&object, "s"));
  EXPECT_FALSE(fields::is_true(absent, "b"));
  // The pointer is valid but its target is an array, which reads like a holder without the key.
  EXPECT_EQ(fields::optional_string(&not_an_object, "k"), std::nullopt);
}

}  // namespace
