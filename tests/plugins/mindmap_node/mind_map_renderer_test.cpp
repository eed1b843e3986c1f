// The per-frame mind-map update: what it derives from the node data (hidden markers, followers, connectors,
// collapse badges), when it leaves the world alone, and the tool that starts a new map.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "mind_map_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "quillmere/plugins/mindmap_node/tool/mind_map_tool.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

// A world with the test fonts published, the renderer, and helpers to run its update and read what it made.
class MindMapUpdate : public testing::MindMapWorld {
 protected:
  // Fonts come first: a title that cannot be laid out keeps the renderer unsettled, and settle()
  // would then run out of rounds.
  void SetUp() override { kavelo::testing::publish_synthetic_store(world); }

  // One update on fresh change sets, as a frame gives it.
  void update() {
    // Clearing afterwards means the next update sees only what the test changes in between, not
    // what this update wrote.
    renderer.update_world(world, {});
    world.changes.clear();
  }

  // Updates until the renderer is settled and a further update records nothing (a few frames at most).
  void settle() {
    // One update may write what the next has to react to, so a single pass is not enough. The
    // round that takes in a test's edits is not clean, because their marks are still in the change
    // sets when it is checked; rest therefore needs a later round that records nothing and a
    // renderer that waits for nothing.
    for (int i = 0; i < 8; ++i) {
      renderer.update_world(world, {});
      const bool clean = world.changes.is_clean();
      world.changes.clear();
      if (clean && renderer.settled()) return;
    }
    // This does not stop the test, so the checks after a failed settle still run and may fail as
    // well.
    ADD_FAILURE() << "the map does not come to rest";
  }

  // (node, side) → the badge's text, over every badge.
  std::map<std::pair<Entity, MindMapSide>, std::string> badges() const {
    std::map<std::pair<Entity, MindMapSide>, std::string> out;
    for (auto [entity, badge] : world.query<const MindMapCollapseBadge>()) {
      const auto box = world.get<core::text::TextBoxContent>(entity);
      // A badge without a text box shows up as \"?\", which matches no expected count.
      out[{badge.node, badge.side}] = box ? core::text::blocks_to_plain_text(box->blocks) : "?";
    }
    return out;
  }

  // Returns the first match, so it suits nodes with a single badge; a folded root can have one on
  // each of two sides.
  std::optional<Entity> badge_of(Entity node) const {
    for (auto [entity, badge] : world.query<const MindMapCollapseBadge>()) {
      if (badge.node == node) return entity;
    }
    return std::nullopt;
  }

  // Returns a list instead of a single entity, so a test can catch a second connector made for the
  // same node.
  std::vector<Entity> connectors_of(Entity node) const {
    std::vector<Entity> out;
    for (auto [entity, connector] : world.query<const MindMapConnector>()) {
      if (connector.node == node) out.push_back(entity);
    }
    return out;
  }

  void edit(Entity node, auto change) {
    change(*world.get_mut<MindMapNode>(node));
    // Records the edit in the change sets, which the next update goes by when deciding whether a
    // full pass is needed.
    world.changes.mark_changed<MindMapNode>(node);
  }

  MindMapRenderer renderer;
};

TEST_F(MindMapUpdate, BadgesCountTheNodesFoldedAwayOnEachSide) {
  struct Case {
    const char* name;
    std::function<std::map<std::pair<Entity, MindMapSide>, std::string>()> build;
  };
  // Each case is a function because its entities must be made in the fresh world that the loop
  // sets up, and the expected map is keyed by those entities.
  const std::vector<Case> cases = {
      {"collapsed child with three below, on its side",
       [this] {
         const Entity root = node(std::nullopt, std::nullopt);
         const Entity a = node(root, root, {{"side", "left"}, {"collapsed", true}});
         const Entity b = node(root, a, {{"side", "left"}});
         node(root, b, {{"side", "left"}});
         node(root, a, {{"side", "left"}});
         // The three are b, the node below it and the second child of a; the collapsed node itself
         // is not counted.
         return std::map<std::pair<Entity, MindMapSide>, std::string>{{{a, MindMapSide::Left}, "3"}};
       }},
      {"collapsed child without a side sits right",
       [this] {
         const Entity root = node(std::nullopt, std::nullopt);
         const Entity a = node(root, root, {{"collapsed", true}});
         node(root, a);
         return std::map<std::pair<Entity, MindMapSide>, std::string>{{{a, MindMapSide::Right}, "1"}};
       }},
      {"folded horizontal root",
       [this] {
         const Entity root = node(std::nullopt, std::nullopt, {{"collapsed", true}});
         const Entity r1 = node(root, root, {{"side", "right"}});
         node(root, root, {{"side", "down"}});  // counts with right by its sign
         node(root, r1, {{"side", "right"}});
         node(root, r1, {{"side", "right"}});
         node(root, root, {{"side", "left"}});
         node(root, root);  // no side: counts nowhere
         // Right collects r1, its two children and the \"down\" child, 4 in all. The node without
         // a side is in neither sum, although a collapsed child without a side, as in the case
         // before, puts its badge on the right.
         return std::map<std::pair<Entity, MindMapSide>, std::string>{{{root, MindMapSide::Right}, "4"},
                                                                        {{root, MindMapSide::Left}, "1"}};
       }},
      {"folded vertical root",
       [this] {
         const Entity root = node(std::nullopt, std::nullopt, {{"collapsed", true}, {"direction", "vertical"}});
         node(root, root, {{"side", "down"}});
         node(root, root, {{"side", "up"}});
         node(root, root, {{"side", "up"}});
         return std::map<std::pair<Entity, MindMapSide>, std::string>{{{root, MindMapSide::Down}, "1"},
                                                                        {{root, MindMapSide::Up}, "2"}};
       }},
      {"collapsed leaf, and a collapsed node under a collapsed one",
       [this] {
         const Entity root = node(std::nullopt, std::nullopt);
         node(root, root, {{"side", "right"}, {"collapsed", true}});
         const Entity a = node(root, root, {{"side", "left"}, {"collapsed", true}});
         const Entity b = node(root, a, {{"side", "left"}, {"collapsed", true}});
         node(root, b, {{"side", "left"}});
         // The leaf hides nothing and gets no badge. b is itself folded away under a, so it gets
         // none either, but it still counts for a together with its child.
         return std::map<std::pair<Entity, MindMapSide>, std::string>{{{a, MindMapSide::Left}, "2"}};
       }},
  };
  for (const Case& c : cases) {
    // The new world has lost the fonts, so they are published again. The renderer is replaced too,
    // since it keeps state from one update to the next that belongs to the old world.
    world = core::WorldContext{};
    kavelo::testing::publish_synthetic_store(world);
    renderer = MindMapRenderer{};
    const auto expected = c.build();
    settle();
    EXPECT_EQ(badges(), expected) << c.name;
  }
}

TEST_F(MindMapUpdate, ABadgeCarriesItsToggleAndKeepsTheColourItWasMadeWith) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity a = node(root, root, {{"side", "right"}, {"collapsed", true}, {"branchColor", "#FF0000"}});
  node(root, a, {{"side", "right"}});
  settle();
  const auto badge = badge_of(a);
  ASSERT_TRUE(badge);
  EXPECT_TRUE(world.world.has<core::NonSelectable>(*badge));
  EXPECT_EQ(world.get<core::ClickAction>(*badge)->action, "mindmap_toggle_collapse");
  // The click payload names the node by its entity bits, so the toggle action can tell which node
  // to open without looking at the badge.
  EXPECT_EQ(*world.get<core::ClickAction>(*badge)->payload, (json{{"node_id", a.to_bits()}}));
  EXPECT_EQ(world.get<core::Fill>(*badge)->start, (utils::Color{1.0f, 0.0f, 0.0f, 1.0f}));

  edit(a, [](MindMapNode& n) { n.branch_color = "#00FF00"; });
  settle();
  // The same entity as before: a new branch colour neither rebuilds the badge nor repaints it.
  ASSERT_EQ(badge_of(a), badge);
  EXPECT_EQ(world.get<core::Fill>(*badge)->start, (utils::Color{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(world.get<core::Stroke>(*badge)->color, (utils::Color{1.0f, 0.0f, 0.0f, 1.0f}));

  // Expanding takes the badge away.
  edit(a, [](MindMapNode& n) { n.collapsed = false; });
  settle();
  EXPECT_FALSE(badge_of(a));
}

TEST_F(MindMapUpdate, TheBadgeKeepsItsSizeOnScreenBesideTheNodesEdge) {
  const Entity root = node(std::nullopt, std::nullopt, {{"x", 100.0}, {"y", 50.0}});
  const Entity a = node(root, root, {{"side", "left"}, {"collapsed", true}});
  node(root, a, {{"side", "left"}});
  struct Case {
    float zoom;
    float diameter;
  };
  // Diameters are in world units and shrink as the zoom grows, which keeps the size on screen
  // within bounds. Zoom 0 gives the same result as zoom 1.
  for (const Case c : {Case{1.0f, 13.0f}, Case{0.01f, 700.0f}, Case{100.0f, 0.18f}, Case{0.0f, 13.0f}}) {
    // Only the view changes between rounds, not the nodes, so the badge has to be placed again
    // explicitly. In the first round no update has run yet and settle() makes the badge.
    world.insert_resource(renderer::ViewResource{0.0f, 0.0f, 100.0f, 100.0f, c.zoom});
    place_mind_map_badges(world, nullptr);
    settle();
    const auto badge = badge_of(a);
    ASSERT_TRUE(badge);
    const auto node_at = *world.get<core::Transform>(a);
    const float width = world.get<MindMapNode>(a)->width;
    const auto at = *world.get<core::Transform>(*badge);
    // The badge is 22 units across before scaling, so a diameter of 13 needs a scale of about
    // 0.59.
    EXPECT_NEAR(at.scale.x, c.diameter / 22.0f, 1e-4f) << c.zoom;
    EXPECT_NEAR(at.scale.y, c.diameter / 22.0f, 1e-4f) << c.zoom;
    // For a left node the badge's centre lies beyond the left edge by a gap of 7 and its own
    // radius. A node 60 wide at zoom 1 gives 30 + 7 + 6.5 = 43.5 left of the node's centre.
    EXPECT_NEAR(at.position.x, node_at.position.x - (width / 2.0f + 7.0f + c.diameter / 2.0f), 1e-2f) << c.zoom;
    EXPECT_NEAR(at.position.y, node_at.position.y, 1e-3f) << c.zoom;
  }
}

TEST_F(MindMapUpdate, DeletingAParentRemovesItsBranchOneGenerationPerUpdate) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity a = node(root, root, {{"side", "right"}});
  const Entity child = node(root, a, {{"side", "right"}});
  const Entity grandchild = node(root, child, {{"side", "right"}});
  settle();
  ASSERT_EQ(connectors_of(grandchild).size(), 1u);
  // Only this entity is removed by hand; the nodes below it still name it or each other as parent.
  ASSERT_TRUE(world.despawn(a));
  update();
  EXPECT_FALSE(world.world.contains(child));
  // Its parent was still there when this update looked for orphans, so the grandchild goes only
  // with the next one.
  EXPECT_TRUE(world.world.contains(grandchild));
  EXPECT_TRUE(connectors_of(a).empty());
  update();
  EXPECT_FALSE(world.world.contains(grandchild));
  EXPECT_TRUE(connectors_of(grandchild).empty());
  EXPECT_TRUE(world.world.contains(root));
}

TEST_F(MindMapUpdate, HiddenNodesLoseTheirBoundsAndComeBackLaidOut) {
  const Entity root = node(std::nullopt, std::nullopt, {{"title", "Корень"}});
  const Entity a = node(root, root, {{"side", "right"}, {"title", "Ветка"}});
  const Entity b = node(root, a, {{"side", "right"}, {"title", "Лист"}});
  settle();
  // Establishes that the bounds exist before folding, so their absence below is the work of the
  // hiding.
  ASSERT_TRUE(world.world.has<core::BoundingBox>(b));
  const Entity connector = connectors_of(b).at(0);
  ASSERT_TRUE(world.world.has<core::BoundingBox>(connector));

  edit(a, [](MindMapNode& n) { n.collapsed = true; });
  settle();
  EXPECT_TRUE(world.world.has<MindMapHidden>(b));
  // A folded node loses its bounds together with the connector leading to it. The collapsed node
  // stays visible, as it carries the badge that opens the branch again.
  EXPECT_FALSE(world.world.has<core::BoundingBox>(b));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(connector));
  EXPECT_FALSE(world.world.has<MindMapHidden>(a));

  edit(a, [](MindMapNode& n) { n.collapsed = false; });
  settle();
  EXPECT_FALSE(world.world.has<MindMapHidden>(b));
  EXPECT_TRUE(world.world.has<core::BoundingBox>(b));
  EXPECT_TRUE(world.world.has<core::BoundingBox>(connector));
  // Getting the bounds back is not enough: the title must also have a real layout, with a content
  // height of at least 1.
  const auto box = world.get<core::text::TextBoxContent>(b);
  ASSERT_TRUE(box && box->layout);
  EXPECT_GE(box->layout->content_height, 1.0f);
}

TEST_F(MindMapUpdate, EveryParentedNodeHasOneConnectorAndFollowsItsParent) {
  const Entity root = node(std::nullopt, std::nullopt, {{"zIndex", 5}});
  const Entity a = node(root, root, {{"side", "right"}});
  const Entity b = node(root, a, {{"side", "right"}});
  settle();
  EXPECT_TRUE(connectors_of(root).empty());
  ASSERT_EQ(connectors_of(a).size(), 1u);
  ASSERT_EQ(connectors_of(b).size(), 1u);
  const Entity connector = connectors_of(a).front();
  EXPECT_TRUE(world.world.has<core::NonSelectable>(connector));
  EXPECT_TRUE(world.world.has<core::LineGeometry>(connector));
  EXPECT_EQ(world.get<MindMapConnector>(connector)->root, root);
  // The root stands at 5 and the connector one below it, in the same layer.
  EXPECT_EQ(*world.get<core::ZIndex>(connector), (core::ZIndex{4, core::ZIndex::normal_layer}));
  EXPECT_FALSE(world.world.has<core::Follower>(root));
  // The leader is the direct parent, not the root: b follows a, which in turn follows the root.
  EXPECT_EQ(world.get<core::Follower>(a)->leader, root);
  EXPECT_EQ(world.get<core::Follower>(b)->leader, a);

  // Moving b to the root keeps its connector and its follower follows.
  edit(b, [&](MindMapNode& n) { n.parent = root; });
  settle();
  EXPECT_EQ(connectors_of(b).size(), 1u);
  EXPECT_EQ(world.get<core::Follower>(b)->leader, root);

  // A node that loses its parent loses its connector.
  edit(b, [&](MindMapNode& n) { n.parent.reset(); n.root = b; });
  settle();
  EXPECT_TRUE(connectors_of(b).empty());
  EXPECT_FALSE(world.world.has<core::Follower>(b));
  EXPECT_EQ(connectors_of(a).size(), 1u);
}

TEST_F(MindMapUpdate, AnUnchangedMapRecordsNothingAndZOrderChangesTakeTheQuickExit) {
  const Entity root = node(std::nullopt, std::nullopt, {{"title", "Корень"}});
  const Entity a = node(root, root, {{"side", "right"}, {"title", "Ветка"}, {"collapsed", true}});
  node(root, a, {{"side", "right"}});
  settle();
  // Called directly instead of through update(), which would clear the change sets before they
  // could be checked.
  renderer.update_world(world, {});
  EXPECT_TRUE(world.changes.is_clean());
  world.changes.clear();

  // The counter tells a full pass from an early return. An unchanged world alone would not, since
  // a full pass over a settled map records nothing either.
  const std::uint64_t passes = renderer.full_passes();
  (void)world.insert_component(root, core::ZIndex{3, core::ZIndex::normal_layer});
  (void)world.insert_component(a, core::ZOrder{2});
  renderer.update_world(world, {});
  EXPECT_EQ(renderer.full_passes(), passes);
  world.changes.clear();

  // A title change is relevant.
  edit(a, [](MindMapNode& n) { n.title = "Новая ветка"; });
  renderer.update_world(world, {});
  // Exactly one more: the title edit causes a full pass in the one update that sees it.
  EXPECT_EQ(renderer.full_passes(), passes + 1);
}

TEST_F(MindMapUpdate, ATitleWaitingForFontsKeepsTheRendererUnsettled) {
  // Discards the world that SetUp filled with fonts.
  world = core::WorldContext{};  // no fonts yet
  const Entity root = node(std::nullopt, std::nullopt, {{"title", "Корень"}});
  update();
  update();
  EXPECT_FALSE(renderer.settled());
  // The renderer has to ask for further frames here: no node changes when the fonts arrive, so
  // only a renderer that keeps running will notice them and lay the title out.
  EXPECT_TRUE(renderer.keep_animating());
  kavelo::testing::publish_synthetic_store(world);
  settle();
  EXPECT_TRUE(renderer.settled());
  EXPECT_TRUE(world.get<core::text::TextBoxContent>(root)->layout);
  // The counters are brought up to date by this call; the first of the pair is the number of
  // nodes.
  renderer.count_nodes(world);
  EXPECT_EQ(renderer.counters().first, 1u);
}

TEST_F(MindMapUpdate, AParentCycleInReceivedDataEndsTheCount) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity a = node(root, root, {{"side", "right"}, {"collapsed", true}});
  const Entity b = node(root, a, {{"side", "right"}});
  const Entity c = node(root, b, {{"side", "right"}});
  edit(a, [&](MindMapNode& n) { n.parent = c; });  // a → c → b → a
  // Going down from a meets b, then c, then a again. The walk stops there without counting the
  // start, which leaves 2; without remembering visited nodes it would go round for ever. The root
  // no longer reaches this loop.
  EXPECT_EQ(count_mind_map_descendants(world, a), 2u);
  EXPECT_EQ(plan_mind_map_badges(world).at({a, MindMapSide::Right}).count, 2u);
}

TEST(MindMapBadgeSize, FollowsTheZoomWithinSevenToEighteenPixels) {
  // The screen size is 13 pixels at zoom 1 and is held between 7 and 18, then divided by the zoom:
  // 7 / 0.01 = 700 and 18 / 100 = 0.18. Zoom 0 counts as 1, which avoids a division by zero.
  EXPECT_NEAR(mind_map_badge_diameter(1.0f), 13.0f, 1e-4f);
  EXPECT_NEAR(mind_map_badge_diameter(0.01f), 700.0f, 1e-2f);
  EXPECT_NEAR(mind_map_badge_diameter(100.0f), 0.18f, 1e-5f);
  EXPECT_NEAR(mind_map_badge_diameter(0.0f), 13.0f, 1e-4f);
}

// ---- The tool ----

core::tool_event::PointerDown press(std::uint16_t button) {
  core::tool_event::PointerDown down;
  down.button = button;
  return down;
}

// One name serves as both code and key, which is right for Escape and the arrows; for a letter the
// two would differ.
core::tool_event::KeyDown key(const char* name) {
  core::tool_event::KeyDown down;
  down.code = name;
  down.key = name;
  return down;
}

class MindMapToolUse : public ::testing::Test {
 protected:
  // The context has to see later writes to the fixture's input: the test of spawn requests sets
  // the view centre after making it and still expects the new value.
  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, nullptr, nullptr}; }

  core::WorldContext world;
  core::ElementBehaviors behaviors;
  core::InputState input;
  core::InteractionState interaction;
  MindMapTool tool;
};

TEST_F(MindMapToolUse, APressPlacesARootAndHandsBackToSelect) {
  EXPECT_EQ(tool.id(), "mindmap");
  EXPECT_EQ(tool.icon(), "mindmap");
  EXPECT_FALSE(tool.shortcut());
  // The press itself carries only a button; the tool takes the place from the input state, so this
  // must be set before the event.
  input.world_position = {40.0f, 20.0f};
  auto c = context();
  const core::ToolResponse response = tool.handle_event(press(0), c);
  EXPECT_EQ(response.activate_tool, "select");
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  const std::vector<json>& components = response.spawn_requests[0].components;
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0], (json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}}));
  // The new node is centred on the pointer. It carries neither root nor parent; the factory makes
  // such a node its own root, as checked below.
  EXPECT_EQ(components[1], (json{{"type", "mindmap.node"},
                                 {"title", ""},
                                 {"shape", "rounded"},
                                 {"branchColor", "#7C5CFF"},
                                 {"direction", "horizontal"},
                                 {"auto", true},
                                 {"width", 60.0},
                                 {"height", 42.0},
                                 {"x", 40.0},
                                 {"y", 20.0},
                                 {"zIndex", 1}}));

  // Written into a world, the root stands in the normal layer at z-index 1.
  MindMapNodeFactory factory;
  const Entity root = world.spawn();
  ASSERT_TRUE(factory.create(world, root, components[1]));
  EXPECT_EQ(*world.get<core::ZIndex>(root), (core::ZIndex{1, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<MindMapNode>(root)->root, root);
}

TEST_F(MindMapToolUse, SpawnRequestsAndKeys) {
  auto c = context();
  // Asking twice before an update still yields one map, and neither a false value nor an empty
  // configuration withdraws the request.
  tool.configure(json{{"spawn", true}});
  tool.configure(json{{"spawn", true}});
  tool.configure(json{{"spawn", false}});
  tool.configure(json::object());
  input.view_center = {5.0f, 7.0f};
  const core::ToolResponse first = tool.update(c);
  ASSERT_EQ(first.spawn_requests.size(), 1u);
  // A requested map has no pointer position to go by and is put at the centre of the view.
  EXPECT_EQ(first.spawn_requests[0].components[1]["x"], 5.0);
  EXPECT_EQ(first.activate_tool, "select");
  // The first update used the request up, so a later frame does not place another map.
  EXPECT_TRUE(tool.update(c).spawn_requests.empty());

  const core::ToolResponse escape = tool.handle_event(key("Escape"), c);
  EXPECT_EQ(escape.activate_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  const core::ToolResponse arrow = tool.handle_event(key("ArrowLeft"), c);
  EXPECT_FALSE(arrow.activate_tool);
  // Button 2 places nothing; the press that made a root above used button 0.
  EXPECT_TRUE(tool.handle_event(press(2), c).spawn_requests.empty());
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
