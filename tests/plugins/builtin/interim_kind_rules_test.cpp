// The interim rules of kinds whose plug-in is not built yet: present in the built-in table while the rows
// are empty, gone for the rows that have a plug-in, and the rules themselves on a plain world.

#include "quillmere/plugins/builtin/interim_kind_rules.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::builtin {
namespace {

using core::Entity;

// The table is copied before it is altered, so the shared built-in constructors stay as they are
// for other tests.
TEST(InterimKindRules, TheyJoinATableOnlyWhileARowIsNotBuilt) {
  // Connectors, frames and tables all have their plug-ins now: the built-in table needs no interim rules.
  const scene::PluginConstructors& built_in = builtin_plugin_constructors();
  EXPECT_FALSE(built_in.interim_kind_rules);

  scene::PluginConstructors without_connectors = built_in;
  // Clearing this single constructor makes the line row count as not built. The other rows keep
  // theirs, which is why the plug-in added below describes "line" and neither "table" nor
  // "table-cell".
  without_connectors.line.elements = nullptr;
  const auto rules = interim_kind_rules_for(without_connectors);
  ASSERT_TRUE(rules);
  scene::PluginSet set;
  // The rules are a callable that adds to the set it is handed. The set starts empty, so the size
  // of 1 counts only what this call added.
  rules(set);
  EXPECT_EQ(set.plugins.size(), 1u);
  core::KindTraits traits;
  set.plugins.begin()->describe_kinds(traits);
  EXPECT_EQ(traits.transform_in_json, std::vector<std::string>{"line"});
}

Entity typed(core::WorldContext& world, const char* kind) {
  const Entity entity = world.spawn();
  (void)world.insert_component(entity, core::EntityType{kind});
  return entity;
}

TEST(InterimKindRules, OnlyTheKindsAskedForAnswer) {
  core::WorldContext world;
  const core::ComponentRegistry components = core::ComponentRegistry::with_core_factories();
  // Two small structures are set up: a frame with one follower, and a table and cell linked both
  // ways, the cell naming its table and the table listing its cell.
  const Entity frame = typed(world, "frame");
  const Entity inside = world.spawn();
  (void)world.insert_component(inside, core::Follower{frame});
  const Entity table = typed(world, "table");
  const Entity cell = typed(world, "table-cell");
  (void)world.insert_component(cell, core::GroupMember{table});
  (void)world.insert_component(table, core::GroupMembers{{cell}});

  // Empty braces leave the flags at their defaults, which ask for all the kinds.
  const auto every = make_interim_kind_plugin({});
  // The contents are found through the Follower component that points at the frame; the frame
  // itself holds no list of them.
  EXPECT_EQ(every->copied_contents(world, components, frame), std::vector<Entity>{inside});
  // An entity with no EntityType gets no answer at all, which differs from an answer holding an
  // empty list.
  EXPECT_FALSE(every->copied_contents(world, components, inside));
  // Asking about the cell yields its table first and then the cell, and the comparison depends on
  // that order.
  EXPECT_EQ(every->handle_edit_entities(world, cell), (std::vector<Entity>{table, cell}));
  EXPECT_TRUE(every->handle_edit_entities(world, inside).empty());

  const auto none = make_interim_kind_plugin({false, false, false});
  EXPECT_FALSE(none->copied_contents(world, components, frame));
  EXPECT_TRUE(none->handle_edit_entities(world, cell).empty());
  EXPECT_FALSE(none->owns(world, frame)) << "no other question may find it";
}

TEST(InterimKindRules, ConnectorsAndTablesAreDescribedToTheEngineOnlyWhileAskedFor) {
  core::KindTraits every;
  make_interim_kind_plugin({})->describe_kinds(every);
  EXPECT_EQ(every.transform_in_json, (std::vector<std::string>{"line", "table", "table-cell"}));
  EXPECT_EQ(every.grid_kinds, std::vector<std::string>{"table"});
  EXPECT_EQ(every.cell_kinds, std::vector<std::string>{"table-cell"});

  core::KindTraits lines_only;
  // The first flag stands for the line kind: with it alone set, "line" remains and both table
  // entries disappear.
  make_interim_kind_plugin({true, false, false})->describe_kinds(lines_only);
  EXPECT_EQ(lines_only.transform_in_json, std::vector<std::string>{"line"});
  EXPECT_TRUE(lines_only.cell_kinds.empty());
}

TEST(InterimKindRules, ComponentRulesByKey) {
  const InterimComponentRule* label = interim_component_rule("line.label");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->drops_with_unresolved_reference);
  EXPECT_TRUE(label->synced_whole);
  const InterimComponentRule* frame = interim_component_rule("frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->records_contents_edits);
  // Keys must match exactly. One letter beyond "line.label" already gives null, so callers have to
  // test the pointer before reading a rule.
  EXPECT_EQ(interim_component_rule("line.labels"), nullptr);
  EXPECT_EQ(interim_component_rule("transform"), nullptr);
}

}  // namespace
}  // namespace quillmere::plugins::builtin
