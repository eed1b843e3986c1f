/*
 * Checks two pieces of per-board state kept in the UI slots. Member avatars are stored under the
 * board's id whether or not that board is loaded, and a loaded board's world receives them too.
 * Shared playback is a set of ids that one message both adds to and removes from.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "kavelo/app/board/board_operations.hpp"

namespace kavelo::app::test {
namespace {

class MemberHandlersTest : public UpdateTest {};

TEST_F(MemberHandlersTest, AvatarsAreKeptForALaterBuildAndReplaceThoseOfALoadedBoard) {
  EXPECT_TRUE(send<msg::MemberAvatarsLoaded>(std::string("b1"),
                                             std::map<std::string, std::string>{{"u1", "https://p/1.png"}})
                  .is_none());
  ASSERT_TRUE(slots().pending_member_avatars.contains("b1"));
  EXPECT_EQ(slots().pending_member_avatars.at("b1").at("u1"), "https://p/1.png");

  FixtureBoard board("b1");
  auto& host = register_board(slots(), board);
  // Now the board is registered, so the same message must reach its world as well as the table.
  send<msg::MemberAvatarsLoaded>(std::string("b1"), std::map<std::string, std::string>{{"u2", "https://p/2.png"}});
  const auto* given = host.world.resources.get<BoardMemberAvatars>();
  ASSERT_NE(given, nullptr);
  // Only "u2" remains: a new map replaces the old one and is not merged with it.
  EXPECT_EQ(given->urls, (std::map<std::string, std::string, std::less<>>{{"u2", "https://p/2.png"}}));
  EXPECT_EQ(slots().pending_member_avatars.at("b1").size(), 1u) << "the table holds the newer map only";
}

TEST_F(MemberHandlersTest, SharingToggles) {
  send<msg::ToggleSharedPlayback>(std::uint64_t{42});
  EXPECT_TRUE(slots().shared_playback_set.contains(42));
  // The same id sent a second time takes it out again.
  send<msg::ToggleSharedPlayback>(std::uint64_t{42});
  EXPECT_FALSE(slots().shared_playback_set.contains(42));
}

}  // namespace
}  // namespace kavelo::app::test
