// The pen tool's settings, what a release commits, and its live preview, on the board engine host.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"
#include "quillmere/plugins/pen/tool/pen_tool.hpp"
#include "plugins/pen/tool/stroke_tool_host.hpp"

namespace quillmere::plugins::pen {
namespace {

using core::Vec2;
using nlohmann::json;
using testing::committed_component;
using testing::StrokeToolHost;

// A stored 32-bit value as the JSON number it is written as.
double f32(float value) { return static_cast<double>(value); }

// A wavy gesture of `count` samples, far enough apart to be kept at any zoom.
std::vector<Vec2> wavy_gesture(int count) {
  std::vector<Vec2> points;
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    // A step of 6.5 in x alone exceeds 6, the spacing used for the smallest zooms. Each third
    // sample is lifted by 0.9 to roughen the wave: sample 3 lies at x 19.5 and y 3.99 + 0.9, about
    // 4.89.
    points.push_back({t * 6.5f, 4.0f * std::sin(t / 2.0f) + ((i % 3) == 0 ? 0.9f : 0.0f)});
  }
  return points;
}

// The expected settings are those after both calls of configure, so a row also states what its key
// must leave alone.
struct ConfigureCase {
  const char* name;
  const char* settings;
  StrokeToolSettings expected;
};

// The keys fail in different ways. A thickness that is no number keeps the old one, but a colour
// that is present and unreadable, null included, becomes black. Only a missing colour keeps the
// old one.
TEST(PenToolConfigure, EachKeyIsReadOnItsOwn) {
  // Every case starts from a blue pen 3 thick at opacity 0.5, so that a kept value shows.
  const utils::Color blue{0.2f, 0.4f, 0.6f, 1.0f};
  // A colour text is read as one hexadecimal number whose low three bytes are the channels. "abc"
  // is 0x000abc, with the bytes 00, 0a and bc, hence 0, 10 and 188 over 255. From "80ff0000" the
  // 80 is dropped and the alpha stays 1.
  const ConfigureCase cases[] = {
      {"thickness 0.5 is raised to 1", R"({"thickness": 0.5})", {blue, 1.0f, 0.5f}},
      {"thickness 7", R"({"thickness": 7})", {blue, 7.0f, 0.5f}},
      {"a thickness that is not a number keeps it", R"({"thickness": "7"})", {blue, 3.0f, 0.5f}},
      {"opacity 1.5 is clamped to 1", R"({"opacity": 1.5})", {blue, 3.0f, 1.0f}},
      {"opacity -1 is clamped to 0", R"({"opacity": -1})", {blue, 3.0f, 0.0f}},
      {"#ffe14d", R"({"color": "#ffe14d"})", {{1.0f, 225.0f / 255, 77.0f / 255, 1.0f}, 3.0f, 0.5f}},
      {"three digits are one number", R"({"color": "abc"})", {{0.0f, 10.0f / 255, 188.0f / 255, 1.0f}, 3.0f, 0.5f}},
      {"eight digits lose their top byte", R"({"color": "#80ff0000"})", {{1.0f, 0.0f, 0.0f, 1.0f}, 3.0f, 0.5f}},
      {"a colour name gives black", R"({"color": "red"})", {{0.0f, 0.0f, 0.0f, 1.0f}, 3.0f, 0.5f}},
      {"a null colour gives black", R"({"color": null})", {{0.0f, 0.0f, 0.0f, 1.0f}, 3.0f, 0.5f}},
      {"an object with r alone", R"({"color": {"r": 1}})", {{1.0f, 0.0f, 0.0f, 1.0f}, 3.0f, 0.5f}},
      {"an object's numbers are taken as they are", R"({"color": {"r": 0.5, "g": "x", "b": 2, "a": 0.25}})",
       {{0.5f, 0.0f, 2.0f, 0.25f}, 3.0f, 0.5f}},
      {"a missing colour keeps it", R"({"opacity": 0.5})", {blue, 3.0f, 0.5f}},
      {"settings that are not an object change nothing", R"([1, 2])", {blue, 3.0f, 0.5f}},
  };
  for (const ConfigureCase& c : cases) {
    SCOPED_TRACE(c.name);
    PenTool tool;
    // The text #336699 holds 51, 102 and 153, which over 255 are the 0.2, 0.4 and 0.6 of the blue
    // above.
    tool.configure(json::parse(R"({"color": "#336699", "thickness": 3, "opacity": 0.5})"));
    tool.configure(json::parse(c.settings));
    // Channels may come from a division by 255 and are compared with a small tolerance. Thickness
    // and opacity are read or clamped without such arithmetic and must match exactly.
    EXPECT_FLOAT_EQ(tool.settings().color.r, c.expected.color.r);
    EXPECT_FLOAT_EQ(tool.settings().color.g, c.expected.color.g);
    EXPECT_FLOAT_EQ(tool.settings().color.b, c.expected.color.b);
    EXPECT_FLOAT_EQ(tool.settings().color.a, c.expected.color.a);
    EXPECT_EQ(tool.settings().thickness, c.expected.thickness);
    EXPECT_EQ(tool.settings().opacity, c.expected.opacity);
  }
}

class PenToolOnHost : public ::testing::Test {
 protected:
  // Counts the strokes in the engine's world itself, so that a test sees the effect of a commit or
  // an undo and not just its record.
  std::size_t pen_strokes() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto [entity, stroke] : host.host()->world.query<const pen::PenGeometry>()) ++count;
    return count;
  }

  StrokeToolHost host{std::make_unique<PenTool>()};
};

TEST_F(PenToolOnHost, AReleaseCommitsTheStrokeWithTheOpacityAsItsAlpha) {
  // The colour brings an alpha of 0.2 that must lose to the opacity of 0.7, and it leaves out g
  // and b, which become 0.
  host.tool().configure(json::parse(R"({"color": {"r": 1, "a": 0.2}, "thickness": 4, "opacity": 0.7})"));
  const json component = committed_component(host.stroke(wavy_gesture(8)));
  EXPECT_EQ(component["type"], "pen.element.geometry");
  // The alpha is stored as a float. Widened to a double, 0.7f is about 0.69999999, which is not
  // equal to the literal 0.7, so the expected value takes the same way through f32.
  EXPECT_EQ(component["color"], json::array({1.0, 0.0, 0.0, f32(0.7f)}));
  EXPECT_EQ(component["thickness"], 4.0);
  EXPECT_FALSE(component.contains("position")) << "the codec supplies the placement";
}

TEST_F(PenToolOnHost, ShortStrokesHaveNoHandlesAndLongerOnesOnePerPoint) {
  // Two samples stay two points; three are pre-smoothed but too few to simplify.
  for (const auto& gesture : {std::vector<Vec2>{{0, 0}, {20, 0}}, std::vector<Vec2>{{0, 0}, {20, 10}, {40, 0}}}) {
    const json component = committed_component(host.stroke(gesture));
    EXPECT_EQ(component["points"].size(), gesture.size());
    EXPECT_TRUE(component["handles"].is_null());
  }
  // Sixteen wavy samples are enough to leave at least four points after simplification, the fewest
  // for which handles are made.
  const json component = committed_component(host.stroke(wavy_gesture(16)));
  const json& handles = component["handles"];
  ASSERT_TRUE(handles.is_array());
  ASSERT_GE(handles.size(), 4u);
  EXPECT_EQ(handles.size(), component["points"].size());
  // The outer sides of the two ends have no neighbour to lead to. They are written as null, so the
  // list still has one entry per point.
  EXPECT_TRUE(handles.front()["in"].is_null());
  EXPECT_TRUE(handles.front()["out"].is_array());
  EXPECT_TRUE(handles.back()["in"].is_array());
  EXPECT_TRUE(handles.back()["out"].is_null());
}

TEST_F(PenToolOnHost, ZoomedInTheSameGestureKeepsMorePoints) {
  const std::vector<Vec2> gesture = [] {
    std::vector<Vec2> points;
    // The samples are at least 0.5 apart and the wave is 0.6 high. At zoom 1 the spacing of 2.5
    // skips most samples and the tolerance of 0.8 exceeds the wave. At zoom 10 the spacing of 0.4
    // takes them all and the tolerance of 0.15 lets the wave stand out.
    for (int i = 0; i < 80; ++i) points.push_back({static_cast<float>(i) * 0.5f, 0.6f * std::sin(static_cast<float>(i) / 3.0f)});
    return points;
  }();
  host.set_zoom(1.0f);
  const json at_one = committed_component(host.stroke(gesture));
  host.set_zoom(10.0f);
  const json at_ten = committed_component(host.stroke(gesture));
  EXPECT_GT(at_ten["points"].size(), at_one["points"].size());
}

TEST_F(PenToolOnHost, AReleaseIsOneCommitThatUndoRemoves) {
  (void)host.commits();
  (void)host.stroke(wavy_gesture(6));
  EXPECT_EQ(host.commits().size(), 1u);
  EXPECT_EQ(pen_strokes(), 1u);
  // A single undo has to take the count from one to zero. If it fails, the test stops here, as the
  // count after it would say nothing.
  ASSERT_TRUE(host.host()->undo());
  EXPECT_EQ(pen_strokes(), 0u);
}

// First one gesture is drawn and its preview is kept after each sample from the second on. Then
// every beginning of that gesture is drawn and released as a stroke of its own, and the two are
// compared.
TEST_F(PenToolOnHost, AtEverySampleThePreviewIsTheStrokeAReleaseWouldCommit) {
  const std::vector<Vec2> gesture = wavy_gesture(12);
  std::vector<StrokePreview> previews;
  host.down(gesture.front());
  EXPECT_FALSE(host.preview(pen_stroke_preview_state).has_value()) << "one sample shows nothing";
  for (std::size_t i = 1; i < gesture.size(); ++i) {
    host.move(gesture[i]);
    const auto preview = host.preview(pen_stroke_preview_state);
    ASSERT_TRUE(preview.has_value());
    previews.push_back(*preview);
  }
  (void)host.up(gesture.back());
  // The release ends the capture, so no preview may linger over the committed stroke.
  EXPECT_FALSE(host.preview(pen_stroke_preview_state).has_value());

  // The first preview kept belongs to two samples, so the stroke of k samples is compared with
  // previews[k - 2].
  for (std::size_t k = 2; k <= gesture.size(); ++k) {
    SCOPED_TRACE(k);
    const json committed =
        committed_component(host.stroke(std::vector<Vec2>(gesture.begin(), gesture.begin() + static_cast<long>(k))));
    // The preview goes through the same conversion to JSON, so points, handles, colour and
    // thickness are all compared, not just the path.
    EXPECT_EQ(stroke_component_json(pen_geometry_key, previews[k - 2]), committed);
  }
}

TEST_F(PenToolOnHost, APreviewAsksForARedraw) {
  // The flag is lowered first, so that finding it raised at the end is the work of this gesture
  // and its preview.
  host.host()->interaction.borrow_mut()->needs_redraw = false;
  host.down({0, 0});
  host.move({10, 0});
  const auto preview = host.preview(pen_stroke_preview_state);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->points, (std::vector<Vec2>{{0, 0}, {10, 0}}));
  // The tool was not configured here, so these are its defaults: opaque and 5 thick.
  EXPECT_EQ(preview->a, 1.0f);
  EXPECT_EQ(preview->thickness, 5.0f);
  EXPECT_TRUE(host.host()->interaction.borrow()->needs_redraw);
}

}  // namespace
}  // namespace quillmere::plugins::pen
