/*
 * Checks that replacing the assignee pictures marks as changed just the cards whose visible
 * picture differs from before. The cards are placed first, then successive picture lists are
 * applied and the change record is read after each.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugins/task_card/task_card_fixture.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace quillmere::plugins::task_card {
namespace {

using PlaceAssigneeAvatars = testing::CardWorld;

TaskCard assigned_to(std::optional<std::string> assignee) {
  TaskCard card;
  card.assignee = std::move(assignee);
  return card;
}

TEST_F(PlaceAssigneeAvatars, MarksOnlyTheCardsWhosePictureChanged) {
  const core::Entity anna = place(assigned_to("u1"));
  const core::Entity bell = place(assigned_to("u2"));
  const core::Entity nobody = place(assigned_to(std::nullopt));
  // Placing the cards records changes too, so they are cleared before counting.
  world.changes.clear();

  // u2 is listed without a picture, which looks the same as not being listed, so one card changes.
  EXPECT_TRUE(place_assignee_avatars(world, AssigneeAvatars{{{"u1", {"https://p/1.png"}}, {"u2", {std::nullopt}}}}));
  EXPECT_EQ(world.changes.changed_entities_of<TaskCard>().size(), 1u);
  EXPECT_TRUE(world.changes.changed_entities_of<TaskCard>().contains(anna));
  ASSERT_NE(world.resource<AssigneeAvatars>(), nullptr);
  EXPECT_EQ(*world.resource<AssigneeAvatars>()->picture_url("u1"), "https://p/1.png");
  EXPECT_EQ(world.resource<AssigneeAvatars>()->picture_url("u2"), nullptr);

  // The same list again must return false and mark nothing.
  world.changes.clear();
  EXPECT_FALSE(place_assignee_avatars(world, AssigneeAvatars{{{"u1", {"https://p/1.png"}}, {"u2", {std::nullopt}}}}));
  EXPECT_TRUE(world.changes.is_clean());

  // An empty URL is no picture: u2 changes nothing, u1 loses its picture.
  EXPECT_TRUE(place_assignee_avatars(world, AssigneeAvatars{{{"u2", {""}}}}));
  // The new list replaces the old one whole: u1 is missing from it, so its card changes.
  EXPECT_EQ(world.changes.changed_entities_of<TaskCard>().size(), 1u);
  EXPECT_TRUE(world.changes.changed_entities_of<TaskCard>().contains(anna));
  EXPECT_FALSE(world.changes.changed_entities_of<TaskCard>().contains(bell));
  EXPECT_FALSE(world.changes.changed_entities_of<TaskCard>().contains(nobody));
}

}  // namespace
}  // namespace quillmere::plugins::task_card
