// The hooks by which the select tool and the host keep members with their containers: snapping while a
// container is dragged, the selection frame after the layout moved it, the selection events, the stacking
// veto and the refresh after deletions.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;

// Checks the layout plug-in's answers to the select tool and the host, first by calling
// LayoutPlugin directly on a bare world, then against a host that has the plug-in installed. The
// first fixture builds containers and members from their layout components alone, and the
// stale-frame test steers the answer through the world's change record. The deletion fixture gives
// its elements boxes, sends despawn commands through the host and reads the same change record to
// see which containers were marked. Both parts clear the record before the step under test, so
// that marks left by the set-up cannot answer for it.
class LayoutHookWorld : public ::testing::Test {
 protected:
  Entity container() {
    const Entity entity = world.spawn();
    LayoutContainer settings;
    settings.mode = LayoutMode::grid;
    (void)world.insert_component(entity, settings);
    return entity;
  }
  Entity member(Entity of) {
    const Entity entity = world.spawn();
    LayoutItem item;
    item.container = of;
    (void)world.insert_component(entity, item);
    return entity;
  }
  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction}; }
  bool moves_with(std::vector<Entity> dragged, Entity candidate) {
    auto call = context();
    return plugin.moves_with(call, dragged, candidate);
  }
  bool previews_stale(std::vector<Entity> selection) {
    auto call = context();
    return plugin.previews_stale(call, selection);
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  LayoutPlugin plugin;
};

// A candidate moves along only if its own LayoutItem names an entity that is in the dragged list
// and still has a LayoutContainer; the cases below take these conditions away one at a time.
TEST_F(LayoutHookWorld, ADraggedContainersMembersAreNoSnapTargets) {
  const Entity c = container();
  const Entity inside = member(c);
  const Entity other = member(container());
  const Entity plain = world.spawn();
  // The container stands second in the list, so the hook has to look past the plain entity in
  // front of it.
  EXPECT_TRUE(moves_with({plain, c}, inside));
  EXPECT_FALSE(moves_with({c}, other));
  EXPECT_FALSE(moves_with({c}, plain));
  EXPECT_FALSE(moves_with({inside}, member(c))) << "a dragged member takes no sibling along";
  (void)world.remove_component<LayoutContainer>(c);
  // The LayoutItem of inside still names c, which is still being dragged; only the LayoutContainer
  // on c is gone, so comparing ids alone would give the wrong answer.
  EXPECT_FALSE(moves_with({c}, inside)) << "the membership names no container any more";
}

// The frame counts as stale when a selected container or member has a changed transform or box, or
// was just created.
TEST_F(LayoutHookWorld, TheSelectionFrameIsStaleAfterTheLayoutMovedASelectedMember) {
  const Entity c = container();
  const Entity m = member(c);
  const Entity plain = world.spawn();
  // Creation counts as a change too, as the last case shows, so any marks from the set-up must go
  // before the first check.
  world.changes.clear();
  EXPECT_FALSE(previews_stale({m, c, plain}));

  world.changes.mark_changed<core::Transform>(plain);
  EXPECT_FALSE(previews_stale({m, plain})) << "a plain element's own moves are the select tool's";
  // The mark on plain is still in the record here, but the next selection leaves plain out, so the
  // true answer comes from the member alone.
  world.changes.mark_changed<core::Transform>(m);
  EXPECT_TRUE(previews_stale({m}));
  // Changes are on record, yet an empty selection has no frame that could be stale.
  EXPECT_FALSE(previews_stale({}));

  world.changes.clear();
  world.changes.mark_changed<core::BoundingBox>(c);
  EXPECT_TRUE(previews_stale({plain, c}));
  world.changes.clear();
  // With the record cleared, creation is the only mark on the member; no transform change is
  // needed for a true answer.
  world.changes.mark_created(m);
  EXPECT_TRUE(previews_stale({m}));
}

// The two hooks differ in reach: manages_any answers for containers only, while
// suppresses_selection_update answers for members as well. One matching entity in the list is
// enough for either.
TEST_F(LayoutHookWorld, ContainersVetoRestackingAndLayoutsSuppressSelectionEvents) {
  const Entity c = container();
  const Entity m = member(c);
  const Entity plain = world.spawn();
  // This entity gets the type name "layout" but no LayoutContainer, and manages_any must accept it
  // by that name alone.
  const Entity named = world.spawn();
  (void)world.insert_component(named, core::EntityType{"layout"});
  const std::vector<Entity> with_container{plain, c};
  const std::vector<Entity> with_member{plain, m};
  const std::vector<Entity> only_plain{plain};
  const std::vector<Entity> only_named{named};
  EXPECT_TRUE(plugin.manages_any(world, with_container));
  EXPECT_TRUE(plugin.manages_any(world, only_named));
  EXPECT_FALSE(plugin.manages_any(world, with_member)) << "members are stacked like any element";
  EXPECT_FALSE(plugin.manages_any(world, only_plain));
  EXPECT_TRUE(plugin.suppresses_selection_update(world, with_container));
  EXPECT_TRUE(plugin.suppresses_selection_update(world, with_member));
  EXPECT_FALSE(plugin.suppresses_selection_update(world, only_plain));
}

class LayoutDeletionHost : public ::testing::Test {
 protected:
  LayoutDeletionHost() : host(options()) {}
  // Static because it runs in the constructor's initializer list, while host is still being built
  // from its result.
  static kavelo::test::TestHostOptions options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<LayoutPlugin>());
    return options;
  }
  Entity box() { return kavelo::test::spawn_box(host->world, 0, 0, 10, 10); }
  Entity container() {
    const Entity entity = box();
    LayoutContainer settings;
    settings.mode = LayoutMode::grid;
    (void)host->world.insert_component(entity, settings);
    return entity;
  }
  Entity member(Entity of) {
    const Entity entity = box();
    LayoutItem item;
    item.container = of;
    (void)host->world.insert_component(entity, item);
    return entity;
  }
  // Sends all the despawns as one batch. The record is cleared just before, so refreshed()
  // afterwards speaks of this batch only and not of the inserts that built the scene.
  void despawn(std::vector<Entity> entities) {
    std::vector<core::WorldCommand> commands;
    for (const Entity entity : entities) commands.emplace_back(core::WorldCommand::Despawn{entity});
    host->world.changes.clear();
    host->apply_commands(std::move(commands));
  }
  bool refreshed(Entity container) const {
    return host->world.changes.changed_entities_of<LayoutContainer>().contains(container);
  }

  kavelo::test::TestHost host;
  // A second instance beside the one the host owns; it is asked affected_by_delete directly, while
  // the despawns go through the host's own.
  LayoutPlugin plugin;
};

TEST_F(LayoutDeletionHost, DeletingMembersRefreshesEachContainerThatLostOne) {
  const Entity first = container();
  const Entity second = container();
  const Entity untouched = container();
  const Entity a = member(first);
  const Entity b = member(first);
  const Entity c = member(second);
  // Gives the untouched container a member that stays, so that it is left alone because it lost
  // nothing and not because it is empty.
  member(untouched);
  const std::vector<Entity> going{a, b, c};
  // Asked before anything is deleted, while the memberships can still be read. Three members go,
  // but a and b share a container, so the answer has two entries.
  const std::vector<Entity> affected = plugin.affected_by_delete(host->world, going);
  EXPECT_EQ(affected.size(), 2u) << "each container once";

  despawn({a});
  EXPECT_TRUE(refreshed(first));
  EXPECT_FALSE(refreshed(untouched));
  despawn({b, c});
  EXPECT_TRUE(refreshed(first)) << "the last member gone";
  EXPECT_TRUE(refreshed(second));
  EXPECT_FALSE(host->world.world.contains(b));
}

// A refresh is for containers that lose a member and live on, so a deleted container is not in the
// answer, even when one of its members goes in the same batch.
TEST_F(LayoutDeletionHost, DeletingAContainerRefreshesNothing) {
  const Entity c = container();
  const Entity m = member(c);
  const std::vector<Entity> going{c};
  EXPECT_TRUE(plugin.affected_by_delete(host->world, going).empty());
  despawn({c});
  EXPECT_FALSE(host->world.world.contains(c));
  EXPECT_FALSE(refreshed(c));
  EXPECT_TRUE(host->world.world.contains(m)) << "members are elements of their own";

  const Entity gone = container();
  const Entity left = member(gone);
  // The deleted member names a container from the same batch. Marking that container would point
  // at an entity that no longer exists, so the whole set of changed containers must stay empty.
  despawn({gone, left});
  EXPECT_TRUE(host->world.changes.changed_entities_of<LayoutContainer>().empty())
      << "the container named by the deleted member went with it";
}

}  // namespace
}  // namespace quillmere::plugins::layout
