// The text renderer's frame step on the null back end: culling and draw items, the SDF or vector choice,
// what a move, an edit and a despawn cost, font requests and the clipped set.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "text_frame.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using core::text::TextContent;
using kavelo::testing::TextFrame;
using text::FontStyle;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

const FontKey roboto_regular{"roboto", FontStyle::Regular};

// Fonts loaded and turned into GPU fonts by one empty frame, so later frames are incremental.
struct Ready : TextFrame {
  explicit Ready(bool storage_buffers = false) : TextFrame(storage_buffers) {
    load("roboto");
    frame({});
    device->clear();
  }
};

bool vector_mode(const TextElementRenderer& renderer, core::Entity entity) { return renderer.render_modes.at(entity); }

TEST(TextPrepare, HalfChosenBySizeOnScreen) {
  struct Case {
    float size, scale_y, zoom;
    bool vector;
  };
  const Case cases[] = {
      {25.0f, 1.0f, 1.99f, false},
      {25.0f, 1.0f, 2.0f, true},  // exactly 50 pixels
      {10.0f, 1.0f, 4.0f, false},
      {10.0f, 1.0f, 5.0f, true},
      {20.0f, -2.0f, 1.25f, true},  // a mirrored text measures with |scale y|
      {20.0f, -2.0f, 1.2f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " x " << c.scale_y << " at zoom " << c.zoom);
    Ready f;
    f.camera.zoom = c.zoom;
    const core::Entity e = f.add_text("AB", c.size);
    f.world.get_mut<core::Transform>(e)->scale = {1.0f, c.scale_y};
    f.frame({e});
    ASSERT_TRUE(f.renderer.render_modes.contains(e));
    EXPECT_EQ(vector_mode(f.renderer, e), c.vector);
    EXPECT_EQ(f.renderer.vector()->records.contains(e), c.vector);
    EXPECT_EQ(f.renderer.sdf()->records.contains(e), !c.vector);
  }
}

TEST(TextPrepare, DrawItemsOfVisibleTextsOnlyWithEstimatedBoundsWithoutABox) {
  Ready f;
  const core::Entity estimated = f.add_text("ABAB", 10.0f, 0.0f, 0.0f, "roboto", false);
  const core::Entity far_away = f.add_text("AB", 10.0f, 5000.0f, 0.0f);
  const core::Entity layered = f.add_text("AB", 10.0f, 100.0f, 0.0f);
  ASSERT_TRUE(f.world.insert_component(layered, core::LocalZ{3}));
  const auto items = f.frame({estimated, far_away, layered});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].entity, estimated);
  EXPECT_EQ(items[0].renderer, "text-element");
  EXPECT_THAT(items[0].bounds, ElementsAre(0.0f, -8.0f, 24.0f, 3.0f));
  EXPECT_EQ(items[0].layer, 1);
  EXPECT_EQ(items[1].entity, layered);
  EXPECT_EQ(items[1].sub_order, 3u);
  EXPECT_EQ(f.renderer.candidate_count, 3u);
  EXPECT_EQ(f.renderer.visible_count, 2u);
  // An element off screen is left alone entirely.
  EXPECT_FALSE(f.renderer.prepared.contains(far_away));
}

TEST(TextPrepare, APureMoveWritesOneTransformEntryAndNoVertices) {
  Ready f(true);
  const core::Entity still = f.add_text("AB", 20.0f, 10.0f, 10.0f);
  const core::Entity moved = f.add_text("BA", 20.0f, 50.0f, 10.0f);
  f.frame({still, moved});
  const auto& sdf = *f.renderer.sdf();
  const SdfVertexArray vertices_before = sdf.fonts.at(roboto_regular).vertices;
  ASSERT_EQ(vertices_before.size(), 24u);
  f.device->clear();

  f.world.get_mut<core::Transform>(moved)->position = {70.0f, 30.0f};
  f.frame({moved});
  EXPECT_EQ(f.writes_to("sdf-vertex-buffer"), 0u);
  EXPECT_EQ(f.writes_to("vector-text-instance-buffer"), 0u);
  ASSERT_EQ(f.writes_to("sdf-transform-buffer"), 1u);
  const auto& vertices_after = sdf.fonts.at(roboto_regular).vertices;
  ASSERT_EQ(vertices_after.size(), vertices_before.size());
  EXPECT_EQ(std::memcmp(vertices_after.data(), vertices_before.data(), vertices_before.size() * sizeof(SdfVertex)), 0);
  // The entry of the moved text's slot holds its new place.
  const std::uint32_t slot = sdf.gpu.transforms.transform_slots.at(moved);
  const ElementTransform& entry = sdf.gpu.transforms.transforms.at(slot);
  EXPECT_EQ(entry.offset[0], 70.0f);
  EXPECT_EQ(entry.offset[1], 30.0f);
  const auto& write = f.device->writes().back();
  ElementTransform uploaded;
  std::memcpy(&uploaded, write.data.data() + slot * sizeof(ElementTransform), sizeof uploaded);
  EXPECT_EQ(uploaded, entry);
  EXPECT_EQ(f.renderer.transform_records.at(moved).offset, (std::array<float, 2>{70.0f, 30.0f}));

  // Nothing changed at all: nothing is written.
  f.device->clear();
  f.frame({moved});
  EXPECT_TRUE(f.device->writes().empty());
}

// A text new to a half is laid out after the glyphs already there, which stay as they were: only its own
// glyphs and its transform row are written.
TEST(TextPrepare, ATextComingIntoViewAppendsItsGlyphsAndItsTransformRowAlone) {
  struct Case {
    const char* name;
    float size;  // 20 draws in the SDF half, 80 in the vector half
    std::string_view glyph_label;
    std::size_t glyph_bytes;
    std::size_t per_character;
    std::string_view transform_label;
  };
  const Case cases[] = {
      {"SDF", 20.0f, "sdf-vertex-buffer", sizeof(SdfVertex), 6, "sdf-transform-buffer"},
      {"vector", 80.0f, "vector-text-instance-buffer", sizeof(VectorGlyphInstance), 1, "vector-text-transform-buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ready f(true);
    const core::Entity a = f.add_text("AB", c.size, 10.0f, 10.0f);
    const core::Entity b = f.add_text("BA", c.size, 50.0f, 10.0f);
    f.frame({a, b});
    const bool vector = c.size > 50.0f;
    const auto glyphs = [&]() -> std::span<const std::byte> {
      const auto& r = f.renderer;
      if (vector) return std::as_bytes(std::span(r.vector()->fonts.at(roboto_regular).instances));
      return std::as_bytes(std::span(r.sdf()->fonts.at(roboto_regular).vertices));
    };
    const auto& table = vector ? f.renderer.vector()->gpu.transforms : f.renderer.sdf()->gpu.transforms;
    const std::vector<std::byte> before(glyphs().begin(), glyphs().end());
    ASSERT_EQ(before.size(), 4 * c.per_character * c.glyph_bytes);
    f.device->clear();

    const core::Entity added = f.add_text("A", c.size, 90.0f, 20.0f);
    f.frame({added});
    const auto after = glyphs();
    ASSERT_EQ(after.size(), before.size() + c.per_character * c.glyph_bytes);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    const auto& ranges = vector ? f.renderer.vector()->ranges : f.renderer.sdf()->ranges;
    EXPECT_EQ(ranges.at(added).start, 4 * c.per_character);
    EXPECT_EQ(ranges.at(added).end, 5 * c.per_character);
    EXPECT_EQ(table.transform_slots.at(a), 1u);
    EXPECT_EQ(table.transform_slots.at(b), 2u);
    ASSERT_EQ(table.transform_slots.at(added), 3u);

    std::vector<gpu::null::RecordedWrite> glyph_writes, row_writes;
    for (const auto& write : f.device->writes()) {
      if (write.label.starts_with(c.glyph_label)) glyph_writes.push_back(write);
      if (write.label.starts_with(c.transform_label)) row_writes.push_back(write);
    }
    ASSERT_EQ(glyph_writes.size(), 1u);
    EXPECT_EQ(glyph_writes[0].offset, before.size());
    EXPECT_TRUE(std::equal(glyph_writes[0].data.begin(), glyph_writes[0].data.end(), after.begin() + before.size(),
                           after.end()));
    ASSERT_EQ(row_writes.size(), 1u);
    EXPECT_EQ(row_writes[0].offset, 3 * sizeof(ElementTransform));
    ASSERT_EQ(row_writes[0].data.size(), sizeof(ElementTransform));
    ElementTransform row;
    std::memcpy(&row, row_writes[0].data.data(), sizeof row);
    EXPECT_EQ(row.offset[0], 90.0f);
    EXPECT_EQ(row.offset[1], 20.0f);
    EXPECT_EQ(row, table.transforms.at(3));

    // Another text comes while one already there moves: the moved row is older than the new ones, so the
    // table goes up whole, holding both.
    f.device->clear();
    const core::Entity later = f.add_text("B", c.size, 130.0f, 20.0f);
    f.world.get_mut<core::Transform>(a)->position = {15.0f, 12.0f};
    f.frame({a, later});
    row_writes.clear();
    for (const auto& write : f.device->writes()) {
      if (write.label.starts_with(c.transform_label)) row_writes.push_back(write);
    }
    ASSERT_EQ(row_writes.size(), 1u);
    EXPECT_EQ(row_writes[0].offset, 0u);
    ASSERT_EQ(row_writes[0].data.size(), 5 * sizeof(ElementTransform));
    std::memcpy(&row, row_writes[0].data.data() + sizeof(ElementTransform), sizeof row);
    EXPECT_EQ(row.offset[0], 15.0f);
    std::memcpy(&row, row_writes[0].data.data() + 4 * sizeof(ElementTransform), sizeof row);
    EXPECT_EQ(row.offset[0], 130.0f);
  }
}

bool all_zero(std::span<const SdfVertex> vertices) {
  const auto bytes = std::as_bytes(vertices);
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// An edit that changes a text's glyph count cannot stay in its range: the range is zeroed (its quads cover
// nothing) and the text takes a new one; once zeroed glyphs would outnumber the live ones the half is
// laid out whole again.
TEST(TextPrepare, AnEditOfAnotherLengthMovesTheTextToTheEndUntilTheHalfIsLaidOutAgain) {
  Ready f(true);
  const core::Entity a = f.add_text("AB", 20.0f, 10.0f, 10.0f);
  const core::Entity b = f.add_text("BA", 20.0f, 50.0f, 10.0f);
  f.frame({a, b});
  const auto& sdf = *f.renderer.sdf();
  const auto& vertices = sdf.fonts.at(roboto_regular).vertices;
  const SdfVertexArray before = vertices;
  const auto edit = [&](core::Entity entity, std::string characters) {
    f.world.get_mut<TextContent>(entity)->text = std::move(characters);
    f.world.changes.mark_changed<TextContent>(entity);
    f.device->clear();
    f.frame({entity});
  };

  edit(a, "ABA");
  ASSERT_EQ(vertices.size(), 42u);
  EXPECT_TRUE(all_zero(std::span(vertices).first(12)));
  EXPECT_EQ(std::memcmp(vertices.data() + 12, before.data() + 12, 12 * sizeof(SdfVertex)), 0);
  EXPECT_EQ(sdf.ranges.at(a), (GlyphRange{roboto_regular, 24, 42}));
  EXPECT_EQ(sdf.stale, 12u);
  EXPECT_FALSE(all_zero(std::span(vertices).subspan(24)));
  // The zeroed range and the new one, each its own write.
  EXPECT_EQ(f.device->count_calls("write_buffer sdf-vertex-buffer-roboto-Regular offset=0 size=672"), 1u);
  EXPECT_EQ(f.device->count_calls("write_buffer sdf-vertex-buffer-roboto-Regular offset=1344 size=1008"), 1u);
  EXPECT_EQ(f.writes_to("sdf-vertex-buffer"), 2u);
  EXPECT_EQ(f.writes_to("sdf-transform"), 0u);  // it kept its slot and its place

  edit(b, "B");  // 24 of 48 zeroed: still appended
  EXPECT_EQ(vertices.size(), 48u);
  EXPECT_EQ(sdf.stale, 24u);

  edit(a, "A");  // 42 of 54 would be zeroed: laid out whole, in record order
  EXPECT_EQ(sdf.stale, 0u);
  ASSERT_EQ(vertices.size(), 12u);
  EXPECT_EQ(sdf.ranges.at(a), (GlyphRange{roboto_regular, 0, 6}));
  EXPECT_EQ(sdf.ranges.at(b), (GlyphRange{roboto_regular, 6, 12}));
  EXPECT_FALSE(all_zero(std::span(vertices)));
}

TEST(TextPrepare, AScaledTextScalesAboutTheCentreOfItsBox) {
  Ready f;
  const core::Entity e = f.add_text("AB", 20.0f, 100.0f, 200.0f);
  f.world.get_mut<core::Transform>(e)->scale = {2.0f, 2.0f};
  f.world.get_mut<core::Transform>(e)->rotation = 0.5f;
  f.frame({e});
  const TextTransformRecord& record = f.renderer.transform_records.at(e);
  // Box (0, -16)..(24, 6): centre (12, -5).
  EXPECT_EQ(record.pivot, (std::array<float, 2>{12.0f, -5.0f}));
  EXPECT_EQ(record.offset, (std::array<float, 2>{112.0f, 195.0f}));
  EXPECT_EQ(record.scale, (std::array<float, 2>{2.0f, 2.0f}));
  EXPECT_EQ(record.rotation, -0.5f);
}

TEST(TextPrepare, AColourChangeLaysTheTextOutAgain) {
  Ready f;
  const core::Entity e = f.add_text("AB", 20.0f);
  f.frame({e});
  f.device->clear();
  f.world.get_mut<TextContent>(e)->color = {1.0f, 0.0f, 0.0f, 1.0f};
  f.world.changes.mark_changed<TextContent>(e);
  f.frame({e});
  EXPECT_GE(f.writes_to("sdf-vertex-buffer"), 1u);
  const auto& vertices = f.renderer.sdf()->fonts.at(roboto_regular).vertices;
  ASSERT_FALSE(vertices.empty());
  EXPECT_EQ(vertices[0].color[0], 1.0f);
  EXPECT_EQ(vertices[0].color[2], 0.0f);
}

// A text's content hash is taken again only where the tracker names its content; these are the ways a
// change could slip past that.
TEST(TextPrepare, AContentChangeIsNotMissedWhereTheHashIsSkipped) {
  {
    SCOPED_TRACE("edited while outside the view, then moved back in a later frame");
    Ready f;
    const core::Entity e = f.add_text("AB", 20.0f);
    f.frame({e});
    f.world.get_mut<core::Transform>(e)->position.x = 100000.0f;
    f.world.get_mut<TextContent>(e)->color = {0.0f, 1.0f, 0.0f, 1.0f};
    f.world.changes.mark_changed<TextContent>(e);
    EXPECT_TRUE(f.frame({e}).empty());
    f.world.get_mut<core::Transform>(e)->position.x = 0.0f;
    f.device->clear();
    EXPECT_EQ(f.frame({e}).size(), 1u);
    EXPECT_GE(f.writes_to("sdf-vertex-buffer"), 1u);
    const auto& vertices = f.renderer.sdf()->fonts.at(roboto_regular).vertices;
    ASSERT_FALSE(vertices.empty());
    EXPECT_EQ(vertices[0].color[1], 1.0f);
  }
  {
    SCOPED_TRACE("replaced by a new component between frames");
    Ready f;
    const core::Entity e = f.add_text("AB", 20.0f);
    f.frame({e});
    ASSERT_TRUE(f.world.insert_component(e, TextContent("BA", 20.0f)));
    f.device->clear();
    f.frame({e});
    EXPECT_GE(f.writes_to("sdf-vertex-buffer"), 1u);
    EXPECT_EQ(f.renderer.sdf()->records.at(e).text, "BA");
  }
  {
    SCOPED_TRACE("marked changed but equal: the hash still decides, nothing is laid out");
    Ready f;
    const core::Entity e = f.add_text("AB", 20.0f);
    f.frame({e});
    f.world.changes.mark_changed<TextContent>(e);
    f.device->clear();
    f.frame({e});
    EXPECT_EQ(f.writes_to("sdf-vertex-buffer"), 0u);
  }
}

TEST(TextPrepare, ADespawnedTextLeavesEveryMapNextFrame) {
  Ready f;
  core::Entity parent = f.world.spawn();
  ASSERT_TRUE(f.world.insert_component(parent, core::Transform{}));
  ASSERT_TRUE(f.world.insert_component(parent, core::ClipChildren{}));
  const core::Entity small = f.add_text("AB", 20.0f);
  const core::Entity large = f.add_text("AB", 80.0f);
  const core::Entity kept = f.add_text("BA", 20.0f);
  ASSERT_TRUE(f.world.insert_component(small, core::Parent{parent}));
  f.frame({small, large, kept});
  ASSERT_TRUE(f.renderer.clipped.contains(small));
  ASSERT_TRUE(f.renderer.vector()->records.contains(large));

  ASSERT_TRUE(f.world.despawn(small));
  ASSERT_TRUE(f.world.despawn(large));
  f.visible.erase(small);
  f.visible.erase(large);
  f.frame({});
  const auto& r = f.renderer;
  for (const core::Entity gone : {small, large}) {
    EXPECT_FALSE(r.content_hashes.contains(gone));
    EXPECT_FALSE(r.transform_records.contains(gone));
    EXPECT_FALSE(r.prepared.contains(gone));
    EXPECT_FALSE(r.render_modes.contains(gone));
    EXPECT_FALSE(r.clipped.contains(gone));
    EXPECT_FALSE(r.sdf()->records.contains(gone));
    EXPECT_FALSE(r.sdf()->ranges.contains(gone));
    EXPECT_FALSE(r.vector()->records.contains(gone));
    EXPECT_FALSE(r.vector()->ranges.contains(gone));
  }
  EXPECT_TRUE(r.sdf()->records.contains(kept));
  // The halves were rebuilt without them: only the kept text's glyphs are left.
  EXPECT_EQ(r.sdf()->fonts.at(roboto_regular).vertices.size(), 12u);
  EXPECT_TRUE(r.vector()->fonts.at(roboto_regular).instances.empty());
}

// A text that died without the frame's despawned set naming it (replaced under another generation, or
// despawned in a frame without a preparation) still leaves its records at the next frame that sees a
// despawn.
TEST(TextPrepare, DeathsTheDespawnedSetDoesNotNameStillLeaveTheRecords) {
  Ready f;
  const core::Entity replaced = f.add_text("AB", 20.0f);
  const core::Entity unseen = f.add_text("AB", 20.0f);
  const core::Entity named = f.add_text("AB", 20.0f);
  const core::Entity kept = f.add_text("BA", 20.0f);
  f.frame({replaced, unseen, named, kept});
  ASSERT_TRUE(f.renderer.sdf()->records.contains(replaced));

  f.world.spawn_at(core::Entity::from_parts(replaced.index, replaced.generation + 1));
  ASSERT_TRUE(f.world.despawn(unseen));
  f.world.changes.clear();
  ASSERT_TRUE(f.world.despawn(named));
  for (const core::Entity gone : {replaced, unseen, named}) f.visible.erase(gone);
  f.frame({});
  const auto& r = f.renderer;
  for (const core::Entity gone : {replaced, unseen, named}) {
    EXPECT_FALSE(r.prepared.contains(gone));
    EXPECT_FALSE(r.transform_records.contains(gone));
    EXPECT_FALSE(r.sdf()->records.contains(gone));
  }
  EXPECT_TRUE(r.sdf()->records.contains(kept));
}

TEST(TextPrepare, AFrameThatMakesGpuFontsIsAFullRebuild) {
  Ready f;
  const core::Entity shown = f.add_text("AB", 20.0f);
  const core::Entity hidden = f.add_text("AB", 20.0f, 100.0f);
  f.frame({shown, hidden});
  ASSERT_TRUE(f.renderer.prepared.contains(hidden));
  f.visible.erase(hidden);  // the runtime no longer counts it as visible

  f.load("roboto", FontStyle::Bold);
  f.device->clear();
  f.frame({});
  EXPECT_TRUE(f.renderer.sdf()->fonts.contains(FontKey{"roboto", FontStyle::Bold}));
  // Everything visible was laid out again although nothing of it changed; the rest was dropped.
  EXPECT_TRUE(f.renderer.prepared.contains(shown));
  EXPECT_FALSE(f.renderer.prepared.contains(hidden));
  EXPECT_GE(f.writes_to("sdf-vertex-buffer"), 1u);
}

TEST(TextPrepare, TheOtherStylesAreRequestedOnceEveryUsedFontIsReady) {
  TextFrame f;
  const core::Entity e = f.add_text("AB", 20.0f);
  f.frame({e}, true);
  // Regular itself is missing: only it is asked for, and the text waits for it.
  EXPECT_THAT(f.renderer.sdf_load_queue, ElementsAre(roboto_regular));
  EXPECT_THAT(f.renderer.vector_load_queue, ElementsAre(roboto_regular));
  EXPECT_TRUE(f.renderer.waiting_for_font.contains(roboto_regular));
  EXPECT_FALSE(f.renderer.prepared.contains(e));
  f.run_loads();  // the offline fetch fails them...
  {
    // ...so the atlases are put in by hand, as a finished load leaves them.
    auto store = f.renderer.font_store().borrow_mut();
    *store = text::FontLoader(store->config(), "/assets/fonts");
  }
  f.load("roboto");
  f.frame({});
  // The waiting text comes back through the runtime's list and is laid out in the next frame.
  EXPECT_THAT(f.reprepare, ElementsAre(e));
  f.frame(f.reprepare);
  EXPECT_TRUE(f.renderer.prepared.contains(e));
  EXPECT_TRUE(f.renderer.waiting_for_font.empty());
  const std::vector<FontKey> others{{"roboto", FontStyle::Bold}, {"roboto", FontStyle::Italic},
                                    {"roboto", FontStyle::BoldItalic}};
  EXPECT_THAT(f.renderer.sdf_load_queue, UnorderedElementsAre(others[0], others[1], others[2]));
  EXPECT_THAT(f.renderer.vector_load_queue, UnorderedElementsAre(others[0], others[1], others[2]));
  EXPECT_TRUE(f.renderer.font_store().borrow()->sdf_loading("roboto", FontStyle::Bold));
}

TEST(TextPrepare, AnUnlistedFontIsDrawnInTheDefaultFont) {
  Ready f;
  const core::Entity e = f.add_text("AB", 20.0f, 0.0f, 0.0f, "comic-sans-ms");
  f.frame({e});
  EXPECT_TRUE(f.renderer.prepared.contains(e));
  EXPECT_TRUE(f.renderer.waiting_for_font.empty());
  ASSERT_TRUE(f.renderer.sdf()->ranges.contains(e));
  EXPECT_EQ(f.renderer.sdf()->ranges.at(e).font, roboto_regular);
  // Nothing is asked for the unlisted id, and once its stand-in is ready no frames are kept coming.
  EXPECT_TRUE(f.renderer.sdf_load_queue.empty() ||
              std::none_of(f.renderer.sdf_load_queue.begin(), f.renderer.sdf_load_queue.end(),
                           [](const FontKey& key) { return key.font_id == "comic-sans-ms"; }));
  f.run_loads();
  f.frame({});
  f.run_loads();
  f.frame({});
  EXPECT_FALSE(f.renderer.keep_animating());
}

TEST(TextPrepare, ClipChildrenOfTheParentPutsTheTextInClippedAndLosingItTakesItOut) {
  Ready f;
  const core::Entity parent = f.world.spawn();
  ASSERT_TRUE(f.world.insert_component(parent, core::Transform{}));
  ASSERT_TRUE(f.world.insert_component(parent, core::ClipChildren{}));
  const core::Entity child = f.add_text("AB", 20.0f);
  const core::Entity loose = f.add_text("AB", 20.0f);
  ASSERT_TRUE(f.world.insert_component(child, core::Parent{parent}));
  f.frame({child, loose});
  EXPECT_TRUE(f.renderer.clipped.contains(child));
  EXPECT_FALSE(f.renderer.clipped.contains(loose));
  // A child turns about its parent's frame: its pivot is the origin.
  EXPECT_EQ(f.renderer.transform_records.at(child).pivot, (std::array<float, 2>{0.0f, 0.0f}));

  ASSERT_TRUE(f.world.remove_component<core::ClipChildren>(parent));
  f.frame({child});
  EXPECT_FALSE(f.renderer.clipped.contains(child));
}

TEST(TextPrepare, OnlyANewZoomRevisitsFixedSizeTexts) {
  Ready f;
  const core::Entity fixed = f.add_text("AB", 20.0f);
  const core::Entity marked = f.add_text("AB", 20.0f);
  const core::Entity plain = f.add_text("AB", 20.0f);
  f.world.get_mut<TextContent>(fixed)->fixed_screen_size = true;
  ASSERT_TRUE(f.world.insert_component(marked, core::FixedScreenSize{}));
  f.frame({fixed, marked, plain});

  f.camera.x = 30.0f;  // a pan
  f.frame({});
  EXPECT_EQ(f.renderer.candidate_count, 0u);
  f.camera.zoom = 1.5f;
  f.frame({});
  EXPECT_EQ(f.renderer.candidate_count, 2u);
  EXPECT_EQ(f.renderer.last_zoom, 1.5f);
}

TEST(TextPrepare, ADragOverrideMovesTheTransformEntryOnly) {
  Ready f;
  const core::Entity e = f.add_text("AB", 20.0f, 10.0f, 10.0f);
  f.frame({e});
  f.device->clear();
  f.interaction.set_transform_override(e, core::Transform{{40.0f, 10.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
  f.frame({e});
  EXPECT_EQ(f.writes_to("sdf-vertex-buffer"), 0u);
  EXPECT_EQ(f.writes_to("sdf-transform-tex"), 1u);
  EXPECT_EQ(f.renderer.transform_records.at(e).offset[0], 40.0f);
}

TEST(TextPrepare, TheFramesCameraIsWrittenForTheRenderersOwnGroupWhenItChanges) {
  Ready f;
  f.camera.x = 40.0f;
  f.frame({});
  ASSERT_EQ(f.writes_to("text_camera_buffer"), 1u);
  const auto expected = renderer::CameraUniform::from_camera(f.camera).to_bytes();
  const auto& written = f.device->writes().front();
  ASSERT_EQ(written.data.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.data.begin()));
  f.device->clear();
  f.frame({});
  EXPECT_EQ(f.writes_to("text_camera_buffer"), 0u);
}

TEST(TextPrepare, NothingWithoutADevice) {
  Ready f;
  const core::Entity e = f.add_text("AB", 20.0f);
  renderer::FrameContext context;
  context.visible = &f.visible;
  std::vector<renderer::DrawItem> items;
  f.renderer.prepare(f.world, std::vector{e}, context, items);
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(f.renderer.prepared.contains(e));
}

}  // namespace
