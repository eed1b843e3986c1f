/*
 * Checks how a client identity names its events, stamps its changes and gives new elements their
 * wire ids. Each test builds its own identity on a manual clock, so expected prefixes and stamps
 * are exact. The identity keeps its counter and last stamp between calls, so the expected values
 * depend on the order of the calls within a test.
 */
#include "quillmere/renderer/host/client_identity.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {
namespace {

TEST(ClientIdentity, EventIdsCountUpUnderThePrefixAndRestartWithANewOne) {
  utils::ManualClock clock(1'000);
  ClientIdentity identity(clock, 1'000);
  EXPECT_EQ(identity.event_prefix(), "3b9aca00");  // 1000 ms in nanoseconds, hexadecimal
  EXPECT_EQ(identity.next_event_id(), "3b9aca00:1");
  EXPECT_EQ(identity.next_event_id(), "3b9aca00:2");

  identity.set_identity(42, "peer");
  EXPECT_EQ(identity.stamps().actor, 42u);
  EXPECT_EQ(identity.stamps().last_hlc, 0u);
  EXPECT_EQ(identity.next_event_id(), "peer:1");
  // The counter holds the next number to hand out: after "peer:1" it reads 2.
  EXPECT_EQ(identity.event_counter(), 2u);
}

TEST(ClientIdentity, StampsComeAfterEveryStampSeen) {
  utils::ManualClock clock(1'000);
  ClientIdentity identity(clock, 1'000);
  EXPECT_EQ(identity.next_stamp().hlc, 1'000u);
  identity.observe_hlc(5'000);
  // The manual clock still stands at 1000, so this stamp comes from the observed 5000 plus one.
  EXPECT_EQ(identity.next_stamp().hlc, 5'001u);
  identity.observe_hlc(10);  // an older stamp leaves the clock
  EXPECT_EQ(identity.next_stamp().hlc, 5'002u);
}

TEST(ClientIdentity, NewElementsTakeWireIdsOfTheAnnouncedRange) {
  utils::ManualClock clock;
  ClientIdentity identity(clock, 0);
  core::WorldContext world;
  const core::Entity before = identity.allocate_element_entity(world);
  EXPECT_FALSE(world.mapped_wire_id(before)) << "no range before the service announces one";

  identity.set_id_ordinal(3);
  const core::Entity first = identity.allocate_element_entity(world);
  const core::Entity second = identity.allocate_element_entity(world);
  ASSERT_TRUE(world.mapped_wire_id(first));
  ASSERT_TRUE(world.mapped_wire_id(second));
  EXPECT_NE(*world.mapped_wire_id(first), *world.mapped_wire_id(second));
  EXPECT_EQ(identity.id_range().id_ordinal, 3u);
}

}  // namespace
}  // namespace quillmere::renderer
