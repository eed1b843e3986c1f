// Pen and highlighter strokes on the board engine host: loading a board, panel changes as undo steps,
// and edits that must not lose a stroke's place or stacking.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/pen_element_plugin.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using core::Entity;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;


// Takes stored pen and highlighter strokes through a host that has both plugins registered.
// Objects enter as snapshot elements through load, edits go in as panel properties, local commands
// or remote commands, and the results are read back from the world's components or from the
// codecs' output through saved. Counting commits also empties the recorder, so a test that counts
// them discards the count left by loading before it makes its first edit.
TestHostOptions stroke_host_options() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<pen::PenElementPlugin>());
  options.plugins.push_back(std::make_unique<HighlighterPlugin>());
  return options;
}

// Objects in the codecs' own written form, so that a saved stroke compares equal to the loaded one.
json moved_pen() {
  // Each number here is exact in binary floating point, so storing it in a float and writing it
  // back cannot change its digits. A value such as 0.1 would break the text comparison in the
  // round-trip test.
  return json::parse(R"({"type": "pen.element.geometry", "points": [[0.0, 0.0], [10.0, 5.0], [20.0, -2.5]],
                         "handles": [{"in": null, "out": [2.0, 1.0]}, {"in": [-1.0, 0.5], "out": null}],
                         "color": [0.25, 0.5, 0.75, 1.0], "thickness": 3.0, "position": [40.0, -8.0],
                         "rotation": 0.5, "scale": [2.0, 2.0]})");
}

json plain_highlighter() {
  // Position, rotation and scale are left out on purpose: the round-trip test expects exactly
  // these keys back, so a codec that wrote default placement would fail it.
  return json::parse(R"({"type": "highlighter.element.geometry", "points": [[100.0, 100.0], [180.0, 104.0]],
                         "handles": null, "color": [1.0, 1.0, 0.0, 0.5], "thickness": 20.0})");
}

class StrokesOnHost : public ::testing::Test {
 protected:
  // Each object as one element of a snapshot, loaded as the board's own; answers the entities in order.
  std::vector<Entity> load(const std::vector<json>& components) { return kavelo::test::load_snapshot_elements(*host, components); }

  // The result is an array with one object per saved component. A stroke gives a single object,
  // hence the json::array wrapper and the [0] index in the tests.
  json saved(Entity entity) const {
    return json(host->component_registry->serialize_entity(host->world, entity));
  }

  // Flushing comes first so that commits still queued reach the recorder before the count. The
  // clear drops all recorded events, so a second call with no edit in between gives 0.
  std::size_t commits() {
    host->flush_events();
    const std::size_t count = host.recorder.named("world_commit").size();
    host.recorder.clear();
    return count;
  }

  TestHost host{stroke_host_options()};
};

TEST_F(StrokesOnHost, ABoardWithBothKindsLoadsAndSavesBackEqual) {
  const std::vector<json> objects = {moved_pen(), plain_highlighter()};
  const auto loaded = load(objects);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_TRUE(pen::PenElementPlugin{}.owns(host->world, loaded[0]));
  EXPECT_TRUE(has_highlighter_geometry(host->world, loaded[1]));
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(saved(loaded[i]), json::array({objects[i]}));
    // JSON equality treats 3 and 3.0 as the same number, so only the dumped text shows whether a
    // number kept its decimal point.
    EXPECT_EQ(saved(loaded[i]).dump(), json::array({objects[i]}).dump()) << "numbers keep their written form";
  }
}

TEST_F(StrokesOnHost, APanelChangeIsOneCommitThatUndoRestores) {
  const auto loaded = load({moved_pen(), plain_highlighter()});
  ASSERT_EQ(loaded.size(), 2u);
  (void)commits();
  // Both components are copied by value, because get returns a pointer into the world and would
  // show the edited state after the change.
  const pen::PenGeometry pen_before = *host->world.get<pen::PenGeometry>(loaded[0]);
  const core::BoundingBox box_before = *host->world.get<core::BoundingBox>(loaded[0]);

  // Colour and thickness travel in one patch, so they must land in one commit and a single undo
  // has to restore both. The hex text "#ff0000" has no alpha digits and comes out as {1, 0, 0, 1}.
  host->apply_plugin_property("pen-element", std::vector<Entity>{loaded[0]},
                              json::parse(R"({"pen": {"color": "#ff0000", "thickness": 9}})"));
  EXPECT_EQ(commits(), 1u);
  EXPECT_EQ(host->world.get<pen::PenGeometry>(loaded[0])->thickness, 9.0f);
  EXPECT_EQ(host->world.get<pen::PenGeometry>(loaded[0])->color, (utils::Color{1, 0, 0, 1}));

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(*host->world.get<pen::PenGeometry>(loaded[0]), pen_before);
  // The bounds are a component of their own beside the geometry, so undo has to bring back both.
  EXPECT_EQ(*host->world.get<core::BoundingBox>(loaded[0]), box_before);
}

TEST_F(StrokesOnHost, AMovedHighlighterDespawnedAndUndoneComesBackWhereItWas) {
  const auto loaded = load({plain_highlighter()});
  ASSERT_EQ(loaded.size(), 1u);
  const Entity stroke = loaded[0];
  (void)commits();

  // The move and the despawn are separate commits. One undo therefore reverts only the despawn,
  // and the stroke must return at the moved position (100, 0) rather than at its loaded one.
  host->apply_commands({core::WorldCommand::SetComponent{
      stroke, json::parse(R"({"type": "transform", "position": [100, 0], "rotation": 0, "scale": [1, 1]})")}});
  ASSERT_EQ(commits(), 1u);
  host->apply_commands({core::WorldCommand::Despawn{stroke}});
  ASSERT_EQ(commits(), 1u);
  ASSERT_FALSE(has_highlighter_geometry(host->world, stroke));

  ASSERT_TRUE(host->undo());
  // The stroke is looked up by wire id instead of through the old handle, since the restored
  // element need not have the same local entity.
  const auto back = host->world.entity_for_wire_id(kavelo::test::snapshot_wire_id(1));
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(has_highlighter_geometry(host->world, *back));
  EXPECT_EQ(host->world.get<core::Transform>(*back)->position, (core::Vec2{100, 0}));
}

TEST_F(StrokesOnHost, ARemoteRecolourKeepsThePensStacking) {
  json pen = moved_pen();
  pen["zIndex"] = 7;
  const auto loaded = load({pen});
  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_EQ(host->world.get<core::ZIndex>(loaded[0])->value, 7);

  // The command carries the whole saved component with just its colour replaced, so the edit goes
  // through a full component write and not a single-field change.
  json recoloured = saved(loaded[0])[0];
  recoloured["color"] = json::array({1.0, 0.0, 0.0, 1.0});
  // Remote commands name an entity by its wire id, so the target is built from those bits and not
  // from the local handle in loaded[0].
  const auto remote = Entity::from_bits(kavelo::test::snapshot_wire_id(1));
  ASSERT_TRUE(remote.has_value());
  const auto report = core::apply_remote_commands(
      host->world, *host->component_registry,
      std::vector<core::WorldCommand>{core::WorldCommand::SetComponent{*remote, recoloured}});
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(host->world.get<pen::PenGeometry>(loaded[0])->color, (utils::Color{1, 0, 0, 1}));
  // Value and layer are compared together: keeping 7 but changing the layer would still restack
  // the pen.
  EXPECT_EQ(*host->world.get<core::ZIndex>(loaded[0]), (core::ZIndex{7, core::ZIndex::normal_layer}));
}

}  // namespace
}  // namespace quillmere::plugins::highlighter
