// What the property panel reads of a node and what its changes do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mind_map_fixture.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

// Calls the plugin directly: properties() for the values shown and apply_property() for a change
// to a list of entities. node() alone leaves a node without its title box; titled() or a direct
// sync adds it.
class MindMapPanel : public testing::MindMapWorld {
 protected:
  json properties_of(Entity entity) const {
    const auto properties = plugin.properties(world, entity);
    // An entity without properties yields the string none, so a comparison fails readably instead
    // of dereferencing an empty value.
    return properties ? *properties : json("none");
  }

  void apply(std::vector<Entity> entities, const json& change) { plugin.apply_property(world, entities, change); }

  // The node with its title box, as the mind-map update leaves it.
  Entity titled(std::optional<Entity> root, std::optional<Entity> parent, json keys = {}) {
    const Entity entity = node(root, parent, std::move(keys));
    // Runs once the node exists, as it builds the box from it; without the box properties()
    // returns no text section.
    sync_node_title_text_box(world, entity);
    return entity;
  }

  MindMapPlugin plugin;
};

TEST_F(MindMapPanel, TheMindmapSectionNamesTheSideAnchorAndRootOfEachNode) {
  const Entity root = titled(std::nullopt, std::nullopt, {{"connectorStyle", "elbow"}, {"direction", "vertical"}});
  const Entity left = titled(root, root, {{"side", "left"}, {"shape", "rect"}, {"branchColor", "#22C55E"}});
  const Entity right = titled(root, root, {{"side", "right"}});

  const json root_props = properties_of(root);
  // The root's side is present as null, not left out. Shape and branch colour are the defaults,
  // since the record names neither.
  EXPECT_EQ(root_props["mindmap"],
            (json{{"shape", "rounded"}, {"branchColor", "#7C5CFF"}, {"side", nullptr}, {"isRoot", true},
                  {"direction", "vertical"}, {"auto", true}, {"connectorStyle", "elbow"}}));
  EXPECT_EQ(root_props["text"]["editingLayout"]["autoGrow"]["anchor"], "center");

  const json left_props = properties_of(left);
  EXPECT_EQ(left_props["mindmap"]["side"], "left");
  EXPECT_EQ(left_props["mindmap"]["isRoot"], false);
  // The anchor is the edge that faces the root: the right one, end, for a node on the left and
  // start for one on the right. The root itself is anchored at its centre.
  EXPECT_EQ(left_props["text"]["editingLayout"]["autoGrow"]["anchor"], "end");
  EXPECT_EQ(left_props["text"]["editingLayout"]["chrome"]["shape"], "rect");
  EXPECT_EQ(left_props["text"]["editingLayout"]["chrome"]["accent"], "#22C55E");
  EXPECT_EQ(properties_of(right)["text"]["editingLayout"]["autoGrow"]["anchor"], "start");
}

TEST_F(MindMapPanel, TheEditorsChromeScalesWithTheFontSize) {
  struct Case {
    const char* name;
    float font_size;
    float s;
  };
  // s is the font size divided by 18 with a third as its lower bound: 3 / 18 would be a sixth and
  // is raised.
  for (const Case& c : {Case{"at 18", 18.0f, 1.0f}, Case{"at 36", 36.0f, 2.0f}, Case{"at 3, held to a third", 3.0f, 1.0f / 3.0f}}) {
    SCOPED_TRACE(c.name);
    const Entity entity = node(std::nullopt, std::nullopt);
    // The codec holds a font size to 6 at least; the panel's own bound is a third of 18.
    world.get_mut<MindMapNode>(entity)->font_size = c.font_size;
    sync_node_title_text_box(world, entity);
    const json layout = properties_of(entity)["text"]["editingLayout"];
    // The width is 360 less the inset of 22 on both sides, scaled: 316 at 18 and 632 at 36.
    EXPECT_FLOAT_EQ(layout["autoGrow"]["maxBoxWidth"].get<float>(), 360.0f * c.s - 44.0f * c.s);
    EXPECT_EQ(layout["autoGrow"]["wrapAtMax"], true);
    EXPECT_EQ(layout["autoGrow"]["hugWrappedLines"], true);
    const json& chrome = layout["chrome"];
    EXPECT_EQ(chrome["kind"], "tinted-shape");
    EXPECT_FLOAT_EQ(chrome["insetX"].get<float>(), 22.0f * c.s);
    EXPECT_FLOAT_EQ(chrome["insetY"].get<float>(), 10.0f * c.s);
    EXPECT_FLOAT_EQ(chrome["cornerRadius"].get<float>(), 18.0f * c.s);
    // A ratio needs no scaling, unlike the two bounds that follow.
    EXPECT_EQ(chrome["stroke"]["relativeToMinSize"].get<double>(), 0.045);
    EXPECT_FLOAT_EQ(chrome["stroke"]["min"].get<float>(), 2.0f * c.s);
    EXPECT_FLOAT_EQ(chrome["stroke"]["max"].get<float>(), 4.0f * c.s);
  }
  const Entity at_18 = titled(std::nullopt, std::nullopt);
  const json chrome = properties_of(at_18)["text"]["editingLayout"];
  // At scale 1 the values are whole numbers, which float and double hold exactly, so plain
  // equality works. The variable chrome holds the whole editing layout here, with the actual
  // chrome inside it.
  EXPECT_EQ(chrome["autoGrow"]["maxBoxWidth"], 316.0);
  EXPECT_EQ(chrome["chrome"]["insetX"], 22.0);
  EXPECT_EQ(chrome["chrome"]["cornerRadius"], 18.0);
}

TEST_F(MindMapPanel, TheTitleBoxHidesItsOwnControlsAndIsPlacedInTheWorld) {
  const Entity entity = titled(std::nullopt, std::nullopt, {{"x", 100}, {"y", 50}, {"title", "Plan"}});
  {
    auto box = world.get_mut<core::text::TextBoxContent>(entity);
    box->origin = {4.0f, -2.0f};
    box->width = 30.0f;
    box->height = 12.0f;
  }
  // Different factors for x and y make a mix-up of the axes visible.
  world.get_mut<core::Transform>(entity)->scale = {2.0f, 3.0f};
  const json text = properties_of(entity)["text"];
  EXPECT_EQ(text["controls"], (json{{"fontSize", false}, {"alignment", false}, {"verticalAlign", false},
                                    {"lineHeight", false}, {"textDirection", false}, {"backgroundColor", false},
                                    {"boxFill", false}}));
  // Centre (100 + 4·2, 50 − 2·3) = (108, 44); half sizes 30/2·2 = 30 and 12/2·3 = 18.
  EXPECT_EQ(text["textWorldBounds"], (json{{"min", {{"x", 78.0}, {"y", 26.0}}}, {"max", {{"x", 138.0}, {"y", 62.0}}}}));
  EXPECT_TRUE(text.contains("isEditing")) << "the box's own properties are kept: " << text.dump();

  // Without a fixed height the box's font size stands for it.
  world.get_mut<core::text::TextBoxContent>(entity)->height.reset();
  const json bounds = properties_of(entity)["text"]["textWorldBounds"];
  // The default font size of 18 takes the place of the height: 44 − 9 · 3 = 17.
  EXPECT_EQ(bounds["min"]["y"], 44.0 - 18.0 / 2 * 3);
}

TEST_F(MindMapPanel, ANodeWithoutTitleBoxHasNoTextAndAnotherEntityNoProperties) {
  const Entity bare = node(std::nullopt, std::nullopt);
  const json props = properties_of(bare);
  EXPECT_TRUE(props.contains("mindmap"));
  EXPECT_FALSE(props.contains("text"));
  // A freshly spawned entity has no mind-map node, so the plugin reports no properties at all.
  EXPECT_EQ(properties_of(world.spawn()), "none");
}

TEST_F(MindMapPanel, MapWideSettingsChangeOnlyOnTheRoot) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity child = node(root, root, {{"side", "right"}});
  const json change = {{"direction", "vertical"}, {"auto", false}, {"connectorStyle", "elbow"}};

  // Drops the marks left by creating the nodes, so that a mark on the child further down could
  // come only from the change.
  world.changes.clear();
  apply({child}, change);
  const MindMapNode untouched = *get_mind_map_node(world, child);
  EXPECT_EQ(untouched.direction, MindMapDirection::Horizontal);
  EXPECT_TRUE(untouched.auto_layout);
  EXPECT_EQ(untouched.connector_style, MindMapConnectorStyle::Curved);
  EXPECT_FALSE(world.changes.changed_entities_of<MindMapNode>().contains(child)) << "a child took nothing";

  // The same change on the root takes all three keys, so the refusal before was due to the child
  // and not to the values.
  apply({root}, change);
  const MindMapNode changed = *get_mind_map_node(world, root);
  EXPECT_EQ(changed.direction, MindMapDirection::Vertical);
  EXPECT_FALSE(changed.auto_layout);
  EXPECT_EQ(changed.connector_style, MindMapConnectorStyle::Elbow);
}

TEST_F(MindMapPanel, EachKeyIsTakenOnlyWithItsTypeAndAKnownName) {
  struct Case {
    const char* name;
    json change;
    std::string title;
    MindMapNodeShape shape;
    std::string color;
  };
  // Empty text is a valid title but no valid colour. A colour is stored as written, even if it is
  // no hex value, while a shape has to be a known name; a refused key leaves the value the node
  // had.
  const Case cases[] = {
      {"an empty title empties it", {{"title", ""}}, "", MindMapNodeShape::Rounded, "#7C5CFF"},
      {"a new title", {{"title", "Идея"}}, "Идея", MindMapNodeShape::Rounded, "#7C5CFF"},
      {"a title that is no text", {{"title", 5}}, "Old", MindMapNodeShape::Rounded, "#7C5CFF"},
      {"an empty colour is ignored", {{"branchColor", ""}}, "Old", MindMapNodeShape::Rounded, "#7C5CFF"},
      {"a colour is kept as given", {{"branchColor", "blue"}}, "Old", MindMapNodeShape::Rounded, "blue"},
      {"a known shape", {{"shape", "square"}}, "Old", MindMapNodeShape::Square, "#7C5CFF"},
      {"an unknown shape", {{"shape", "circle"}}, "Old", MindMapNodeShape::Rounded, "#7C5CFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a node of its own, so an earlier change cannot pass for the result of a later
    // one.
    const Entity entity = node(std::nullopt, std::nullopt, {{"title", "Old"}});
    apply({entity}, c.change);
    const MindMapNode after = *get_mind_map_node(world, entity);
    EXPECT_EQ(after.title, c.title);
    EXPECT_EQ(after.shape, c.shape);
    EXPECT_EQ(after.branch_color, c.color);
  }
}

TEST_F(MindMapPanel, AChangeWithNoKnownKeyMarksAndRefreshesNothing) {
  const Entity entity = node(std::nullopt, std::nullopt, {{"title", "Old"}});
  world.changes.clear();
  const std::uint64_t counter = world.change_counter;
  // Three refusals in one change: fontSize is not taken here, the colour is empty and the
  // direction unknown. The node is a root, so the direction fails by its name and not by the rule
  // for children.
  apply({entity}, json{{"fontSize", 40}, {"branchColor", ""}, {"direction", "diagonal"}});
  apply({entity}, json("not an object"));
  EXPECT_TRUE(world.changes.changed_entities_of<MindMapNode>().empty());
  EXPECT_EQ(world.change_counter, counter) << "no refresh wrote the outline";
  // A refresh would have given the node its Geometry, so its absence shows that none ran.
  EXPECT_FALSE(world.world.has<core::Geometry>(entity));
}

TEST_F(MindMapPanel, ATakenChangeMarksTheNodeAndRefreshesItsOutline) {
  const Entity root = node(std::nullopt, std::nullopt);
  const Entity other = world.spawn();
  world.changes.clear();
  // An entity without a node stands first in the list, so the test also shows that it is skipped
  // and does not end the loop.
  apply({other, root}, json{{"branchColor", "#EF4444"}});
  EXPECT_TRUE(world.changes.changed_entities_of<MindMapNode>().contains(root));
  const auto stroke = world.get<core::Stroke>(root);
  ASSERT_TRUE(stroke) << "the refresh tinted the outline";
  // 0xEF is 239, so the red part of the new colour is 239 / 255, about 0.937.
  EXPECT_NEAR(stroke->color.r, 0xEF / 255.0f, 1e-6);
}

// The codec writes the title box's text; a new title that stopped at the node would be lost at the next save.
TEST_F(MindMapPanel, ANewTitleReachesTheTitleBoxUnlessItIsBeingTyped) {
  const Entity entity = titled(std::nullopt, std::nullopt, {{"title", "Old"}});
  apply({entity}, json{{"title", "New"}});
  EXPECT_EQ(core::text::blocks_to_plain_text(world.get<core::text::TextBoxContent>(entity)->blocks), "New");
  EXPECT_EQ(factory.serialize(world, entity)->at("title"), "New");

  // While the box is being edited its text belongs to the person typing, so the change leaves the
  // box at New.
  world.get_mut<core::text::TextBoxContent>(entity)->is_editing = true;
  apply({entity}, json{{"title", "Other"}});
  EXPECT_EQ(core::text::blocks_to_plain_text(world.get<core::text::TextBoxContent>(entity)->blocks), "New");
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
