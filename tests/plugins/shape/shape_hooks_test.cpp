#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"
#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/text/sync/text_box_sync.hpp"
#include "shape_fixture.hpp"

namespace quillmere::plugins::shape {
namespace {

using core::Entity;
using core::text::TextBoxContent;
using nlohmann::json;

class ShapeHooks : public testing::ShapeWorld {
 protected:
  ShapeHooks() { ShapePlugin().register_components(registry); }

  void apply(const core::WorldCommand& command) {
    const auto applied = core::apply_world_command(world, registry, command);
    ASSERT_TRUE(applied) << core::to_string(applied.error());
    registry.notify_command_applied(world, command);
  }

  // Makes the stored layout of the entity's label match its content, as after a layout pass.
  void lay_out(Entity entity) {
    {
      auto content = world.get_mut<TextBoxContent>(entity);
      content->layout_dirty = false;
      content->layout = core::text::CachedTextLayout{};
    }
    const auto signature = text::text_layout_signature(*world.get<TextBoxContent>(entity));
    ASSERT_TRUE(world.insert_component(entity, signature));
    ASSERT_TRUE(text::text_layout_is_current(world, entity));
    world.changes.clear();
  }

  bool label_marked(Entity entity) const {
    return world.changes.changed_entities_of<TextBoxContent>().contains(entity);
  }

  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
};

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
  world.get_mut<TextBoxContent>(rect)->width += 10;
  on_shape_command_applied(world, rect);
  EXPECT_TRUE(world.get<TextBoxContent>(rect)->layout_dirty);
  EXPECT_TRUE(label_marked(rect));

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
