// A labelled connector bound at both ends, copied with its ends and pasted on a host: the copies of the
// label text and of the ends are what the pasted connector names.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line {
namespace {

using nlohmann::json;

// Builds a connector with a label text and two bound ends, copies and pastes it on a test host,
// and checks every reference the pasted connector holds. The host gets the line plug-in through
// these options. Copies are told apart from each other by box width, so the boxes a test spawns
// need widths that differ.
kavelo::test::TestHostOptions connector_options() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<LinePlugin>());
  return options;
}

class ConnectorPaste : public ::testing::Test {
 protected:
  core::WorldContext& world() { return host->world; }
  const core::ComponentRegistry& registry() { return *host->component_registry; }

  // The live entity other than `original` whose bounds are width × height.
  std::optional<core::Entity> copy_of(core::Entity original, float width) {
    // Matches on the width alone and returns the first hit. The exact comparison works because the
    // widths are small whole numbers, which a float holds without rounding.
    for (auto [entity, box] : world().query<const core::BoundingBox>()) {
      if (entity != original && box.max.x - box.min.x == width) return entity;
    }
    return std::nullopt;
  }

  kavelo::test::TestHost host{connector_options()};
};

TEST_F(ConnectorPaste, TheLabelTextAndBothEndsNameThePastedEntities) {
  // The widths 41, 43 and 47 serve as name tags: each is used once, so a second box of that width
  // can only be the copy.
  const core::Entity start = kavelo::test::spawn_box(world(), 0, 0, 41, 30);
  const core::Entity end = kavelo::test::spawn_box(world(), 300, 0, 43, 30);
  const core::Entity text = kavelo::test::spawn_box(world(), 150, 0, 47, 20);
  const core::Entity connector = world().spawn();
  ASSERT_TRUE(registry().create_component(
      world(), connector, json{{"type", "line"}, {"startX", 41}, {"startY", 15}, {"endX", 300}, {"endY", 15}}));
  ASSERT_TRUE(
      registry().create_component(world(), connector, json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));
  ASSERT_TRUE(registry().create_component(
      world(), connector,
      json{{"type", "line.binding"}, {"start", {{"target", start.to_bits()}}}, {"end", {{"target", end.to_bits()}}}}));

  // The label text is left out of the selection on purpose: its copy is expected all the same, so
  // copying has to follow the connector's reference to it.
  const std::vector<core::Entity> selection{connector, start, end};
  const auto copied = renderer::copy_selection(world(), registry(), host->plugin_registry->plugins, selection);
  ASSERT_TRUE(copied);
  ASSERT_TRUE(host->paste_clipboard_payload(*copied));

  std::optional<core::Entity> pasted;
  for (auto [entity, geometry] : world().query<const core::LineGeometry>()) {
    // Two connectors exist after the paste, and the one that is not the original is the copy.
    if (entity != connector) pasted = entity;
  }
  ASSERT_TRUE(pasted);
  const auto pasted_text = copy_of(text, 47);
  const auto pasted_start = copy_of(start, 41);
  const auto pasted_end = copy_of(end, 43);
  ASSERT_TRUE(pasted_text && pasted_start && pasted_end);

  const json label = *registry().serialize_component(world(), *pasted, "line.label");
  EXPECT_EQ(label["textEntity"], pasted_text->to_bits());
  const json binding = *registry().serialize_component(world(), *pasted, "line.binding");
  EXPECT_EQ(binding["start"]["target"], pasted_start->to_bits());
  EXPECT_EQ(binding["end"]["target"], pasted_end->to_bits());
  // The gap names the label a second time in its own component, so it must point to the copied
  // text too and not to the original.
  EXPECT_EQ(world().get<line_element::LineGap>(*pasted)->label, *pasted_text);
  // The original keeps its own.
  EXPECT_EQ(world().get<LineLabel>(connector)->text_entity, text);
}

}  // namespace
}  // namespace quillmere::plugins::line
