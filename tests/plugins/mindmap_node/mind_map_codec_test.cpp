/*
 * Turns JSON records of type mindmap.node into components on an entity and back, and pins what
 * comes out on both ways. A record goes in through create, or through the factory's own create and
 * replace, and the tests then read the node and its companions (transform, bounds, z-index, entity
 * type, markers) from the world. Unusable values do not stop a node from being made; they give a
 * default or no value, and the case tables list which. The later tests go the other way with
 * serialize, where the text box, when present, outranks the stored title, and end with remove and
 * replace, which must leave nothing of the old node behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mind_map_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using nlohmann::json;

using MindMapCodec = testing::MindMapWorld;

// An entity id of generation 1 at the index.
std::uint64_t id(std::uint32_t index) { return (std::uint64_t{1} << 32) | index; }

TEST_F(MindMapCodec, BareRecordIsADefaultRoot) {
  const Entity entity = create(json::parse(R"({"type": "mindmap.node"})"));

  const auto node = get_mind_map_node(world, entity);
  ASSERT_TRUE(node);
  MindMapNode expected;
  // A node without a parent is its own root, so this is the one field in which it differs from a
  // default-constructed node.
  expected.root = entity;
  // Equality with a default node would still hold if a default changed in the struct itself, so
  // the literal values below pin the defaults as well.
  EXPECT_EQ(*node, expected);
  EXPECT_EQ(node->title, "");
  EXPECT_EQ(node->branch_color, "#7C5CFF");
  EXPECT_EQ(node->width, 60.0f);
  EXPECT_EQ(node->height, 42.0f);
  EXPECT_EQ(node->font_size, 18.0f);
  EXPECT_EQ(node->shape, MindMapNodeShape::Rounded);
  EXPECT_EQ(node->direction, MindMapDirection::Horizontal);
  EXPECT_TRUE(node->auto_layout);
  EXPECT_EQ(node->connector_style, MindMapConnectorStyle::Curved);
  EXPECT_EQ(node->order, 0);
  EXPECT_FALSE(node->collapsed);
  EXPECT_FALSE(node->side);
  EXPECT_FALSE(node->parent);

  EXPECT_EQ(*world.get<core::Transform>(entity), core::Transform{});
  // The box reaches half the size to either side of zero: 60 / 2 = 30 across and 42 / 2 = 21 down.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-30, -21}, {30, 21}}));
  EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "mindmap-node");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  EXPECT_TRUE(world.world.has<core::SkipTextScaleBake>(entity));
  EXPECT_TRUE(world.world.has<core::NoRotation>(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<MindMapNode>().contains(entity));
}

TEST_F(MindMapCodec, FontSizeIsClampedAndUnusableSizesTakeTheDefault) {
  struct Case {
    const char* name;
    json value;
    float expected;
  };
  // Two rules meet here. A usable positive size is clamped to 6 to 144, so 3 becomes 6 and 200
  // becomes 144. Zero, negative, non-numeric and too large for a float are not clamped but give
  // the default of 18: 1e39 is above the largest float, about 3.4e38, and therefore does not end
  // at 144.
  const std::vector<Case> cases = {
      {"too large", 200, 144.0f},  {"too small", 3, 6.0f},       {"zero", 0, 18.0f},
      {"negative", -5, 18.0f},     {"not a number", "big", 18.0f}, {"beyond a float", 1e39, 18.0f},
      {"fraction kept", 20.5, 20.5f},
  };
  for (const Case& c : cases) {
    const Entity entity = create(json{{"type", "mindmap.node"}, {"fontSize", c.value}});
    EXPECT_EQ(get_mind_map_node(world, entity)->font_size, c.expected) << c.name;
  }
}

TEST_F(MindMapCodec, NegativeWidthIsKeptAndGivesUnsortedBounds) {
  // The width is halved without a sign check: -10 / 2 = -5, so the left edge is 5 and the right
  // edge -5. Code that reads these bounds cannot rely on min being below max.
  const Entity entity = create(json{{"type", "mindmap.node"}, {"width", -10}});
  EXPECT_EQ(get_mind_map_node(world, entity)->width, -10.0f);
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{5, -21}, {-5, 21}}));
}

TEST_F(MindMapCodec, EnumerationsReadExactNamesOnly) {
  struct Case {
    const char* name;
    json keys;
    MindMapDirection direction;
    MindMapConnectorStyle style;
    MindMapNodeShape shape;
    std::optional<MindMapSide> side;
  };
  // Matching is exact, including case, and an unknown name is no error: direction, style and shape
  // take their defaults, while side stays empty because it has none. Values of another JSON type,
  // such as the number 0 for side, are treated like unknown names and not as enumeration indices.
  const std::vector<Case> cases = {
      {"auto is no direction, rounded no connector style, circle no shape, Left no side",
       {{"direction", "auto"}, {"connectorStyle", "rounded"}, {"shape", "circle"}, {"side", "Left"}},
       MindMapDirection::Horizontal, MindMapConnectorStyle::Curved, MindMapNodeShape::Rounded, std::nullopt},
      {"every name read",
       {{"direction", "vertical"}, {"connectorStyle", "elbow"}, {"shape", "square"}, {"side", "up"}},
       MindMapDirection::Vertical, MindMapConnectorStyle::Elbow, MindMapNodeShape::Square, MindMapSide::Up},
      {"no shape and down", {{"shape", "none"}, {"side", "down"}}, MindMapDirection::Horizontal,
       MindMapConnectorStyle::Curved, MindMapNodeShape::None, MindMapSide::Down},
      {"names that are not texts", {{"direction", 1}, {"shape", 2}, {"side", 0}}, MindMapDirection::Horizontal,
       MindMapConnectorStyle::Curved, MindMapNodeShape::Rounded, std::nullopt},
  };
  for (const Case& c : cases) {
    json record = c.keys;
    record["type"] = "mindmap.node";
    const auto node = get_mind_map_node(world, create(record));
    EXPECT_EQ(node->direction, c.direction) << c.name;
    EXPECT_EQ(node->connector_style, c.style) << c.name;
    EXPECT_EQ(node->shape, c.shape) << c.name;
    EXPECT_EQ(node->side, c.side) << c.name;
  }
}

// The colour is not checked when read. An empty text counts as missing, but "blue" is stored as it
// stands, so whoever parses the colour later has to cope with texts that are not hex.
TEST_F(MindMapCodec, BranchColourEmptyTakesTheDefaultAnyOtherTextIsKept) {
  EXPECT_EQ(get_mind_map_node(world, create(json{{"type", "mindmap.node"}, {"branchColor", ""}}))->branch_color,
            "#7C5CFF");
  EXPECT_EQ(get_mind_map_node(world, create(json{{"type", "mindmap.node"}, {"branchColor", "blue"}}))->branch_color,
            "blue");
}

TEST_F(MindMapCodec, PositionArrayWinsOverXAndY) {
  struct Case {
    const char* name;
    json keys;
    core::Vec2 expected;
  };
  // Once position is an array it decides alone: missing or non-numeric entries are 0 and x and y
  // are not consulted, which is why the empty array gives (0, 0) and not (3, 4). A position of
  // another type is ignored and x and y count again.
  const std::vector<Case> cases = {
      {"one entry", {{"position", {5}}}, {5, 0}},
      {"empty array despite x and y", {{"position", json::array()}, {"x", 3}, {"y", 4}}, {0, 0}},
      {"text falls back to x and y", {{"position", "5,5"}, {"x", 3}, {"y", 4}}, {3, 4}},
      {"entry that is no number", {{"position", {1, "a"}}}, {1, 0}},
      {"x alone", {{"x", 7.5}}, {7.5, 0}},
  };
  for (const Case& c : cases) {
    json record = c.keys;
    record["type"] = "mindmap.node";
    const Entity entity = create(record);
    EXPECT_EQ(position(entity).x, c.expected.x) << c.name;
    EXPECT_EQ(position(entity).y, c.expected.y) << c.name;
  }
}

TEST_F(MindMapCodec, ParentIdsWithoutGenerationOrIntegerFormMakeARoot) {
  // 7 has nothing in its upper 32 bits and so no generation. The text "4294967297" would be a
  // valid id as a number (generation 1, index 1) but is refused as a text. The node becomes a root
  // instead of failing, which the element marker confirms.
  for (const json& parent : {json(7), json(-1), json(1.5), json("4294967297")}) {
    const Entity entity = create(json{{"type", "mindmap.node"}, {"parent", parent}});
    EXPECT_FALSE(get_mind_map_node(world, entity)->parent) << parent.dump();
    EXPECT_TRUE(world.world.has<core::ElementMarker>(entity)) << parent.dump();
  }
}

TEST_F(MindMapCodec, ChildNamesItsParentAndRootAndCarriesNoElementMarker) {
  // The entity starts out with the marker and type of another element, so the test shows that
  // creating a child takes the marker away and overwrites the type, and does not merely leave them
  // unset.
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(entity, core::ElementMarker{}));
  ASSERT_TRUE(world.insert_component(entity, core::EntityType{"shape"}));
  // The test spawns no parent or root of its own: the ids are taken from the record as given,
  // generation 1 with index 3 and index 2.
  ASSERT_TRUE(factory.create(world, entity, json{{"type", "mindmap.node"}, {"parent", id(3)}, {"root", id(2)}}));

  const auto node = get_mind_map_node(world, entity);
  EXPECT_EQ(node->parent, Entity::from_parts(3, 1));
  EXPECT_EQ(node->root, Entity::from_parts(2, 1));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "mindmap-node");
}

TEST_F(MindMapCodec, IntegersKeepTheirLow32Bits) {
  struct Case {
    const char* name;
    json value;
    std::int32_t expected;
  };
  // Larger integers wrap: 4294967297 is 2^32 + 1 and leaves 1, and 2147483648 is 2^31, which sets
  // the sign bit and gives the smallest 32-bit value. That value is spelled -2147483647 - 1
  // because 2147483648 does not fit an int literal. A number in floating-point form gives 0 even
  // when it is whole, as 2.0 shows.
  const std::vector<Case> cases = {
      {"small", 3, 3},          {"negative", -2, -2},           {"wraps", 4294967297ull, 1},
      {"high bit", 2147483648ull, -2147483647 - 1}, {"fraction", 2.0, 0}, {"text", "2", 0},
  };
  for (const Case& c : cases) {
    const Entity entity = create(json{{"type", "mindmap.node"}, {"order", c.value}, {"zIndex", c.value}});
    EXPECT_EQ(get_mind_map_node(world, entity)->order, c.expected) << c.name;
    EXPECT_EQ(world.get<core::ZIndex>(entity)->value, c.expected) << c.name;
  }
}

// A transform already on the entity outranks the record's x and y, with its scale and rotation.
// Replace behaves differently: there the new record's position counts.
TEST_F(MindMapCodec, ExistingTransformIsKept) {
  const Entity entity = world.spawn();
  const core::Transform placed{.position = {11, 12}, .scale = {2, 2}, .rotation = 0.5f};
  ASSERT_TRUE(world.insert_component(entity, placed));
  ASSERT_TRUE(factory.create(world, entity, json{{"type", "mindmap.node"}, {"x", 1}, {"y", 2}}));
  EXPECT_EQ(*world.get<core::Transform>(entity), placed);
}

TEST_F(MindMapCodec, VanishedEntityFailsAtTheTransformAndGetsNothing) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  const auto created = factory.create(world, entity, json{{"type", "mindmap.node"}});
  ASSERT_FALSE(created);
  // The message names the transform, so that insertion is the first to fail on a despawned entity,
  // and the empty query below shows that no node was attached after it.
  EXPECT_EQ(created.error().text, "Failed to insert transform: " + core::to_string(core::WorldError::entity_not_found(entity)));
  EXPECT_FALSE(world.query<const MindMapNode>().count());
}

TEST_F(MindMapCodec, WrittenTitleIsTheTextBoxTextWhenThereIsOne) {
  const Entity entity = create(json{{"type", "mindmap.node"}, {"title", "stored"}});
  EXPECT_EQ(factory.serialize(world, entity)->at("title"), "stored");

  core::text::TextBoxContent box(60);
  box.blocks = {core::text::Paragraph{{core::text::TextSpan::plain("A")}},
                core::text::Paragraph{{core::text::TextSpan::plain("B")}}};
  ASSERT_TRUE(world.insert_component(entity, std::move(box)));
  // Paragraphs are joined by a line break, and the box's text wins over the stored title, which is
  // written when there is no box.
  EXPECT_EQ(factory.serialize(world, entity)->at("title"), "A\nB");
}

TEST_F(MindMapCodec, WriterLeavesOutDefaultZSideParentAndPosition) {
  const Entity root = create(json{{"type", "mindmap.node"}, {"position", {3, 4}}});
  // The whole text can be compared because nlohmann's json keeps object keys sorted. Note that a
  // position read as an array is written as x and y, and that a root writes its own id under root.
  EXPECT_EQ(written(root), R"({"auto":true,"branchColor":"#7C5CFF","collapsed":false,"connectorStyle":"curved",)"
                           R"("direction":"horizontal","fontSize":18.0,"height":42.0,"order":0,"root":)" +
                               std::to_string(root.to_bits()) +
                               R"(,"shape":"rounded","title":"","type":"mindmap.node","width":60.0,"x":3.0,"y":4.0})");
}

TEST_F(MindMapCodec, WriterNamesParentSideAndNonZeroZ) {
  // The optional keys and the settings here differ from their defaults, so a writer that dropped
  // one of them or wrote a default would be noticed.
  const Entity child = create(json{{"type", "mindmap.node"}, {"parent", id(3)}, {"root", id(2)}, {"side", "left"},
                                   {"zIndex", 4}, {"collapsed", true}, {"auto", false}, {"direction", "vertical"},
                                   {"connectorStyle", "elbow"}, {"shape", "rect"}, {"order", -3}});
  const json out = *factory.serialize(world, child);
  EXPECT_EQ(out.at("parent"), id(3));
  EXPECT_EQ(out.at("root"), id(2));
  EXPECT_EQ(out.at("side"), "left");
  EXPECT_EQ(out.at("zIndex"), 4);
  EXPECT_EQ(out.at("collapsed"), true);
  EXPECT_EQ(out.at("auto"), false);
  EXPECT_EQ(out.at("direction"), "vertical");
  EXPECT_EQ(out.at("connectorStyle"), "elbow");
  EXPECT_EQ(out.at("shape"), "rect");
  EXPECT_EQ(out.at("order"), -3);
  EXPECT_FALSE(out.contains("position"));
}

TEST_F(MindMapCodec, WriteReadWriteIsStable) {
  // The record is a child with a given root because a bare root writes its own id, which would
  // differ between the two entities. 0.1 has no exact float, so the second writing is compared
  // with the first and not with this input.
  const Entity first = create(json{{"type", "mindmap.node"}, {"title", "Plan"}, {"parent", id(3)}, {"root", id(2)},
                                   {"side", "down"}, {"zIndex", -2}, {"width", 81.25}, {"height", 33.5},
                                   {"fontSize", 21.5}, {"x", 0.1}, {"y", -7}, {"branchColor", "#22C55E"}});
  const json once = *factory.serialize(world, first);
  const Entity second = create(once);
  EXPECT_EQ(written(second), once.dump());
}

// Both the node and the transform are needed for writing: the first entity has neither, the second
// has lost its transform but still carries the node.
TEST_F(MindMapCodec, WriterGivesNoneWithoutNodeOrTransform) {
  const Entity bare = world.spawn();
  EXPECT_EQ(written(bare), "none");
  const Entity entity = create(json{{"type", "mindmap.node"}});
  ASSERT_TRUE(world.remove_component<core::Transform>(entity));
  EXPECT_EQ(written(entity), "none");
}

TEST_F(MindMapCodec, RemoveTakesTheFourCompanionsAlsoWithoutANode) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(entity, core::Transform{}));
  ASSERT_TRUE(world.insert_component(entity, core::BoundingBox{}));
  ASSERT_TRUE(world.insert_component(entity, core::ZIndex{}));
  ASSERT_TRUE(world.insert_component(entity, core::ElementMarker{}));
  // Removing succeeds although no node was ever there, and the companions go all the same.
  EXPECT_TRUE(factory.remove(world, entity));
  EXPECT_FALSE(world.world.has<core::Transform>(entity));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
  EXPECT_FALSE(world.world.has<core::ZIndex>(entity));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));

  const Entity node = create(json{{"type", "mindmap.node"}});
  // Creating the node already recorded a change for it. Without this clearing, the last check
  // would pass even if remove recorded nothing.
  world.changes.clear();
  EXPECT_TRUE(factory.remove(world, node));
  EXPECT_FALSE(world.world.has<MindMapNode>(node));
  EXPECT_TRUE(world.changes.changed_entities_of<MindMapNode>().contains(node));
}

TEST_F(MindMapCodec, ReplaceRebuildsTheWholeNode) {
  const Entity entity = create(json{{"type", "mindmap.node"}, {"x", 40}, {"y", 50}, {"zIndex", 3}});
  // The entity still has its transform at (40, 50), which a plain create would keep, so x = 1
  // proves that the old one was dropped first. The z-index of 3 is not carried over either: a key
  // missing from the new record falls to its default.
  ASSERT_TRUE(factory.replace(world, entity, json{{"type", "mindmap.node"}, {"x", 1}, {"y", 2}, {"title", "new"}}));
  EXPECT_EQ(position(entity).x, 1.0f);
  EXPECT_EQ(get_mind_map_node(world, entity)->title, "new");
  EXPECT_EQ(world.get<core::ZIndex>(entity)->value, 0);

  // A record without a position puts the node at (0, 0) and not at the (1, 2) of the record
  // before.
  ASSERT_TRUE(factory.replace(world, entity, json{{"type", "mindmap.node"}}));
  EXPECT_EQ(position(entity).x, 0.0f);
  EXPECT_EQ(position(entity).y, 0.0f);
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
