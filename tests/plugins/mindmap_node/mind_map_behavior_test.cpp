// The node as the select tool and the host see it: which behaviour speaks for it, how whole maps are
// classified, when a node may be moved, how its title is typed, and a resize through the host as one undo step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mind_map_behavior.hpp"
#include "fonts/published_store.hpp"
#include "mind_map_fixture.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// A world with the plug-in registered after the text box behaviour, as a board engine has them, and a tool
// context over it.
class MindMapSelection : public testing::MindMapWorld {
 protected:
  // The plug-in is registered second, so its behaviour has to be placed ahead of one that is
  // already there; otherwise a node with a title box would be handled as a plain text box.
  MindMapSelection() {
    text::register_text_box_behavior(behaviors);
    plugin.register_behaviors(behaviors);
  }

  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, nullptr, nullptr}; }

  std::uint8_t classify(std::vector<Entity> entities) {
    auto c = context();
    return plugin.classify_entities(c, entities);
  }

  MindMapPlugin plugin;
  core::ElementBehaviors behaviors;
  core::InputState input;
  core::InteractionState interaction;
};

TEST_F(MindMapSelection, TheNodeBehaviourIsFoundAheadOfTheTitleBoxs) {
  const Entity root = node(std::nullopt, std::nullopt);
  // The title box makes the node a match for the text box behaviour as well, so the lookup has two
  // candidates.
  sync_node_title_text_box(world, root);
  ASSERT_TRUE(world.world.has<core::text::TextBoxContent>(root));
  EXPECT_NE(dynamic_cast<const MindMapBehavior*>(behaviors.find(world, root)), nullptr);
  EXPECT_EQ(behaviors.entries().front().behavior.get(), behaviors.find(world, root));
  EXPECT_TRUE(is_mind_map_node(world, root));
  EXPECT_FALSE(is_mind_map_node(world, world.spawn()));
}

TEST_F(MindMapSelection, AWholeMapIsClassifiedZeroAndAnyOtherSelectionWithANodeThree) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity a = node(root, root, {{"side", "left"}});
  const Entity b = node(root, a, {{"side", "left"}});
  const Entity other_root = node(std::nullopt, std::nullopt);
  const Entity shape = world.spawn();

  // Zero needs the selection to be exactly the nodes of one map. With root, a and b in the first
  // map, {b, root, a} gives 0, {root, a} lacks b and gives 3, and two complete maps together also
  // give 3. A selection without a node gets no_handle_mode.
  struct Case {
    const char* name;
    std::vector<Entity> selection;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"the whole map, in any order", {b, root, a}, 0},
      {"the whole of a one-node map", {other_root}, 0},
      {"the map and a shape", {root, a, b, shape}, 3},
      {"the map without a node", {root, a}, 3},
      {"nodes of two maps", {root, a, b, other_root}, 3},
      {"shapes only", {shape}, core::no_handle_mode},
      {"nothing", {}, core::no_handle_mode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify(c.selection), c.expected);
  }
}

TEST_F(MindMapSelection, AChildMovesOnlyInAMapLaidOutByHand) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity child = node(root, root, {{"side", "right"}});
  // Its root and parent are plain entities, so there is no root node whose auto flag could be
  // read.
  const Entity orphan = node(world.spawn(), world.spawn());
  EXPECT_TRUE(core::behavior_can_move(behaviors, world, root));
  EXPECT_FALSE(core::behavior_can_move(behaviors, world, child));
  EXPECT_FALSE(core::behavior_can_move(behaviors, world, orphan)) << "a root that is no node decides no";

  // Set on the root only: the root's flag decides whether the child may move.
  plugin.apply_property(world, std::vector<Entity>{root}, json{{"auto", false}});
  EXPECT_TRUE(core::behavior_can_move(behaviors, world, child));
}

TEST_F(MindMapSelection, TheSelectionUpdateIsHeldBackUnlessEveryNodeIsBeingTyped) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity shape = world.spawn();
  EXPECT_TRUE(plugin.suppresses_selection_update(world, std::vector<Entity>{root})) << "a node without title box";
  sync_node_title_text_box(world, root);
  // The shape is skipped and the node decides; its title box exists by now but is not being
  // edited.
  EXPECT_TRUE(plugin.suppresses_selection_update(world, std::vector<Entity>{shape, root}));
  world.get_mut<core::text::TextBoxContent>(root)->is_editing = true;
  EXPECT_FALSE(plugin.suppresses_selection_update(world, std::vector<Entity>{root}));
  EXPECT_FALSE(plugin.suppresses_selection_update(world, std::vector<Entity>{shape}));
}

TEST_F(MindMapSelection, ANodeIsChangedInAFrameWhenItsPlaceSizeOrDataChanged) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity shape = world.spawn();
  (void)world.insert_component(shape, core::Transform{});
  // Spawning and inserting leave change marks, so they are cleared to start from a quiet frame.
  world.changes.clear();
  auto c = context();
  EXPECT_FALSE(plugin.previews_stale(c, std::vector<Entity>{root, shape}));
  world.changes.mark_changed<core::Transform>(shape);
  EXPECT_FALSE(plugin.previews_stale(c, std::vector<Entity>{root, shape})) << "only nodes count";
  for (const char* which : {"transform", "bounds", "node"}) {
    SCOPED_TRACE(which);
    // Clearing in each round leaves a single mark, so each component type is shown to be enough
    // alone.
    world.changes.clear();
    if (std::string(which) == "transform") world.changes.mark_changed<core::Transform>(root);
    if (std::string(which) == "bounds") world.changes.mark_changed<core::BoundingBox>(root);
    if (std::string(which) == "node") world.changes.mark_changed<MindMapNode>(root);
    // The node comes second here, so a check that looked only at the first entity would fail.
    EXPECT_TRUE(plugin.previews_stale(c, std::vector<Entity>{shape, root}));
  }
  world.changes.clear();
  // The stacking order is among the watched components, but a change to it does not make previews
  // stale.
  world.changes.mark_changed<core::ZIndex>(root);
  EXPECT_FALSE(plugin.previews_stale(c, std::vector<Entity>{root}));
}

TEST_F(MindMapSelection, TagsAndWatchedComponents) {
  const Entity root = node(std::nullopt, std::nullopt);
  EXPECT_EQ(plugin.type_tags(world, root), (std::vector<std::string>{"text"}));
  EXPECT_TRUE(plugin.type_tags(world, world.spawn()).empty());
  const auto watched = mind_map_watched_components();
  ASSERT_EQ(watched.size(), 5u);
  EXPECT_EQ(watched[0], core::TypeId::of<core::Transform>());
  EXPECT_EQ(watched[1], core::TypeId::of<MindMapNode>());
  EXPECT_EQ(watched[2], core::TypeId::of<core::text::TextBoxContent>());
  EXPECT_EQ(watched[3], core::TypeId::of<core::ZIndex>());
  EXPECT_EQ(watched[4], core::TypeId::of<core::ZOrder>());
  EXPECT_EQ(mind_map_watched_components().data(), watched.data()) << "built once";
}

TEST(MindMapBehaviorAnswers, ResizesAndEditsAreRecordedAsTheNode) {
  // Needs neither the plug-in nor a registry: the answers below are given for an entity that has
  // no node at all.
  const MindMapBehavior behavior;
  core::WorldContext world;
  const Entity entity = world.spawn();
  EXPECT_EQ(behavior.handle_mode(world, entity), 1);
  EXPECT_TRUE(behavior.resizes_by_size(world, entity));
  EXPECT_TRUE(behavior.uses_own_size_resize(0));
  EXPECT_TRUE(behavior.uses_own_size_resize(2));
  const std::vector<std::string> node_key{"mindmap.node"};
  EXPECT_EQ(behavior.resized_component_types(true), node_key);
  EXPECT_EQ(behavior.resized_component_types(false), node_key);
  EXPECT_EQ(behavior.snapshot_component_types(), node_key);
  EXPECT_EQ(behavior.text_component_type(), "mindmap.node");
  EXPECT_TRUE(behavior.has_text(world, entity));
  EXPECT_FALSE(behavior.resize_to_rect(core::Rect{0, 0, 10, 10}, 2, world, entity)) << "no node, no resize";
}

// Typing goes to the title box, and the node's title follows every handled key.
TEST_F(MindMapSelection, EachHandledKeyCopiesTheTypedTextIntoTheTitle) {
  // Published before editing starts, so the title box has fonts to be measured with.
  kavelo::testing::publish_synthetic_store(world);
  const Entity root = node(std::nullopt, std::nullopt, {{"title", "Idea"}});
  core::behavior_begin_editing(behaviors, world, root, Vec2{});
  ASSERT_TRUE(world.get<core::text::TextBoxContent>(root)->is_editing) << "beginning made the box and opened it";

  // The press that began editing put the caret at the start.
  EXPECT_TRUE(core::behavior_edit_key(behaviors, world, root, "", "End", {}));
  // End has moved the caret behind Idea, so the s gives Ideas; from the start it would give sIdea.
  EXPECT_TRUE(core::behavior_edit_key(behaviors, world, root, "s", "KeyS", {}));
  EXPECT_EQ(get_mind_map_node(world, root)->title, "Ideas");
  // The text comes from the key argument, the exclamation mark, and not from the code of the
  // physical key, Digit1.
  EXPECT_TRUE(core::behavior_edit_key(behaviors, world, root, "!", "Digit1", {}));
  EXPECT_EQ(get_mind_map_node(world, root)->title, "Ideas!");
  const float typed_width = get_mind_map_node(world, root)->width;
  EXPECT_GT(typed_width, 60.0f) << "the node grew with its title";

  core::behavior_end_editing(behaviors, world, root);
  EXPECT_FALSE(world.get<core::text::TextBoxContent>(root)->is_editing);
  EXPECT_EQ(get_mind_map_node(world, root)->title, "Ideas!");
  EXPECT_EQ(factory.serialize(world, root)->at("title"), "Ideas!");
}

TEST_F(MindMapSelection, EndingAnEditLaysTheMapOutForTheNewTitle) {
  kavelo::testing::publish_synthetic_store(world);
  const Entity root = node(std::nullopt, std::nullopt, {{"title", "Root"}});
  const Entity child = node(root, root, {{"side", "right"}, {"x", 900}, {"y", 900}});
  // Nothing is typed in between: an edit that leaves the title alone is still enough to have the
  // child moved away from (900, 900).
  core::behavior_begin_editing(behaviors, world, child, Vec2{});
  core::behavior_end_editing(behaviors, world, child);
  EXPECT_LT(position(child).x, 500.0f) << "the layout put the child beside its root";
}

// ---- Through the select tool on the host ----

constexpr std::uint64_t node_wire_id(std::uint64_t index) { return (std::uint64_t{5} << 32) + index; }

// Runs the plug-in inside a test host with the select tool active, so gestures pass through
// pointer routing, the per-frame update, commit recording and the undo history. A test loads nodes
// as snapshot records, drags them or sets properties, and compares what saved() or the transform
// gives before and after.
class MindMapOnHost : public ::testing::Test {
 protected:
  // Static because it runs while the host member is being initialised, before the constructor's
  // body; the plug-in and the tool must be in the options by then.
  static kavelo::test::TestHostOptions node_options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<MindMapPlugin>());
    options.extra_tools.push_back(std::make_unique<renderer::SelectTool>());
    return options;
  }

  MindMapOnHost() : driver(*host) {
    // A view of 1280 × 720 centred on (640, 360) at zoom 1 makes screen and world coordinates
    // equal, so drags can be given in the positions of the nodes.
    host->place_view(640.0f, 360.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);
    host->activate_tool("select", json::object());
  }

  // Nodes as a board snapshot brings them; `index` also names the wire id of each.
  std::vector<Entity> load(std::vector<json> records) {
    json entities = json::array();
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Ids count from 1 in the order of the records, so a child can name the first record as its
      // root with node_wire_id(1).
      entities.push_back(json{{"id", node_wire_id(i + 1)}, {"components", json::array({records[i]})}});
    }
    auto commands = scene::snapshot_to_commands(json{{"entities", std::move(entities)}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
    std::vector<Entity> loaded;
    if (!commands) return loaded;
    const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    for (std::size_t i = 0; i < records.size(); ++i) {
      // An id that did not arrive gives a default Entity, which keeps the list in step with the
      // records.
      loaded.push_back(host->world.entity_for_wire_id(node_wire_id(i + 1)).value_or(Entity{}));
    }
    return loaded;
  }

  // The result holds one JSON record per saved component; a node comes out as a single record,
  // hence the [0] in the tests.
  json saved(Entity entity) { return host->component_registry->serialize_entity(host->world, entity); }

  // A press, four moves and a release through the host's pointer routing, a frame after each move: the
// select tool moves the elements in its per-frame update.
  void drag(Vec2 from, Vec2 to) {
    driver.press(from.x, from.y);
    for (int step = 1; step <= 4; ++step) {
      // t runs through 0.25, 0.5, 0.75 and 1, so the last move already reaches the target and gets
      // its frame before the release.
      const float t = static_cast<float>(step) / 4.0f;
      driver.move_to(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
      host.frame_after(std::chrono::milliseconds(20));
    }
    driver.release(to.x, to.y);
  }

  Vec2 at(Entity entity) { return host->world.get<core::Transform>(entity)->position; }

  // Declared before driver, which is bound to *host in the constructor.
  kavelo::test::TestHost host{node_options()};
  kavelo::test::InputDriver driver;
};

TEST_F(MindMapOnHost, ACornerDragIsOneUndoStepWhoseInverseRestoresTheNode) {
  const auto nodes = load({json{{"type", "mindmap.node"}, {"title", "Root"}, {"x", 300}, {"y", 200}}});
  const Entity root = nodes.at(0);
  // A frame runs before the record is taken, so anything the first frame settles is already in it
  // and is not mistaken for an effect of the drag.
  host.frame();
  const json before = saved(root);
  ASSERT_EQ(before.size(), 1u) << before.dump();
  host->select_single(root);
  host->flush_events();
  // Events from loading and selecting are flushed and dropped, so the commits counted later come
  // from the drag alone.
  host.recorder.clear();
  const std::size_t steps = host->history().undo_list().size();

  // The bottom-right corner of the 60 × 42 node, dragged to twice the diagonal.
  drag({330.0f, 221.0f}, {390.0f, 263.0f});
  host->flush_events();

  const json after = saved(root);
  // The opposite corner, (270, 179), stays put, so the box grows from 60 × 42 to 390 - 270 = 120
  // by 263 - 179 = 84. That is a factor of 2, and the default font size of 18 becomes 36.
  EXPECT_NEAR(after[0]["fontSize"].get<double>(), 36.0, 0.5) << after.dump();
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
  const auto commits = host.recorder.named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  bool restores = false;
  for (const json& action : commits[0].payload->at("actions")) {
    for (const json& inverse : action.at("inverse")) {
      if (inverse.value("type", "") == "set_component" && inverse["component"].value("type", "") == "mindmap.node") {
        // Sent with the wire id of its root where the world holds the local entity.
        json sent = inverse["component"];
        json kept = before[0];
        EXPECT_EQ(sent["root"], node_wire_id(1));
        // The root was checked on its own and differs between the two forms, so it is removed from
        // both and the rest is compared field by field.
        sent.erase("root");
        kept.erase("root");
        EXPECT_EQ(sent, kept);
        restores = true;
      }
    }
  }
  // Without this flag a commit holding no matching inverse would pass, as the comparison above
  // would never run.
  EXPECT_TRUE(restores) << commits[0].payload->dump();

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(saved(root), before);
}

TEST_F(MindMapOnHost, AChildOfAnAutomaticMapStaysUntilAutoIsTurnedOff) {
  const auto nodes = load({json{{"type", "mindmap.node"}, {"x", 300}, {"y", 200}},
                           json{{"type", "mindmap.node"}, {"root", node_wire_id(1)}, {"parent", node_wire_id(1)},
                                {"side", "right"}, {"x", 500}, {"y", 200}}});
  const Entity root = nodes.at(0);
  const Entity child = nodes.at(1);
  host.frame();

  drag({500.0f, 200.0f}, {500.0f, 320.0f});
  host.frame();
  EXPECT_EQ(at(child), (Vec2{500.0f, 200.0f})) << "the layout places it";

  // Applied to the root, whose flag governs the child; the child itself is not named.
  host->apply_plugin_property("mindmap-node", std::vector<Entity>{root}, json{{"auto", false}});
  host->flush_events();
  ASSERT_FALSE(get_mind_map_node(host->world, root)->auto_layout);
  // The same drag as before, now with effect: 200 + 120 = 320.
  drag({500.0f, 200.0f}, {500.0f, 320.0f});
  host.frame();
  EXPECT_EQ(at(child), (Vec2{500.0f, 320.0f}));
}

TEST_F(MindMapOnHost, APanelChangeIsOneUndoableCommit) {
  const auto nodes = load({json{{"type", "mindmap.node"}, {"title", "Root"}}});
  const Entity root = nodes.at(0);
  const json before = saved(root);
  host->flush_events();
  host.recorder.clear();
  const std::size_t steps = host->history().undo_list().size();

  // Three fields go in with one call, so they have to share a commit and an undo step. The empty
  // title is a value to store, not a field to skip.
  host->apply_plugin_property("mindmap-node", std::vector<Entity>{root},
                              json{{"connectorStyle", "elbow"}, {"branchColor", "#0EA5E9"}, {"title", ""}});
  host->flush_events();
  EXPECT_EQ(host.recorder.named("world_commit").size(), 1u);
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
  const json after = saved(root);
  EXPECT_EQ(after[0]["connectorStyle"], "elbow");
  EXPECT_EQ(after[0]["branchColor"], "#0EA5E9");
  EXPECT_EQ(after[0]["title"], "");

  ASSERT_TRUE(host->undo());
  EXPECT_EQ(saved(root), before);
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
