#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/task_card_model.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using testing::example_card;

using SettledTaskCard = testing::CardWorld;
using TitledTaskCards = testing::CardWorld;

// What a frame of the renderer and an edit hook do to a card, in their order.
void run_upkeep(core::WorldContext& world, core::Entity entity) {
  bake_task_card_scale(world, entity);
  sync_task_card_title_box(world, entity);
  pull_task_card_title(world, entity);
  fit_task_card_height(world, entity);
}

TEST_F(SettledTaskCard, RepeatedUpkeepWritesNothing) {
  TaskCard data = example_card();
  data.collapsed_height = 10.0f;
  const core::Entity entity = place(data, core::Transform{.position = {}, .scale = {2.0f, 1.5f}});
  // The first pass changes the height, which the title box follows on the next one.
  run_upkeep(world, entity);
  run_upkeep(world, entity);
  // As the text system would leave the box once laid out.
  world.get_mut<core::text::TextBoxContent>(entity)->layout_dirty = false;
  const TaskCard settled = card(entity);
  const auto settled_geometry = geometry(entity);
  world.changes.clear();

  for (int frame = 0; frame < 3; ++frame) run_upkeep(world, entity);

  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(card(entity), settled);
  EXPECT_EQ(geometry(entity), settled_geometry);
  EXPECT_FALSE(world.get<core::text::TextBoxContent>(entity)->layout_dirty);
}

TEST_F(TitledTaskCards, SkipsBlankTitles) {
  struct Named {
    std::string title;
    bool titled;
  } cards[] = {
      {"", false},        {" \t\n", false}, {"\u00A0\u3000", false},  // no-break and ideographic spaces
      {"Plan", true},     {"  x  ", true},  {"\n\nlast line", true},
  };
  std::vector<core::Entity> expected;
  for (const Named& named : cards) {
    TaskCard data = example_card();
    data.title = named.title;
    const core::Entity entity = place(data);
    if (named.titled) expected.push_back(entity);
  }
  const core::Entity not_a_card = world.spawn();
  ASSERT_TRUE(world.insert_component(not_a_card, core::Transform{}));

  std::vector<core::Entity> titled = titled_task_cards(world);
  std::sort(titled.begin(), titled.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(titled, expected);
}

}  // namespace
}  // namespace quillmere::plugins::task_card
