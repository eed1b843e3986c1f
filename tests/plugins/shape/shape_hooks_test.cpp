/*
 * Exercises what happens to a shape's label, rings and children after a command has been applied
 * to the shape. Some tests send a world command through the registry and its notification, others
 * call on_shape_command_applied directly on a prepared entity. The outcome is read from the world
 * and from its change record, which is cleared between preparation and the step under test so that
 * earlier marks do not count. A cleared record also plays the part of a frame that has already
 * seen the entities.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "shape_fixture.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::Entity;
using core::text::TextBoxContent;
using nlohmann::json;

// Adds a component registry to the shape world, so that commands can be run as well as direct
// factory calls.
class ShapeHooks : public testing::ShapeWorld {
 protected:
  // The registry is declared further down, but members are built before the constructor body runs,
  // so it already holds the core factories here.
  ShapeHooks() { ShapePlugin().register_components(registry); }

  // Applies the command first and notifies second, since the notification is about a finished
  // change. A failed ASSERT leaves this helper only: the notification is skipped, but the calling
  // test goes on.
  void apply(const core::WorldCommand& command) {
    const auto applied = core::apply_world_command(world, registry, command);
    ASSERT_TRUE(applied) << core::to_string(applied.error());
    registry.notify_command_applied(world, command);
  }

  // Makes the stored layout of the entity's label match its content, as after a layout pass.
  void lay_out(Entity entity) {
    {
      // The inner scope ends the mutable handle before the content is read again for its
      // signature.
      auto content = world.get_mut<TextBoxContent>(entity);
      content->layout_dirty = false;
      content->layout = core::text::CachedTextLayout{};
    }
    // Taken after the edits above, because the signature has to describe the content as it now
    // stands; it is stored on the entity for the later comparison.
    const auto signature = text::text_layout_signature(*world.get<TextBoxContent>(entity));
    ASSERT_TRUE(world.insert_component(entity, signature));
    ASSERT_TRUE(text::text_layout_is_current(world, entity));
    // Comes last: the steps above change the label themselves, and their marks would make
    // label_marked true before the hook has run.
    world.changes.clear();
  }

  // Reports marks since the last clearing of the changes, whoever made them, so clear right before
  // the step being checked.
  bool label_marked(Entity entity) const {
    return world.changes.changed_entities_of<TextBoxContent>().contains(entity);
  }

  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
};

// Rings and ordinary children hang on the shape through the same Parent component. Rebuilding the
// rings must therefore go by DbTopRing, or the text entity would be despawned with them.
TEST_F(ShapeHooks, CommandOnDatabaseKeepsItsOtherChildren) {
  const Entity db = world.fresh_entity_id();
  apply(core::WorldCommand::Spawn{db, {json::parse(R"({"type": "shape", "shape": "db", "stroke": {"width": 2}})")}});
  ASSERT_EQ(ring_count(db), 3u);

  const Entity text = world.spawn();
  ASSERT_TRUE(world.insert_component(text, core::Parent{db}));
  ASSERT_TRUE(world.insert_component(text, core::EntityType{"text"}));
  ASSERT_TRUE(world.insert_component(text, TextBoxContent(80)));

  apply(core::WorldCommand::SetComponent{db, json::parse(R"({"type": "shape", "shape": "db", "size": [200, 100],
                                                               "stroke": {"width": 2}})")});
  EXPECT_TRUE(world.world.contains(text));
  EXPECT_TRUE(world.world.has<TextBoxContent>(text));
  EXPECT_EQ(ring_count(db), 3u);
}

// The rings of the shape by slot, with their polylines.
std::vector<std::pair<Entity, core::PolylineGeometry>> rings_of(const core::WorldContext& world, Entity shape) {
  // Sized up front, so a slot without a ring keeps a default entry, and a second ring in the same
  // slot overwrites the first. The callers check ring_count beforehand for that reason. Polylines
  // are copied and stay readable after their rings are despawned.
  std::vector<std::pair<Entity, core::PolylineGeometry>> rings(db_ring_count);
  for (auto [entity, ring, parent] : world.query<const DbTopRing, const core::Parent>()) {
    if (parent.entity == shape) rings.at(ring.index) = {entity, *world.get<core::PolylineGeometry>(entity)};
  }
  return rings;
}

// Serves both for spawning and for the later command, so a rebuild changes nothing visible and the
// polylines can be compared for equality.
const json database_record = json::parse(R"({"type": "shape", "shape": "db", "size": [120, 90],
                                              "stroke": {"width": 3, "style": "dashed"}})");

// The spawn's own rings are rebuilt in place: nothing is despawned, and they are what a rebuild once a
// frame has seen them makes as new entities.
TEST_F(ShapeHooks, SpawnedDatabaseKeepsTheRingsItsSpawnMade) {
  const Entity db = world.fresh_entity_id();
  apply(core::WorldCommand::Spawn{db, {database_record}});
  ASSERT_EQ(ring_count(db), 3u);
  // Spawning already made the rings before the hook ran. Had the hook replaced them, the first set
  // would be listed here.
  EXPECT_TRUE(world.changes.despawned.empty());
  const auto spawned = rings_of(world, db);
  for (const auto& [ring, polyline] : spawned) EXPECT_TRUE(world.changes.created.contains(ring));

  // From here on the rings count as seen, so the same record sent again has to replace the
  // entities instead of reusing them.
  world.changes.clear();
  apply(core::WorldCommand::SetComponent{db, database_record});
  ASSERT_EQ(ring_count(db), 3u);
  const auto rebuilt = rings_of(world, db);
  for (std::size_t slot = 0; slot < db_ring_count; ++slot) {
    EXPECT_TRUE(world.changes.despawned.contains(spawned[slot].first)) << slot;
    EXPECT_TRUE(world.changes.created.contains(rebuilt[slot].first)) << slot;
    EXPECT_EQ(rebuilt[slot].second, spawned[slot].second) << slot;
  }
}

// Rings that a frame has seen are built again after a command on the shape, also within its spawn's frame
// when someone else added rings meanwhile.
TEST_F(ShapeHooks, CommandOnDatabaseRebuildsRingsThatWereSeen) {
  const Entity db = create(database_record);
  const auto before = rings_of(world, db);
  world.changes.clear();
  // Called directly because create goes through the factory and not through a command, so no hook
  // has run for this shape yet.
  on_shape_command_applied(world, db);
  ASSERT_EQ(ring_count(db), 3u);
  for (const auto& [ring, polyline] : before) EXPECT_TRUE(world.changes.despawned.contains(ring));
  // The replacement rings are new since the clearing, yet that alone does not make them unseen;
  // the freshly spawned shape below does qualify.
  EXPECT_FALSE(db_top_rings_unseen(world, db));

  const Entity other = world.fresh_entity_id();
  apply(core::WorldCommand::Spawn{other, {database_record}});
  EXPECT_TRUE(db_top_rings_unseen(world, other));
  const Entity stray = world.spawn();
  ASSERT_TRUE(world.insert_component(stray, core::Parent{other}));
  // Slot 2 is already taken by one of the spawn's own rings, so this is a fourth ring that the
  // spawn did not make.
  ASSERT_TRUE(world.insert_component(stray, DbTopRing{2}));
  EXPECT_FALSE(db_top_rings_unseen(world, other));
}

// The label's layout is current when the hook runs, and still it is thrown away: the flag is set,
// the cached layout dropped and the label marked. The next test shows the same start with a rect,
// where nothing is touched.
TEST_F(ShapeHooks, DatabaseLabelIsAlwaysLaidOutAgain) {
  const Entity db = create(json::parse(R"({"shape": "db"})"));
  lay_out(db);
  on_shape_command_applied(world, db);
  const auto content = world.get<TextBoxContent>(db);
  EXPECT_TRUE(content->layout_dirty);
  EXPECT_FALSE(content->layout.has_value());
  EXPECT_TRUE(label_marked(db));
}

TEST_F(ShapeHooks, CurrentLayoutOfOtherKindsIsKept) {
  const Entity rect = create(json::parse(R"({"shape": "rect"})"));
  lay_out(rect);
  on_shape_command_applied(world, rect);
  const auto content = world.get<TextBoxContent>(rect);
  EXPECT_FALSE(content->layout_dirty);
  EXPECT_TRUE(content->layout.has_value());
  EXPECT_FALSE(label_marked(rect));
}

TEST_F(ShapeHooks, StaleLayoutIsLaidOutAgainWithOrWithoutGeometry) {
  const Entity rect = create(json::parse(R"({"shape": "rect"})"));
  lay_out(rect);
  // The dirty flag stays false here. Only the stored signature, taken at the old width, shows that
  // the layout no longer fits, so the hook cannot rely on the flag alone.
  world.get_mut<TextBoxContent>(rect)->width += 10;
  on_shape_command_applied(world, rect);
  EXPECT_TRUE(world.get<TextBoxContent>(rect)->layout_dirty);
  EXPECT_TRUE(label_marked(rect));

  // Has neither Geometry nor a stored signature. With nothing to prove the cached layout current,
  // the hook has to treat it as stale.
  const Entity bare = world.spawn();
  TextBoxContent content(50);
  content.layout_dirty = false;
  content.layout = core::text::CachedTextLayout{};
  ASSERT_TRUE(world.insert_component(bare, std::move(content)));
  world.changes.clear();
  on_shape_command_applied(world, bare);
  EXPECT_TRUE(world.get<TextBoxContent>(bare)->layout_dirty);
  EXPECT_FALSE(world.get<TextBoxContent>(bare)->layout.has_value());
  EXPECT_TRUE(label_marked(bare));
}

// The child carries nothing but Parent, which is enough to be despawned when the shape is removed.
// A SetComponent command, by contrast, leaves such children alone.
TEST_F(ShapeHooks, RemoveCommandDespawnsTheLabelsEntitiesWithTheShape) {
  const Entity shape = world.fresh_entity_id();
  apply(core::WorldCommand::Spawn{shape, {json::parse(R"({"type": "shape", "text": "a"})")}});
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, core::Parent{shape}));
  apply(core::WorldCommand::RemoveComponent{shape, "shape"});
  EXPECT_FALSE(world.world.contains(child));
  EXPECT_FALSE(world.world.has<TextBoxContent>(shape));
}

}  // namespace
}  // namespace quillmere::plugins::shape
