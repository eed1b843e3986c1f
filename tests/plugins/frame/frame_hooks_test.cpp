/*
 * Checks how a frame and its title entity stay tied together when either is created, lost, edited,
 * listed or deleted. The tie runs both ways: the Frame records its title entity, and the title
 * leads back to its frame. Committed text flows from the title's text box into the Frame, while a
 * redirected edit answers with a frame object and leaves the Frame alone. Some tests register a
 * second factory in a component registry and use it on frames made by the fixture's factory, which
 * works because the frame's state is in the world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/follower.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
namespace ct = core::text;

using FrameHooks = testing::FrameWorld;

// Imitates a text commit from outside: new blocks plus the raised flag that child_changed looks
// for. The text box is dereferenced unchecked, so the title must have one.
void commit_external_text(core::WorldContext& world, Entity title, std::string_view text) {
  auto content = world.get_mut<ct::TextBoxContent>(title);
  content->blocks = text_blocks_from_lines(text);
  content->rich_content_replaced = true;
}

TEST_F(FrameHooks, EnsureTitleKeepsAValidTitleAndReplacesALostOne) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Kept"}, {"width", 100}, {"height", 60}});
  const Entity title = title_of(entity);
  EXPECT_EQ(ensure_frame_title(world, entity), title);
  EXPECT_EQ(titles_of(entity), 1);

  ASSERT_TRUE(world.despawn(title));
  // Creating the frame may have left marks of its own; clearing them ties the Frame mark checked
  // at the end to the replacement.
  world.changes.clear();
  const auto replaced = ensure_frame_title(world, entity);

  ASSERT_TRUE(replaced);
  EXPECT_NE(*replaced, title);
  EXPECT_EQ(title_of(entity), *replaced);
  EXPECT_EQ(title_text(*replaced), "Kept");
  // The new title box takes its width of 100 from the frame, while its height is 40 although the
  // frame is 60 high.
  EXPECT_EQ(*world.get<core::BoundingBox>(*replaced), (core::BoundingBox{{0, 0}, {100, 40}}));
  EXPECT_TRUE(world.changes.changed_entities_of<Frame>().contains(entity));
}

TEST_F(FrameHooks, EnsureTitleNeedsAFrameWithBounds) {
  const Entity plain = world.spawn();
  EXPECT_EQ(ensure_frame_title(world, plain), std::nullopt);
  const Entity unbounded = create(json{{"type", "frame"}});
  // With the old title gone the call can't simply answer with it, so the missing bounds decide the
  // result.
  ASSERT_TRUE(world.despawn(title_of(unbounded)));
  ASSERT_TRUE(world.remove_component<core::BoundingBox>(unbounded));
  // The entity count is compared around the call to show that a refused title leaves no half-made
  // entity behind.
  const std::size_t live = world.world.size();
  EXPECT_EQ(ensure_frame_title(world, unbounded), std::nullopt);
  EXPECT_EQ(world.world.size(), live);
}

TEST_F(FrameHooks, RemoteCommandGivesTheFrameATitleThroughTheRegistry) {
  auto registry = core::ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<FrameFactory>());
  const Entity entity = create(json{{"type", "frame"}});
  ASSERT_TRUE(world.despawn(title_of(entity)));

  // The command is announced here, not applied: the entity already has its Frame, so the title
  // that appears must come from the factory's reaction to the notification.
  registry.notify_command_applied(world, core::WorldCommand::SetComponent{entity, json{{"type", "frame"}}});

  EXPECT_EQ(titles_of(entity), 1);
  EXPECT_TRUE(title_entity_is_valid(world, entity, title_of(entity)));
}

TEST_F(FrameHooks, CommittedTitleTextBecomesTheTitle) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Old"}});
  const Entity title = title_of(entity);
  // The line break has to survive the way from text blocks back to the plain title string.
  commit_external_text(world, title, "New\nname");
  world.changes.clear();

  factory.child_changed(world, entity, title);

  EXPECT_EQ(frame_of(entity).title, "New\nname");
  // Taking the text lowers the flag, so one commit isn't taken a second time by a later
  // child_changed.
  EXPECT_FALSE(world.get<ct::TextBoxContent>(title)->rich_content_replaced);
  EXPECT_TRUE(world.changes.changed_entities_of<Frame>().contains(entity));
}

TEST_F(FrameHooks, TitleTextIsTakenOnlyAfterAnExternalCommitOfTheFramesOwnTitle) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Old"}});
  const Entity title = title_of(entity);
  // The blocks change but the flag stays down, as while someone is still typing, so the frame must
  // keep "Old".
  world.get_mut<ct::TextBoxContent>(title)->blocks = text_blocks_from_lines("Typed");
  factory.child_changed(world, entity, title);
  EXPECT_EQ(frame_of(entity).title, "Old");

  const Entity other = create(json{{"type", "frame"}, {"title", "Other"}});
  // Now the flag is up, but the call names a frame that doesn't own this title. Ownership has to
  // be checked before the text is taken.
  commit_external_text(world, title, "Stolen");
  factory.child_changed(world, other, title);
  EXPECT_EQ(frame_of(other).title, "Other");
  // The refused call must leave the flag raised, or the owning frame could no longer pick up the
  // commit.
  EXPECT_TRUE(world.get<ct::TextBoxContent>(title)->rich_content_replaced);
}

TEST_F(FrameHooks, TitleNamesItsFrame) {
  const Entity entity = create(json{{"type", "frame"}});
  EXPECT_EQ(factory.container_of(world, title_of(entity)), entity);
  // The lookup goes from title to frame; the frame itself has no container here.
  EXPECT_EQ(factory.container_of(world, entity), std::nullopt);
}

TEST_F(FrameHooks, TitleEditAnswersTheFrameWithTheTypedTitleAndWritesNothing) {
  const Entity entity = create(json{{"type", "frame"}, {"title", "Old"}, {"notes", "n"}});
  const Entity title = title_of(entity);
  world.get_mut<ct::TextBoxContent>(title)->blocks = text_blocks_from_lines("Typed");
  // The expected answer is the whole written frame with just the title swapped, so losing another
  // field such as the notes would fail the comparison.
  json expected = written(entity);
  expected["title"] = "Typed";

  EXPECT_EQ(factory.redirect_child_change(world, entity, title), expected);
  // The typed text appears in the answer while the stored title is still the old one.
  EXPECT_EQ(frame_of(entity).title, "Old");
}

TEST_F(FrameHooks, TitleEditOfAnythingButTheTitleIsNone) {
  const Entity entity = create(json{{"type", "frame"}});
  const Entity stranger = world.spawn();
  // The stranger gets a text box so that it is turned down for not being this frame's title, not
  // for lacking text. The other two candidates are another frame's title and the frame itself.
  ASSERT_TRUE(world.insert_component(stranger, ct::TextBoxContent(10.0f)));
  const Entity other_title = title_of(create(json{{"type", "frame"}}));

  EXPECT_EQ(commit_title_edit(world, entity, stranger), std::nullopt);
  EXPECT_EQ(commit_title_edit(world, entity, other_title), std::nullopt);
  EXPECT_EQ(commit_title_edit(world, entity, entity), std::nullopt);
}

TEST_F(FrameHooks, DependentsAreTitleThenMembersThenFollowers) {
  const Entity entity = create(json{{"type", "frame"}});
  const Entity other = create(json{{"type", "frame"}});
  const Entity member = world.spawn();
  const Entity follower = world.spawn();
  // Both a member and a follower of the frame, so it is expected twice, once in each group.
  const Entity both = world.spawn();
  const Entity elsewhere = world.spawn();
  ASSERT_TRUE(world.insert_component(member, FrameContent{entity}));
  ASSERT_TRUE(world.insert_component(both, FrameContent{entity}));
  // Belongs to another frame and must not be listed, which shows that membership is matched by
  // frame.
  ASSERT_TRUE(world.insert_component(elsewhere, FrameContent{other}));
  ASSERT_TRUE(world.insert_component(follower, core::Follower{entity}));
  ASSERT_TRUE(world.insert_component(both, core::Follower{entity}));

  const std::vector<Entity> dependents = factory.dependent_entities(world, entity);

  // One title, two members and two followers make 5. The check is fatal because the lines below
  // index into the list.
  ASSERT_EQ(dependents.size(), 5u);
  EXPECT_EQ(dependents[0], title_of(entity));
  // The pairs are compared in order, so a changed order inside a group fails as well as a mixed-up
  // group.
  EXPECT_EQ((std::vector<Entity>{dependents[1], dependents[2]}), (std::vector<Entity>{member, both}));
  EXPECT_EQ((std::vector<Entity>{dependents[3], dependents[4]}), (std::vector<Entity>{follower, both}));
  EXPECT_TRUE(factory.dependent_entities(world, member).empty());
}

TEST_F(FrameHooks, AnElementThatIsNoFrameHasNoDependents) {
  const Entity leader = world.spawn();
  const Entity follower = world.spawn();
  // The leader does have a follower, so an empty answer shows that the factory checks for a Frame
  // before it gathers followers.
  ASSERT_TRUE(world.insert_component(follower, core::Follower{leader}));
  EXPECT_TRUE(factory.dependent_entities(world, leader).empty());
}

TEST_F(FrameHooks, DeletingTheFrameTakesItsTitleAndMembers) {
  auto registry = core::ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<FrameFactory>());
  const Entity entity = create(json{{"type", "frame"}});
  const Entity title = title_of(entity);
  const Entity member = world.spawn();
  // Has no link to the frame and must survive, so the test also catches a delete that takes too
  // much.
  const Entity outside = world.spawn();
  ASSERT_TRUE(world.insert_component(member, FrameContent{entity}));

  core::delete_entity_tree(world, registry, entity);

  EXPECT_FALSE(world.world.contains(entity));
  EXPECT_FALSE(world.world.contains(title));
  EXPECT_FALSE(world.world.contains(member));
  EXPECT_TRUE(world.world.contains(outside));
}

TEST_F(FrameHooks, RegistryWritesTheWholeElementAsOneFrameObject) {
  auto registry = core::ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<FrameFactory>());
  const Entity entity = create(json{{"type", "frame"}, {"title", "Solo"}});

  const std::vector<json> components = registry.serialize_entity(world, entity);

  // The frame is spread over several components in the world, such as its bounds and border, yet
  // the saved element must hold a single object, equal to the factory's own output.
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0], written(entity));
}

}  // namespace
}  // namespace quillmere::plugins::frame
