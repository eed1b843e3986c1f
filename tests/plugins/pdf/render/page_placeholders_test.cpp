// The "Loading…" placeholders the pdf renderer's world update gives pages that are not built yet, and the
// way a built page takes them away.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "fonts/published_store.hpp"
#include "pdf_board.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace quillmere::plugins::pdf {
namespace {

namespace ct = core::text;

// Drives the renderer's world update directly, apart from the frames that load pages, and looks at
// what it leaves in the world. An update spawns a background and a caption for a page that has a
// source but is not built, and later updates keep that pair while the page loads or after its load
// failed. Building happens in the base fixture's frames, through begin_frame and prepare, so a
// built page loses its pair at the update after them. World, manual clock, server and renderer are
// members of the fixture, so each test starts with new ones.
class PagePlaceholders : public testing::PdfBoard {
 protected:
  void update(const std::vector<core::Entity>& pages) { renderer.update_world(world, pages); }

  PagePlaceholder placeholder_of(core::Entity page) const {
    // A missing page is reported with EXPECT because gtest's ASSERT macros return without a value
    // and cannot be used in a function that returns one. The end iterator is then tested again so
    // that it is not dereferenced, and the caller gets a default PagePlaceholder. The result is a
    // copy, so tests can still use its entities after the renderer has dropped the entry.
    const auto found = renderer.placeholders().find(page);
    EXPECT_NE(found, renderer.placeholders().end());
    return found == renderer.placeholders().end() ? PagePlaceholder{} : found->second;
  }

  bool alive(core::Entity entity) const { return world.world.contains(entity); }
};

TEST_F(PagePlaceholders, ANewPageGetsExactlyOnePlaceholderWhileItLoads) {
  const core::Entity page = add_page(server.url("/a.svg"), 300, 100);
  update({page});
  ASSERT_EQ(1u, renderer.placeholders().size());
  const PagePlaceholder first = placeholder_of(page);
  // Counting every entity in the world catches a second pair even if the map entry were simply
  // overwritten by it.
  const std::size_t entities = world.world.size();
  EXPECT_EQ(3u, entities) << "the page and its two children";
  update({page});
  // A frame between the updates starts the page's load, which must not disturb the pair: the page
  // is still not built at the third update.
  frame({page});
  update({page});
  EXPECT_EQ(first.background, placeholder_of(page).background);
  EXPECT_EQ(first.caption, placeholder_of(page).caption);
  EXPECT_EQ(entities, world.world.size());
}

TEST_F(PagePlaceholders, ThePlaceholderIsALightRectangleUnderACentredCaption) {
  const core::Entity page = add_page(server.url("/a.svg"), 300, 100);
  update({page});
  const PagePlaceholder made = placeholder_of(page);

  // The page is 300 × 100 and boxes are centred on the element, so half of each side lies either
  // way of zero: −150..150 and −50..50. Both children take the whole page box.
  const core::BoundingBox bounds{{-150, -50}, {150, 50}};
  for (const core::Entity child : {made.background, made.caption}) {
    ASSERT_TRUE(world.get<core::Parent>(child));
    EXPECT_EQ(page, world.get<core::Parent>(child)->entity);
    EXPECT_TRUE(world.world.has<core::NonSelectable>(child));
    ASSERT_TRUE(world.get<core::BoundingBox>(child));
    EXPECT_EQ(bounds, *world.get<core::BoundingBox>(child));
    ASSERT_TRUE(world.get<core::Transform>(child));
    EXPECT_EQ((core::Vec2{0, 0}), world.get<core::Transform>(child)->position);
  }

  ASSERT_TRUE(world.get<core::Geometry>(made.background));
  const core::Geometry geometry = *world.get<core::Geometry>(made.background);
  EXPECT_EQ(core::Geometry::rect, geometry.kind);
  EXPECT_EQ(300, geometry.values[0]);
  EXPECT_EQ(100, geometry.values[1]);
  ASSERT_TRUE(world.get<core::Fill>(made.background));
  EXPECT_EQ(core::Fill::solid_color({0.97f, 0.97f, 0.98f, 1.0f}), *world.get<core::Fill>(made.background));
  ASSERT_TRUE(world.get<core::Stroke>(made.background));
  EXPECT_EQ((core::Stroke{{0.74f, 0.75f, 0.80f, 1.0f}, 1.5f}), *world.get<core::Stroke>(made.background));
  EXPECT_FALSE(world.world.has<ct::TextBoxContent>(made.background));

  const auto caption = world.get<ct::TextBoxContent>(made.caption);
  ASSERT_TRUE(caption);
  // The ellipsis is the single character U+2026, not three dots.
  EXPECT_EQ("Loading\u2026", ct::blocks_to_plain_text(caption->blocks));
  EXPECT_EQ(1u, caption->blocks.size());
  EXPECT_EQ(300, caption->width);
  EXPECT_EQ(std::optional<float>(100), caption->height);
  // Five percent of the height of 100 is 5, which is raised to the minimum of 12.
  EXPECT_EQ(12, caption->font_size);
  EXPECT_EQ(12, caption->effective_font_size);
  EXPECT_EQ((ct::Color{0.45f, 0.47f, 0.52f, 1.0f}), caption->color);
  EXPECT_EQ(ct::TextAlign::Center, caption->alignment);
  EXPECT_EQ(ct::VerticalAlign::Center, caption->vertical_align);
  EXPECT_TRUE(caption->centered);
  EXPECT_FALSE(world.world.has<core::Geometry>(made.caption));
}

TEST(PlaceholderFontSize, FivePercentOfThePageHeightKeptWithinTwelveAndFortyTwo) {
  // 5% of 100 is 5, raised to 12; 5% of 2000 is 100, cut to 42; 5% of 400 is 20 and passes through
  // unchanged. A height of zero still gives the minimum, so a caption never gets a zero font size.
  EXPECT_EQ(12, placeholder_font_size(100));
  EXPECT_EQ(42, placeholder_font_size(2000));
  EXPECT_EQ(20, placeholder_font_size(400));
  EXPECT_EQ(12, placeholder_font_size(0));
}

// One page's stacking values and those its two children must get. An empty optional means the page
// does not carry that component at all, which is a different case from carrying a zero.
struct PlaceholderZCase {
  std::optional<core::ZIndex> page_z;
  std::optional<std::int32_t> page_local_z;
  core::ZIndex background_z;
  std::int32_t background_local_z;
  core::ZIndex caption_z;
  std::int32_t caption_local_z;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class PlaceholderStacking : public PagePlaceholders, public ::testing::WithParamInterface<PlaceholderZCase> {};

TEST_P(PlaceholderStacking, ChildrenStackJustAboveTheirPage) {
  const PlaceholderZCase& c = GetParam();
  const core::Entity page = add_page(server.url("/a.svg"));
  if (c.page_z) {
    ASSERT_TRUE(world.insert_component(page, *c.page_z));
  }
  if (c.page_local_z) {
    ASSERT_TRUE(world.insert_component(page, core::LocalZ{*c.page_local_z}));
  }
  // The z components have to be on the page before this first update, since that is when the
  // children are spawned.
  update({page});
  const PagePlaceholder made = placeholder_of(page);
  ASSERT_TRUE(world.get<core::ZIndex>(made.background) && world.get<core::ZIndex>(made.caption));
  EXPECT_EQ(c.background_z, *world.get<core::ZIndex>(made.background));
  EXPECT_EQ(c.caption_z, *world.get<core::ZIndex>(made.caption));
  ASSERT_TRUE(world.get<core::LocalZ>(made.background) && world.get<core::LocalZ>(made.caption));
  EXPECT_EQ(c.background_local_z, world.get<core::LocalZ>(made.background)->value);
  EXPECT_EQ(c.caption_local_z, world.get<core::LocalZ>(made.caption)->value);
}

// The largest value a z can hold; adding to it must stop there, as signed overflow is undefined
// behaviour.
constexpr std::int32_t placeholder_z_max = std::numeric_limits<std::int32_t>::max();

// The background keeps the page's ZIndex and takes its LocalZ plus 1; the caption takes ZIndex
// plus 1 and LocalZ plus 2, both in the page's layer. So 7 and 3 give 7 and 4, then 8 and 5.
// Missing components count as 0 in the normal layer. In the last case the page's LocalZ is one
// below the maximum: the background just reaches it, and the caption's plus 2 stays there instead
// of wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Pages, PlaceholderStacking,
    ::testing::Values(
        PlaceholderZCase{core::ZIndex{7, core::ZIndex::overlay_layer}, 3, {7, core::ZIndex::overlay_layer}, 4,
                         {8, core::ZIndex::overlay_layer}, 5},
        PlaceholderZCase{std::nullopt, std::nullopt, {0, core::ZIndex::normal_layer}, 1,
                         {1, core::ZIndex::normal_layer}, 2},
        PlaceholderZCase{core::ZIndex{placeholder_z_max, core::ZIndex::back_layer}, placeholder_z_max,
                         {placeholder_z_max, core::ZIndex::back_layer}, placeholder_z_max,
                         {placeholder_z_max, core::ZIndex::back_layer}, placeholder_z_max},
        PlaceholderZCase{std::nullopt, placeholder_z_max - 1, {0, core::ZIndex::normal_layer}, placeholder_z_max,
                         {1, core::ZIndex::normal_layer}, placeholder_z_max}));

TEST_F(PagePlaceholders, ADeletedPageLeavesNeitherChildAlive) {
  const core::Entity page = add_page(server.url("/a.svg"));
  const core::Entity other = add_page(server.url("/b.svg"));
  update({page, other});
  const PagePlaceholder made = placeholder_of(page);
  ASSERT_TRUE(world.despawn(page));
  // The update gets only the surviving page, so the children must go because their page is gone
  // from the world, without the page being named.
  update({other});
  EXPECT_FALSE(alive(made.background));
  EXPECT_FALSE(alive(made.caption));
  EXPECT_FALSE(renderer.placeholders().contains(page));
  EXPECT_TRUE(renderer.placeholders().contains(other)) << "the other page still loads";
}

TEST_F(PagePlaceholders, PagesWithoutASourceGetNone) {
  // A Transform alone does not make an entity a page to load: without a PdfPageSource it gets no
  // children, and the entity count stays at 1.
  const core::Entity bare = world.spawn();
  ASSERT_TRUE(world.insert_component(bare, core::Transform{}));
  update({bare});
  EXPECT_TRUE(renderer.placeholders().empty());
  EXPECT_EQ(1u, world.world.size());
}

TEST_F(PagePlaceholders, NothingToLoadKeepsNoFramesComing) {
  EXPECT_FALSE(renderer.keep_animating());
  update({});
  EXPECT_FALSE(renderer.keep_animating());
}

TEST_F(PagePlaceholders, ABuiltPageTakesItsPlaceholderAwayOnTheNextUpdate) {
  ASSERT_TRUE(renderer.create_pipelines(gpu_state()));
  const core::Entity page = add_page(server.url("/a.svg"));
  update({page});
  const PagePlaceholder made = placeholder_of(page);
  load_pages_in_view({page});
  ASSERT_TRUE(renderer.pages().contains(page));
  // With no load in flight and none pending, the placeholder waiting to be removed is what is left
  // to keep frames coming. That extra frame matters, because the removal needs one more update.
  EXPECT_FALSE(renderer.in_flight_url() || !renderer.pending_loads().empty());
  EXPECT_TRUE(renderer.placeholders_dirty());
  EXPECT_TRUE(renderer.keep_animating()) << "the placeholder is still up";
  // The frame that built the page leaves the children alone; they go in the update below.
  EXPECT_TRUE(alive(made.background) && alive(made.caption));

  update({page});
  EXPECT_FALSE(renderer.keep_animating());
  EXPECT_FALSE(alive(made.background));
  EXPECT_FALSE(alive(made.caption));
  EXPECT_TRUE(renderer.placeholders().empty());
  update({page});
  EXPECT_TRUE(renderer.placeholders().empty()) << "a built page gets none again";

  ASSERT_TRUE(world.despawn(page));
  update({});
  EXPECT_TRUE(renderer.pages().empty()) << "a deleted page's GPU objects go with it";
}

TEST_F(PagePlaceholders, AFailedPageKeepsItsPlaceholder) {
  ASSERT_TRUE(renderer.create_pipelines(gpu_state()));
  // The reply is a successful one whose body is no SVG, so the fetch works and the document itself
  // fails. The script must be set before the frames below send the request.
  server.script([](const std::string&, std::size_t) { return kavelo::testing::HttpReply::ok("not a page"); });
  const core::Entity page = add_page(server.url("/broken.svg"));
  update({page});
  load_pages_in_view({page});
  ASSERT_TRUE(state_of(server.url("/broken.svg")));
  EXPECT_TRUE(std::holds_alternative<DocumentFailed>(*state_of(server.url("/broken.svg"))));
  update({page});
  EXPECT_TRUE(renderer.placeholders().contains(page));
  // The placeholder stays up, yet it asks for no more frames, unlike that of a page just built: no
  // update is going to take it away.
  EXPECT_FALSE(renderer.keep_animating());
}

TEST_F(PagePlaceholders, CaptionsWaitForTheFontStoreAndAreLaidOutOnceItExists) {
  const core::Entity page = add_page(server.url("/a.svg"));
  update({page});
  const core::Entity caption = placeholder_of(page).caption;
  EXPECT_FALSE(text::text_layout_is_current(world, caption));
  kavelo::testing::publish_synthetic_store(world);
  // The second update finds the placeholder already there and still lays out its caption, so
  // layout is not tied to spawning.
  update({page});
  EXPECT_TRUE(text::text_layout_is_current(world, caption));
  const auto box = world.get<ct::TextBoxContent>(caption);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->layout.has_value());
}

TEST_F(PagePlaceholders, ACaptionWaitingForItsFontKeepsFramesComingUntilItIsLaidOut) {
  text::FontConfig config;
  config.default_font = "roboto";
  config.fonts = {text::FontInfo{"roboto", "Roboto", text::FontVariants{"Roboto-Regular", {}, {}, {}}, true, true}};
  text::SharedFontLoader shared;
  *shared.borrow_mut() = text::FontLoader(std::move(config), std::string(text::kFontBasePath));  // nothing loaded
  // The world's resource and the local handle share one loader, so replacing its contents further
  // down is seen by the renderer without inserting the resource again.
  world.insert_resource(shared);
  const core::Entity page = add_page(server.url("/a.svg"));
  update({page});
  const core::Entity caption = placeholder_of(page).caption;
  EXPECT_FALSE(text::text_layout_is_current(world, caption));
  // No frame() runs in this test, so no page load is under way and the caption alone is the
  // reason. The last check confirms it: the page is still not built, but frames stop once the
  // caption is laid out.
  EXPECT_TRUE(renderer.keep_animating()) << "nothing else would lay the caption out";
  *shared.borrow_mut() = kavelo::testing::synthetic_store();
  update({page});
  EXPECT_TRUE(text::text_layout_is_current(world, caption));
  EXPECT_FALSE(renderer.keep_animating());
}

}  // namespace
}  // namespace quillmere::plugins::pdf
