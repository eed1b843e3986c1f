/*
 * Gives text-editing tests a world whose time moves only when a test advances it, and places text
 * boxes in it directly in a chosen editing state. Tests create a box, call the code under test on
 * the shared world, then read back the stored content, its plain text or its change mark. Marks
 * build up until a test clears them.
 */
#pragma once

// A world holding one text box under a manual world clock.

#include <gtest/gtest.h>

#include "core/text/rich_text_builders.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/utils/clock.hpp"

namespace text_test {

class TextBoxWorld : public ::testing::Test {
 protected:
  // The world keeps a pointer to the clock, so the clock is declared before it and outlives it.
  TextBoxWorld() { world.insert_resource(quillmere::core::WorldClock{&clock}); }

  quillmere::core::Entity spawn_box(TextBoxContent content) {
    const auto entity = world.spawn();
    EXPECT_TRUE(insert_text_box_content(world, entity, std::move(content)));
    EXPECT_TRUE(insert_text_box_links(world, entity, TextBoxLinks{}));
    return entity;
  }

  // A box being edited, its caret (or selection anchor .. focus) given as offsets.
  quillmere::core::Entity editing_box(Blocks blocks, std::uint64_t anchor, std::uint64_t focus) {
    TextBoxContent content(200.0f);
    content.blocks = std::move(blocks);
    content.is_editing = true;
    // The layout starts out clean so that a test can see an edit make it dirty.
    content.layout_dirty = false;
    content.anchor = {anchor, true};
    content.focus = {focus, true};
    return spawn_box(std::move(content));
  }

  // The box must exist, since nothing is checked before the dereference.
  const TextBoxContent& box(quillmere::core::Entity entity) const { return *world.world.get<TextBoxContent>(entity).get(); }
  std::string display(quillmere::core::Entity entity) const { return blocks_to_plain_text(box(entity).blocks); }
  bool marked(quillmere::core::Entity entity) const {
    return world.changes.changed_entities_of<TextBoxContent>().contains(entity);
  }

  quillmere::utils::ManualClock clock{1'000'000};
  quillmere::core::WorldContext world;
};

}  // namespace text_test
