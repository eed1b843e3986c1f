/*
 * Checks how the items of a shape list are read from JSON text into the `LottieShape` variant, and
 * which fault is reported when one can't be read. Each test writes items as raw text and sends
 * them through the reader for a layer's list or the reader for a group's list. Good readings are
 * compared by variant index, by field or as whole records; bad ones by fault kind and message.
 * Single items go through a helper that wraps them in a list and unwraps the result, while the
 * fault tables hold whole lists.
 */
#include "document/read/shape_items.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lottie_test_support.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using test::ExpectedFault;
using Kind = LottieReadErrorKind;

// A layer's "shapes" (text tags only) or a group's "it" (positions too).
enum class List { Shapes, It };

// Both kinds of list share one parse path and differ only in the reader passed to it, so the same
// text can be tried as either.
LottieRead<std::vector<LottieShape>> read_list_text(std::string_view text, List list) {
  return test::read_text_with(text, list == List::Shapes ? read_shape_list_from_text : read_shape_list_from_value);
}

// The single item of a one-item list.
LottieRead<LottieShape> read_item(std::string_view item, List list = List::Shapes) {
  // The item is read as a list of one, so a fault comes back just as the list reader reports it.
  // Text with a comma between two items would give two shapes and is caught by the size check
  // below.
  auto shapes = read_list_text("[" + std::string(item) + "]", list);
  if (!shapes) return std::unexpected(std::move(shapes.error()));
  if (shapes->size() != 1) {
    ADD_FAILURE() << "expected one item";
    // The failure is already recorded by now; the default error only tells the caller that there
    // is no shape.
    return std::unexpected(LottieReadError{});
  }
  return std::move(shapes->front());
}

// Reads one item and demands that it hold `Record`. Both failures are non-fatal and give back a
// default record, so the caller's later checks still run and may fail too: the first message is
// the one to look at.
template <typename Record>
Record read_as(std::string_view item, List list = List::Shapes) {
  auto shape = read_item(item, list);
  if (!shape) {
    ADD_FAILURE() << shape.error().message;
    return {};
  }
  // Checked first because `std::get` throws on the wrong alternative, which would end the test
  // without naming the index that was found.
  if (!std::holds_alternative<Record>(*shape)) {
    ADD_FAILURE() << "another kind, index " << shape->index();
    return {};
  }
  return std::get<Record>(std::move(*shape));
}

// The property that `{"k": ...}` alone reads as: the first member is 0 and the two optional
// members are empty. The array form `[0, k, null, null]` gives the same value.
AnimatedProperty static_property(nlohmann::json k) { return {0, std::move(k), std::nullopt, std::nullopt}; }

TEST(LottieShapeTags, SelectTheKindByTextOrByPosition) {
  struct Case {
    const char* name;
    std::string item;
    List list;
    std::size_t index;
  };
  // `index` is the place of the alternative in the variant: `gr` is 0, `el` is 3, `rd` is 13, and
  // 14 is the unknown kind. Text tags that differ by case or by a trailing space fall to 14, as
  // does the position 99. The members of an unknown item are not checked, so `"it": 3` passes
  // there although a group would reject it.
  const std::vector<Case> cases = {
      {"tag first", R"({"ty": "el", "p": {"k": 1}, "s": {"k": 2}})", List::Shapes, 3},
      {"tag last", R"({"p": {"k": 1}, "s": {"k": 2}, "ty": "el"})", List::Shapes, 3},
      {"unknown text", R"({"ty": "zz", "p": 5, "nm": null, "it": 3})", List::Shapes, 14},
      {"tags match by case", R"({"ty": "GR", "it": "x"})", List::Shapes, 14},
      {"tags match exactly", R"({"ty": "gr "})", List::It, 14},
      {"hidden member ignored", R"({"ty": "gr", "hd": true})", List::Shapes, 0},
      {"position 3 in a group", R"({"ty": 3, "p": {"k": 1}, "s": {"k": 2}})", List::It, 3},
      {"position 0 in a group", R"({"ty": 0})", List::It, 0},
      {"position 14 in a group", R"({"ty": 14, "x": 1})", List::It, 14},
      {"position 99 in a group", R"({"ty": 99})", List::It, 14},
      {"every text tag", R"(["rd", "", {"k": 1}])", List::Shapes, 13},
      {"array form merge", R"(["mm"])", List::Shapes, 12},
      {"array form unknown", R"(["zz"])", List::Shapes, 14},
      {"array form group", R"(["gr"])", List::Shapes, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto shape = read_item(row.item, row.list);
    // The message is streamed only when the assertion fails, so `error()` is not touched on a good
    // reading. A failing row ends the test and leaves the later rows untried.
    ASSERT_TRUE(shape) << shape.error().message;
    EXPECT_EQ(shape->index(), row.index);
  }
}

// The order of `tags` is the point of the test: an entry's index must equal both the variant index
// and the number that selects the same kind inside a group. Adding a kind in the middle would
// shift every later one.
TEST(LottieShapeTags, EveryTextTagSelectsItsPosition) {
  const std::vector<std::string> tags = {"gr", "sh", "rc", "el", "sr", "fl", "st",
                                         "gf", "gs", "tr", "tm", "rp", "mm", "rd"};
  // Object items with every field a record may require, so that each kind reads; "r" is an integer of some
  // kinds and a property of others, so it is given only where it is required.
  const std::string all_fields =
      R"("ks": {"k": 1}, "p": {"k": 1}, "s": {"k": 1}, "pt": {"k": 1}, "or": {"k": 1}, "c": {"k": 1},
         "o": {"k": 1}, "w": {"k": 1}, "e": {"k": 1}, "g": {"p": 2, "k": {"k": 1}}, "tr": {})";
  for (std::size_t index = 0; index < tags.size(); ++index) {
    SCOPED_TRACE(tags[index]);
    const std::string fields = all_fields + (tags[index] == "rd" ? R"(, "r": {"k": 1})" : "");
    // For `el` the pieces join to `{"ty": "el", "ks": ..., "tr": {}}`. Keys that an ellipse does
    // not list are passed over, which lets one set of fields serve all the kinds.
    const auto shape = read_item(R"({"ty": ")" + tags[index] + R"(", )" + fields + "}");
    ASSERT_TRUE(shape) << shape.error().message;
    EXPECT_EQ(shape->index(), index);
    // The same item with a number as its tag, such as `"ty": 3` for `el`, must give an equal
    // record: the way the tag is written affects nothing but the choice of kind.
    const auto by_position = read_item(R"({"ty": )" + std::to_string(index) + ", " + fields + "}", List::It);
    ASSERT_TRUE(by_position) << by_position.error().message;
    EXPECT_EQ(*by_position, *shape);
  }
}

// The text includes the list's own brackets, so a row can also break the list itself, as a bare
// `{"ty": "gr"}` does.
struct ShapeListFault {
  const char* name;
  std::string text;  // the whole list
  List list;
  ExpectedFault fault;
};

void expect_list_faults(const std::vector<ShapeListFault>& cases) {
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto shapes = read_list_text(row.text, row.list);
    // A fatal check inside a helper returns from the helper only: the remaining rows are skipped,
    // but the calling test goes on.
    ASSERT_FALSE(shapes);
    test::expect_fault(shapes.error(), row.fault);
  }
}

TEST(LottieShapeTags, MalformedTagsAndItemsFailTheList) {
  const ExpectedFault position_in_shapes{Kind::InvalidType, "invalid type: integer `3`, expected variant identifier"};
  // The rows also fix which fault wins. A bad tag is reported ahead of a bad member even when the
  // member comes first in the text, as with `"nm": 5` before `"ty": false`. Among items, the first
  // failing one decides: the missing `c` of the second item is reported, not the doubled tag of
  // the third. An empty array item counts as an item without a tag.
  expect_list_faults({
      {"position in shapes", R"([{"ty": 3}])", List::Shapes, position_in_shapes},
      {"position in shapes array form", R"([[3]])", List::Shapes, position_in_shapes},
      {"negative in shapes", R"([{"ty": -1}])", List::Shapes,
       {Kind::InvalidType, "invalid type: integer `-1`, expected variant identifier"}},
      {"negative in it", R"([{"ty": -1}])", List::It,
       {Kind::InvalidType, "invalid type: integer `-1`, expected variant identifier"}},
      {"fraction in it", R"([{"ty": 1.5}])", List::It,
       {Kind::InvalidType, "invalid type: floating point `1.5`, expected variant identifier"}},
      {"flag in it", R"([{"ty": true}])", List::It,
       {Kind::InvalidType, "invalid type: boolean `true`, expected variant identifier"}},
      {"null in shapes", R"([{"ty": null}])", List::Shapes,
       {Kind::InvalidType, "invalid type: null, expected variant identifier"}},
      {"object in it", R"([{"ty": {}}])", List::It, {Kind::InvalidType, "invalid type: map, expected variant identifier"}},
      {"two tags", R"([{"ty": "gr", "ty": "gr"}])", List::Shapes, {Kind::DuplicateField, "duplicate field `ty`"}},
      {"no tag", R"([{"nm": "x"}])", List::Shapes, {Kind::MissingField, "missing field `ty`"}},
      {"empty array item", R"([[]])", List::It, {Kind::MissingField, "missing field `ty`"}},
      {"text item", R"(["x"])", List::Shapes,
       {Kind::InvalidType, "invalid type: string \"x\", expected internally tagged enum LottieShape"}},
      {"null item", R"([null])", List::It,
       {Kind::InvalidType, "invalid type: null, expected internally tagged enum LottieShape"}},
      {"list not an array", R"({"ty": "gr"})", List::Shapes, {Kind::InvalidType, "invalid type: map, expected a sequence"}},
      {"it null", R"([{"ty": "gr", "it": null}])", List::Shapes,
       {Kind::InvalidType, "invalid type: null, expected a sequence"}},
      {"malformed tag before a malformed member", R"([{"nm": 5, "ty": false}])", List::Shapes,
       {Kind::InvalidType, "invalid type: boolean `false`, expected variant identifier"}},
      {"first failing item fails the list", R"([{"ty": "gr"}, {"ty": "fl"}, {"ty": "zz", "ty": 1}])", List::Shapes,
       {Kind::MissingField, "missing field `c`"}},
  });
}

TEST(LottieShapeArrayForm, ValuesAfterTheTagAreFieldsByPosition) {
  // After the tag come `nm`, `p` and `s`. The last value is itself a property in array form, so
  // both spellings of a property are covered by one item.
  const auto ellipse = read_as<ShapeEllipse>(R"(["el", "E", {"k": [1, 2]}, [0, [3, 4], null, null]])");
  EXPECT_EQ(ellipse, (ShapeEllipse{"E", static_property(nlohmann::json::array({1, 2})),
                                   static_property(nlohmann::json::array({3, 4}))}));
  EXPECT_EQ(read_as<ShapeGroup>(R"(["gr"])"), ShapeGroup{});
  // The nested `["zz"]` shows that items within a group may use the array form as well, and the
  // trailing 3 lands in `bm`.
  EXPECT_EQ(read_as<ShapeGroup>(R"(["gr", "G", [["zz"]], 3])"), (ShapeGroup{"G", {LottieShape{ShapeUnknown{}}}, 3}));
  EXPECT_EQ(read_as<ShapeMerge>(R"(["mm"])"), (ShapeMerge{"", 1}));
  EXPECT_EQ(read_as<ShapeMerge>(R"({"ty": "mm"})"), (ShapeMerge{"", 1}));
  // Eight values follow the tag: the name and seven properties, where `null` stands for an absent
  // one. Only the second property slot is filled, and it must end up in `p`; a shift by one place
  // would fill a neighbour that the check below expects to be empty.
  const auto transform = read_as<ShapeTransform>(R"(["tr", "T", null, {"k": [5, 6]}, null, null, null, null, null])");
  EXPECT_EQ(transform.nm, "T");
  EXPECT_EQ(transform.p, static_property(nlohmann::json::array({5, 6})));
  EXPECT_FALSE(transform.a || transform.s || transform.r || transform.o || transform.sk || transform.sa);
  // Distinct numbers are used for `lc`, `lj` and `ml`, so that two swapped fields would show.
  const auto stroke = read_as<ShapeStroke>(R"(["st", "", {"k": 1}, {"k": 2}, {"k": 3}, 2, 3, 4.5, null])");
  EXPECT_EQ(stroke.lc, 2);
  EXPECT_EQ(stroke.lj, 3);
  EXPECT_EQ(stroke.ml, 4.5f);
  EXPECT_FALSE(stroke.d);
}

TEST(LottieShapeArrayForm, ShortAndLongArraysFail) {
  const std::string three = R"({"k": 1}, {"k": 1}, {"k": 1})";
  // The length in a message leaves out the tag: `["sh", "P"]` has length 1. Too few values name
  // the struct and its full size, too many give only the number expected. An optional field can't
  // be dropped from the end as it can in object form: a stroke of seven values lacks just `d` and
  // fails, while `null` in that place reads as no dashes.
  expect_list_faults({
      {"path without its property", R"([["sh", "P"]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 1, expected struct ShapePath with 3 elements"}},
      {"unknown with a value", R"([["zz", 1]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 1, expected 0 elements in sequence"}},
      {"stroke of nine values", R"([["st", "", )" + three + R"(, 1, 1, 0, null, 7]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 9, expected 8 elements in sequence"}},
      {"stroke of seven values", R"([["st", "", )" + three + R"(, 1, 1, 0]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 7, expected struct ShapeStroke with 8 elements"}},
      {"transform without its last property", R"([["tr", "", null, null, null, null, null, null]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 7, expected struct ShapeTransform with 8 elements"}},
      {"merge of three values", R"([["mm", "", 1, 2]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 3, expected 2 elements in sequence"}},
      {"rect without its optional r", R"([["rc", "", {"k": 1}, {"k": 1}]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 3, expected struct ShapeRect with 4 elements"}},
      {"polystar without optionals", R"([["sr", "", 1, )" + three + R"(]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 5, expected struct ShapePolystar with 9 elements"}},
      {"fill without opacity", R"([["fl", "", {"k": 1}]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 2, expected struct ShapeFill with 4 elements"}},
      {"ellipse with a fourth value", R"([["el", "", {"k": 1}, {"k": 1}, 1]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 4, expected 3 elements in sequence"}},
      {"group with a fourth value", R"([["gr", "", [], 0, 1]])", List::Shapes,
       {Kind::InvalidLength, "invalid length 4, expected 3 elements in sequence"}},
  });
}

TEST(LottieShapeRecords, AbsentFieldsTakeTheirDefaults) {
  // `k` is kept as the JSON it was, here an empty object, without a check of its content at this
  // stage. The final 1 is the default of `d`.
  EXPECT_EQ(read_as<ShapePath>(R"({"ty": "sh", "ks": {"k": {}}})"), (ShapePath{"", static_property(nlohmann::json::object()), 1}));
  const auto star = read_as<ShapePolystar>(R"({"ty": "sr", "p": {"k": 1}, "pt": {"k": 5}, "or": {"k": 9}})");
  EXPECT_EQ(star.sy, 1);
  // The member is `or_` because `or` is an operator token in C++; the key in the document is still
  // `or`.
  EXPECT_EQ(star.or_, static_property(9));
  EXPECT_FALSE(star.os || star.ir || star.is || star.r);
  EXPECT_EQ(read_as<ShapeFill>(R"({"ty": "fl", "c": {"k": 1}, "o": {"k": 2}})").r, 1);
  EXPECT_EQ(read_as<ShapeGroup>(R"({"ty": "gr"})").bm, 0);
  // For an optional property `null` means absent. A required one rejects it, as the malformed rows
  // further down show.
  EXPECT_FALSE(read_as<ShapeRect>(R"({"ty": "rc", "p": {"k": 1}, "s": {"k": 1}, "r": null})").r);
  EXPECT_EQ(read_as<ShapeRect>(R"({"ty": "rc", "p": {"k": 1}, "s": {"k": 1}, "r": {"k": 4}})").r, static_property(4));

  const auto stroke = read_as<ShapeStroke>(R"({"ty": "st", "c": {"k": 1}, "o": {"k": 2}, "w": {"k": 3}})");
  EXPECT_EQ(stroke, (ShapeStroke{"", static_property(1), static_property(2), static_property(3), 1, 1, 0.0f, std::nullopt}));
  // A `null` list of dashes reads the same as a missing one, whereas `[]` is kept as a list with
  // no items, so the two cases stay distinct in the record.
  EXPECT_EQ(read_as<ShapeStroke>(R"({"ty": "st", "c": {"k": 1}, "o": {"k": 2}, "w": {"k": 3}, "d": null})").d,
            std::nullopt);
  EXPECT_EQ(read_as<ShapeStroke>(R"({"ty": "st", "c": {"k": 1}, "o": {"k": 2}, "w": {"k": 3}, "d": []})").d,
            std::vector<DashItem>{});
  // One dash is an object and the other an array whose value is an array too. The `?` shows that
  // the text of `n` is stored without being matched against known names.
  EXPECT_EQ(read_as<ShapeStroke>(
                R"({"ty": "st", "c": {"k": 1}, "o": {"k": 2}, "w": {"k": 3}, "d": [{"n": "?", "v": {"k": 4}}, ["g", [0, 2, null, null]]]})")
                .d,
            (std::vector<DashItem>{{"?", static_property(4)}, {"g", static_property(2)}}));
  // An integer field takes a negative value as it stands, and the float field accepts an integer
  // literal: 4 becomes 4.0f. The reverse, a float for an integer field, is a fault.
  const auto integer_limit = read_as<ShapeStroke>(R"({"ty": "st", "c": {"k": 1}, "o": {"k": 2}, "w": {"k": 3}, "lc": -3, "ml": 4})");
  EXPECT_EQ(integer_limit.lc, -3);
  EXPECT_EQ(integer_limit.ml, 4.0f);
  // Keys match by case, so `NM` is an unlisted key and its number is no fault. The tag `mm` and
  // the field `mm` share a spelling but not a place.
  EXPECT_EQ(read_as<ShapeMerge>(R"({"ty": "mm", "NM": 5, "mm": 3})"), (ShapeMerge{"", 3}));
  ShapeTransform named;
  named.nm = "only";
  EXPECT_EQ(read_as<ShapeTransform>(R"({"ty": "tr", "nm": "only"})"), named);

  const auto repeater = read_as<ShapeRepeater>(R"({"ty": "rp", "c": {"k": 3}, "o": {"k": 0}, "tr": {}})");
  EXPECT_EQ(repeater.tr, ShapeTransform{});
  // The transform inside a repeater needs no tag, as the empty object above shows, and one that is
  // given anyway does no harm.
  const auto repeater_tag = read_as<ShapeRepeater>(R"({"ty": "rp", "c": {"k": 3}, "o": {"k": 0}, "tr": {"ty": "tr", "nm": "t"}})");
  EXPECT_EQ(repeater_tag.tr.nm, "t");
  const auto gradient = read_as<ShapeGradientFill>(
      R"({"ty": "gf", "s": {"k": 1}, "e": {"k": 2}, "g": {"p": 3, "k": {"k": [0, 1, 1, 1]}}, "o": {"k": 100}})");
  EXPECT_EQ(gradient.t, 1);
  EXPECT_EQ(gradient.r, 1);
  EXPECT_EQ(gradient.g.p, 3);
  EXPECT_EQ(read_as<ShapeTrim>(R"({"ty": "tm", "s": {"k": 0}, "e": {"k": 1}, "o": {"k": 2}})").m, 1);
}

TEST(LottieShapeRecords, MalformedFieldsFail) {
  // The required fields of a stroke without the enclosing braces, so that a row can append the one
  // field it breaks and any fault must come from that field.
  const std::string stroke = R"("ty": "st", "c": {"k": 1}, "o": {"k": 2}, "w": {"k": 3})";
  // Numbers are not converted to fit: `2.0` is a type fault for an integer field although it is
  // whole, and so is text for a float. 2147483648 is one above the largest i32, so it has the
  // right type and is reported as an invalid value instead.
  expect_list_faults({
      {"d as a float", R"([{"ty": "sh", "ks": {"k": 1}, "d": 1.0}])", List::Shapes,
       {Kind::InvalidType, "invalid type: floating point `1.0`, expected i32"}},
      {"lc as a float", "[{" + stroke + R"(, "lc": 2.0}])", List::Shapes,
       {Kind::InvalidType, "invalid type: floating point `2.0`, expected i32"}},
      {"lc as null", "[{" + stroke + R"(, "lc": null}])", List::Shapes,
       {Kind::InvalidType, "invalid type: null, expected i32"}},
      {"lc beyond i32", "[{" + stroke + R"(, "lc": 2147483648}])", List::Shapes,
       {Kind::InvalidValue, "invalid value: integer `2147483648`, expected i32"}},
      {"ml as text", "[{" + stroke + R"(, "ml": "4"}])", List::Shapes,
       {Kind::InvalidType, "invalid type: string \"4\", expected f32"}},
      {"nm as null", "[{" + stroke + R"(, "nm": null}])", List::Shapes,
       {Kind::InvalidType, "invalid type: null, expected a string"}},
      {"d as a map", "[{" + stroke + R"(, "d": {}}])", List::Shapes,
       {Kind::InvalidType, "invalid type: map, expected a sequence"}},
      {"dash without n", "[{" + stroke + R"(, "d": [{"v": {"k": 1}}]}])", List::Shapes,
       {Kind::MissingField, "missing field `n`"}},
      {"dash as text", "[{" + stroke + R"(, "d": ["x"]}])", List::Shapes,
       {Kind::InvalidType, "invalid type: string \"x\", expected struct DashItem"}},
      {"gradient colours without p",
       R"([{"ty": "gf", "s": {"k": 1}, "e": {"k": 2}, "g": {"k": {"k": 1}}, "o": {"k": 100}}])", List::Shapes,
       {Kind::MissingField, "missing field `p`"}},
      {"repeater transform as text", R"([{"ty": "rp", "c": {"k": 3}, "o": {"k": 0}, "tr": "x"}])", List::Shapes,
       {Kind::InvalidType, "invalid type: string \"x\", expected struct ShapeTransform"}},
      {"required property as null", R"([{"ty": "el", "p": null, "s": {"k": 1}}])", List::Shapes,
       {Kind::InvalidType, "invalid type: null, expected struct AnimatedProperty"}},
      {"listed key twice", "[{" + stroke + R"(, "lc": 1, "lc": 1}])", List::Shapes,
       {Kind::DuplicateField, "duplicate field `lc`"}},
  });
  // Only keys that the record lists are checked for repeats. An unlisted one may occur twice, even
  // with values of different types.
  const auto repeated_unknown = read_list_text("[{" + stroke + R"(, "zz": 1, "zz": [2]}])", List::Shapes);
  EXPECT_TRUE(repeated_unknown) << repeated_unknown.error().message;
}

TEST(LottieShapeRecords, MissingFieldsAreNamedInDeclarationOrder) {
  struct Case {
    const char* name;
    const char* tag;
    std::vector<std::string> required;  // in declaration order
  };
  const std::vector<Case> cases = {
      {"stroke", "st", {"c", "o", "w"}},
      {"gradient fill", "gf", {"s", "e", "g", "o"}},
      {"gradient stroke", "gs", {"s", "e", "g", "o", "w"}},
      {"trim", "tm", {"s", "e", "o"}},
      {"repeater", "rp", {"c", "o", "tr"}},
      {"round corners", "rd", {"r"}},
      {"rect", "rc", {"p", "s"}},
      {"ellipse", "el", {"p", "s"}},
      {"polystar", "sr", {"p", "pt", "or"}},
      {"fill", "fl", {"c", "o"}},
      {"path", "sh", {"ks"}},
  };
  // Most fields here take a plain property, but `g` needs its own `p` and `k`, and an empty object
  // is enough for `tr`. A value of the wrong form would fail by itself and hide the missing field.
  const auto value_of = [](const std::string& key) -> std::string {
    if (key == "g") return R"({"p": 1, "k": {"k": 1}})";
    if (key == "tr") return "{}";
    return R"({"k": 1})";
  };
  for (const auto& row : cases) {
    // Each attempt gives the required fields before `missing` only: every later one is missing too, and the
    // first in declaration order is named.
    for (std::size_t missing = 0; missing < row.required.size(); ++missing) {
      SCOPED_TRACE(std::string(row.name) + " lacking " + row.required[missing]);
      // For the stroke with `missing` at 1 the item becomes `{"ty": "st", "c": {"k": 1}}`; `o` and
      // `w` are both absent and `o` must be named. With `missing` at 0 only the tag is left.
      std::string item = R"({"ty": ")" + std::string(row.tag) + "\"";
      for (std::size_t given = 0; given < missing; ++given) {
        item += ", \"" + row.required[given] + "\": " + value_of(row.required[given]);
      }
      item += "}";
      const auto shape = read_item(item);
      ASSERT_FALSE(shape);
      test::expect_fault(shape.error(), {Kind::MissingField, "missing field `" + row.required[missing] + "`"});
    }
  }
  // Here the outer record is complete and the gap lies one level down, so the field named belongs
  // to the nested record: `p` of the colours, then `n` and `v` of a dash.
  const auto colours = test::read_text_with(R"([{"ty": "gs", "s": {"k": 1}, "e": {"k": 1}, "g": {}, "o": {"k": 1}, "w": {"k": 1}}])",
                                            read_shape_list_from_text);
  ASSERT_FALSE(colours);
  test::expect_fault(colours.error(), {Kind::MissingField, "missing field `p`"});
  const auto dash = read_item(R"({"ty": "st", "c": {"k": 1}, "o": {"k": 1}, "w": {"k": 1}, "d": [{}]})");
  ASSERT_FALSE(dash);
  test::expect_fault(dash.error(), {Kind::MissingField, "missing field `n`"});
  const auto dash_value = read_item(R"({"ty": "st", "c": {"k": 1}, "o": {"k": 1}, "w": {"k": 1}, "d": [{"n": "d"}]})");
  ASSERT_FALSE(dash_value);
  test::expect_fault(dash_value.error(), {Kind::MissingField, "missing field `v`"});
}

// A depth of 2 gives `{"ty": "gr", "it": [{"ty": "gr", "it": [X]}]}` around the innermost text X,
// and a depth of 0 gives X alone.
std::string nested_groups(std::size_t depth, const std::string& innermost) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"ty": "gr", "it": [)";
  text += innermost;
  for (std::size_t i = 0; i < depth; ++i) text += "]}";
  return text;
}

TEST(LottieShapeNesting, DeepGroupsReadAndAFaultDeepInsideFailsTheLayerList) {
  const auto deep = read_item(nested_groups(100, R"({"ty": "fl", "c": {"k": 1}, "o": {"k": 1}})"));
  ASSERT_TRUE(deep) << deep.error().message;
  // Points into `deep` and walks down without copying, so `deep` must outlive the loop. The walk
  // ends at the first item that is not a group.
  const LottieShape* level = &*deep;
  std::size_t depth = 0;
  while (const auto* group = std::get_if<ShapeGroup>(level)) {
    ASSERT_EQ(group->it.size(), 1u);
    level = &group->it.front();
    ++depth;
  }
  EXPECT_EQ(depth, 100u);
  EXPECT_TRUE(std::holds_alternative<ShapeFill>(*level));

  // The fill lacks `o` five groups down, and a valid group follows it. The whole list fails, with
  // the same message that a fill at the top level would give.
  const auto failing =
      read_list_text("[" + nested_groups(5, R"({"ty": "fl", "c": {"k": 1}})") + R"(, {"ty": "gr"}])", List::Shapes);
  ASSERT_FALSE(failing);
  test::expect_fault(failing.error(), {Kind::MissingField, "missing field `o`"});
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
