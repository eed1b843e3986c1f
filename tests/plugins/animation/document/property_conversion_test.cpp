/*
 * Checks how an animated property read from JSON becomes a scalar, pair, triple or path that is
 * either one fixed value or a list of keyframes. The property helper reads the text, the matching
 * animated_..._from_property function converts it, and the result is compared whole. Conversion
 * does not fail on odd values: they become zeros, empty paths or dropped keyframes. The last test
 * calls read_bezier_path directly on parsed JSON, without a property around it.
 */
#include "document/model/property_conversion.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lottie_test_support.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

// A text that cannot be read marks the test as failed and gives an empty property, so the caller
// still has something to convert.
AnimatedProperty property(std::string_view text) {
  auto read = test::read_text_with(text, animated_property_from_content);
  if (!read) {
    ADD_FAILURE() << read.error().message;
    return {};
  }
  return std::move(*read);
}

// The defaults describe a plain keyframe, with neither easing nor hold.
ScalarKeyframe scalar_key(float time, float value, std::optional<KeyframeEasing> easing = std::nullopt,
                          bool hold = false) {
  return {time, value, easing, hold};
}

struct ScalarCase {
  const char* name;
  const char* property;
  // Holds either a number or a list of keyframes, and equality tells them apart: a row expecting
  // 0.0f does not accept a list with one keyframe of value 0.
  AnimatedScalar expected;
};

// Any "a" other than 0 means animated, and a missing one means static. If the keyframes cannot be
// read, for instance when one lacks a numeric t, the whole property becomes a static 0. Only the
// integer 1 in "h" is a hold; true, 1.0 and 2 are not, and a hold removes the easing.
TEST(LottiePropertyConversion, Scalars) {
  using Keys = std::vector<ScalarKeyframe>;
  // Four different numbers, in the order o.x, o.y, i.x, i.y, so that swapped handles or axes show.
  // A coordinate may be a number or an array whose first item counts: [0.3, 9] gives 0.3.
  const KeyframeEasing handles{0.1f, 0.2f, 0.3f, 0.4f};
  // Easing needs both "o" and "i". If both keys are there but unusable, the result is a default
  // KeyframeEasing; if "i" is missing, there is no easing at all. Keyframes keep the order of the
  // text, even with equal times, so later code cannot rely on sorted times.
  const std::vector<ScalarCase> cases = {
      {"static number", R"({"a": 0, "k": 30})", 30.0f},
      {"missing a is static", R"({"k": -2.5})", -2.5f},
      {"static array takes its first item", R"({"a": 0, "k": [7, 8]})", 7.0f},
      {"static array of keyframes", R"({"a": 0, "k": [{"t": 0, "s": [1]}]})", 0.0f},
      {"static empty array", R"({"a": 0, "k": []})", 0.0f},
      {"static text", R"({"a": 0, "k": "3"})", 0.0f},
      {"animated number", R"({"a": 1, "k": 5})", 0.0f},
      {"animated empty list", R"({"a": 1, "k": []})", 0.0f},
      {"keyframe without t", R"({"a": 1, "k": [{"s": [1]}]})", 0.0f},
      {"keyframe t as text", R"({"a": 1, "k": [{"t": "0", "s": [1]}, 4]})", 0.0f},
      {"a of 2 is animated", R"({"a": 2, "k": [{"t": 3, "s": [9]}]})", Keys{scalar_key(3, 9)}},
      {"a of -1 is animated", R"({"a": -1, "k": [{"t": 3, "s": [9]}]})", Keys{scalar_key(3, 9)}},
      {"keyframe without s kept at 0", R"({"a": 1, "k": [{"t": 0, "s": [5]}, {"t": 10}]})",
       Keys{scalar_key(0, 5), scalar_key(10, 0)}},
      {"keyframe s a bare number", R"({"a": 1, "k": [{"t": 0, "s": 5}, {"t": 1, "s": []}, {"t": 2, "s": ["x"]}]})",
       Keys{scalar_key(0, 0), scalar_key(1, 0), scalar_key(2, 0)}},
      {"times are kept unsorted", R"({"a": 1, "k": [{"t": 10, "s": [1]}, {"t": 0, "s": [2]}, {"t": 0, "s": [3]}]})",
       Keys{scalar_key(10, 1), scalar_key(0, 2), scalar_key(0, 3)}},
      {"easing from both handles",
       R"({"a": 1, "k": [{"t": 0, "s": [1], "o": {"x": 0.1, "y": [0.2]}, "i": {"x": [0.3, 9], "y": 0.4}}]})",
       Keys{scalar_key(0, 1, handles)}},
      {"hold drops the easing",
       R"({"a": 1, "k": [{"t": 0, "s": [1], "h": 1, "o": {"x": 0.1, "y": 0.2}, "i": {"x": 0.3, "y": 0.4}}]})",
       Keys{scalar_key(0, 1, std::nullopt, true)}},
      {"h true is no hold",
       R"({"a": 1, "k": [{"t": 0, "s": [1], "h": true, "o": {"x": 0.1, "y": 0.2}, "i": {"x": 0.3, "y": 0.4}}]})",
       Keys{scalar_key(0, 1, handles)}},
      {"h 1.0 is no hold",
       R"({"a": 1, "k": [{"t": 0, "s": [1], "h": 1.0, "o": {"x": 0.1, "y": 0.2}, "i": {"x": 0.3, "y": 0.4}}]})",
       Keys{scalar_key(0, 1, handles)}},
      {"h 0 and 2 are no hold", R"({"a": 1, "k": [{"t": 0, "s": [1], "h": 0}, {"t": 1, "s": [1], "h": 2}]})",
       Keys{scalar_key(0, 1), scalar_key(1, 1)}},
      {"unusable coordinates are 0",
       R"({"a": 1, "k": [{"t": 0, "s": [1], "o": {"x": [], "y": "0.5"}, "i": {"y": {"v": 1}}}]})",
       Keys{scalar_key(0, 1, KeyframeEasing{})}},
      {"handle that is not an object", R"({"a": 1, "k": [{"t": 0, "s": [1], "o": null, "i": [0.5]}]})",
       Keys{scalar_key(0, 1, KeyframeEasing{})}},
      {"out handle without in handle", R"({"a": 1, "k": [{"t": 0, "s": [1], "o": {"x": 0.5, "y": 0.5}}]})",
       Keys{scalar_key(0, 1)}},
      {"e, ti and to are ignored", R"({"a": 1, "k": [{"t": 0, "s": [1], "e": [9], "ti": [1, 1], "to": [2, 2]}]})",
       Keys{scalar_key(0, 1)}},
      {"numbers narrowed to f32", R"({"a": 0, "k": 1e300})", std::numeric_limits<float>::infinity()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(animated_scalar_from_property(property(row.property)), row.expected);
  }
}

struct PairCase {
  const char* name;
  const char* property;
  AnimatedVec2 expected;
};

// Unlike scalars, which keep a keyframe without a usable "s" at 0, pairs drop it. When none is
// left the result is a static zero pair, not an empty list.
TEST(LottiePropertyConversion, Pairs) {
  using Keys = std::vector<Vec2Keyframe>;
  // Items are taken by position: [10] gives 10 and 0, ["1", 2] gives 0 and 2, and items past the
  // second are ignored. A bare 30 is not spread over both components.
  const std::vector<PairCase> cases = {
      {"static bare number", R"({"a": 0, "k": 30})", Vec2{0, 0}},
      {"static four numbers keep two", R"({"a": 0, "k": [10, 20, 30, 40]})", Vec2{10, 20}},
      {"static short array", R"({"a": 0, "k": [10]})", Vec2{10, 0}},
      {"static non-number item", R"({"a": 0, "k": ["1", 2]})", Vec2{0, 2}},
      {"three-component position", R"({"a": 0, "k": [1.5, 2.5, 3.5]})", Vec2{1.5f, 2.5f}},
      {"keyframe without s is dropped", R"({"a": 1, "k": [{"t": 0, "s": [5]}, {"t": 10}]})",
       Keys{{0, Vec2{5, 0}, std::nullopt, false}}},
      {"keyframe s a bare number is dropped", R"({"a": 1, "k": [{"t": 0, "s": 5}]})", Vec2{0, 0}},
      {"animated keyframes", R"({"a": 1, "k": [{"t": 0, "s": [1, 2, 3]}, {"t": 5, "s": [4, 5], "h": 1}]})",
       Keys{{0, Vec2{1, 2}, std::nullopt, false}, {5, Vec2{4, 5}, std::nullopt, true}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(animated_vec2_from_property(property(row.property)), row.expected);
  }
}

TEST(LottiePropertyConversion, Triples) {
  using Keys = std::vector<Vec3Keyframe>;
  EXPECT_EQ(animated_vec3_from_property(property(R"({"a": 0, "k": [10, 20, 30, 40]})")), (AnimatedVec3{Vec3{10, 20, 30}}));
  EXPECT_EQ(animated_vec3_from_property(property(R"({"a": 0, "k": 30})")), AnimatedVec3{Vec3{}});
  EXPECT_EQ(animated_vec3_from_property(property(R"({"a": 0, "k": [1, 0.5]})")), (AnimatedVec3{Vec3{1, 0.5f, 0}}));
  // The fourth component is cut and the keyframe at 4 is dropped for want of "s", which leaves
  // one.
  EXPECT_EQ(animated_vec3_from_property(property(R"({"a": 1, "k": [{"t": 2, "s": [1, 0, 0, 1]}, {"t": 4}]})")),
            (AnimatedVec3{Keys{{2, Vec3{1, 0, 0}, std::nullopt, false}}}));
}

TEST(LottiePropertyConversion, Paths) {
  using Keys = std::vector<PathKeyframe>;
  const BezierPath square{{{0, 0}, {1, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true};
  const char* square_json = R"({"v": [[0, 0], [1, 0]], "i": [[0, 0], [0, 0]], "o": [[0, 0], [0, 0]], "c": true})";
  EXPECT_EQ(animated_path_from_property(property(std::string(R"({"a": 0, "k": )") + square_json + "}")),
            AnimatedPath{square});
  // Of four keyframes two remain. The path sits inside an array in "s"; the empty array at 5
  // counts as an empty path and is kept, while the bare object at 6 and the missing "s" at 7 are
  // dropped.
  EXPECT_EQ(animated_path_from_property(
                property(std::string(R"({"a": 1, "k": [{"t": 0, "s": [)") + square_json + R"(]}, {"t": 5, "s": []}, {"t": 6, "s": {}}, {"t": 7}]})")),
            AnimatedPath{(Keys{{0, square, std::nullopt, false}, {5, BezierPath{}, std::nullopt, false}})});
  // An animated property needs a list, so even a valid path object in "k" is not used and the
  // result is a static empty path.
  EXPECT_EQ(animated_path_from_property(property(R"({"a": 1, "k": {"v": [[1, 1]]}})")), AnimatedPath{BezierPath{}});
}

struct PathCase {
  const char* name;
  const char* value;
  BezierPath expected;
};

// A bad point keeps its place instead of being removed: 4 becomes {0, 0} and [3] becomes {3, 0},
// so later points do not shift. A list that is not an array is read as empty. Only a true boolean
// closes the path; 1 and "true" do not.
TEST(LottieBezierPath, ReadsPointListsLeniently) {
  const std::vector<PathCase> cases = {
      {"object with odd lists", R"({"v": [[1, 2], [3]], "i": [], "o": 7, "c": 1})", {{{1, 2}, {3, 0}}, {}, {}, false}},
      {"first item of an array", R"([{"v": [[5, 6]], "c": true}, {"v": [[9, 9]]}])", {{{5, 6}}, {}, {}, true}},
      {"empty array", "[]", {}},
      {"number", "3", {}},
      {"first item not an object", R"([[1, 2]])", {}},
      {"number in v", R"({"v": [4, [1, 2, 3], ["a", 1]]})", {{{0, 0}, {1, 2}, {0, 1}}, {}, {}, false}},
      {"c as text", R"({"c": "true"})", {}},
      {"c false", R"({"v": [], "c": false})", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // json::parse throws on malformed text, so the value of each row must be valid JSON.
    EXPECT_EQ(read_bezier_path(nlohmann::json::parse(row.value)), row.expected);
  }
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
