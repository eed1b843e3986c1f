// The brush tool: its settings, sampling, the live preview and the one stroke a release commits.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "plugins/freedraw/tool/brush_tool_host.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;
using nlohmann::json;
using testing::BrushToolHost;

// Neighbouring points are at least 6 units apart in x, more than the widest sampling spacing of 5
// that BrushSampling shows, so a drag along this path loses no sample. Point 0 is {0, 0} and point
// 1 about {6, 2.97}.
std::vector<Vec2> brush_path(int count) {
  std::vector<Vec2> points;
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({t * 6.0f, 12.0f * std::sin(t / 4.0f)});
  }
  return points;
}

TEST(BrushConfigure, EachKeyIsReadOnItsOwn) {
  struct Case {
    const char* name;
    const char* settings;
    // A pointer to member lets a row check another field than the one its JSON sets: the last row
    // sends size 9 and reads thinning.
    float FreedrawOptions::*field;
    float expected;
  };
  const Case cases[] = {
      {"size 0.2 is raised to 1", R"({"size": 0.2})", &FreedrawOptions::size, 1.0f},
      {"size 12", R"({"size": 12})", &FreedrawOptions::size, 12.0f},
      {"a size that is a text is ignored", R"({"size": "big"})", &FreedrawOptions::size, 4.0f},
      {"thinning 3 is clamped", R"({"thinning": 3})", &FreedrawOptions::thinning, 1.0f},
      {"smoothing -2 is clamped", R"({"smoothing": -2})", &FreedrawOptions::smoothing, 0.0f},
      {"streamline 0.25", R"({"streamline": 0.25})", &FreedrawOptions::streamline, 0.25f},
      {"taperStart 0.75", R"({"taperStart": 0.75})", &FreedrawOptions::taper_start, 0.75f},
      {"taperEnd -1 is clamped", R"({"taperEnd": -1})", &FreedrawOptions::taper_end, 0.0f},
      {"another key leaves the thinning", R"({"size": 9})", &FreedrawOptions::thinning, 0.5f},
  };
  for (const Case& c : cases) {
    // Fresh options for each row, so an ignored key must leave the default: 4 for size, 0.5 for
    // thinning.
    FreedrawOptions options;
    configure_brush(options, json::parse(c.settings));
    EXPECT_EQ(options.*(c.field), c.expected) << c.name;
  }
}

TEST(BrushConfigure, ColourTextsAndObjects) {
  struct Case {
    const char* name;
    // This is JSON source, so a colour text carries its own quotes while the bare 7 parses as a
    // number.
    const char* color;
    utils::Color expected;
  };
  const Case cases[] = {
      {"#ff8000", R"("#ff8000")", {1, 128.0f / 255, 0, 1}},
      {"##ff8000", R"("##ff8000")", {1, 128.0f / 255, 0, 1}},
      {"#zz gives black", R"("#zz")", {0, 0, 0, 1}},
      {"a number gives black", "7", {0, 0, 0, 1}},
      {"an object with g alone", R"({"g": 0.5})", {0, 0.5f, 0, 1}},
  };
  for (const Case& c : cases) {
    FreedrawOptions options;
    // No expected colour holds 0.3, so a channel left unwritten would show. With g alone given, r
    // and b must become 0 and alpha 1 instead of keeping their old values.
    options.color = {0.3f, 0.3f, 0.3f, 0.3f};
    configure_brush(options, json{{"color", json::parse(c.color)}});
    EXPECT_EQ(options.color, c.expected) << c.name;
  }
  FreedrawOptions kept;
  configure_brush(kept, json::parse(R"({"size": 5})"));
  EXPECT_EQ(kept.color, (utils::Color{0.1f, 0.1f, 0.1f, 1.0f})) << "no colour key keeps the colour";
}

TEST(BrushSampling, SpacingFollowsTheZoomAndTheFirstTwoAreAlwaysKept) {
  struct Case {
    float zoom;
    float spacing;
  };
  // The spacings fit 2 / zoom held between 0.5 and 5: zoom 0.1 would give 20 and is cut to 5, zoom
  // 40 would give 0.05 and is raised to 0.5.
  const Case cases[] = {{1.0f, 2.0f}, {0.1f, 5.0f}, {0.01f, 5.0f}, {4.0f, 0.5f}, {40.0f, 0.5f}};
  for (const Case& c : cases) {
    // A new tool for each zoom, because the exemption from the spacing covers just the first two
    // samples of a stroke.
    FreedrawTool tool;
    tool.set_zoom(c.zoom);
    EXPECT_TRUE(tool.accept_brush_sample(0, 0, 0.5f));
    EXPECT_TRUE(tool.accept_brush_sample(0, 0, 0.5f)) << "the second sample is kept, even on the first";
    // A refused sample must not become the point that distances are measured from. If it did, the
    // next one, at 1.01 spacings, would be only 0.11 away and be refused too.
    EXPECT_FALSE(tool.accept_brush_sample(c.spacing * 0.9f, 0, 0.5f)) << c.zoom;
    EXPECT_TRUE(tool.accept_brush_sample(c.spacing * 1.01f, 0, 0.5f)) << c.zoom;
  }
}

TEST(BrushSampling, PressureIsClampedToZeroOne) {
  FreedrawTool tool;
  ASSERT_TRUE(tool.accept_brush_sample(0, 0, 1.7f));
  // ASSERT, since both samples are indexed below and must exist.
  ASSERT_TRUE(tool.accept_brush_sample(10, 0, -0.2f));
  EXPECT_EQ(tool.samples()[0].pressure, 1.0f);
  EXPECT_EQ(tool.samples()[1].pressure, 0.0f);
}

TEST(BrushTool, ATapCreatesNothing) {
  BrushToolHost host;
  EXPECT_TRUE(host.down({10, 10}).is_handled);
  EXPECT_FALSE(host.preview().has_value()) << "one sample is no stroke yet";
  const auto released = host.up({10, 10});
  EXPECT_TRUE(released.is_handled);
  EXPECT_TRUE(released.spawn_requests.empty());
  EXPECT_TRUE(released.commands.empty());
}

TEST(BrushTool, TheReleaseCommitsTheOutlineAsOneStroke) {
  BrushToolHost host;
  host.tool().configure(json::parse(R"({"color": "#3366cc", "size": 6})"));
  const auto path = brush_path(30);
  host.down(path.front(), 0.7f);
  // Mirrors by hand what the tool should have collected, with the same pressure of 0.7, so that
  // the outlines can be compared point for point. This holds only while no move is dropped for its
  // spacing.
  std::vector<StrokeSample> samples{{path.front().x, path.front().y, 0.7f}};
  for (std::size_t i = 1; i < path.size(); ++i) {
    EXPECT_TRUE(host.move(path[i], 0.7f).is_handled);
    samples.push_back({path[i].x, path[i].y, 0.7f});
  }
  ASSERT_TRUE(host.preview().has_value()) << "the preview shows mid-drag";
  // Uses the tool's own options, so the size of 6 set above shapes both outlines alike.
  const auto outline = stroke_outline(samples, host.tool().options());
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(host.preview()->points, *outline);

  // The release repeats the last point of the path, and the committed stroke must still equal the
  // outline computed before it.
  const auto released = host.up(path.back());
  EXPECT_FALSE(host.preview().has_value());
  ASSERT_EQ(released.spawn_requests.size(), 1u);
  ASSERT_EQ(released.spawn_requests[0].components.size(), 1u);
  const json& component = released.spawn_requests[0].components[0];
  EXPECT_EQ(component["type"], "freedraw.stroke");
  ASSERT_EQ(component["points"].size(), outline->size()) << "the outline, not the samples";
  // Each point is stored as an [x, y] pair. The floats are widened to double first, to compare
  // with the stored numbers exactly.
  EXPECT_EQ(component["points"][3], json::array({static_cast<double>((*outline)[3].x), static_cast<double>((*outline)[3].y)}));
  // 0x33 / 255 is 0.2, which as a float widened to double reads 0.20000000298023224; green and
  // blue carry the same kind of rounding.
  EXPECT_EQ(component["color"], json::parse(R"({"r": 0.20000000298023224, "g": 0.4000000059604645,
                                                 "b": 0.800000011920929, "a": 1.0})"));
  EXPECT_EQ(component.size(), 3u) << "no pressure, size or options are stored";

  // The host made it a brush stroke element of the outline.
  std::size_t strokes = 0;
  for (auto [entity, geometry] : host.host()->world.query<const freedraw::FreedrawGeometry>()) {
    (void)entity;
    // Counted because the loop's own check would pass unnoticed if the query found no stroke at
    // all.
    ++strokes;
    EXPECT_EQ(geometry.points, *outline);
  }
  EXPECT_EQ(strokes, 1u);
}

TEST(BrushTool, EscapeAndASwitchOfToolDropTheStroke) {
  // Both ways of abandoning a drag must leave the same state: no preview, not drawing and no
  // samples.
  for (const bool by_escape : {true, false}) {
    BrushToolHost host;
    const auto path = brush_path(10);
    host.down(path.front());
    for (std::size_t i = 1; i < path.size(); ++i) host.move(path[i]);
    ASSERT_TRUE(host.preview().has_value());
    if (by_escape) {
      EXPECT_TRUE(host.key("Escape").is_handled);
    } else {
      host.host()->activate_tool("select", json::object());
    }
    EXPECT_FALSE(host.preview().has_value()) << by_escape;
    EXPECT_FALSE(host.tool().drawing());
    EXPECT_TRUE(host.tool().samples().empty());
  }
  BrushToolHost idle;
  EXPECT_FALSE(idle.key("Escape").is_handled) << "Escape when idle is the host's";
}

TEST(BrushTool, WhenTheSamplesGiveNoOutlineThePreviousPreviewStays) {
  BrushToolHost host;
  host.down({0, 0});
  host.move({20, 0});
  host.move({40, 5});
  const auto shown = host.preview();
  ASSERT_TRUE(shown.has_value());
  // Configure never gives a size below 1, the only setting that makes the outline fail.
  FreedrawOptions no_size = host.tool().options();
  no_size.size = 0.0f;
  // set_options takes the size of 0 as it is, whereas configure would raise it to 1. The next move
  // then has no outline to show, yet it is still handled.
  host.tool().set_options(no_size);
  EXPECT_TRUE(host.move({60, 10}).is_handled);
  ASSERT_TRUE(host.preview().has_value());
  EXPECT_EQ(host.preview()->points, shown->points);
}

TEST(BrushTool, OtherButtonsAndStrayMovesAreNotItsBusiness) {
  BrushToolHost host;
  EXPECT_FALSE(host.down({0, 0}, 0.5f, 2).is_handled);
  // Also shows that the press with button 2 above started no stroke.
  EXPECT_FALSE(host.move({10, 0}).is_handled) << "not drawing";
  // Starts a real stroke, so the next move is refused for its released button and not because the
  // tool is idle.
  host.down({0, 0});
  EXPECT_FALSE(host.move({10, 0}, 0.5f, 0).is_handled) << "the button is no longer held";
  EXPECT_FALSE(host.up({10, 0}, 2).is_handled);
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
