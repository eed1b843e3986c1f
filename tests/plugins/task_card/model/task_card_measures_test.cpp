/*
 * Checks the size calculations behind a card against worked numbers. task_card_measures() turns a
 * card into a font size, a base unit and the heights of the meta and tag rows, and these feed the
 * natural height, the minimum sizes and the title box. The example card is 340 by 168 with a
 * status and a tag, which gives a font size of 17.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/task_card_measures.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using testing::example_card;

// The base unit is the font size raised to at least 1, and the rows are 1.4 and 1.3 times it: 17
// gives 23.8 and 22.1, while 0.6 gives 1.4 and 1.3. The meta row depends on status, assignee and
// dates, not on labels or names, and even "tomorrow" counts as a date.
TEST(TaskCardMeasures, FontSizeAndRowsFollowTheCard) {
  struct Case {
    const char* name;
    std::function<void(TaskCard&)> edit;
    float font_size, base, meta_row, tag_row;
  } cases[] = {
      {"a stored 0.5 is derived from the width", [](TaskCard&) {}, 17.0f, 17.0f, 23.8f, 22.1f},
      {"a stored size above 0.5 is used", [](TaskCard& c) { c.title_font_size = 0.6f; }, 0.6f, 1.0f, 1.4f, 1.3f},
      {"a narrow card's rows never shrink below one unit", [](TaskCard& c) { c.width = 10.0f; }, 0.5f, 1.0f, 1.4f, 1.3f},
      {"labels and names alone make no meta row",
       [](TaskCard& c) {
         c.status.reset();
         c.status_label = "Doing";
         c.status_color = "#00FF00";
         c.assignee_name = "Ann";
         c.assignee_color = "#FF0000";
       },
       17.0f, 17.0f, 0.0f, 22.1f},
      {"an assignee makes the meta row",
       [](TaskCard& c) {
         c.status.reset();
         c.assignee = "u1";
       },
       17.0f, 17.0f, 23.8f, 22.1f},
      {"a start date makes the meta row",
       [](TaskCard& c) {
         c.status.reset();
         c.start_date = "2026-01-02";
       },
       17.0f, 17.0f, 23.8f, 22.1f},
      {"an end date makes the meta row",
       [](TaskCard& c) {
         c.status.reset();
         c.end_date = "tomorrow";
       },
       17.0f, 17.0f, 23.8f, 22.1f},
      {"tag ids without tags make no tag row",
       [](TaskCard& c) {
         c.tags.clear();
         c.tag_ids = {"t1", "t2"};
       },
       17.0f, 17.0f, 23.8f, 0.0f},
  };
  for (const Case& c : cases) {
    TaskCard card = example_card();
    c.edit(card);
    const TaskCardMeasures m = task_card_measures(card);
    EXPECT_FLOAT_EQ(m.font_size, c.font_size) << c.name;
    EXPECT_FLOAT_EQ(m.base, c.base) << c.name;
    EXPECT_NEAR(m.meta_row, c.meta_row, 1e-4) << c.name;
    EXPECT_NEAR(m.tag_row, c.tag_row, 1e-4) << c.name;
  }
}

// With text 20.4 high the natural height is 20.4 + 2 × 1.36 + 23.8 + 23.8 + 22.1 = 92.82. The
// pinned minimum has one base unit, 17, in place of the text: 89.42.
TEST(TaskCardMeasures, WorkedExampleHeightsAndTitleBox) {
  const TaskCard card = example_card();
  const TaskCardMeasures m = task_card_measures(card);

  EXPECT_NEAR(task_card_natural_height(m.font_size, 20.4f, 1.36f, m.meta_row, m.tag_row), 92.82f, 1e-3);
  EXPECT_NEAR(task_card_pinned_minimum_height(m, 1.36f), 89.42f, 1e-3);
  // One base unit of text at least: an empty title is as high as one line.
  EXPECT_NEAR(task_card_natural_height(m.font_size, 0.0f, 8.0f, m.meta_row, m.tag_row), 102.7f, 1e-3);
  EXPECT_NEAR(task_card_minimum_width(m), 231.2f, 1e-3);

  // The width is 340 − 1.6 × 17 = 312.8, and the height is 168 − 2 × 23.8 − 22.1 = 98.3.
  const TitleBoxTargets box = title_box_targets(card, m);
  EXPECT_FLOAT_EQ(box.font_size, 17.0f);
  EXPECT_NEAR(box.padding, 1.36f, 1e-4);
  EXPECT_NEAR(box.width, 312.8f, 1e-3);
  EXPECT_NEAR(box.height, 98.3f, 1e-3);
  EXPECT_NEAR(box.origin.x, 1.7f, 1e-4);
  EXPECT_NEAR(box.origin.y, -22.95f, 1e-3);

  // The corner radius is 5 % of the height: 168 × 0.05 = 8.4.
  EXPECT_NEAR(task_card_geometry(340.0f, 168.0f).values[2], 8.4f, 1e-4);
}

// At font size 30 the width would be 20 − 48, below zero, so both sizes are held at exactly 1.
TEST(TaskCardMeasures, TitleBoxSizesStayAtLeastOne) {
  TaskCard card = example_card();
  card.width = 20.0f;
  card.height = 2.0f;
  card.title_font_size = 30.0f;
  const TitleBoxTargets box = title_box_targets(card, task_card_measures(card));
  EXPECT_EQ(box.width, 1.0f);
  EXPECT_EQ(box.height, 1.0f);
}

}  // namespace
}  // namespace quillmere::plugins::task_card
