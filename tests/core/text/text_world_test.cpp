/*
 * Checks that text box components stored on a world's entities can be read back and that changes
 * to them reach the world's change record. Inserting records the change by itself, while an edit
 * through a mutable pointer is followed by an explicit mark.
 */
#include "quillmere/core/text/text_world.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillmere::core;
using namespace quillmere::core::text;

TEST(TextWorld, InsertRecordsTheChangeAndReadsBack) {
  WorldContext world;
  const Entity entity = world.spawn();
  // Cleared after the spawn, so that what is found below comes from the insert alone.
  world.changes.clear();
  const auto counter = world.change_counter;
  ASSERT_TRUE(insert_text_box_content(world, entity, TextBoxContent(120)).has_value());
  EXPECT_EQ(world.change_counter, counter + 1);
  EXPECT_TRUE(world.changes.changed_entities_of<TextBoxContent>().contains(entity));
  ASSERT_TRUE(text_box_content(world, entity));
  EXPECT_EQ(text_box_content(world, entity)->width, 120.0f);
  EXPECT_FALSE(text_box_links(world, entity));
}

TEST(TextWorld, InsertOnAMissingEntityFails) {
  WorldContext world;
  const Entity entity = world.spawn();
  // Despawning leaves a handle that was once valid: inserting through it reports an error, and the
  // mutable lookup gives null.
  ASSERT_TRUE(world.despawn(entity).has_value());
  EXPECT_FALSE(insert_text_box_links(world, entity, TextBoxLinks{}).has_value());
  EXPECT_FALSE(text_box_content_mut(world, entity));
}

TEST(TextWorld, MarkAfterAnEditInPlace) {
  WorldContext world;
  const Entity entity = world.spawn();
  ASSERT_TRUE(insert_text_box_links(world, entity, TextBoxLinks{}).has_value());
  world.changes.clear();
  text_box_links_mut(world, entity)->caret_entity = entity;
  mark_text_box_links_changed(world, entity);
  EXPECT_TRUE(world.changes.changed_entities_of<TextBoxLinks>().contains(entity));
  EXPECT_EQ(text_box_links(world, entity)->caret_entity, entity);
}

}  // namespace
