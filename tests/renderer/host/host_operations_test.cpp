// The host's operations for the application: commands an element builds against the world, and changes only
// this client sees, which are neither committed nor kept for undo.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history_fixture.hpp"

namespace quillmere::renderer::history_test {
namespace {

// A state of an element that only this client draws.
struct ShownHere {
  // Defaulting to 0 matters little here: the tests always give a value, so the equality check can
  // tell a stored component from a default one.
  int value = 0;
  friend bool operator==(const ShownHere&, const ShownHere&) = default;
};

// Adds to the history fixture a builder whose result the tests can follow: the caller passes a
// vector and finds in it the entity that was reserved when the host ran the builder.
class HostAppOperations : public HistoryTest {
 protected:
  // The commands that add one note under an entity the world hands out, as an element's builder makes them.
  Host::CommandBuilder spawn_builder(std::vector<core::Entity>& spawned) {
    // The lambda holds `spawned` by reference, so the vector has to outlive the call that runs the
    // builder.
    return [&spawned](core::WorldContext& world) {
      // The builder returns only commands, so the entity is noted here as soon as it is reserved;
      // the test has no other handle on it.
      const core::Entity entity = world.reserve_entity_id();
      spawned.push_back(entity);
      std::vector<core::WorldCommand> commands;
      commands.emplace_back(core::WorldCommand::Spawn{
          entity,
          {json{{"type", "note"}, {"text", "built"}},
           core::transform_to_json(core::Transform{{10.0f, 20.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}),
           core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {100.0f, 50.0f}})}});
      return commands;
    };
  }
};

// The spawn and its three components must form a single commit and a single history entry, so that
// one undo removes the whole entity and not just a part of it.
TEST_F(HostAppOperations, BuiltCommandsSpawnUnderThisClientsWireIdsAsOneUndoableStep) {
  std::vector<core::Entity> spawned;
  host->apply_built_commands(spawn_builder(spawned));
  host->flush_events();

  ASSERT_EQ(spawned.size(), 1u);
  ASSERT_TRUE(world().world.contains(spawned[0]));
  const auto wire = world().mapped_wire_id(spawned[0]);
  ASSERT_TRUE(wire) << "the spawn was given a wire id of this client's range";
  EXPECT_EQ(world().entity_for_wire_id(*wire), spawned[0]);
  EXPECT_EQ(note_of(spawned[0]).value("text", ""), "built");
  ASSERT_EQ(commits().size(), 1u);
  ASSERT_EQ(host->history().undo_list().size(), 1u);

  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(world().world.contains(spawned[0]));
}

// An empty command list must leave neither an empty commit nor an undo step that would do nothing
// when used.
TEST_F(HostAppOperations, ABuilderThatGivesNothingChangesNothing) {
  host->apply_built_commands([](core::WorldContext&) { return std::vector<core::WorldCommand>{}; });
  host->flush_events();
  EXPECT_TRUE(commits().empty());
  EXPECT_FALSE(host->history().can_undo());
}

TEST_F(HostAppOperations, LocalChangesAreNeitherCommittedNorKeptForUndo) {
  const core::Entity entity = note("stored");
  // Events from making the note are flushed and dropped, and the undo depth is noted, so the
  // checks below measure the local changes alone.
  host->flush_events();
  host.recorder.clear();
  const std::size_t steps = host->history().undo_list().size();

  // Two routes are covered: a typed component that only this client has, and a JSON component that
  // replaces the text of the stored note.
  EXPECT_TRUE(host->set_local_component(entity, ShownHere{4}));
  EXPECT_TRUE(host->set_component_locally(entity, json{{"type", "note"}, {"text", "seen here"}}));
  host->flush_events();

  ASSERT_TRUE(host->world_state().get<ShownHere>(entity));
  EXPECT_EQ(*host->world_state().get<ShownHere>(entity), ShownHere{4});
  EXPECT_EQ(note_of(entity).value("text", ""), "seen here");
  EXPECT_TRUE(commits().empty());
  EXPECT_EQ(host->history().undo_list().size(), steps);

  // The result tells whether there was a component to remove, so the second call on the same
  // entity gives false.
  EXPECT_TRUE(host->remove_local_component<ShownHere>(entity));
  EXPECT_FALSE(host->remove_local_component<ShownHere>(entity)) << "nothing left to take off";
  const core::Entity gone = world().spawn();
  (void)world().despawn(gone);
  EXPECT_FALSE(host->set_local_component(gone, ShownHere{1})) << "an entity that is not alive takes nothing";
}

TEST_F(HostAppOperations, APlugInsOwnChangeAsksForAFrameOnlyWhenItSaysSo) {
  (void)host->take_redraw_request();
  int runs = 0;
  // The comma operator counts the run first and then returns the flag. The count of 2 below shows
  // that the callback ran even when it answered false.
  EXPECT_FALSE(host->change_world_locally([&](core::WorldContext&) { return ++runs, false; }));
  EXPECT_FALSE(host->redraw_requested());
  EXPECT_TRUE(host->change_world_locally([&](core::WorldContext&) { return ++runs, true; }));
  EXPECT_EQ(runs, 2);
  // Taking the request also resets it, so a second take gives false.
  EXPECT_TRUE(host->take_redraw_request());
  EXPECT_FALSE(host->take_redraw_request()) << "the request was taken";
}

}  // namespace
}  // namespace quillmere::renderer::history_test
