/*
 * Checks the step from the records that were read to the parsed model: text goes through
 * read_lottie_json, then parse_lottie_document, and the resulting animation is compared with
 * values built by hand. The layer tests cover timing, hidden layers, content chosen by layer type,
 * mattes and defaults. The shape tests go through groups_of, which wraps shape fragments in a
 * single type 4 layer and returns its groups. Model values are compared whole, so a field that is
 * lost or put in the wrong place shows up as an inequality.
 */
#include "document/model/layers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lottie_test_support.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

using test::document_text;
using test::layer_text;
using test::layers_document;
using test::shapes_document;

// A text that cannot be read is recorded as a failure and gives an empty animation. Callers must
// therefore check the layer count, or use at(), before they touch a layer.
ParsedAnimation converted(const std::string& text) {
  auto document = read_lottie_json(text);
  if (!document) {
    ADD_FAILURE() << document.error().message;
    return {};
  }
  return parse_lottie_document(*document);
}

// The groups of the only layer of a shape document.
std::vector<ParsedGroup> groups_of(std::string_view shapes) {
  // The animation needs a name of its own because content points into it; a temporary would be
  // gone before the groups are read.
  const ParsedAnimation animation = converted(shapes_document(shapes));
  if (animation.layers.size() != 1) {
    ADD_FAILURE() << animation.layers.size() << " layers";
    return {};
  }
  // get_if gives null when the layer holds another kind of content, which is reported instead of
  // throwing as std::get would.
  const auto* content = std::get_if<ShapeContent>(&animation.layers.front().content);
  if (content == nullptr) {
    ADD_FAILURE() << "not shape content";
    return {};
  }
  // Returns a copy, which outlives the local animation that the pointer refers to.
  return content->groups;
}

// The values stand in the order a, p, s, r. Scale is a percentage, so 100 rather than 1 leaves the
// size unchanged.
const ParsedTransform default_transform{Vec2{0, 0}, Vec2{0, 0}, Vec2{100, 100}, 0.0f};

// A plain C string, so it has to be wrapped in std::string before another literal can be joined to
// it with +. It has no "a", which makes its properties static.
const char* const rect = R"({"ty": "rc", "p": {"k": [1, 2]}, "s": {"k": [3, 4]}})";
const char* const fill = R"({"ty": "fl", "c": {"k": [1, 0, 0, 1]}, "o": {"k": 50}})";
// What rect converts to; the two must be changed together. The last 0 stands for the missing r.
const RectItem rect_item{Vec2{1, 2}, Vec2{3, 4}, 0.0f};
// The fourth colour component of fill is dropped, opacity stays 50 rather than 0.5, and the
// missing rule becomes 1.
const FillItem fill_item{Vec3{1, 0, 0}, 50.0f, 1};

// An empty transform means that the group had no "tr" item, which is not the same as having one
// with default values.
ParsedGroup group_of(std::string name, std::vector<ParsedShape> items, std::optional<ParsedTransform> transform) {
  return {std::move(name), std::move(items), std::move(transform)};
}

// Hidden layers are filtered in the document and inside assets alike. Layer "a" goes and "b"
// stays, since "hd": false counts as shown, and "comp" keeps only "c".
TEST(LottieLayerConversion, DocumentKeepsItsTimingAndShownLayers) {
  const ParsedAnimation animation = converted(document_text(
      R"("nm": "Loader", "layers": [{"ty": 4, "ks": {}, "nm": "a", "hd": true}, {"ty": 4, "ks": {}, "nm": "b", "hd": false}],
         "assets": [{"id": "img"}, {"id": "comp", "layers": [{"ty": 1, "ks": {}, "hd": true}, {"ty": 1, "ks": {}, "nm": "c"}]}])"));
  EXPECT_EQ(animation.name, "Loader");
  EXPECT_EQ(animation.frame_rate, 30.0f);
  EXPECT_EQ(animation.in_point, 0.0f);
  EXPECT_EQ(animation.out_point, 60.0f);
  EXPECT_EQ(animation.width, 512.0f);
  EXPECT_EQ(animation.height, 256.0f);
  ASSERT_EQ(animation.layers.size(), 1u);
  EXPECT_EQ(animation.layers[0].name, "b");
  ASSERT_EQ(animation.assets.size(), 2u);
  // An asset without layers stays in the list, so assets keep their number and order.
  EXPECT_EQ(animation.assets[0], (ParsedAsset{"img", {}}));
  ASSERT_EQ(animation.assets[1].layers.size(), 1u);
  EXPECT_EQ(animation.assets[1].layers[0].name, "c");
}

// Filtering can empty a layer list, but it does not remove the asset that owns the list.
TEST(LottieLayerConversion, AllLayersHiddenLeavesNoneButKeepsTheAssets) {
  const ParsedAnimation animation = converted(document_text(
      R"("layers": [{"ty": 4, "ks": {}, "hd": true}, {"ty": 1, "ks": {}, "hd": true}],
         "assets": [{"id": "comp", "layers": [{"ty": 4, "ks": {}, "hd": true}]}])"));
  EXPECT_TRUE(animation.layers.empty());
  ASSERT_EQ(animation.assets.size(), 1u);
  EXPECT_EQ(animation.assets[0], (ParsedAsset{"comp", {}}));
}

// References are not repaired when their target is dropped. Layer 2 still names 1 as parent and
// matte parent although no layer with index 1 is left, so code that follows these numbers must
// expect to find nothing.
TEST(LottieLayerConversion, HiddenLayerIsGoneEvenWhenNamedAsParent) {
  const ParsedAnimation animation = converted(layers_document(
      {layer_text(1, R"("ind": 1, "hd": true)"), layer_text(4, R"("ind": 2, "parent": 1, "tp": 1, "tt": 1)")}));
  ASSERT_EQ(animation.layers.size(), 1u);
  // The index is the one from the text; layers are not renumbered after filtering.
  EXPECT_EQ(animation.layers[0].index, 2u);
  EXPECT_EQ(animation.layers[0].parent, 1u);
  EXPECT_EQ(animation.layers[0].matte_parent, 1u);
  EXPECT_EQ(animation.layers[0].matte_mode, 1);
}

// Converts a single layer directly, because in a whole document a hidden layer is just absent and
// its reason cannot be seen.
TEST(LottieLayerConversion, HiddenLayerFailsWithItsReason) {
  LottieLayer layer;
  layer.hd = true;
  EXPECT_EQ(parse_lottie(layer).error(), "hidden layer");
  // Same layer with only the flag changed, so nothing but hd can have caused the error.
  layer.hd = false;
  EXPECT_TRUE(parse_lottie(layer));
}

TEST(LottieLayerConversion, ContentFollowsTheLayerType) {
  // Given to layers of several types on purpose: a solid must not pick up the shapes, nor a
  // precomposition, which takes only the refId.
  const std::string shapes = R"("shapes": [{"ty": "rc", "p": {"k": [1, 2]}, "s": {"k": [3, 4]}}], "refId": "comp_1")";
  // Already contains "ks", so the rows write their layers out by hand; layer_text would add a
  // second "ks" and the read would fail with a duplicate field.
  const std::string timing = R"("ip": 5, "op": 50, "st": 2, "ks": {"p": {"k": [7, 8]}, "o": {"k": 40}})";
  struct Case {
    const char* name;
    std::string layer;
    LayerContent content;
  };
  // Type 4 gives shapes, 1 a solid and 0 a precomposition; the other types here, even -4, are kept
  // as layers with NoContent. A solid's colour and size do not reach its content, so "nonsense" as
  // a colour does no harm. A missing refId becomes an empty string rather than an error.
  const std::vector<Case> cases = {
      {"shape layer", R"({"ty": 4, )" + timing + ", " + shapes + "}",
       ShapeContent{{group_of("", {ParsedShape{rect_item}}, std::nullopt)}}},
      {"solid", R"({"ty": 1, )" + timing + R"(, "sc": "#00ff00", "sw": 100, "sh": 50, )" + shapes + "}", SolidContent{}},
      {"solid of odd colours", R"({"ty": 1, )" + timing + R"(, "sc": "nonsense"})", SolidContent{}},
      {"precomposition", R"({"ty": 0, )" + timing + ", " + shapes + "}", PrecompContent{"comp_1"}},
      {"precomposition without refId", R"({"ty": 0, )" + timing + "}", PrecompContent{""}},
      {"type 2", R"({"ty": 2, )" + timing + ", " + shapes + "}", NoContent{}},
      {"type 3", R"({"ty": 3, )" + timing + ", " + shapes + "}", NoContent{}},
      {"type 5", R"({"ty": 5, )" + timing + ", " + shapes + "}", NoContent{}},
      {"negative type", R"({"ty": -4, )" + timing + "}", NoContent{}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ParsedAnimation animation = converted(layers_document({row.layer}));
    ASSERT_EQ(animation.layers.size(), 1u);
    const ParsedLayer& layer = animation.layers[0];
    EXPECT_EQ(layer.content, row.content);
    // Checked for every row, since transform, opacity and timing must not depend on the type. The
    // opacity is a field of the layer, not of ParsedTransform.
    EXPECT_EQ(layer.transform, (ParsedTransform{Vec2{0, 0}, Vec2{7, 8}, Vec2{100, 100}, 0.0f}));
    EXPECT_EQ(layer.opacity, AnimatedScalar{40.0f});
    EXPECT_EQ(layer.in_point, 5.0f);
    EXPECT_EQ(layer.out_point, 50.0f);
    EXPECT_EQ(layer.start_time, 2.0f);
  }
}

TEST(LottieLayerConversion, MatteSourceAndTransformDefaults) {
  // Converts one layer with the given members and tells whether it is a matte source.
  const auto matte_of = [](const std::string& members) {
    const ParsedAnimation animation = converted(layers_document({layer_text(4, members)}));
    // at() throws if the text could not be read and no layer exists, which fails the test instead
    // of reading past the end.
    return animation.layers.at(0).is_matte;
  };
  EXPECT_FALSE(matte_of(R"("nm": "none")"));
  EXPECT_FALSE(matte_of(R"("td": 0)"));
  EXPECT_TRUE(matte_of(R"("td": 1)"));
  EXPECT_TRUE(matte_of(R"("td": 3)"));
  // Any td other than 0 marks a matte source, including negative numbers; only a missing td or 0
  // does not.
  EXPECT_TRUE(matte_of(R"("td": -1)"));

  const ParsedAnimation defaults = converted(layers_document({layer_text(4)}));
  EXPECT_EQ(defaults.layers.at(0).transform, default_transform);
  EXPECT_EQ(defaults.layers.at(0).opacity, AnimatedScalar{100.0f});
  EXPECT_FALSE(defaults.layers.at(0).parent || defaults.layers.at(0).matte_mode || defaults.layers.at(0).matte_parent);
}

// Outside a group each item gets a nameless group without a transform, so a rectangle and a fill
// side by side end up in two groups. Only an explicit "gr" keeps them together.
TEST(LottieShapeConversion, TopLevelItemsBecomeGroupsOfTheirOwn) {
  EXPECT_EQ(groups_of(std::string(rect) + ", " + fill),
            (std::vector<ParsedGroup>{group_of("", {ParsedShape{rect_item}}, std::nullopt),
                                      group_of("", {ParsedShape{fill_item}}, std::nullopt)}));
  EXPECT_EQ(groups_of(R"({"ty": "gr", "nm": "G", "it": [)" + std::string(rect) + ", " + fill + "]}"),
            (std::vector<ParsedGroup>{group_of("G", {ParsedShape{rect_item}, ParsedShape{fill_item}}, std::nullopt)}));
}

TEST(LottieShapeConversion, ItemsThatDrawNothingGiveNoGroup) {
  // Each item carries enough keys to be read, because a missing required key would fail the
  // document before conversion.
  const std::vector<std::string> items = {
      R"({"ty": "tr"})",
      R"({"ty": "gf", "s": {"k": 1}, "e": {"k": 1}, "g": {"p": 1, "k": {"k": 1}}, "o": {"k": 1}})",
      R"({"ty": "gs", "s": {"k": 1}, "e": {"k": 1}, "g": {"p": 1, "k": {"k": 1}}, "o": {"k": 1}, "w": {"k": 1}})",
      R"({"ty": "tm", "s": {"k": 1}, "e": {"k": 1}, "o": {"k": 1}})",
      R"({"ty": "rp", "c": {"k": 1}, "o": {"k": 1}, "tr": {}})",
      R"({"ty": "mm"})",
      R"({"ty": "rd", "r": {"k": 1}})",
      R"({"ty": "zz"})",
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item);
    // A top-level "tr" gives no group either. Inside a group it is the exception in this list: it
    // leaves the items but becomes the group's transform.
    EXPECT_TRUE(groups_of(item).empty());
    // Inside a group they are left out of its items too.
    EXPECT_EQ(groups_of(R"({"ty": "gr", "it": [)" + item + "]}"),
              (std::vector<ParsedGroup>{group_of("", {}, item == R"({"ty": "tr"})" ? std::optional(default_transform)
                                                                                 : std::nullopt)}));
  }
}

TEST(LottieShapeConversion, AGroupTakesItsFirstTransformWhereverItStands) {
  const std::string transform_a = R"({"ty": "tr", "p": {"k": [5, 6]}, "s": {"k": [50, 50]}, "r": {"k": 30}})";
  const std::string transform_b = R"({"ty": "tr", "p": {"k": [9, 9]}})";
  // Only this transform may appear in the results; [9, 9] from the second one would show that the
  // wrong "tr" was taken.
  const ParsedTransform a{Vec2{0, 0}, Vec2{5, 6}, Vec2{50, 50}, 30.0f};
  EXPECT_EQ(groups_of(R"({"ty": "gr", "it": [)" + transform_a + ", " + rect + ", " + transform_b + "]}"),
            (std::vector<ParsedGroup>{group_of("", {ParsedShape{rect_item}}, a)}));
  // The "tr" stands after the rectangle here and the result is the same, so its place among the
  // items has no effect.
  EXPECT_EQ(groups_of(R"({"ty": "gr", "it": [)" + std::string(rect) + ", " + transform_a + "]}"),
            (std::vector<ParsedGroup>{group_of("", {ParsedShape{rect_item}}, a)}));
  EXPECT_EQ(groups_of(R"({"ty": "gr", "it": [)" + std::string(rect) + "]}"),
            (std::vector<ParsedGroup>{group_of("", {ParsedShape{rect_item}}, std::nullopt)}));
  // A group with no items is kept, unlike a top-level item that draws nothing.
  EXPECT_EQ(groups_of(R"({"ty": "gr", "it": []})"), (std::vector<ParsedGroup>{group_of("", {}, std::nullopt)}));
  // Opacity and skew of a group transform are not drawn.
  EXPECT_EQ(groups_of(R"({"ty": "gr", "it": [{"ty": "tr", "o": {"k": 0}, "sk": {"k": 45}, "sa": {"k": 10}}]})"),
            (std::vector<ParsedGroup>{group_of("", {}, default_transform)}));
}

// A nested group stays a GroupItem in its parent's items and is not flattened. The inner list of
// three gives two items, the fill and an empty group, because its "tr" moves into the transform.
TEST(LottieShapeConversion, NestedGroupsKeepTheirNameItemsAndTransform) {
  const std::string inner = R"({"ty": "gr", "nm": "inner", "it": [{"ty": "tr", "a": {"k": [1, 1]}}, )" + std::string(fill) +
                            R"(, {"ty": "gr", "it": []}]})";
  // Only a is given in the inner "tr", so p, s and r take their defaults.
  const ParsedGroup inner_group = group_of(
      "inner", {ParsedShape{fill_item}, ParsedShape{GroupItem{group_of("", {}, std::nullopt)}}},
      ParsedTransform{Vec2{1, 1}, Vec2{0, 0}, Vec2{100, 100}, 0.0f});
  EXPECT_EQ(groups_of(R"({"ty": "gr", "nm": "outer", "it": [)" + inner + "]}"),
            (std::vector<ParsedGroup>{group_of("outer", {ParsedShape{GroupItem{inner_group}}}, std::nullopt)}));
}

TEST(LottieShapeConversion, EachDrawableKindCarriesItsFields) {
  struct Case {
    const char* name;
    std::string item;
    ParsedShape expected;
  };
  // Polystar optionals become 0 and a missing sy becomes 1; the full row uses different numbers
  // for os, ir, is and r, so a swap would show. A stroke without "d" has no dash list, while "d":
  // [] gives an empty one, and the two must stay distinct. A missing lc becomes 1. The dash "o" is
  // animated with no keyframes, so its length falls back to 0.
  const std::vector<Case> cases = {
      {"path", R"({"ty": "sh", "ks": {"k": {"v": [[1, 2]], "c": true}}, "d": 3})",
       PathItem{BezierPath{{{1, 2}}, {}, {}, true}}},
      {"rect without r", rect, rect_item},
      {"rect with r", R"({"ty": "rc", "p": {"k": [1, 2]}, "s": {"k": [3, 4]}, "r": {"k": 6}})",
       RectItem{Vec2{1, 2}, Vec2{3, 4}, 6.0f}},
      {"ellipse", R"({"ty": "el", "p": {"k": [1, 2]}, "s": {"k": [3, 4]}})", EllipseItem{Vec2{1, 2}, Vec2{3, 4}}},
      {"polystar without optionals", R"({"ty": "sr", "p": {"k": [1, 2]}, "pt": {"k": 5}, "or": {"k": 10}})",
       PolystarItem{Vec2{1, 2}, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1}},
      {"polystar with all",
       R"({"ty": "sr", "sy": 2, "p": {"k": [1, 2]}, "pt": {"k": 5}, "or": {"k": 10}, "os": {"k": 1}, "ir": {"k": 4}, "is": {"k": 2}, "r": {"k": 90}})",
       PolystarItem{Vec2{1, 2}, 5.0f, 10.0f, 1.0f, 4.0f, 2.0f, 90.0f, 2}},
      {"fill with rule", R"({"ty": "fl", "c": {"k": [0, 0, 1]}, "o": {"k": 100}, "r": 2})",
       FillItem{Vec3{0, 0, 1}, 100.0f, 2}},
      {"stroke without dashes", R"({"ty": "st", "c": {"k": [1, 1, 1]}, "o": {"k": 100}, "w": {"k": 3}, "lc": 2, "lj": 3, "ml": 4})",
       StrokeItem{Vec3{1, 1, 1}, 100.0f, 3.0f, std::nullopt, 2}},
      {"stroke with an empty dash list", R"({"ty": "st", "c": {"k": [1, 1, 1]}, "o": {"k": 100}, "w": {"k": 3}, "d": []})",
       StrokeItem{Vec3{1, 1, 1}, 100.0f, 3.0f, std::vector<StrokeDash>{}, 1}},
      {"stroke with dashes",
       R"({"ty": "st", "c": {"k": [1, 1, 1]}, "o": {"k": 100}, "w": {"k": 3}, "d": [{"n": "d", "v": {"k": 4}}, {"n": "o", "v": {"a": 1, "k": []}}]})",
       StrokeItem{Vec3{1, 1, 1}, 100.0f, 3.0f, std::vector<StrokeDash>{{"d", 4.0f}, {"o", 0.0f}}, 1}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each item is alone at the top level, so it is expected as the only item of a nameless group.
    EXPECT_EQ(groups_of(row.item), (std::vector<ParsedGroup>{group_of("", {row.expected}, std::nullopt)}));
  }
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
