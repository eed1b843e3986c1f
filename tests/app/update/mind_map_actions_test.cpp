/*
 * Clicks are played as the board would report them: a named event is queued under "mindmap-node",
 * a Tick message lets the application handle it, and the host's events are flushed before anything
 * is checked. The fixture builds an engine with the mind-map plug-in and registers it as the
 * active board "b1". Tests then read the node records, the selection and the length of the undo
 * list, which is compared with a count taken after the nodes are set up.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/board_commands_fixture.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/renderer/host/host.hpp"

// The mind-map buttons' actions on a board with the mind-map element itself: the built-in rules take the
// element's own commands, and each click is one undo step.
namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::plugins::mindmap_node::MindMapNode;
using quillmere::renderer::Host;

class MindMapActionsTest : public BoardCommandsTest {
 protected:
  void SetUp() override {
    BoardCommandsTest::SetUp();
    slots().element_rules = builtin_element_rules();
    std::vector<std::unique_ptr<core::ElementPlugin>> extra;
    extra.push_back(std::make_unique<quillmere::plugins::mindmap_node::MindMapPlugin>());
    harness.emplace(kept_json_options(std::move(extra)));
    auto instance = std::make_unique<BoardInstance>("b1");
    // The engine moves from the harness to the board instance, while the harness itself stays
    // alive as a fixture member.
    instance->engine = std::move(harness->host);
    host = instance->engine.get();
    host->set_id_ordinal(3);
    slots().board_registry.emplace("b1", std::move(instance));
    slots().active_board_id = "b1";
  }

  // Adds a node directly through the component registry, without a click. The first node made
  // becomes the root and names itself as root; later nodes point to it. The given keys are merged
  // last, so they win over the defaults. The wire id is assigned here because click() addresses a
  // node by it.
  Entity node(std::optional<Entity> parent, json keys) {
    const Entity entity = host->world.spawn();
    host->wire_id_for_entity(entity);
    json component = {{"type", "mindmap.node"}, {"root", (root ? *root : entity).to_bits()}};
    if (parent) component["parent"] = parent->to_bits();
    component.update(keys);
    EXPECT_TRUE(host->component_registry->replace_component(host->world, entity, component));
    if (!root) root = entity;
    return entity;
  }
  // Returns a copy taken at this moment, so call it again after a click. The entity must carry the
  // component, since the result is dereferenced unchecked.
  MindMapNode record(Entity entity) const { return *host->world.get<MindMapNode>(entity); }

  void click(std::string name, Entity entity, std::optional<std::string> side = std::nullopt) {
    json payload = {{"node_id", host->world.wire_id(entity)}, {"screenX", 1}, {"screenY", 2}, {"worldX", 3}, {"worldY", 4}};
    // The side is sent only for buttons that have one; otherwise the key is absent, not null.
    if (side) payload["side"] = *side;
    slots().element_events["mindmap-node"].push_back(NamedEvent{std::move(name), JsonValue(std::move(payload))});
    send<msg::Tick>();
    host->flush_events();
  }
  // The nodes whose parent is the entity, in store order.
  std::vector<Entity> children_of(Entity parent) const {
    std::vector<Entity> out;
    for (auto [entity, node] : host->world.query<const MindMapNode>()) {
      // A root has no parent, so it never matches.
      if (node.parent == parent) out.push_back(entity);
    }
    return out;
  }

  Host* host = nullptr;
  std::optional<Entity> root;
};

TEST_F(MindMapActionsTest, ASiblingIsOneUndoStepThatRenumbersAndIsEditedAtOnce) {
  const Entity map = node(std::nullopt, {{"x", 0}, {"y", 0}});
  std::vector<Entity> right;
  // The right side gets orders 0, 1 and 2. The left child shares order 1, to show that numbering
  // is separate for each side.
  for (int order = 0; order < 3; ++order) right.push_back(node(map, {{"side", "right"}, {"order", order}}));
  const Entity left = node(map, {{"side", "left"}, {"order", 1}});
  host->flush_events();
  // Taken after the setup is flushed, so the difference measured later belongs to the click alone.
  const std::size_t steps = host->history().undo_list().size();

  // The sibling goes right after the clicked node of order 0 and takes 1; the nodes that had 1 and
  // 2 move to 2 and 3.
  click("mindmap_add_sibling", right[0]);
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
  EXPECT_EQ(record(right[1]).order, 2);
  EXPECT_EQ(record(right[2]).order, 3);
  EXPECT_EQ(record(left).order, 1) << "the other side keeps its numbers";
  std::optional<Entity> created;
  for (const Entity child : children_of(map)) {
    // The handler returns no id, so the new node is found as the one child that the test did not
    // create.
    if (child != left && std::find(right.begin(), right.end(), child) == right.end()) created = child;
  }
  ASSERT_TRUE(created);
  EXPECT_EQ(record(*created).order, 1);
  EXPECT_EQ(record(*created).side, quillmere::plugins::mindmap_node::MindMapSide::Right);
  EXPECT_EQ(record(*created).title, "");
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{*created});
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<Entity>{*created});

  // One undo must both remove the node and restore the old numbers, since insertion and
  // renumbering form a single step.
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.world.contains(*created));
  EXPECT_EQ(record(right[1]).order, 1);
  EXPECT_EQ(record(right[2]).order, 2);
}

TEST_F(MindMapActionsTest, ABranchTakesTheButtonsSideAndAFoldKeepsTheNodesPlaceInTheStack) {
  const Entity map = node(std::nullopt, {{"x", 0}, {"y", 0}, {"zIndex", 5}});
  // Done while the map still has no children, so the fold must be ignored. The undo count is taken
  // only afterwards.
  click("mindmap_toggle_collapse", map);
  EXPECT_FALSE(record(map).collapsed) << "a node without children does not fold";

  const std::size_t steps = host->history().undo_list().size();
  click("mindmap_add_branch", map, "left");
  ASSERT_EQ(children_of(map).size(), 1u);
  EXPECT_EQ(record(children_of(map)[0]).side, quillmere::plugins::mindmap_node::MindMapSide::Left);
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);

  click("mindmap_toggle_collapse", map);
  EXPECT_TRUE(record(map).collapsed);
  // The node was created with zIndex 5. Folding changes its record but must not move it in the
  // stack, and neither must undoing the fold.
  EXPECT_EQ(host->world.get<core::ZIndex>(map)->value, 5);
  EXPECT_EQ(host->history().undo_list().size(), steps + 2);
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(record(map).collapsed);
  EXPECT_EQ(host->world.get<core::ZIndex>(map)->value, 5);
}

}  // namespace
}  // namespace kavelo::app::test
