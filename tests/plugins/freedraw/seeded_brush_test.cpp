// The demo board's brush stroke: an outline the brush computed from a drawn underline, loaded on a board.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_plugin.hpp"
#include "quillmere/plugins/freedraw/model/stroke_outline.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using nlohmann::json;

// Checks the brush stroke stored in the demo seed from two sides. One test recomputes the outline
// from the samples of the underline and compares it point by point with the stored one; the other
// turns the stored record into commands, applies them to a host and looks at the resulting
// component. Both get the record from the same lookup, which gives an empty object when the board
// or the stroke is not there.
json seeded_brush_record() {
  std::ifstream file(KAVELO_DEMO_SEED);
  // A file that cannot be opened reads as empty input, and the parser throws on that, so a wrong
  // path ends the test here.
  const json seed = json::parse(file);
  for (const json& board : seed.at("boards")) {
    if (board.at("id") != "demo-welcome") continue;
    for (const json& entity : board.at("snapshot").at("state").at("entities")) {
      // Looks at the type of an entity's first component and takes the first match, so the stroke
      // component has to come first in its record.
      if (entity.at("components").at(0).at("type") == "freedraw.stroke") return entity;
    }
  }
  return json::object();
}

// The underline as it was drawn: 61 samples 8 units apart along a shallow curve, at the default pressure.
std::vector<StrokeSample> seeded_underline_samples() {
  std::vector<StrokeSample> samples;
  // The offset d runs from -30 to 30. The curve starts at (-110, -84.8), since 0.008 · 900 = 7.2,
  // peaks at (130, -92) and ends at (370, -84.8).
  for (int i = 0; i < 61; ++i) {
    const float d = static_cast<float>(i - 30);
    samples.push_back({-110.0f + 8.0f * static_cast<float>(i), -92.0f + 0.008f * d * d, 0.5f});
  }
  return samples;
}

TEST(SeededBrushStroke, IsTheOutlineOfTheDrawnUnderline) {
  const json record = seeded_brush_record();
  ASSERT_TRUE(record.contains("components")) << "the demo board has a brush stroke";
  FreedrawOptions options;
  // Must be the size the stored outline was made with, as a different one moves the points.
  options.size = 8.0f;
  const auto outline = stroke_outline(seeded_underline_samples(), options);
  ASSERT_TRUE(outline.has_value());
  const json& points = record["components"][0]["points"];
  // Fatal, because the loop below indexes both lists by the same counter.
  ASSERT_EQ(points.size(), outline->size());
  for (std::size_t i = 0; i < outline->size(); ++i) {
    // Exact equality on purpose: a float written to the seed with enough digits reads back as the
    // same float, so even a tiny change in the outline's arithmetic shows.
    EXPECT_EQ(points[i][0].get<float>(), (*outline)[i].x) << i;
    EXPECT_EQ(points[i][1].get<float>(), (*outline)[i].y) << i;
  }
}

TEST(SeededBrushStroke, LoadsAsABrushStroke) {
  kavelo::test::TestHostOptions options;
  // Added before the host is built, so that the component registry knows the stroke's type when
  // the snapshot is read.
  options.plugins.push_back(std::make_unique<FreedrawPlugin>());
  kavelo::test::TestHost host(std::move(options));
  const json record = seeded_brush_record();
  // The single record is wrapped in an object with an entities list, the shape the snapshot reader
  // takes.
  auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}}, *host->component_registry);
  ASSERT_TRUE(commands.has_value());
  const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
  EXPECT_EQ(report.failed, 0u);
  // The world gives the entity a handle of its own, so it is found again through the id stored in
  // the record.
  const auto stroke = host->world.entity_for_wire_id(record.at("id").get<std::uint64_t>());
  ASSERT_TRUE(stroke.has_value());
  EXPECT_TRUE(has_freedraw_geometry(host->world, *stroke));
  const auto geometry = host->world.get<freedraw::FreedrawGeometry>(*stroke);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->color, (utils::Color{1.0f, 112.0f / 255, 67.0f / 255, 1.0f}));
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
