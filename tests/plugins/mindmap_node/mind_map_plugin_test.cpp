/*
 * Exercises the mind-map node's factory hooks, its tree queries and its registration on nodes
 * built in a small test world. Nodes are linked by two entity references, root and parent, so the
 * tests build chains of root, child and grandchild and check which of the two a lookup goes by.
 * The later tests follow the path from registering the factory, through remapping wire ids to
 * local entities, to creating the component, and then fill an empty plugin set from the plugin's
 * row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mind_map_fixture.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_row.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

using MindMapHooks = testing::MindMapWorld;

TEST_F(MindMapHooks, DependentEntitiesAreTheDirectChildrenInStoreOrder) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity first = node(root, root);
  // Made between the two direct children and sharing their root, so a lookup that went by root
  // instead of parent would return it in the middle of the list.
  const Entity grandchild = node(root, first);
  const Entity second = node(root, root);
  EXPECT_EQ(factory.dependent_entities(world, root), (std::vector<Entity>{first, second}));
  EXPECT_EQ(factory.dependent_entities(world, first), (std::vector<Entity>{grandchild}));
  EXPECT_TRUE(factory.dependent_entities(world, grandchild).empty());
  EXPECT_TRUE(factory.dependent_entities(world, world.spawn()).empty());
}

TEST_F(MindMapHooks, QueriesFilterByParentAndByRoot) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity child = node(root, root, {{"title", "c"}});
  const Entity grandchild = node(root, child);
  const Entity other_root = node(std::nullopt, std::nullopt);

  // Records go by parent: the grandchild has the same root but is left out, and so is the root
  // itself.
  const auto records = collect_mind_map_records(world, root);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].entity, child);
  EXPECT_EQ(records[0].node, *get_mind_map_node(world, child));
  EXPECT_EQ(iter_mind_map_children(world, child), (std::vector<Entity>{grandchild}));

  using Link = std::pair<Entity, std::optional<Entity>>;
  // Links go by root instead, so the whole tree comes back, starting with the root paired with no
  // parent.
  EXPECT_EQ(iter_mind_map_tree_links(world, root),
            (std::vector<Link>{{root, std::nullopt}, {child, root}, {grandchild, child}}));
  EXPECT_EQ(iter_mind_map_tree_links(world, other_root), (std::vector<Link>{{other_root, std::nullopt}}));
  EXPECT_TRUE(iter_mind_map_tree_links(world, world.spawn()).empty());
}

TEST_F(MindMapHooks, KindFlagsAndReferenceKeys) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity child = node(root, root);
  EXPECT_TRUE(factory.include_entity(world, root));
  EXPECT_FALSE(factory.include_entity(world, child));
  EXPECT_FALSE(factory.include_entity(world, world.spawn()));
  EXPECT_EQ(factory.element_kind(), "mindmap-node");
  ASSERT_TRUE(factory.kind_component_types());
  EXPECT_EQ(std::vector<std::string_view>(factory.kind_component_types()->begin(), factory.kind_component_types()->end()),
            (std::vector<std::string_view>{"mindmap.node"}));
  // These are the JSON keys whose values are entity ids; the remapping test below relies on both
  // being rewritten.
  EXPECT_EQ(std::vector<std::string_view>(factory.entity_ref_fields().begin(), factory.entity_ref_fields().end()),
            (std::vector<std::string_view>{"root", "parent"}));
}

TEST_F(MindMapHooks, PluginRegistersTheFactoryAndReferencesAreRemappedThroughIt) {
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  const MindMapPlugin plugin;
  plugin.register_components(registry);
  ASSERT_NE(registry.factory_for_name("mindmap.node"), nullptr);
  EXPECT_EQ(registry.key_for_kind("mindmap-node"), "mindmap.node");

  // The two wire ids share the upper 32 bits, 7, and differ only in the lower ones, 40 and 41, so
  // a mapping that dropped or mixed up the lower half would confuse them.
  const std::uint64_t root_wire = (std::uint64_t{7} << 32) | 40;
  const std::uint64_t parent_wire = (std::uint64_t{7} << 32) | 41;
  // Asking for the local entities before the remap shows that a wire id keeps its local entity:
  // the remap has to arrive at these same two.
  const Entity local_root = world.local_entity_for_wire_id(root_wire);
  const Entity local_parent = world.local_entity_for_wire_id(parent_wire);
  const json local = core::remap_component_entities(
      registry, json{{"type", "mindmap.node"}, {"root", root_wire}, {"parent", parent_wire}}, world);
  EXPECT_EQ(local.at("root"), local_root.to_bits());
  EXPECT_EQ(local.at("parent"), local_parent.to_bits());

  const Entity entity = world.spawn();
  ASSERT_TRUE(registry.create_component(world, entity, local));
  EXPECT_TRUE(plugin.owns(world, entity));
  EXPECT_FALSE(plugin.owns(world, world.spawn()));
  EXPECT_EQ(get_mind_map_node(world, entity)->parent, local_parent);
}

TEST(MindMapRow, BuildsThePluginWithItsRendererAndTheTool) {
  const scene::PluginRowSlot row = plugin_row();
  ASSERT_TRUE(row.elements);
  ASSERT_TRUE(row.tools);
  scene::PluginSet set;
  // The elements step alone must supply the plugin, its component factory and its renderer; the
  // tool comes from the separate tools step further down.
  row.elements(set);
  ASSERT_EQ(set.plugins.size(), 1u);
  ASSERT_NE(set.get("mindmap-node"), nullptr);
  EXPECT_NE(set.components.factory_for_name("mindmap.node"), nullptr);
  ASSERT_EQ(set.renderers.size(), 1u);
  EXPECT_EQ(set.renderers.front()->name(), "mindmap-node");
  row.tools(set);
  ASSERT_EQ(set.tools.size(), 1u);
  EXPECT_EQ(set.tools.front()->id(), "mindmap");
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
