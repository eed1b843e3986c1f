/*
 * Checks how the PDF page codec turns JSON into components on an entity and back again. A typical
 * test creates a page from JSON, then reads the page source, transform, bounds and stacking from
 * the world; others replace, remove or save it and compare the results. Tests about changes clear
 * the change log first, so that what they find there comes from the one codec call that follows.
 * Refused input is checked for leaving no trace, on a new entity as well as on an existing page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"

namespace quillmere::plugins::pdf {
namespace {

using core::Entity;
using core::Transform;
using nlohmann::json;

// Adds short readers for components to the shared world fixture. They dereference what the world
// returns without a check, so they are meant for entities known to carry the component.
class PageCodec : public testing::PdfWorld {
 protected:
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }
  PdfPageSource page_of(Entity entity) const { return *world.get<PdfPageSource>(entity); }
  std::int32_t z_of(Entity entity) const { return world.get<core::ZIndex>(entity)->value; }
};

// Builds an expected transform from the values a test cares about; scale 1 and rotation 0 match
// what the codec gives when the JSON leaves them out.
Transform at(float x, float y, core::Vec2 scale = {1, 1}, float rotation = 0) {
  return Transform{{x, y}, scale, rotation, 0};
}

TEST_F(PageCodec, OnlyAnAddressGivesADefaultPage) {
  const Entity page = create(R"({"svg_url": "https://files/p0.svg"})");
  // The fields not named keep the defaults of the struct, so this comparison also covers the texts
  // that must stay empty.
  EXPECT_EQ(page_of(page), (PdfPageSource{.svg_url = "https://files/p0.svg"}));
  EXPECT_EQ(page_of(page).width, 595.5f);
  EXPECT_EQ(page_of(page).height, 842.25f);
  EXPECT_EQ(page_of(page).page_index, 0u);
  EXPECT_EQ(page_of(page).page_count, 1u);
  EXPECT_EQ(transform_of(page), at(0, 0));
  // The bounds are centred on the origin and reach half the size each way: 595.5 / 2 = 297.75 and
  // 842.25 / 2 = 421.125. These values are exact in a float, so plain equality works.
  EXPECT_EQ(*world.get<core::BoundingBox>(page), (core::BoundingBox{{-297.75f, -421.125f}, {297.75f, 421.125f}}));
  EXPECT_EQ(*world.get<core::ZIndex>(page), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(page)->name, "pdf");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(page));
}

TEST_F(PageCodec, FieldsReadWithTheirDefaults) {
  struct Case {
    const char* name;
    const char* component;
    PdfPageSource page;
    Transform transform;
    // Defaults to 0, the stacking of a page without a usable zIndex, so just the stacking cases
    // spell it out.
    std::int32_t z = 0;
  };
  // Integers keep their low 32 bits: 4294967298 is 2^32 + 2 and gives page index 2, and
  // -4294967297 is -2^32 - 1 and gives a stacking of -1. Numbers written with a fraction or an
  // exponent are not integers to the JSON library, so 1e3 falls back to 0. A position array wins
  // over x and y even when it is short, with 0 for what it lacks, while a position that is no
  // array lets x and y through.
  const std::vector<Case> cases = {
      {"empty address", R"({"svgUrl": ""})", {}, at(0, 0)},
      {"camel-case address first", R"({"svgUrl": "a", "svg_url": "b"})", {.svg_url = "a"}, at(0, 0)},
      {"address of the wrong type passed over", R"({"svgUrl": 5, "svg_url": "b"})", {.svg_url = "b"}, at(0, 0)},
      {"texts under either spelling",
       R"({"svgUrl": "a", "doc_id": "d", "source_object_key": "k", "source_name": "n", "urlTemplate": "t{n}"})",
       {.doc_id = "d", .svg_url = "a", .url_template = "t{n}", .source_object_key = "k", .source_name = "n"},
       at(0, 0)},
      {"camel-case texts first", R"({"svgUrl": "a", "docId": "D", "doc_id": "d", "sourceName": "N", "source_name": "n"})",
       {.doc_id = "D", .svg_url = "a", .source_name = "N"}, at(0, 0)},
      {"template has no second spelling", R"({"svgUrl": "a", "url_template": "t"})", {.svg_url = "a"}, at(0, 0)},
      {"zero width raised to 1", R"({"svgUrl": "a", "width": 0, "height": 0.25})",
       {.svg_url = "a", .width = 1, .height = 1}, at(0, 0)},
      {"negative width raised to 1", R"({"svgUrl": "a", "width": -20})", {.svg_url = "a", .width = 1}, at(0, 0)},
      {"width of the wrong type", R"({"svgUrl": "a", "width": "wide", "height": null})", {.svg_url = "a"}, at(0, 0)},
      {"width beyond a float", R"({"svgUrl": "a", "width": 1e39})", {.svg_url = "a"}, at(0, 0)},
      {"sizes", R"({"svgUrl": "a", "width": 612, "height": 792.5})", {.svg_url = "a", .width = 612, .height = 792.5f},
       at(0, 0)},
      {"negative page index", R"({"svgUrl": "a", "pageIndex": -1})", {.svg_url = "a"}, at(0, 0)},
      {"fractional page index", R"({"svgUrl": "a", "pageIndex": 1.5})", {.svg_url = "a"}, at(0, 0)},
      {"page index as text", R"({"svgUrl": "a", "pageIndex": "2"})", {.svg_url = "a"}, at(0, 0)},
      {"page index keeps its low 32 bits", R"({"svgUrl": "a", "pageIndex": 4294967298})",
       {.svg_url = "a", .page_index = 2}, at(0, 0)},
      {"zero page count stays", R"({"svgUrl": "a", "pageIndex": 3, "pageCount": 0})",
       {.svg_url = "a", .page_index = 3, .page_count = 0}, at(0, 0)},
      {"short position array", R"({"svgUrl": "a", "position": [10], "x": 5, "y": 6})", {.svg_url = "a"}, at(10, 0)},
      {"empty position array", R"({"svgUrl": "a", "position": [], "x": 5})", {.svg_url = "a"}, at(0, 0)},
      {"position of the wrong type", R"({"svgUrl": "a", "position": "here", "x": 5, "y": 6})", {.svg_url = "a"},
       at(5, 6)},
      {"position elements of the wrong type", R"({"svgUrl": "a", "position": ["l", 7]})", {.svg_url = "a"}, at(0, 7)},
      {"short scale array", R"({"svgUrl": "a", "scale": [2]})", {.svg_url = "a"}, at(0, 0, {2, 1})},
      {"scale as a number", R"({"svgUrl": "a", "scale": 2})", {.svg_url = "a"}, at(0, 0)},
      {"rotation and scale", R"({"svgUrl": "a", "rotation": 0.5, "scale": [2, 3]})", {.svg_url = "a"},
       at(0, 0, {2, 3}, 0.5f)},
      {"z-index", R"({"svgUrl": "a", "zIndex": -4})", {.svg_url = "a"}, at(0, 0), -4},
      {"z-index keeps its low 32 bits", R"({"svgUrl": "a", "zIndex": 4294967301})", {.svg_url = "a"}, at(0, 0), 5},
      {"negative z-index keeps its low 32 bits", R"({"svgUrl": "a", "zIndex": -4294967297})", {.svg_url = "a"},
       at(0, 0), -1},
      {"fractional z-index", R"({"svgUrl": "a", "zIndex": 1.5})", {.svg_url = "a"}, at(0, 0)},
      {"z-index with an exponent", R"({"svgUrl": "a", "zIndex": 1e3})", {.svg_url = "a"}, at(0, 0)},
      {"z-index beyond 64 signed bits", R"({"svgUrl": "a", "zIndex": 9223372036854775808})", {.svg_url = "a"},
       at(0, 0)},
  };
  for (const Case& c : cases) {
    // Attaches the case name to the failures below, which carry no message of their own.
    SCOPED_TRACE(c.name);
    const Entity page = create(c.component);
    const PdfPageSource& expected = c.page;
    EXPECT_EQ(page_of(page), expected);
    EXPECT_EQ(transform_of(page), c.transform);
    EXPECT_EQ(z_of(page), c.z);
    const core::BoundingBox bounds = *world.get<core::BoundingBox>(page);
    // Compares the bounds with the width after defaults and the minimum of 1, not with the raw
    // JSON, so bounds built from an unadjusted number would fail.
    EXPECT_EQ(bounds.max.x - bounds.min.x, expected.width);
    EXPECT_EQ(bounds.max.y - bounds.min.y, expected.height);
  }
}

TEST_F(PageCodec, NoAddressIsRefusedAndInsertsNothing) {
  // Covers an address of the wrong type, a null one and two components that are not objects at
  // all. An empty text is not among them, because it is accepted as an address.
  for (const char* component : {R"({"svgUrl": 5})", R"({"svg_url": null, "width": 10})", R"(["svgUrl"])", R"("a")"}) {
    const Entity entity = world.spawn();
    EXPECT_EQ(error_of(codec().create(world, entity, json::parse(component))), "Missing svgUrl") << component;
    // Refusal has to come before the first insert; otherwise the entity would be left with part of
    // a page.
    EXPECT_FALSE(world.world.has<PdfPageSource>(entity));
    EXPECT_FALSE(world.world.has<Transform>(entity));
    EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
    EXPECT_FALSE(world.world.has<core::EntityType>(entity));
  }
}

TEST_F(PageCodec, CreateKeepsAnExistingTransformAndUpdateReplacesIt) {
  const Entity page = world.spawn();
  (void)world.insert_component(page, at(40, 50, {1, 1}, 0.25f));
  // The transform was there before the page, so the x and y of the JSON are ignored and even the
  // rotation of 0.25 survives.
  ASSERT_TRUE(codec().create(world, page, json::parse(R"({"svgUrl": "a", "x": 1, "y": 2})")));
  EXPECT_EQ(transform_of(page), at(40, 50, {1, 1}, 0.25f));

  // The same place in the JSON now takes effect. The rotation falls back to 0 because the
  // transform is rebuilt as a whole and not merged with the old one.
  ASSERT_TRUE(codec().replace(world, page, json::parse(R"({"svgUrl": "b", "x": 1, "y": 2})")));
  EXPECT_EQ(transform_of(page), at(1, 2));
  EXPECT_EQ(page_of(page).svg_url, "b");

  ASSERT_TRUE(codec().replace(world, page, json::parse(R"({"svgUrl": "b"})")));
  EXPECT_EQ(transform_of(page), at(0, 0)) << "an update without a place moves the page to the origin";
}

TEST_F(PageCodec, ChildPageHasNoMarkerAndAKindStays) {
  const Entity parent = world.spawn();
  const Entity child = world.spawn();
  (void)world.insert_component(child, core::Parent{parent});
  // The parent has to be attached before this call, since its presence at creation decides whether
  // the page gets a marker.
  ASSERT_TRUE(codec().create(world, child, json::parse(R"({"svgUrl": "a"})")));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(child));

  const Entity typed = world.spawn();
  (void)world.insert_component(typed, core::EntityType{"attachment"});
  ASSERT_TRUE(codec().create(world, typed, json::parse(R"({"svgUrl": "a"})")));
  // A kind already on the entity is not overwritten with pdf. The marker does not depend on the
  // kind, so the entity still receives one.
  EXPECT_EQ(world.get<core::EntityType>(typed)->name, "attachment");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(typed));
}

TEST_F(PageCodec, EveryInsertButTheMarkerIsRecorded) {
  const Entity page = world.spawn();
  // Emptied after the spawn, so the entries checked below stem from the create call.
  world.changes.clear();
  ASSERT_TRUE(codec().create(world, page, json::parse(R"({"svgUrl": "a"})")));
  for (const auto type : {core::TypeId::of<PdfPageSource>(), core::TypeId::of<Transform>(),
                          core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>(),
                          core::TypeId::of<core::EntityType>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(page)) << type.name();
  }
  // The marker is put on the entity without an entry in the change log, so code that follows the
  // log alone will not see it arrive, nor see it leave in the second half of this test.
  EXPECT_FALSE(world.changes.changed_entities({core::TypeId::of<core::ElementMarker>()}).contains(page));

  world.changes.clear();
  ASSERT_TRUE(codec().remove(world, page));
  // The kind is left out of this list because removing a page does not take it off the entity.
  for (const auto type : {core::TypeId::of<PdfPageSource>(), core::TypeId::of<Transform>(),
                          core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(page)) << type.name();
  }
  EXPECT_FALSE(world.changes.changed_entities({core::TypeId::of<core::ElementMarker>()}).contains(page));
  EXPECT_FALSE(world.world.has<PdfPageSource>(page));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(page));
  EXPECT_FALSE(world.world.has<Transform>(page));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(page));
  EXPECT_FALSE(world.world.has<core::ZIndex>(page));
  EXPECT_EQ(world.get<core::EntityType>(page)->name, "pdf") << "the kind stays";
  EXPECT_TRUE(codec().remove(world, page)) << "removing again succeeds";
}

TEST_F(PageCodec, DeadEntityReportsTheWorldsError) {
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  // The message names the transform, which shows that its insert is the one that fails on a dead
  // entity, and it carries the world's own error text behind the prefix.
  EXPECT_EQ(error_of(codec().create(world, gone, json::parse(R"({"svgUrl": "a"})"))),
            "Failed to insert transform: " + core::to_string(core::WorldError::entity_not_found(gone)));
}

TEST_F(PageCodec, PlainPageSavesExactlyTwelveKeysAndLoadsBackEqual) {
  const Entity page = create(R"({"svgUrl": "https://files/p1.svg", "docId": "doc", "pageIndex": 1, "pageCount": 3,
      "urlTemplate": "https://files/p{n}.svg", "sourceObjectKey": "uploads/a.pdf", "sourceName": "a.pdf",
      "width": 612, "height": 792, "x": 10.5, "y": -20})");
  const json out = saved(page);
  // The text can be compared as a whole because the JSON library sorts object keys by name. Sizes
  // and places are written as floating-point numbers, so 612 comes back as 612.0, while the page
  // index and count stay integers. Rotation, scale and zIndex are missing because they have their
  // default values.
  EXPECT_EQ(out.dump(),
            R"({"docId":"doc","height":792.0,"pageCount":3,"pageIndex":1,"sourceName":"a.pdf",)"
            R"("sourceObjectKey":"uploads/a.pdf","svgUrl":"https://files/p1.svg","type":"pdf.page",)"
            R"("urlTemplate":"https://files/p{n}.svg","width":612.0,"x":10.5,"y":-20.0})");
  EXPECT_EQ(codec().snapshot(world, page), out);

  // The saved form, its type key included, must be accepted as input. Bounds are not saved, so
  // comparing them shows that they are rebuilt from the width and height.
  const Entity copy = create(out);
  EXPECT_EQ(page_of(copy), page_of(page));
  EXPECT_EQ(transform_of(copy), transform_of(page));
  EXPECT_EQ(*world.get<core::BoundingBox>(copy), *world.get<core::BoundingBox>(page));
  EXPECT_EQ(*world.get<core::ZIndex>(copy), *world.get<core::ZIndex>(page));
  EXPECT_EQ(saved(copy), out);
}

TEST_F(PageCodec, TurnScaleAndStackingAreWrittenWhenSet) {
  const Entity page = create(R"({"svgUrl": "a", "rotation": 0.5, "scale": [2, 3], "zIndex": 4})");
  const json out = saved(page);
  EXPECT_EQ(out["rotation"], 0.5);
  EXPECT_EQ(out["scale"].dump(), "[2.0,3.0]");
  // Comparing the dumped text also checks the number type: an integer gives 4, a floating-point
  // value would give 4.0.
  EXPECT_EQ(out["zIndex"].dump(), "4");
  const Entity copy = create(out);
  EXPECT_EQ(transform_of(copy), transform_of(page));
  EXPECT_EQ(z_of(copy), 4);

  const Entity stretched = create(R"({"svgUrl": "a", "scale": [1, 0.5]})");
  EXPECT_EQ(saved(stretched)["scale"].dump(), "[1.0,0.5]") << "one axis off 1 writes both";
}

TEST_F(PageCodec, NothingIsSavedWithoutThePageOrItsTransform) {
  // A page and a transform are both needed for saving: an entity with neither gives nothing, and
  // so does a page whose transform was taken away.
  EXPECT_FALSE(codec().serialize(world, world.spawn()));
  const Entity page = create(R"({"svgUrl": "a"})");
  (void)world.remove_component<Transform>(page);
  EXPECT_FALSE(codec().serialize(world, page));
  const Entity stackless = create(R"({"svgUrl": "a", "zIndex": 2})");
  (void)world.remove_component<core::ZIndex>(stackless);
  // Stacking is optional, so losing it costs the key and not the whole component, even though the
  // page was created with zIndex 2.
  EXPECT_FALSE(saved(stackless).contains("zIndex"));
}

TEST_F(PageCodec, PasteOffsetMovesNumbersAndLeavesAShortPosition) {
  json component = json::parse(R"({"type": "pdf.page", "svgUrl": "a", "x": 1, "y": 2, "position": [3]})");
  // The offset (5, -5) takes x from 1 to 6 and y from 2 to -3. The position has one element and is
  // left as it is, although the same component also carries x and y that do move.
  codec().offset_position(component, 5, -5);
  EXPECT_EQ(component["x"], 6.0);
  EXPECT_EQ(component["y"], -3.0);
  EXPECT_EQ(component["position"].dump(), "[3]");
  json placed = json::parse(R"({"position": [3, 4]})");
  codec().offset_position(placed, 5, -5);
  // With both elements present the array moves as a pair, [3, 4] to [8, -1].
  EXPECT_EQ(placed["position"], json::parse("[8.0, -1.0]"));
}

TEST_F(PageCodec, FailingUpdateLeavesThePageAsItWas) {
  const Entity page = create(R"({"svgUrl": "a", "docId": "d", "x": 3, "y": 4, "rotation": 0.5, "zIndex": 2})");
  const json before = saved(page);
  // Two of the updates carry a new x beside the bad or absent address, so a replace that moved the
  // page before checking the address would show up in the saved form.
  for (const char* update : {R"({"svgUrl": 7, "x": 100})", R"({"x": 100})", R"([1, 2])"}) {
    EXPECT_EQ(error_of(codec().replace(world, page, json::parse(update))), "Missing svgUrl") << update;
    EXPECT_EQ(saved(page), before) << update;
    // Neither the marker nor the bounds appear in the saved JSON, so equality there would not
    // notice their loss.
    EXPECT_TRUE(world.world.has<core::ElementMarker>(page));
    EXPECT_TRUE(world.world.has<core::BoundingBox>(page));
  }
  // Goes through the registry, which finds the codec by the type key, and must give the same error
  // and leave the same page behind.
  EXPECT_EQ(error_of(registry.replace_component(world, page, json::parse(R"({"type": "pdf.page", "x": 1})"))),
            "Missing svgUrl");
  EXPECT_EQ(saved(page), before) << "through the registry's set-component path as well";
}

TEST_F(PageCodec, DeclaresTheKindAndItsOneComponent) {
  EXPECT_EQ(codec().element_kind(), "pdf");
  const auto keys = codec().kind_component_types();
  // The returned keys are optional, and the next line dereferences them.
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<std::string_view>(keys->begin(), keys->end()), (std::vector<std::string_view>{"pdf.page"}));
  // The registry must lead from the kind back to the component key, the reverse of what the codec
  // declares.
  EXPECT_EQ(registry.key_for_kind("pdf"), "pdf.page");
  // A page neither depends on other entities nor holds fields that refer to them, so both lists
  // are empty.
  EXPECT_TRUE(codec().dependent_entities(world, create(R"({"svgUrl": "a"})")).empty());
  EXPECT_TRUE(codec().entity_ref_fields().empty());
}

}  // namespace
}  // namespace quillmere::plugins::pdf
