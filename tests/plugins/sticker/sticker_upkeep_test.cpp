// A sticky note's upkeep: a resize's scale folded into its size, its sort metadata, its text box in
// sticky-note form and its author label.

#include "system/sticker_upkeep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/layout_membership.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "sticker_fixture.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::text::TextBoxContent;
using core::text::TextContent;

// A note as the stack system meets it: a text box of the given inner size without padding, in sticky-note
// form, and an author.
Entity upkeep_note(core::WorldContext& world, float width, float height, std::string display_name = "Демо",
                   std::string user_id = "demo-user") {
  // The note is put together by hand and has no geometry, reactions or stacking order. Its box
  // already has the form that upkeep enforces, so a test that changes one field sees the effect of
  // that field alone.
  const Entity note = world.spawn();
  (void)world.insert_component(note, StickerMarker{});
  (void)world.insert_component(note, core::Transform{});
  (void)world.insert_component(note, StickerAuthor{std::move(user_id), std::move(display_name)});
  (void)world.insert_component(note, StickerAuthorLink{});
  (void)world.insert_component(note, StickerReactionLink{});
  TextBoxContent box(width);
  box.height = height;
  box.padding = 0.0f;
  box.min_font_size = 1.0f;
  box.max_font_size = 4000.0f;
  box.sticky_fit = true;
  (void)world.insert_component(note, box);
  return note;
}

// Authors are hidden in default flags, so tests pass a plain StickerRendererFlags{} when they want
// no label.
StickerRendererFlags authors_shown() {
  StickerRendererFlags flags;
  flags.show_authors = true;
  return flags;
}

class StickerUpkeep : public testing::StickerWorld {
 protected:
  std::optional<Entity> label_of(Entity note) const { return find_author_label(world, note); }

  // A missing label is recorded as a failure, and empty text is returned so that the calling test
  // can carry on without reading through an empty optional.
  TextContent label_text(Entity note) const {
    const auto label = label_of(note);
    EXPECT_TRUE(label) << "the note has no author label";
    if (!label) return {};
    const auto text = world.get<TextContent>(*label);
    return text ? *text : TextContent{};
  }
};

// ---- Scale ----

TEST_F(StickerUpkeep, AScaleWithinATousandthOfOneIsNotBaked) {
  const Entity note = create({{"width", 160}, {"height", 180}});
  // Both axes are 0.0005 away from 1, one above and one below, so the tolerance is tried on either
  // side.
  world.get_mut<core::Transform>(note)->scale = {1.0005f, 0.9995f};
  // Creating the note and setting its scale have recorded changes of their own. Clearing them
  // makes the later check speak for the bake alone.
  world.changes.clear();
  EXPECT_FALSE(bake_sticker_scale(world, note));
  EXPECT_EQ(world.get<core::Transform>(note)->scale, (core::Vec2{1.0005f, 0.9995f}));
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(StickerUpkeep, ADoubledScaleIsFoldedIntoSizeTextBoundsAndShadow) {
  const Entity note = create({{"width", 160}, {"height", 180}, {"fontSize", 20}});
  // The copy is taken before scaling because the font sizes are checked as ratios to their earlier
  // values, not as fixed numbers.
  const TextBoxContent before = box(note);
  world.get_mut<core::Transform>(note)->scale = {2.0f, 2.0f};
  world.changes.clear();

  ASSERT_TRUE(bake_sticker_scale(world, note));

  const auto geometry = world.get<core::Geometry>(note);
  EXPECT_FLOAT_EQ(geometry->values[0], 320.0f);
  EXPECT_FLOAT_EQ(geometry->values[1], 360.0f);
  const TextBoxContent after = box(note);
  // The text box scales along with its inset. An inner width of 160 - 22.4 = 137.6 doubles to
  // 275.2, and an inner height of 180 - 22.4 = 157.6 doubles to 315.2.
  EXPECT_NEAR(after.width, 275.2f, 1e-3);
  ASSERT_TRUE(after.height);
  EXPECT_NEAR(*after.height, 315.2f, 1e-3);
  EXPECT_FLOAT_EQ(after.font_size, 2.0f * before.font_size);
  EXPECT_FLOAT_EQ(after.effective_font_size, 2.0f * before.effective_font_size);
  EXPECT_TRUE(after.layout_dirty);
  // The bounds are local and centred on the note, so each side is half of the new 320 by 360.
  EXPECT_EQ(*world.get<core::BoundingBox>(note), (core::BoundingBox{{-160.0f, -180.0f}, {160.0f, 180.0f}}));
  const auto shadow = world.get<core::Shadow>(note);
  EXPECT_FLOAT_EQ(shadow->offset_x, 0.0f);
  // The shadow keeps its proportion to the note: 3.2 is 0.01 × 320 and 48 is 0.15 × 320.
  EXPECT_NEAR(shadow->offset_y, 3.2f, 1e-5);
  EXPECT_NEAR(shadow->blur_radius, 48.0f, 1e-4);
  // The scale has to go back to 1 once it is in the size. Left at 2, it would enlarge the note a
  // second time.
  EXPECT_EQ(world.get<core::Transform>(note)->scale, (core::Vec2{1.0f, 1.0f}));
  // Each component that the bake rewrites must also be reported as changed, or a system that looks
  // for changes would go on using the old size.
  for (const core::TypeId type :
       {core::TypeId::of<core::Geometry>(), core::TypeId::of<TextBoxContent>(), core::TypeId::of<core::BoundingBox>(),
        core::TypeId::of<core::Shadow>(), core::TypeId::of<core::Transform>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(note)) << type.name();
  }
}

TEST_F(StickerUpkeep, ANegativeScaleIsBakedByItsMagnitude) {
  const Entity note = create({{"width", 160}, {"height", 180}});
  // The sign is dropped along with the scale: |-2| × 160 = 320, and the scale ends at plain 1, so
  // no mirroring remains.
  world.get_mut<core::Transform>(note)->scale = {-2.0f, 1.0f};
  ASSERT_TRUE(bake_sticker_scale(world, note));
  const auto geometry = world.get<core::Geometry>(note);
  EXPECT_FLOAT_EQ(geometry->values[0], 320.0f);
  EXPECT_FLOAT_EQ(geometry->values[1], 180.0f);
  EXPECT_EQ(world.get<core::Transform>(note)->scale, (core::Vec2{1.0f, 1.0f}));
}

// ---- Sort metadata ----

TEST_F(StickerUpkeep, ANoteWithoutReactionsOrAuthorSortsAsZeroAndEmpty) {
  // The marker is all this note has. Upkeep must cope without an author, reactions or a text box
  // and still write both sort entries.
  const Entity note = world.spawn();
  (void)world.insert_component(note, StickerMarker{});
  (void)update_sticker_upkeep(StickerRendererFlags{}, world, note);
  const auto metadata = world.get<core::LayoutSortMetadata>(note);
  ASSERT_TRUE(metadata);
  ASSERT_EQ(metadata->entries.size(), 2u);
  // The count is stored as a double and the author as a string, even when there is nothing to
  // tell. Entries of different kinds do not compare as equal, so the kind must stay the same from
  // note to note.
  EXPECT_EQ(metadata->entries[0], (core::LayoutSortEntry{"sticker.reaction_count", "Reaction Count", 0.0}));
  EXPECT_EQ(metadata->entries[1], (core::LayoutSortEntry{"sticker.author", "Author", std::string()}));
}

TEST_F(StickerUpkeep, ABlankDisplayNameShowsNoLabelButSortsByTheTrimmedUserId) {
  // The two uses of the author part ways here. The label needs a display name that is not blank,
  // while sorting falls back to the user id with its blanks trimmed.
  const Entity note = upkeep_note(world, 200.0f, 300.0f, "   ", "  user-7 ");
  (void)world.insert_component(note, StickerReactions{{{"👍", "a", ""}, {"🎉", "b", ""}}});
  (void)update_sticker_upkeep(authors_shown(), world, note);
  EXPECT_FALSE(label_of(note));
  EXPECT_EQ(world.get<StickerAuthorLink>(note)->label, std::nullopt);
  const auto metadata = world.get<core::LayoutSortMetadata>(note);
  // Two reactions were inserted, so the count is 2.0.
  EXPECT_EQ(metadata->entries[0].value, core::SortValue(2.0));
  EXPECT_EQ(metadata->entries[1].value, core::SortValue(std::string("user-7")));
}

TEST(StickerSortMetadata, EntriesCompareByKindAndValueAndANanIsNeverEqual) {
  // Only the value varies between the entries built here, so a difference found below comes from
  // the value and not from the key or title.
  const auto with = [](core::SortValue value) {
    return core::LayoutSortMetadata{{{"sticker.reaction_count", "Reaction Count", std::move(value)}}};
  };
  EXPECT_TRUE(same_sort_metadata(with(3.0), with(3.0)));
  EXPECT_FALSE(same_sort_metadata(with(3.0), with(std::string("3"))));
  EXPECT_FALSE(same_sort_metadata(with(true), with(1.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN differs from itself under floating-point rules, so metadata holding one looks changed at
  // each comparison.
  EXPECT_FALSE(same_sort_metadata(with(nan), with(nan)));
}

TEST_F(StickerUpkeep, AnUpkeepThatFindsEverythingInStepWritesNothing) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  // The first pass has spawned the label and written the metadata. Clearing here leaves just the
  // second pass to be judged.
  world.changes.clear();
  // The entity count would reveal a second label spawned beside the first.
  const std::size_t entities_before = world.world.size();
  EXPECT_FALSE(update_sticker_upkeep(authors_shown(), world, note));
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(world.world.size(), entities_before);
}

// ---- Text box form ----

TEST_F(StickerUpkeep, PaddingIsFoldedIntoTheBoxSize) {
  struct Case {
    const char* name;
    float padding;
    bool sticky_fit;
    float width_after;
    float padding_after;
    bool asks_layout;
  };
  // Padding comes off both sides, so 144 - 2 × 8 = 128. A padding as small as 0.1 is tolerated and
  // stays in place. Either folding the padding or switching the fit on marks the layout dirty; the
  // third row does neither and stays clean.
  const Case cases[] = {
      {"padding 8 taken off a fitted box", 8.0f, true, 128.0f, 0.0f, true},
      {"padding 8 taken off a box not yet fitting", 8.0f, false, 128.0f, 0.0f, true},
      {"padding 0.1 left alone", 0.1f, true, 144.0f, 0.1f, false},
      {"padding 0.1 left alone, fitting switched on", 0.1f, false, 144.0f, 0.1f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own world, so no note or change carries over from the row before.
    core::WorldContext local;
    const Entity note = upkeep_note(local, 144.0f, 100.0f);
    {
      auto held = local.get_mut<TextBoxContent>(note);
      held->padding = c.padding;
      held->sticky_fit = c.sticky_fit;
      // The flag is lowered first so that, after the pass, it shows whether upkeep raised it.
      held->layout_dirty = false;
    }
    // Without a label the layout is left to the dirty flag: only a changed label asks for one at once.
    EXPECT_FALSE(update_sticker_upkeep(StickerRendererFlags{}, local, note));
    const auto after = local.get<TextBoxContent>(note);
    EXPECT_FLOAT_EQ(after->width, c.width_after);
    EXPECT_FLOAT_EQ(after->padding, c.padding_after);
    EXPECT_TRUE(after->sticky_fit);
    EXPECT_EQ(after->layout_dirty, c.asks_layout);
  }
}

TEST_F(StickerUpkeep, TheFontRangeIsHeldAtOneTo4000) {
  const Entity note = upkeep_note(world, 144.0f, 100.0f);
  {
    auto held = world.get_mut<TextBoxContent>(note);
    // Both limits are replaced outright: 8 drops to 1 and 500 rises to 4000. The font range bears
    // on how text is fitted, so the change also asks for a new layout.
    held->min_font_size = 8.0f;
    held->max_font_size = 500.0f;
    held->layout_dirty = false;
  }
  (void)update_sticker_upkeep(StickerRendererFlags{}, world, note);
  const auto after = world.get<TextBoxContent>(note);
  EXPECT_FLOAT_EQ(after->min_font_size, 1.0f);
  EXPECT_FLOAT_EQ(after->max_font_size, 4000.0f);
  EXPECT_TRUE(after->layout_dirty);
}

// ---- Author label ----

TEST_F(StickerUpkeep, WithLabelsShownANormalisedBoxAsksForItsLayoutAtOnce) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  // The first pass has settled the label. Folding the padding narrows the box from 200 to 184, and
  // the label is sized from the box, so it changes as well; that is what makes the pass return
  // true instead of leaving the work to the dirty flag.
  world.get_mut<TextBoxContent>(note)->padding = 8.0f;
  world.get_mut<TextBoxContent>(note)->layout_dirty = false;
  EXPECT_TRUE(update_sticker_upkeep(authors_shown(), world, note));
  EXPECT_TRUE(world.get<TextBoxContent>(note)->layout_dirty);
}

TEST_F(StickerUpkeep, TheLabelSitsAtTheBottomLeftAndTheTextKeepsClearOfIt) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  world.changes.clear();
  EXPECT_TRUE(update_sticker_upkeep(authors_shown(), world, note));

  const auto label = label_of(note);
  ASSERT_TRUE(label);
  // The link on the note and the search must name the same entity, since later passes reach the
  // label through them.
  EXPECT_EQ(world.get<StickerAuthorLink>(note)->label, label);
  EXPECT_TRUE(world.changes.spawned.contains(*label)) << "the label is spawned, not reserved";
  EXPECT_EQ(world.get<core::Parent>(*label)->entity, note);
  EXPECT_TRUE(world.world.has<core::NonSelectable>(*label));
  EXPECT_TRUE(world.world.has<StickerAuthorLabel>(*label));

  const TextContent text = label_text(note);
  EXPECT_EQ(text.text, "Демо");
  // The font is 0.065 of the shorter side of the box: 0.065 × min(200, 300) = 13.
  EXPECT_FLOAT_EQ(text.font_size, 13.0f);
  EXPECT_EQ(text.font_id, "roboto");
  EXPECT_NEAR(text.color[0], 0.38f, 1e-6);
  EXPECT_NEAR(text.color[3], 0.9f, 1e-6) << "0.9 of an opaque text";
  const auto transform = world.get<core::Transform>(*label);
  // The position is relative to the note's centre. The left edge is at -200 / 2 = -100, and the
  // top of the label is 6 above the lower edge of the box: 300 / 2 - 6 = 144.
  EXPECT_EQ(transform->position, (core::Vec2{-100.0f, 144.0f}));
  const auto bounds = world.get<core::BoundingBox>(*label);
  // The label's bounds start at its own origin, unlike the note's, which are centred. They span
  // the width of the box and one line of text, 1.2 × 13 = 15.6.
  EXPECT_EQ(bounds->min, (core::Vec2{0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(bounds->max.x, 200.0f);
  EXPECT_NEAR(bounds->max.y, 15.6f, 1e-5);

  // The space kept free is 2.4 label heights: 2.4 × 15.6 = 37.44. It is held in the link as the
  // author's share and then passed to the text box.
  EXPECT_NEAR(world.get<StickerReactionLink>(note)->author_reserve, 37.44f, 1e-4);
  EXPECT_NEAR(world.get<TextBoxContent>(note)->reserved_bottom, 37.44f, 1e-4);
}

TEST_F(StickerUpkeep, TheReactionRowKeepsItsLargerReserve) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  // The text box takes the larger of the two reserves and not their sum: max(50, 37.44) = 50. The
  // author's share is still recorded, so it is there if the reaction row shrinks.
  world.get_mut<StickerReactionLink>(note)->reaction_reserve = 50.0f;
  (void)update_sticker_upkeep(authors_shown(), world, note);
  EXPECT_FLOAT_EQ(world.get<TextBoxContent>(note)->reserved_bottom, 50.0f);
  EXPECT_NEAR(world.get<StickerReactionLink>(note)->author_reserve, 37.44f, 1e-4);
}

TEST_F(StickerUpkeep, TheLabelFontIsHeldBetween8And240) {
  struct Case {
    float side;
    float font_size;
  };
  // For a side of 60 the font would be 0.065 × 60 = 3.9 and is raised to 8. For 5000 it would be
  // 325 and is lowered to 240.
  for (const Case c : {Case{60.0f, 8.0f}, Case{5000.0f, 240.0f}}) {
    core::WorldContext local;
    const Entity note = upkeep_note(local, c.side, c.side);
    (void)update_sticker_upkeep(authors_shown(), local, note);
    const auto label = find_author_label(local, note);
    ASSERT_TRUE(label) << c.side;
    EXPECT_FLOAT_EQ(local.get<TextContent>(*label)->font_size, c.font_size) << c.side;
  }
}

TEST_F(StickerUpkeep, ABoxWithoutFixedHeightMeasuresByItsLaidOutText) {
  const Entity note = upkeep_note(world, 400.0f, 0.0f);
  {
    auto held = world.get_mut<TextBoxContent>(note);
    // With the fixed height gone, the height is taken from the cached layout, which is filled in
    // by hand here so that no real text layout is needed.
    held->height.reset();
    held->layout = core::text::CachedTextLayout{};
    held->layout->content_height = 100.0f;
  }
  (void)update_sticker_upkeep(authors_shown(), world, note);
  EXPECT_FLOAT_EQ(label_text(note).font_size, 8.0f) << "0.065 × min(400, 100) = 6.5, held at 8";
  // The label hangs from the measured height as it would from a fixed one: 100 / 2 - 6 = 44.
  EXPECT_FLOAT_EQ(world.get<core::Transform>(*label_of(note))->position.y, 44.0f);
}

TEST_F(StickerUpkeep, TheLabelStacksJustAboveItsNote) {
  struct Case {
    const char* name;
    std::optional<core::LocalZ> note_local_z;
    std::optional<core::ZIndex> note_z_index;
    core::LocalZ label_local_z;
    core::ZIndex label_z_index;
  };
  // The label takes the note's order plus one, and a missing order counts as 0. A local z of -1 is
  // the exception and is passed on as it is, where adding one would give 0. The z index keeps its
  // layer, so 5 in the overlay becomes 6 in the overlay.
  const Case cases[] = {
      {"no order of its own", std::nullopt, std::nullopt, {1}, {1, core::ZIndex::normal_layer}},
      {"local z -1 stays -1", core::LocalZ{-1}, std::nullopt, {-1}, {1, core::ZIndex::normal_layer}},
      {"local z 3 gives 4", core::LocalZ{3}, std::nullopt, {4}, {1, core::ZIndex::normal_layer}},
      {"z index 5 in the overlay",
       std::nullopt,
       core::ZIndex{5, core::ZIndex::overlay_layer},
       {1},
       {6, core::ZIndex::overlay_layer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::WorldContext local;
    const Entity note = upkeep_note(local, 200.0f, 300.0f);
    // Absent values are not inserted at all, so those rows try a note that lacks the component and
    // not one that holds a zero.
    if (c.note_local_z) (void)local.insert_component(note, *c.note_local_z);
    if (c.note_z_index) (void)local.insert_component(note, *c.note_z_index);
    (void)update_sticker_upkeep(authors_shown(), local, note);
    const auto label = find_author_label(local, note);
    ASSERT_TRUE(label);
    EXPECT_EQ(*local.get<core::LocalZ>(*label), c.label_local_z);
    EXPECT_EQ(*local.get<core::ZIndex>(*label), c.label_z_index);
  }
}

TEST_F(StickerUpkeep, ARenamedAuthorRewritesTheSameLabel) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  const auto first = label_of(note);
  world.get_mut<StickerAuthor>(note)->author_display_name = "Гость";
  world.changes.clear();
  EXPECT_TRUE(update_sticker_upkeep(authors_shown(), world, note));
  // The entity must survive a rename, because the note's link refers to it.
  EXPECT_EQ(label_of(note), first);
  EXPECT_EQ(label_text(note).text, "Гость");
  EXPECT_TRUE(world.changes.changed_entities({core::TypeId::of<TextContent>()}).contains(*first));
  // The box has not changed, so the label stays where it was. Writing its transform again would
  // report a move that did not happen.
  EXPECT_FALSE(world.changes.changed_entities({core::TypeId::of<core::Transform>()}).contains(*first));
}

TEST_F(StickerUpkeep, HidingAuthorsDespawnsTheLabelAndReleasesItsSpace) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  const auto label = label_of(note);
  ASSERT_TRUE(label);
  // Default flags hide the authors. The pass returns true because the reserve at the bottom is
  // given back and the text has to be laid out again in the larger space.
  EXPECT_TRUE(update_sticker_upkeep(StickerRendererFlags{}, world, note));
  // The label must be gone from the world and not just unlinked, since the search by marker would
  // find it again.
  EXPECT_FALSE(world.world.contains(*label));
  EXPECT_EQ(world.get<StickerAuthorLink>(note)->label, std::nullopt);
  EXPECT_FLOAT_EQ(world.get<StickerReactionLink>(note)->author_reserve, 0.0f);
  EXPECT_FLOAT_EQ(world.get<TextBoxContent>(note)->reserved_bottom, 0.0f);
}

TEST_F(StickerUpkeep, ALabelFoundByItsMarkerIsReusedWhenTheLinkWasLost) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  const auto label = label_of(note);
  (void)world.insert_component(note, StickerAuthorLink{});
  // The fresh link names no label, so the search falls back on the label's marker. Without that
  // fallback the next pass would spawn a second label and leave the first one behind.
  EXPECT_EQ(find_author_label(world, note), label);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  // The pass also repairs the link, so it names the label again.
  EXPECT_EQ(world.get<StickerAuthorLink>(note)->label, label);
}

TEST_F(StickerUpkeep, RemovingAnAbsentLabelReportsOnlyALinkThatNamedOne) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  // The result tells whether the link had to be written, not whether a label was despawned, as the
  // next two cases show.
  EXPECT_FALSE(remove_author_label(world, note)) << "the link already names none";
  // Spawning an entity and despawning it at once gives an id that was real but is now dead, as
  // happens when a label is deleted from elsewhere.
  const Entity gone = world.spawn();
  (void)world.despawn(gone);
  (void)world.insert_component(note, StickerAuthorLink{gone});
  EXPECT_TRUE(remove_author_label(world, note)) << "a dead label's name is cleared";
  EXPECT_EQ(world.get<StickerAuthorLink>(note)->label, std::nullopt);
  const Entity bare = world.spawn();
  EXPECT_TRUE(remove_author_label(world, bare)) << "a note without a link gets an empty one";
  EXPECT_TRUE(world.world.has<StickerAuthorLink>(bare));
}

TEST_F(StickerUpkeep, ANoteWithoutTextBoxLosesItsLabel) {
  const Entity note = upkeep_note(world, 200.0f, 300.0f);
  (void)update_sticker_upkeep(authors_shown(), world, note);
  const auto label = label_of(note);
  (void)world.remove_component<TextBoxContent>(note);
  // The label is measured from the text box, so it cannot stay without one, even though the flags
  // still ask for authors.
  EXPECT_TRUE(update_sticker_upkeep(authors_shown(), world, note));
  EXPECT_FALSE(world.world.contains(*label));
}

}  // namespace
}  // namespace quillmere::plugins::sticker
