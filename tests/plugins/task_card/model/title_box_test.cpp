/*
 * Checks the two directions between a card and its title box. sync_task_card_title_box() goes from
 * card to box: it makes a missing box from the card's title and, for an existing one, corrects
 * only the measures. pull_task_card_title() goes from box to card and copies the text into the
 * title. Once a box exists its text leads, so a sync must not overwrite it. Making a box is
 * recorded as a change; correcting one and pulling the title are not.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/task_card_model.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

namespace ct = core::text;
using testing::example_card;

using SyncTaskCardTitleBox = testing::CardWorld;
using PullTaskCardTitle = testing::CardWorld;

// A box already in line with the worked example card.
ct::TextBoxContent matching_box() {
  // The numbers are the targets worked out for the example card, so a sync has nothing to correct
  // until a test spoils one. The text differs from the card's title, which shows whether a sync
  // has overwritten it.
  ct::TextBoxContent box(312.8f);
  text::set_plain_text(box, "typed");
  box.font_size = 17.0f;
  box.effective_font_size = 17.0f;
  box.padding = 1.36f;
  box.height = 98.3f;
  box.origin = {1.7f, -22.95f};
  box.centered = true;
  box.vertical_align = ct::VerticalAlign::Center;
  // Cleared so that a test can see whether the sync sets it again.
  box.layout_dirty = false;
  return box;
}

ct::TextBoxContent box_of(const core::WorldContext& world, core::Entity entity) {
  const auto box = world.get<ct::TextBoxContent>(entity);
  // A missing box fails the expectation and a default one is returned, so the caller can go on
  // without dereferencing nothing.
  EXPECT_TRUE(box);
  return box ? *box : ct::TextBoxContent{};
}

TEST_F(SyncTaskCardTitleBox, MakesTheBoxFromTheCardAndRecordsIt) {
  TaskCard data = example_card();
  data.title = "first\nsecond";
  const core::Entity entity = place(data);
  // Drops what placing the card recorded, so the check at the end sees the sync alone.
  world.changes.clear();

  sync_task_card_title_box(world, entity);

  const ct::TextBoxContent box = box_of(world, entity);
  EXPECT_EQ(ct::blocks_to_plain_text(box.blocks), "first\nsecond");
  // Each line of the title becomes a block of its own.
  EXPECT_EQ(box.blocks.size(), 2u);
  EXPECT_FLOAT_EQ(box.font_size, 17.0f);
  EXPECT_FLOAT_EQ(box.effective_font_size, 17.0f);
  EXPECT_NEAR(box.padding, 1.36f, 1e-4);
  EXPECT_NEAR(box.width, 312.8f, 1e-3);
  ASSERT_TRUE(box.height);
  EXPECT_NEAR(*box.height, 98.3f, 1e-3);
  EXPECT_NEAR(box.origin.x, 1.7f, 1e-4);
  EXPECT_NEAR(box.origin.y, -22.95f, 1e-3);
  EXPECT_TRUE(box.centered);
  EXPECT_EQ(box.vertical_align, ct::VerticalAlign::Center);
  EXPECT_EQ(box.alignment, ct::TextAlign::Left);
  EXPECT_EQ(box.color, (ct::Color{0.10f, 0.12f, 0.16f, 1.0f}));
  EXPECT_EQ(box.font_id, "roboto");
  EXPECT_TRUE(box.layout_dirty);
  EXPECT_TRUE(world.changes.changed_entities_of<ct::TextBoxContent>().contains(entity));
}

// Each case puts one measure off, and afterwards all of them must be right. The offset is judged
// by distance and not per axis: 0.008 on both axes is about 0.0113, above the limit of 0.01.
// Ordered comparisons with NaN are false, so a plain "difference greater than the limit" would
// miss the NaN width; it has to count as off.
TEST_F(SyncTaskCardTitleBox, BringsAnOffMeasureInLineWithoutTouchingTheText) {
  struct Case {
    const char* name;
    std::function<void(ct::TextBoxContent&)> spoil;
  } cases[] = {
      {"font size", [](ct::TextBoxContent& b) { b.effective_font_size = 16.0f; }},
      {"base font size", [](ct::TextBoxContent& b) { b.font_size = 16.0f; }},
      {"padding", [](ct::TextBoxContent& b) { b.padding = 8.0f; }},
      {"width", [](ct::TextBoxContent& b) { b.width = 300.0f; }},
      {"fixed height", [](ct::TextBoxContent& b) { b.height = 50.0f; }},
      {"no fixed height", [](ct::TextBoxContent& b) { b.height.reset(); }},
      {"offset", [](ct::TextBoxContent& b) { b.origin = {1.7f, -22.9f}; }},
      {"offset off by 0.008 on both axes", [](ct::TextBoxContent& b) { b.origin = {1.708f, -22.958f}; }},
      {"vertical alignment", [](ct::TextBoxContent& b) { b.vertical_align = ct::VerticalAlign::Top; }},
      {"a NaN width", [](ct::TextBoxContent& b) { b.width = std::nanf(""); }},
  };
  for (const Case& c : cases) {
    const core::Entity entity = place(example_card());
    ct::TextBoxContent box = matching_box();
    c.spoil(box);
    give_box(entity, box);
    world.changes.clear();

    sync_task_card_title_box(world, entity);

    const ct::TextBoxContent synced = box_of(world, entity);
    EXPECT_TRUE(synced.layout_dirty) << c.name;
    EXPECT_FLOAT_EQ(synced.effective_font_size, 17.0f) << c.name;
    EXPECT_FLOAT_EQ(synced.font_size, 17.0f) << c.name;
    EXPECT_NEAR(synced.padding, 1.36f, 1e-4) << c.name;
    EXPECT_NEAR(synced.width, 312.8f, 1e-3) << c.name;
    ASSERT_TRUE(synced.height) << c.name;
    EXPECT_NEAR(*synced.height, 98.3f, 1e-3) << c.name;
    EXPECT_NEAR(synced.origin.x, 1.7f, 1e-4) << c.name;
    EXPECT_NEAR(synced.origin.y, -22.95f, 1e-3) << c.name;
    EXPECT_EQ(synced.vertical_align, ct::VerticalAlign::Center) << c.name;
    EXPECT_EQ(ct::blocks_to_plain_text(synced.blocks), "typed") << c.name;
    // The box was altered, yet the record must stay empty: corrected measures follow from the card
    // and do not count as a change.
    EXPECT_TRUE(world.changes.is_clean()) << c.name;
  }
}

// Differences of 0.005 are within the limit, and the offset, 0.005 off on both axes, is about
// 0.007 away. The box is then left alone entirely: the values are not snapped to the targets and
// the layout stays valid.
TEST_F(SyncTaskCardTitleBox, MeasuresWithinAHundredthLeaveTheBoxUntouched) {
  const core::Entity entity = place(example_card());
  ct::TextBoxContent box = matching_box();
  box.effective_font_size = 17.005f;
  box.font_size = 16.995f;
  box.width = 312.805f;
  box.origin = {1.705f, -22.955f};
  box.centered = false;  // not one of the measures: an existing box keeps it
  give_box(entity, box);
  world.changes.clear();

  sync_task_card_title_box(world, entity);

  const ct::TextBoxContent synced = box_of(world, entity);
  EXPECT_FALSE(synced.layout_dirty);
  EXPECT_FLOAT_EQ(synced.effective_font_size, 17.005f);
  EXPECT_FLOAT_EQ(synced.width, 312.805f);
  EXPECT_FALSE(synced.centered);
  EXPECT_TRUE(world.changes.is_clean());
}

TEST_F(SyncTaskCardTitleBox, EntityWithoutCardGetsNoBox) {
  const core::Entity entity = world.spawn();
  sync_task_card_title_box(world, entity);
  EXPECT_FALSE(world.world.has<ct::TextBoxContent>(entity));
}

// The title takes the plain text of the blocks, with a bullet and a space before each list item.
// An empty box also counts, so it replaces "Ship it" with an empty title.
TEST_F(PullTaskCardTitle, CopiesTheBoxTextWithoutRecording) {
  struct Case {
    const char* name;
    ct::Blocks blocks;
    std::string expected;
  } cases[] = {
      {"lines", ct::blocks_from_plain_text("one\ntwo"), "one\ntwo"},
      {"bullet items keep their marker",
       {ct::BulletList{{ct::ListItem{{ct::TextSpan::plain("a")}}, ct::ListItem{{ct::TextSpan::plain("b")}}}}},
       "\u2022 a\n\u2022 b"},
      {"an emptied box empties the title", ct::blocks_from_plain_text(""), ""},
  };
  for (const Case& c : cases) {
    const core::Entity entity = place(example_card());
    ct::TextBoxContent box(100.0f);
    box.blocks = c.blocks;
    give_box(entity, box);
    world.changes.clear();

    pull_task_card_title(world, entity);

    EXPECT_EQ(card(entity).title, c.expected) << c.name;
    EXPECT_TRUE(world.changes.is_clean()) << c.name;
  }
}

// A missing box is not the same as an empty one: it leaves the title alone.
TEST_F(PullTaskCardTitle, WithoutABoxTheTitleStays) {
  const core::Entity entity = place(example_card());
  pull_task_card_title(world, entity);
  EXPECT_EQ(card(entity).title, "Ship it");
}

}  // namespace
}  // namespace quillmere::plugins::task_card
