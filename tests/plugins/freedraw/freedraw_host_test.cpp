// Brush strokes on the board engine host: a board loads and saves back, panel changes are undo steps, and
// edits keep a moved stroke in place.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_plugin.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Entity;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;

// The options own the plug-in through a unique_ptr and are returned by value, so each host gets an
// instance of its own.
TestHostOptions freedraw_host_options() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<FreedrawPlugin>());
  return options;
}

// In the codec's own written form, so that a saved stroke compares equal to the loaded one.
json plain_brush() {
  // Every number here is exact in binary floating point, so a trip through 32-bit floats changes
  // no digit. A channel of 0.1 would come back as 0.10000000149011612 and break the comparison by
  // text.
  return json::parse(R"({"type": "freedraw.stroke", "points": [[0.0, 0.0], [40.0, 2.5], [38.0, 8.0], [0.0, 0.0]],
                         "color": [0.25, 0.5, 0.75, 1.0]})");
}

// Position, rotation and scale all differ from an unmoved stroke's, so losing any one of them on
// load or save shows up as a difference.
json moved_brush() {
  json object = plain_brush();
  object["position"] = json::parse("[40.0, -8.0]");
  object["rotation"] = 0.5;
  object["scale"] = json::parse("[2.0, 2.0]");
  return object;
}

class FreedrawOnHost : public ::testing::Test {
 protected:
  // The handles are expected in the order of the objects, which lets a test pair loaded[i] with
  // objects[i].
  std::vector<Entity> load(const std::vector<json>& components) {
    return kavelo::test::load_snapshot_elements(*host, components);
  }
  json saved(Entity entity) const { return json(host->component_registry->serialize_entity(host->world, entity)); }
  // Counts the commits since the previous call: pending events are flushed to the recorder first,
  // and the log is cleared afterwards. Tests call it once and drop the result to discard whatever
  // loading recorded.
  std::size_t commits() {
    host->flush_events();
    const std::size_t count = host.recorder.named("world_commit").size();
    host.recorder.clear();
    return count;
  }

  TestHost host{freedraw_host_options()};
};

TEST_F(FreedrawOnHost, ABoardOfBrushStrokesLoadsAndSavesBackEqual) {
  const std::vector<json> objects = {plain_brush(), moved_brush()};
  const auto loaded = load(objects);
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(has_freedraw_geometry(host->world, loaded[i]));
    EXPECT_EQ(saved(loaded[i]), json::array({objects[i]}));
    // JSON equality treats 40 and 40.0 as the same number, so the texts are compared as well to
    // catch a float saved as an integer.
    EXPECT_EQ(saved(loaded[i]).dump(), json::array({objects[i]}).dump()) << "numbers keep their written form";
  }
}

TEST_F(FreedrawOnHost, APanelRecolourIsOneCommitThatUndoRestores) {
  const auto loaded = load({plain_brush()});
  ASSERT_EQ(loaded.size(), 1u);
  (void)commits();
  // The panel's patch nests the property under the plug-in's name, and its colour is a hex text,
  // where the loaded object held an array of channels.
  host->apply_plugin_property("freedraw", std::vector<Entity>{loaded[0]}, json::parse(R"({"freedraw": {"color": "#ff0000"}})"));
  EXPECT_EQ(commits(), 1u);
  EXPECT_EQ(host->world.get<freedraw::FreedrawGeometry>(loaded[0])->color, (utils::Color{1, 0, 0, 1}));
  ASSERT_TRUE(host->undo());
  EXPECT_EQ(host->world.get<freedraw::FreedrawGeometry>(loaded[0])->color, (utils::Color{0.25f, 0.5f, 0.75f, 1}));
}

TEST_F(FreedrawOnHost, ARemoteRecolourOfAMovedStrokeKeepsItsPlaceAndStacking) {
  json stacked = plain_brush();
  // A value other than the default 0 makes a reset of the stacking visible.
  stacked["zIndex"] = 9;
  const auto loaded = load({stacked});
  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_EQ(host->world.get<core::ZIndex>(loaded[0])->value, 9);
  // Remote commands address the stroke by its wire id, while the checks below read through the
  // local handle loaded[0]; both must lead to the same stroke.
  const auto remote = Entity::from_bits(kavelo::test::snapshot_wire_id(1));
  ASSERT_TRUE(remote.has_value());
  const auto moved = core::apply_remote_commands(
      host->world, *host->component_registry,
      std::vector<core::WorldCommand>{core::WorldCommand::SetComponent{
          *remote, json::parse(R"({"type": "transform", "position": [100, 50], "rotation": 0, "scale": [1, 1]})")}});
  ASSERT_EQ(moved.failed, 0u);

  // A client that never saw the move sends the stroke's object without a placement.
  json recoloured = plain_brush();
  recoloured["color"] = json::array({1.0, 0.0, 0.0, 1.0});
  const auto report = core::apply_remote_commands(
      host->world, *host->component_registry,
      std::vector<core::WorldCommand>{core::WorldCommand::SetComponent{*remote, recoloured}});
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(host->world.get<freedraw::FreedrawGeometry>(loaded[0])->color, (utils::Color{1, 0, 0, 1}));
  // Rebuilding the placement from an object that has none would put the stroke back at (0, 0), and
  // the stacking below would fall from 9 to 0.
  EXPECT_EQ(host->world.get<core::Transform>(loaded[0])->position, (core::Vec2{100, 50}));
  EXPECT_EQ(host->world.get<core::ZIndex>(loaded[0])->value, 9);
}

TEST_F(FreedrawOnHost, AMovedStrokeDespawnedAndUndoneComesBackWhereItWas) {
  const auto loaded = load({plain_brush()});
  ASSERT_EQ(loaded.size(), 1u);
  const Entity stroke = loaded[0];
  (void)commits();
  host->apply_commands({core::WorldCommand::SetComponent{
      stroke, json::parse(R"({"type": "transform", "position": [100, 50], "rotation": 0, "scale": [1, 1]})")}});
  // The move and the despawn must be separate commits. The single undo below then takes back the
  // despawn alone, and the move to (100, 50) has to survive it.
  ASSERT_EQ(commits(), 1u);
  host->apply_commands({core::WorldCommand::Despawn{stroke}});
  ASSERT_EQ(commits(), 1u);
  ASSERT_FALSE(has_freedraw_geometry(host->world, stroke));

  ASSERT_TRUE(host->undo());
  // The stroke is looked up again by its wire id, because the handle held from before the despawn
  // need not name the restored entity.
  const auto back = host->world.entity_for_wire_id(kavelo::test::snapshot_wire_id(1));
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(has_freedraw_geometry(host->world, *back));
  EXPECT_EQ(host->world.get<core::Transform>(*back)->position, (core::Vec2{100, 50}));
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
