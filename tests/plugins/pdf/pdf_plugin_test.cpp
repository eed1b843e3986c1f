/*
 * Calls the PDF plug-in directly on a small world, with no host, to check what it reports about a
 * page, which entities it claims, which behaviour it registers and which property edits it
 * accepts. The edit tests share one path: a page is created from JSON, apply() clears the world's
 * change record and passes the edit on, then the page and the record are both inspected. Entities
 * that aren't pages are mixed in to show that they are left alone. The last test needs no world
 * and looks the plug-in, codec and renderer up in the built-in set.
 */
#include "quillmere/plugins/pdf/pdf_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf_fixture.hpp"
#include "render/pdf_renderer.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/rect_element_behavior.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"

namespace quillmere::plugins::pdf {
namespace {

using core::Entity;
using nlohmann::json;

class PagePlugin : public testing::PdfWorld {
 protected:
  // The change record is cleared first because creating the page may have left entries in it;
  // afterwards page_changed() speaks for this edit alone. The property text must be valid JSON, or
  // parse throws.
  void apply(std::vector<Entity> entities, const char* property) {
    world.changes.clear();
    plugin.apply_property(world, entities, json::parse(property));
  }
  // Looks at changes to the page component only, so a change recorded for another component of the
  // entity doesn't count.
  bool page_changed(Entity entity) const {
    return world.changes.changed_entities({core::TypeId::of<PdfPageSource>()}).contains(entity);
  }
  PdfPageSource page_of(Entity entity) const { return *world.get<PdfPageSource>(entity); }

  const char* page_json = R"({"svgUrl": "https://files/p1.svg", "docId": "doc", "pageIndex": 1, "pageCount": 3,
      "urlTemplate": "https://files/p{n}.svg", "sourceObjectKey": "uploads/a.pdf", "sourceName": "a.pdf",
      "width": 612.5, "height": 792})";
};

TEST_F(PagePlugin, PropertiesDescribeThePage) {
  const Entity page = create(page_json);
  // The text comparison works because nlohmann::json keeps object keys sorted. It also pins number
  // types: the height is given as 792 but comes out as 792.0.
  EXPECT_EQ(plugin.properties(world, page)->dump(),
            R"({"pdf":{"docId":"doc","height":792.0,"pageCount":3,"pageIndex":1,"sourceName":"a.pdf",)"
            R"("sourceObjectKey":"uploads/a.pdf","svgUrl":"https://files/p1.svg",)"
            R"("urlTemplate":"https://files/p{n}.svg","width":612.5}})");
  EXPECT_FALSE(plugin.properties(world, world.spawn()));
}

TEST_F(PagePlugin, OwnsAndTagsOnlyLivePages) {
  const Entity page = create(page_json);
  // This entity gets bounds but no page, so ownership can't be inferred from having a rectangle.
  const Entity other = world.spawn();
  (void)world.insert_component(other, core::BoundingBox{{0, 0}, {1, 1}});
  EXPECT_TRUE(plugin.owns(world, page));
  EXPECT_FALSE(plugin.owns(world, other));
  EXPECT_EQ(plugin.type_tags(world, page), (std::vector<std::string>{"pdf"}));
  EXPECT_TRUE(plugin.type_tags(world, other).empty());
  EXPECT_EQ(plugin.kind(), "pdf");

  (void)world.despawn(page);
  // The handle still exists as a value after the despawn, so both checks have to notice that its
  // entity is gone.
  EXPECT_FALSE(owns_pdf_page(world, page));
  EXPECT_FALSE(plugin.owns(world, page));
}

TEST_F(PagePlugin, RegistersThePlainRectangleForPagesOnly) {
  core::ElementBehaviors behaviors;
  plugin.register_behaviors(behaviors);
  ASSERT_EQ(behaviors.size(), 1u);
  const Entity page = create(R"({"svgUrl": "a", "x": 10, "y": 20, "width": 100, "height": 50})");
  const core::ElementBehavior* behavior = behaviors.find(world, page);
  ASSERT_NE(behavior, nullptr);
  EXPECT_NE(dynamic_cast<const core::RectElementBehavior*>(behavior), nullptr);
  // The position is the centre: 10 ± 50 gives -40 to 60, and 20 ± 25 gives -5 to 45. The two hit
  // points below lie one unit inside and one unit outside the right edge.
  EXPECT_EQ(core::behavior_world_bounds(behaviors, world, page), (core::Rect{-40, -5, 60, 45}));
  EXPECT_TRUE(core::behavior_hit_test(behaviors, world, page, {59, 44}, 0.0f));
  EXPECT_FALSE(core::behavior_hit_test(behaviors, world, page, {61, 44}, 0.0f));

  EXPECT_EQ(behaviors.find(world, world.spawn()), nullptr);
  (void)world.despawn(page);
  EXPECT_EQ(behaviors.find(world, page), nullptr) << "a despawned page matches nothing";
}

TEST_F(PagePlugin, PageIndexOfTheWrongTypeAloneChangesNothing) {
  const Entity page = create(page_json);
  // Covers a number in a string, a negative, a fraction, an address that isn't text, a key the
  // edit doesn't handle, and JSON that isn't an object. Each must also leave no change record.
  for (const char* property : {R"({"pageIndex": "3"})", R"({"pageIndex": -1})", R"({"pageIndex": 2.5})",
                               R"({"svgUrl": 4})", R"({"width": 10})", R"("pageIndex")"}) {
    apply({page}, property);
    EXPECT_EQ(page_of(page).page_index, 1u) << property;
    EXPECT_EQ(page_of(page).svg_url, "https://files/p1.svg") << property;
    EXPECT_FALSE(page_changed(page)) << property;
  }
}

TEST_F(PagePlugin, PageIndexMovesEveryGivenPageAndRecordsEach) {
  const Entity first = create(page_json);
  const Entity second = create(R"({"svgUrl": "b"})");
  const Entity stranger = world.spawn();
  (void)world.insert_component(stranger, core::BoundingBox{{0, 0}, {1, 1}});
  const PdfPageSource before = page_of(first);
  // The stranger stands between the two pages, so stopping at the first entity without a page
  // would leave the second page unchanged.
  apply({first, stranger, second}, R"({"pageIndex": 3})");

  PdfPageSource expected = before;
  expected.page_index = 3;
  EXPECT_EQ(page_of(first), expected) << "only the page number changes";
  EXPECT_EQ(page_of(second).page_index, 3u);
  EXPECT_TRUE(page_changed(first));
  EXPECT_TRUE(page_changed(second));
  EXPECT_FALSE(page_changed(stranger));
  // The edit must not give a page component to an entity that had none.
  EXPECT_FALSE(world.world.has<PdfPageSource>(stranger));
}

TEST_F(PagePlugin, AddressAloneReplacesOnlyTheAddress) {
  const Entity page = create(page_json);
  PdfPageSource expected = page_of(page);
  expected.svg_url = "https://files/p0.svg";
  // Each key is judged on its own: the address is valid and applied, the index is ignored because
  // it is text, and docId is not editable this way.
  apply({page}, R"({"svgUrl": "https://files/p0.svg", "pageIndex": "0", "docId": "other"})");
  EXPECT_EQ(page_of(page), expected);
  EXPECT_TRUE(page_changed(page));

  // Builds on the result of the first edit and checks that one edit can set both fields together.
  expected.page_index = 0;
  expected.svg_url = "";
  apply({page}, R"({"svgUrl": "", "pageIndex": 0})");
  EXPECT_EQ(page_of(page), expected);
}

TEST(PdfRow, BuiltInTableBringsThePagePluginCodecAndRenderer) {
  auto set = builtin::build_plugin_set();
  EXPECT_NE(dynamic_cast<const PdfPlugin*>(set.plugins.get("pdf")), nullptr);
  EXPECT_NE(set.components.factory_for_name("pdf.page"), nullptr);
  // Matches are counted instead of stopping at the first, so a renderer registered twice fails as
  // well as a missing one.
  std::size_t page_renderers = 0;
  for (const auto& renderer : set.renderers) {
    if (renderer->name() != "pdf") continue;
    ++page_renderers;
    EXPECT_NE(dynamic_cast<const PdfRenderer*>(renderer.get()), nullptr);
  }
  EXPECT_EQ(page_renderers, 1u);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
