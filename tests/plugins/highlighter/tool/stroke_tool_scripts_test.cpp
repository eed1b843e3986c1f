// Event scripts that both stroke tools answer alike: taps, cancelling, other buttons and deactivation.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/highlighter/tool/highlighter_tool.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/tool/pen_tool.hpp"
#include "plugins/pen/tool/stroke_tool_host.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Vec2;
using pen::testing::StrokeToolHost;

// Runs each event script once per tool, with the tool's factory, name and preview key supplied by
// the parameter. The scripts send pointer and key events through the host and then check the
// answer, the cursor, the preview, the samples held by the tool and the strokes in the world.
// Every test gets a fresh host, so no stroke or cursor carries over from one script to the next.
struct ToolKind {
  const char* name;
  std::function<std::unique_ptr<core::Tool>()> make;
  std::string_view preview_state;
};

std::vector<std::unique_ptr<core::ElementPlugin>> highlighter_plugins() {
  std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
  plugins.push_back(std::make_unique<HighlighterPlugin>());
  return plugins;
}

class StrokeToolScripts : public ::testing::TestWithParam<ToolKind> {
 protected:
  // Counts strokes of both kinds, so the same check serves either tool and a stroke of the wrong
  // kind would also be noticed.
  std::size_t strokes() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto [entity, stroke] : host.host()->world.query<const pen::PenGeometry>()) ++count;
    for ([[maybe_unused]] auto [entity, stroke] : host.host()->world.query<const pen::HighlighterGeometry>()) ++count;
    return count;
  }
  bool has_preview() { return host.preview(GetParam().preview_state).has_value(); }
  // The cast goes to the base class that both tools share, which gives access to samples() and
  // drawing(). A tool of another class would make it throw.
  const pen::StrokeTool& stroke_tool() { return dynamic_cast<const pen::StrokeTool&>(host.tool()); }

  StrokeToolHost host{GetParam().make(), highlighter_plugins()};
};

TEST_P(StrokeToolScripts, ATapCreatesNothingButAnswersBothEvents) {
  const auto down = host.down({10, 10});
  EXPECT_TRUE(down.is_handled);
  EXPECT_EQ(host.cursor(), "crosshair");
  const auto up = host.up({10, 10});
  EXPECT_TRUE(up.is_handled);
  // Commands and spawn requests are both checked, since a stroke could reach the board by either
  // way. The release is still handled although it creates nothing.
  EXPECT_TRUE(up.spawn_requests.empty());
  EXPECT_TRUE(up.commands.empty());
  EXPECT_EQ(host.cursor(), "default");
  EXPECT_TRUE(host.commits().empty());
  EXPECT_EQ(strokes(), 0u);
}

TEST_P(StrokeToolScripts, EscapeMidStrokeDropsItAndItsPreview) {
  host.down({0, 0});
  host.move({20, 0});
  host.move({40, 5});
  ASSERT_TRUE(has_preview());
  const auto escape = host.key("Escape");
  EXPECT_TRUE(escape.is_handled);
  EXPECT_TRUE(escape.commands.empty());
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_FALSE(has_preview());
  EXPECT_EQ(host.cursor(), "default");
  // Samples are dropped along with the preview, so the release that follows finds no stroke to
  // finish and is left unhandled.
  EXPECT_TRUE(stroke_tool().samples().empty());
  EXPECT_FALSE(host.up({40, 5}).is_handled) << "the release after a cancel is no stroke";
  EXPECT_EQ(strokes(), 0u);
}

TEST_P(StrokeToolScripts, EscapeWhileIdleAndOtherKeysAreLeftToTheHost) {
  // Escape is taken only during a stroke. When idle it stays unhandled, so the host can use it for
  // something else.
  EXPECT_FALSE(host.key("Escape").is_handled);
  host.down({0, 0});
  EXPECT_FALSE(host.key("KeyA").is_handled);
  EXPECT_TRUE(stroke_tool().drawing());
}

TEST_P(StrokeToolScripts, TheSecondaryButtonNeitherStartsNorEndsAStroke) {
  EXPECT_FALSE(host.down({0, 0}, 2).is_handled);
  EXPECT_FALSE(stroke_tool().drawing());

  host.down({0, 0});
  host.move({20, 0});
  // A secondary press and release in the middle of a stroke must neither restart nor commit it;
  // the primary release below still gives exactly one stroke.
  EXPECT_FALSE(host.down({20, 0}, 2).is_handled);
  EXPECT_FALSE(host.up({20, 0}, 2).is_handled);
  EXPECT_TRUE(stroke_tool().drawing());
  host.move({40, 0});
  const auto release = host.up({40, 0});
  EXPECT_TRUE(release.is_handled);
  EXPECT_NE(pen::testing::committed_spawn(release), nullptr);
  EXPECT_EQ(strokes(), 1u);
}

TEST_P(StrokeToolScripts, MovesWithoutThePrimaryButtonAddNoSamples) {
  EXPECT_FALSE(host.move({5, 5}, 0).is_handled) << "not drawing";
  host.down({0, 0});
  // The last argument is a bit mask of held buttons: 0 is none, 1 the primary and 4 the middle. A
  // move without bit 1 is ignored but does not end the stroke, as the later move with 1 still adds
  // the second sample.
  EXPECT_FALSE(host.move({30, 0}, 0).is_handled);
  EXPECT_FALSE(host.move({30, 0}, 4).is_handled) << "the middle button alone";
  EXPECT_EQ(stroke_tool().samples().size(), 1u);
  EXPECT_TRUE(host.move({30, 0}, 1).is_handled);
  EXPECT_EQ(stroke_tool().samples().size(), 2u);
}

TEST_P(StrokeToolScripts, DeactivatingDropsTheStroke) {
  host.down({0, 0});
  host.move({20, 0});
  host.move({40, 5});
  ASSERT_TRUE(has_preview());
  // Deactivation has to clean up as Escape does, because the tool may never see the matching
  // release. If one does arrive, it must not commit.
  host.deactivate();
  EXPECT_FALSE(stroke_tool().drawing());
  EXPECT_TRUE(stroke_tool().samples().empty());
  EXPECT_FALSE(has_preview());
  EXPECT_EQ(host.cursor(), "default");
  EXPECT_FALSE(host.up({40, 5}).is_handled);
  EXPECT_EQ(strokes(), 0u);
}

TEST_P(StrokeToolScripts, TwoSamplesAtOnePlaceStillMakeAStroke) {
  host.down({7, 7});
  host.move({7, 7});
  // The press and the move make the two points and the release adds none. The number of samples
  // decides whether there is a stroke, not the distance covered, which is why a tap gives nothing
  // while this does.
  EXPECT_EQ(pen::testing::committed_component(host.up({7, 7}))["points"].size(), 2u);
  EXPECT_EQ(strokes(), 1u);
}

TEST_P(StrokeToolScripts, TheToolNamesItselfAndItsKey) {
  const std::string id(host.tool().id());
  EXPECT_EQ(id, GetParam().name);
  EXPECT_EQ(host.tool().shortcut(), id == "pen" ? "KeyP" : "KeyH");
}

// The last argument turns the tool's name into the test suffix. GoogleTest requires these suffixes
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothTools, StrokeToolScripts,
                         ::testing::Values(ToolKind{"pen", [] { return std::make_unique<pen::PenTool>(); },
                                                    pen::pen_stroke_preview_state},
                                           ToolKind{"highlighter", [] { return std::make_unique<HighlighterTool>(); },
                                                    pen::highlighter_stroke_preview_state}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::plugins::highlighter
