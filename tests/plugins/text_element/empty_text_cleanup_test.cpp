// A free-standing text left empty when its editing ends goes, as one undoable deletion; text that is part of
// another element, still edited, locked or holding text stays, and the other ended edits are left for the
// systems that follow.

#include "quillmere/plugins/text_element/system/empty_text_cleanup.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"

namespace {

using namespace quillmere;
using core::Entity;
using nlohmann::json;
using plugins::text_element::EmptyTextCleanup;

// Holds a world, an interaction state and the system under test, so a test can note ended edits,
// run the cleanup once and read back what is left. Each test makes its own, so no notes or actions
// carry over.
struct CleanupFixture {
  core::WorldContext world;
  core::InteractionState interaction;
  EmptyTextCleanup cleanup;

  Entity text(const std::string& typed) {
    const Entity entity = world.spawn();
    // Goes through the content factory with a record of the same type that the undo step is later
    // expected to hold, including the position.
    const json record{{"type", "text.content"}, {"text", typed}, {"x", 10.0f}, {"y", 20.0f}, {"width", 200.0f},
                      {"fontSize", 16}};
    EXPECT_TRUE(quillmere::plugins::text::TextBoxContentFactory{}.create(world, entity, record).has_value());
    return entity;
  }
  // Reads the notes still waiting after a run. A world without the resource counts as having none,
  // so this also works before anything was noted.
  std::vector<Entity> ended() const {
    const auto* edited = world.resource<core::EditedEntities>();
    return edited != nullptr ? edited->entities : std::vector<Entity>{};
  }
  std::vector<json> actions() const {
    const auto* pending = world.resource<core::PendingCommitActions>();
    return pending != nullptr ? pending->actions : std::vector<json>{};
  }
};

TEST(EmptyTextCleanup, AnEmptyTextGoesAsOneUndoableDeletionAndLeavesTheSelection) {
  CleanupFixture f;
  const Entity empty = f.text("");
  f.interaction.selection = {empty};
  // The cleanup works from these notes, so a text has to be noted before the run to be considered.
  core::note_editing_ended(f.world, empty);
  f.cleanup.run(f.world, &f.interaction);

  EXPECT_FALSE(f.world.world.contains(empty));
  // The deleted entity must leave the selection as well, or the selection would name something no
  // longer in the world.
  EXPECT_TRUE(f.interaction.selection.empty());
  // The note is used up with the deletion, so later systems do not meet an entity that is gone.
  EXPECT_TRUE(f.ended().empty());
  const auto actions = f.actions();
  ASSERT_EQ(actions.size(), 1u);
  const json& forward = actions[0].at("forward");
  ASSERT_EQ(forward.size(), 1u);
  EXPECT_EQ(forward[0].at("type"), "despawn");
  EXPECT_EQ(forward[0].at("entity"), empty.to_bits());
  // Undo brings the same text box back where it was.
  const json& inverse = actions[0].at("inverse");
  ASSERT_EQ(inverse.size(), 1u);
  EXPECT_EQ(inverse[0].at("type"), "spawn");
  const json& record = inverse[0].at("components").at(0);
  EXPECT_EQ(record.at("type"), "text.content");
  EXPECT_FLOAT_EQ(record.at("x").get<float>(), 10.0f);
  EXPECT_FLOAT_EQ(record.at("y").get<float>(), 20.0f);
}

TEST(EmptyTextCleanup, WhatIsNotAnEmptyFreeTextStaysAndWaitsForTheNextSystems) {
  CleanupFixture f;
  const Entity typed = f.text("Привет");
  const Entity blank = f.text("  ");
  const Entity locked = f.text("");
  (void)f.world.insert_component(locked, core::Locked{});
  const Entity still_edited = f.text("");
  // Noted as ended yet being edited again: the current flag wins over the note.
  f.world.get_mut<core::text::TextBoxContent>(still_edited)->is_editing = true;
  const Entity owner = f.world.spawn();
  // Empty like the first test's text, but the parent makes it part of another element, so it
  // stays.
  const Entity label = f.text("");
  (void)f.world.insert_component(label, core::Parent{owner});
  // Despawned before the run, so its note points at nothing. The cleanup must pass over it and
  // leave the note in place.
  const Entity gone = f.world.spawn();
  (void)f.world.despawn(gone);
  for (const Entity entity : {typed, blank, locked, still_edited, label, gone}) core::note_editing_ended(f.world, entity);

  f.cleanup.run(f.world, &f.interaction);

  EXPECT_FALSE(f.world.world.contains(blank));  // white space alone shows nothing either
  for (const Entity entity : {typed, locked, still_edited, label}) EXPECT_TRUE(f.world.world.contains(entity));
  // The remaining notes keep the order they were made in; just the deleted blank text is taken
  // out.
  EXPECT_EQ(f.ended(), (std::vector<Entity>{typed, locked, still_edited, label, gone}));
  // The one action belongs to the blank text, so the entities passed over add nothing to the
  // history.
  EXPECT_EQ(f.actions().size(), 1u);
}

TEST(EmptyTextCleanup, AnEntityEndedTwiceGoesOnceAndNothingEndedDoesNothing) {
  CleanupFixture f;
  // Runs before any edit was noted and without an interaction state; both must be accepted.
  f.cleanup.run(f.world, nullptr);
  EXPECT_TRUE(f.actions().empty());
  const Entity empty = f.text("");
  core::note_editing_ended(f.world, empty);
  // The second note names an entity the first one already causes to be deleted. It must not add a
  // second deletion, and both notes have to go.
  core::note_editing_ended(f.world, empty);
  f.cleanup.run(f.world, nullptr);
  EXPECT_FALSE(f.world.world.contains(empty));
  EXPECT_EQ(f.actions().size(), 1u);
  EXPECT_TRUE(f.ended().empty());
}

}  // namespace
