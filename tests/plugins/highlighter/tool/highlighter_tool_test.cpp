// What sets the highlighter tool apart from the pen: its defaults, its fallback colour, a commit without
// pre-smoothing and a preview timed by its clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/highlighter/tool/highlighter_tool.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"
#include "quillmere/utils/clock.hpp"
#include "plugins/pen/tool/stroke_tool_host.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Vec2;
using nlohmann::json;
using pen::testing::committed_component;
using pen::testing::StrokeToolHost;

// Checks how settings are read on a bare tool, then draws strokes through a host whose tool reads
// a hand-set clock, so time passes only when a test advances it. Committed strokes are read as
// JSON and previews from the host's state. The helper widens a float to double, because JSON holds
// doubles and 0.922 as a double is not equal to 0.922f widened.
double f32(float value) { return static_cast<double>(value); }

TEST(HighlighterToolConfigure, AnUnreadableColourGivesTheDefaultYellow) {
  for (const char* settings : {R"({"color": "yellowish"})", R"({"color": "#"})", R"({"color": "#123456789"})",
                               R"({"color": 5})"}) {
    SCOPED_TRACE(settings);
    HighlighterTool tool;
    // A readable colour is set first, so finding the default afterwards proves that the bad value
    // reset it and that it was not merely left from construction.
    tool.configure(json::parse(R"({"color": "#ff6b6b"})"));
    tool.configure(json::parse(settings));
    EXPECT_EQ(tool.settings().color, HighlighterTool::default_color);
  }
  HighlighterTool tool;
  tool.configure(json::parse(R"({"color": "#ffe14d", "thickness": 0.5, "opacity": 1.5})"));
  // The green digits e1 are 225, giving 225 / 255, about 0.882. The other two settings are out of
  // range and come back at the nearest limit: 0.5 is raised to 1 and 1.5 lowered to 1.
  EXPECT_FLOAT_EQ(tool.settings().color.g, 225.0f / 255);
  EXPECT_EQ(tool.settings().thickness, 1.0f);
  EXPECT_EQ(tool.settings().opacity, 1.0f);
}

class HighlighterToolOnHost : public ::testing::Test {
 protected:
  static std::vector<std::unique_ptr<core::ElementPlugin>> plugins() {
    std::vector<std::unique_ptr<core::ElementPlugin>> list;
    list.push_back(std::make_unique<HighlighterPlugin>());
    return list;
  }
  const HighlighterTool& tool() { return dynamic_cast<const HighlighterTool&>(host.tool()); }
  std::optional<pen::StrokePreview> preview() { return host.preview(pen::highlighter_stroke_preview_state); }

  // Declared before the host because members are built in order and the host's tool is constructed
  // with this clock; on destruction the host goes first.
  utils::ManualClock clock{1'700'000'000'000};
  StrokeToolHost host{std::make_unique<HighlighterTool>(clock), plugins()};
};

TEST_F(HighlighterToolOnHost, TheDefaultStrokeIsBroadTranslucentYellow) {
  const json component = committed_component(host.stroke({{0, 0}, {30, 0}, {60, 10}}));
  EXPECT_EQ(component["type"], "highlighter.element.geometry");
  // The opacity setting ends up as the fourth colour entry, so the component needs no separate
  // opacity field.
  EXPECT_EQ(component["color"], json::array({1.0, f32(0.922f), f32(0.231f), f32(0.4f)}));
  EXPECT_EQ(component["thickness"], 20.0);
  EXPECT_EQ(host.commits().size(), 1u);
}

TEST_F(HighlighterToolOnHost, TheCommitRunsTheFullPipelineOverEveryRawSample) {
  std::vector<Vec2> gesture;
  for (int i = 0; i < 40; ++i) gesture.push_back({static_cast<float>(i) * 4.0f, 6.0f * std::sin(static_cast<float>(i) / 4.0f)});
  const json component = committed_component(host.stroke(gesture));
  // The expected points come from the untouched gesture, so they match only if the tool kept all
  // 40 samples as they arrived and smoothed them once, at the commit.
  const std::vector<Vec2> expected = pen::smooth_highlighter_points(gesture, 1.0f, true);
  ASSERT_EQ(component["points"].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(component["points"][i], json::array({f32(expected[i].x), f32(expected[i].y)}));
  }
  EXPECT_EQ(component["handles"].size(), expected.size());
}

TEST_F(HighlighterToolOnHost, ThePreviewFormsItsPrefixOnlyAsTheClockMoves) {
  host.down({0, 0});
  EXPECT_FALSE(preview().has_value()) << "one sample is no preview";
  // Nineteen moves after the press make 20 samples, with y alternating between 2 and 0, all at one
  // instant of the clock.
  for (int i = 1; i < 20; ++i) host.move({static_cast<float>(i) * 3.0f, (i % 2) * 2.0f});
  const auto shown = preview();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->a, 0.4f);
  EXPECT_EQ(shown->thickness, 20.0f);
  EXPECT_EQ(tool().preview_cache().prefix_count, 0u) << "the clock stood still";

  clock.advance(std::chrono::milliseconds(300));
  // This move brings the 21st sample, the first one after the clock has advanced, and the stable
  // prefix becomes 21 - 12 = 9 samples long.
  host.move({60, 0});
  EXPECT_EQ(tool().preview_cache().prefix_count, 9u) << "21 samples less the 12 newest";

  (void)host.up({60, 0});
  EXPECT_FALSE(preview().has_value());
  // The release must empty the cache as well as the preview, or the next stroke would start from
  // this one's prefix.
  EXPECT_EQ(tool().preview_cache().prefix_count, 0u);
  EXPECT_TRUE(tool().preview_cache().stable_prefix.empty());
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
