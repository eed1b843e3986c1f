/*
 * Checks how a whole animation document becomes one frame of path records and curve points. Each
 * test writes layers and assets as JSON text, parses it into a model, composes that at a chosen
 * time and compares the number, order, flags and positions of the records. The first tests cover
 * time ranges, drawing order, mattes, parents, nested compositions and opacity; the later ones
 * feed in self-references, deep nesting and oversized content and expect a bounded frame. No state
 * passes from one test to the next.
 */
#include "render/compose/compose_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_test_support.hpp"
#include "support/cpu_timing.hpp"

namespace quillmere::plugins::animation {
namespace {

using test::compose_at;
using test::document_with;
using test::model_of;
using test::square_layer;

// The x of each record's first curve point, in composition units: which square it is.
std::vector<float> record_xs(const test::ComposedFrame& frame) {
  // curve_start counts curves and each curve takes three points, so the point index is three times
  // as large. Stored x values are fractions of the composition width, and the factor 100 undoes
  // that for a width of 100: 0.05 reads as 5.
  std::vector<float> xs;
  for (const PathGpu& path : frame.paths) xs.push_back(frame.curves[static_cast<std::size_t>(path.curve_start) * 3].x * 100.0f);
  return xs;
}

TEST(FrameComposition, LayerTakesPartFromInPointUntilOutPoint) {
  // The in point belongs to the range and the out point does not: 29.9 still shows the square,
  // 30.0 no longer does.
  const auto document = model_of(document_with(square_layer(1, R"("ip": 0, "op": 30)")));
  EXPECT_EQ(compose_at(document, 0.0f).paths.size(), 1u);
  EXPECT_EQ(compose_at(document, 29.9f).paths.size(), 1u);
  EXPECT_EQ(compose_at(document, 30.0f).paths.size(), 0u);
  EXPECT_EQ(compose_at(document, -1.0f).paths.size(), 0u);
}

TEST(FrameComposition, LargerIndexIsDrawnFirst) {
  // The larger index stands second in the text here but first in most of the matte table's cases,
  // and its record comes first both times, so the order follows the index and not the place in the
  // text.
  const auto document = model_of(document_with(square_layer(1, {}, 10) + "," + square_layer(2, {}, 60)));
  const auto frame = compose_at(document, 0.0f);
  ASSERT_EQ(frame.paths.size(), 2u);
  EXPECT_FLOAT_EQ(record_xs(frame)[0], 55.0f);  // layer 2's square, from 55 to 65
  EXPECT_FLOAT_EQ(record_xs(frame)[1], 5.0f);
}

TEST(FrameComposition, TrackMatteTable) {
  struct Case {
    std::string name;
    std::string layers;
    float t;
    // A matte source keeps its record with flags 0: it is not drawn itself, but the masked record
    // can still point at it.
    std::vector<std::uint32_t> flags;
    // Index of the matte's first record within the frame, or -1 for a record that is not masked.
    std::vector<std::int32_t> matte_starts;
  };
  // Modes 2 and 4 are both expected to give this pair; the masked record stays visible and only
  // the sense of its matte is turned round.
  const std::uint32_t masked_inverted = PATH_FLAG_VISIBLE | PATH_FLAG_MATTE_INVERTED;
  // A matte mode masks only if a source is there: when the source is out of its time range, or the
  // layer before is not marked as one, the layer is drawn whole. In the named case layer 2 lies
  // between, so layer 1 has to reach past it to layer 3, which is record 0.
  const std::vector<Case> cases = {
      {"plain matte", square_layer(2, R"("td": 1)") + "," + square_layer(1, R"("tt": 1)"), 0.0f,
       {0, PATH_FLAG_VISIBLE}, {-1, 0}},
      {"inverted alpha", square_layer(2, R"("td": 1)") + "," + square_layer(1, R"("tt": 2)"), 0.0f,
       {0, masked_inverted}, {-1, 0}},
      {"inverted luma", square_layer(2, R"("td": 1)") + "," + square_layer(1, R"("tt": 4)"), 0.0f,
       {0, masked_inverted}, {-1, 0}},
      {"source out of its range", square_layer(2, R"("td": 1, "ip": 10)") + "," + square_layer(1, R"("tt": 1)"), 0.0f,
       {PATH_FLAG_VISIBLE}, {-1}},
      {"unused source stays hidden", square_layer(2, R"("td": 1)") + "," + square_layer(1), 0.0f,
       {0, PATH_FLAG_VISIBLE}, {-1, -1}},
      {"named source", square_layer(3, R"("td": 1)") + "," + square_layer(2) + "," + square_layer(1, R"("tt": 1, "tp": 3)"),
       0.0f, {0, PATH_FLAG_VISIBLE, PATH_FLAG_VISIBLE}, {-1, -1, 0}},
      {"mode without a source before it", square_layer(2) + "," + square_layer(1, R"("tt": 1)"), 0.0f,
       {PATH_FLAG_VISIBLE, PATH_FLAG_VISIBLE}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = compose_at(model_of(document_with(c.layers)), c.t);
    // The loop below indexes the expected lists by record, so a wrong count has to end the test
    // here. Both lists of a case need the same length.
    ASSERT_EQ(frame.paths.size(), c.flags.size());
    for (std::size_t i = 0; i < frame.paths.size(); ++i) {
      EXPECT_EQ(frame.paths[i].flags, c.flags[i]) << i;
      EXPECT_EQ(frame.paths[i].matte_path_start, c.matte_starts[i]) << i;
      // Each source layer holds one square and so gives one record, which makes the count 1
      // wherever a matte is set.
      EXPECT_EQ(frame.paths[i].matte_path_count, c.matte_starts[i] < 0 ? 0 : 1) << i;
    }
  }
}

TEST(FrameComposition, ParentChains) {
  // Moves the parent by 20 in x, so the child's left edge goes from 5 to 25 when the parent
  // applies and stays at 5 when it does not.
  const std::string moved = R"("ks": {"p": {"k": [20, 0]}})";
  struct Case {
    std::string name;
    std::string layers;
    float expected_x;  // the child's square's left edge
  };
  // Being hidden and being out of range differ: a parent with hd set is ignored, while one whose
  // in point is 40 still moves its child at frame 0.
  const std::vector<Case> cases = {
      {"parent moves the child", R"({"ty": 3, "ind": 5, "ip": 0, "op": 60, )" + moved + "}," +
                                     square_layer(1, R"("parent": 5)"), 25.0f},
      {"parent naming nothing", square_layer(1, R"("parent": 9)"), 5.0f},
      {"hidden parent is no parent", R"({"ty": 3, "ind": 5, "hd": true, "ip": 0, "op": 60, )" + moved + "}," +
                                         square_layer(1, R"("parent": 5)"), 5.0f},
      {"invisible parent still moves", R"({"ty": 3, "ind": 5, "ip": 40, "op": 60, )" + moved + "}," +
                                           square_layer(1, R"("parent": 5)"), 25.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = compose_at(model_of(document_with(c.layers)), 0.0f);
    // The null layers used as parents leave no record, so the single record is the child's.
    ASSERT_EQ(frame.paths.size(), 1u);
    EXPECT_FLOAT_EQ(record_xs(frame)[0], c.expected_x);
  }
}

TEST(FrameComposition, ParentCycleEnds) {
  // Layers 1 and 2 name each other as parent. The walk from the square goes to 1, then 2, and has
  // to stop on meeting 1 again; another round would add 3 more to the expected 8.
  const auto document = model_of(document_with(
      R"({"ty": 3, "ind": 1, "parent": 2, "ip": 0, "op": 60, "ks": {"p": {"k": [1, 0]}}},)"
      R"({"ty": 3, "ind": 2, "parent": 1, "ip": 0, "op": 60, "ks": {"p": {"k": [2, 0]}}},)" +
      square_layer(3, R"("parent": 1)")));
  const auto frame = compose_at(document, 0.0f);
  ASSERT_EQ(frame.paths.size(), 1u);
  EXPECT_FLOAT_EQ(record_xs(frame)[0], 8.0f);  // 5, moved by layer 1 and then layer 2 once each
}

TEST(FrameComposition, LongParentChainAddsEveryLink) {
  // 2,000 null layers, each moved 0.01 and parented to the one before; the square hangs from the last.
  std::string layers;
  // Layer 1 gets no parent and so ends the chain. Each layer's text closes with a comma, which
  // lets the square be appended directly.
  for (int i = 1; i <= 2000; ++i) {
    layers += R"({"ty": 3, "ind": )" + std::to_string(i) + (i > 1 ? R"(, "parent": )" + std::to_string(i - 1) : "") +
              R"(, "ip": 0, "op": 60, "ks": {"p": {"k": [0.01, 0]}}},)";
  }
  // Index 5000 lies outside 1 to 2000, so the square cannot be mistaken for a link of the chain.
  const auto frame = compose_at(model_of(document_with(layers + square_layer(5000, R"("parent": 2000)"))), 0.0f);
  ASSERT_EQ(frame.paths.size(), 1u);
  // 2,000 steps of 0.01 make 20. The tolerance allows for rounding, since 0.01 has no exact float
  // value and the error adds up along the chain.
  EXPECT_NEAR(record_xs(frame)[0], 5.0f + 20.0f, 1e-3f);
}

TEST(FrameComposition, PrecompositionRunsAtItsShiftedTime) {
  // The asset's square is shown only during its own frames 0 to 1.
  const std::string asset = R"({"id": "inner", "layers": [)" + square_layer(1, R"("ip": 0, "op": 1)") + "]}";
  // With st at 10 the asset's own time is the frame minus 10: frame 0 gives -10, before its
  // square; frame 10 gives 0, its first frame; frame 11 gives 1, the excluded out point.
  const std::string layer = R"({"ty": 0, "ind": 1, "refId": "inner", "st": 10, "ip": 0, "op": 60, "ks": {"p": {"k": [30, 0]}}})";
  const auto document = model_of(document_with(layer, asset));
  EXPECT_TRUE(compose_at(document, 0.0f).paths.empty());
  const auto at_ten = compose_at(document, 10.0f);
  ASSERT_EQ(at_ten.paths.size(), 1u);
  // The square's own left edge at 5 plus the layer's move of 30.
  EXPECT_FLOAT_EQ(record_xs(at_ten)[0], 35.0f);
  EXPECT_TRUE(compose_at(document, 11.0f).paths.empty());
}

TEST(FrameComposition, PrecompositionMatteIndicesCountFromTheFrame) {
  const std::string asset = R"({"id": "inner", "layers": [)" + square_layer(2, R"("td": 1)") + "," +
                            square_layer(1, R"("tt": 1)") + "]}";
  const auto document = model_of(document_with(
      square_layer(2) + R"(,{"ty": 0, "ind": 1, "refId": "inner", "ip": 0, "op": 60, "ks": {}})", asset));
  // The outer square is record 0, so the asset's matte source becomes record 1 and the masked
  // square record 2. Counted within the asset alone the source would be 0, which would mask with
  // the outer square instead.
  const auto frame = compose_at(document, 0.0f);
  ASSERT_EQ(frame.paths.size(), 3u);
  EXPECT_EQ(frame.paths[2].matte_path_start, 1);
  EXPECT_EQ(frame.paths[1].flags, 0u);
}

TEST(FrameComposition, LayerOpacityIsHeldBetweenNoneAndFull) {
  struct Case {
    std::string name;
    std::string opacity;
    std::size_t records;
    float alpha;
  };
  const std::vector<Case> cases = {
      {"150 is full", "150", 1, 1.0f}, {"-20 is none", "-20", 0, 0.0f}, {"half", "50", 1, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string layer = square_layer(1);
    // The 8 is the length of the empty ks text being replaced. This relies on square_layer writing
    // it in exactly that form; if it is not found, replace throws std::out_of_range.
    layer.replace(layer.find(R"("ks": {})"), 8, R"("ks": {"o": {"k": )" + c.opacity + "}}");
    const auto frame = compose_at(model_of(document_with(layer)), 0.0f);
    ASSERT_EQ(frame.paths.size(), c.records);
    // At opacity 0 the layer leaves no record at all, so there is no colour to read.
    if (c.records > 0) {
      EXPECT_FLOAT_EQ(frame.paths[0].color[3], c.alpha);
    }
  }
}

TEST(FrameComposition, OpacityIsNotInheritedFromParents) {
  const auto document = model_of(document_with(
      R"({"ty": 3, "ind": 5, "ip": 0, "op": 60, "ks": {"o": {"k": 10}}},)" + square_layer(1, R"("parent": 5)")));
  // An inherited opacity would show as an alpha of 0.1 here; a parent hands on its movement only.
  const auto frame = compose_at(document, 0.0f);
  ASSERT_EQ(frame.paths.size(), 1u);
  EXPECT_FLOAT_EQ(frame.paths[0].color[3], 1.0f);
}

// Asset "a<i>" draws "a<i+1>" `copies` times; the last one holds a square, and with `squares` every one.
std::string chained_assets(int count, int copies, bool squares = false) {
  std::string assets;
  for (int i = 0; i < count; ++i) {
    std::string layers;
    for (int copy = 0; copy < copies; ++copy) {
      if (!layers.empty()) layers += ",";
      layers += R"({"ty": 0, "ind": )" + std::to_string(copy + 1) + R"(, "refId": "a)" + std::to_string(i + 1) +
                R"(", "ip": 0, "op": 60, "ks": {}})";
    }
    // The last asset has no successor to refer to, so the references built above are thrown away
    // for a plain square.
    if (i + 1 == count) layers = square_layer(1);
    else if (squares) layers += "," + square_layer(copies + 1);
    assets += (i > 0 ? "," : "") + std::string(R"({"id": "a)") + std::to_string(i) + R"(", "layers": [)" + layers + "]}";
  }
  return assets;
}

TEST(FrameCompositionMends, AssetsNamingThemselvesReturn) {
  const std::string top = R"({"ty": 0, "ind": 1, "refId": "a0", "ip": 0, "op": 60, "ks": {}})";
  const std::string self = R"({"id": "a0", "layers": [)" + square_layer(2) + R"(, {"ty": 0, "ind": 1, "refId": "a0", "ip": 0, "op": 60, "ks": {}}]})";
  const auto selfish = compose_at(model_of(document_with(top, self)), 0.0f);
  EXPECT_EQ(selfish.paths.size(), 1u);  // its own square once; the inner use of itself draws nothing
  EXPECT_FALSE(selfish.outcome.over_budget);

  // Here the circle runs through two assets, so comparing an asset only with the one directly
  // around it would miss it. The a1 square is drawn once and the inner use of a0 is skipped.
  const std::string pair = R"({"id": "a0", "layers": [{"ty": 0, "ind": 1, "refId": "a1", "ip": 0, "op": 60, "ks": {}}]},)"
                           R"({"id": "a1", "layers": [)" + square_layer(2) +
                           R"(, {"ty": 0, "ind": 1, "refId": "a0", "ip": 0, "op": 60, "ks": {}}]})";
  EXPECT_EQ(compose_at(model_of(document_with(top, pair)), 0.0f).paths.size(), 1u);
}

TEST(FrameCompositionMends, NestingStopsAtSixteen) {
  const std::string top = R"({"ty": 0, "ind": 1, "refId": "a0", "ip": 0, "op": 60, "ks": {}})";
  // Sixteen assets, a0 to a15, put the only square on the sixteenth level, where it is still
  // drawn. One more moves it to the seventeenth, and nothing remains.
  EXPECT_EQ(compose_at(model_of(document_with(top, chained_assets(16, 1))), 0.0f).paths.size(), 1u);
  EXPECT_EQ(compose_at(model_of(document_with(top, chained_assets(17, 1))), 0.0f).paths.size(), 0u);
}

TEST(FrameCompositionMends, DoublingPrecompositionsStayWithinTheBudget) {
  const std::string top = R"({"ty": 0, "ind": 1, "refId": "a0", "ip": 0, "op": 60, "ks": {}},)"
                          R"({"ty": 0, "ind": 2, "refId": "a0", "ip": 0, "op": 60, "ks": {}})";
  // Every asset has to hold a square of its own: twenty levels go past the nesting limit, so a
  // square in the last asset alone would never be reached and the frame would stay empty.
  const auto document = model_of(document_with(top, chained_assets(20, 2, true)));
  // Without the budget the copies double twenty times over. The bound is the composing thread's CPU time,
  // so a loaded machine does not count against it, and the instrumented build gets its own slowdown.
  const double started = kavelo::testing::thread_cpu_seconds();
  const auto frame = compose_at(document, 0.0f);
  const double took = kavelo::testing::thread_cpu_seconds() - started;
  EXPECT_LT(took, 1.0 * kavelo::testing::instrumented_slowdown) << took << " s";
  EXPECT_TRUE(frame.outcome.over_budget);
  EXPECT_LE(frame.paths.size(), frame_path_budget);
  EXPECT_LE(frame.curves.size(), frame_curve_point_budget);
  // Running out of budget keeps what was composed up to then instead of dropping the whole frame.
  EXPECT_GT(frame.paths.size(), 0u);
}

TEST(FrameCompositionMends, CurvePointBudgetDropsTheWholePathThatCrossesIt) {
  // Filled polygons of 1,024 straight sides, each 3,072 curve points: the budget holds 341 of them.
  std::string groups;
  // 400 groups are more than the 341 that fit. Each has its own path and fill, so each asks for
  // exactly one record; the 1e9 points are held at 1,024.
  for (int i = 0; i < 400; ++i) {
    groups += std::string(i > 0 ? "," : "") +
              R"({"ty": "gr", "it": [{"ty": "sr", "sy": 2, "p": {"k": [50, 50]}, "pt": {"k": 1e9}, "or": {"k": 40}},)"
              R"({"ty": "fl", "c": {"k": [1, 1, 1]}, "o": {"k": 100}}]})";
  }
  const auto document = model_of(document_with(R"({"ty": 4, "ind": 1, "ip": 0, "op": 60, "ks": {}, "shapes": [)" +
                                               groups + "]}"));
  const auto frame = compose_at(document, 0.0f);
  EXPECT_TRUE(frame.outcome.over_budget);
  // Integer division rounds down, which matches the rule: a path that would cross the budget adds
  // neither a record nor part of its points.
  EXPECT_EQ(frame.paths.size(), frame_curve_point_budget / (1024 * 3));
  EXPECT_EQ(frame.curves.size(), frame.paths.size() * 1024 * 3);
  for (const PathGpu& path : frame.paths) EXPECT_EQ(path.curve_count, 1024);
}

}  // namespace
}  // namespace quillmere::plugins::animation
