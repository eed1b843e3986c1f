/*
 * Checks the rules that turn a stored role or access number into a list of labels with a selected
 * position, and a picked position back into a message. Numbers outside the offered range are
 * accepted in both directions and end up on an offered level.
 */
#include "kavelo/app/view/share_dialog_rules.hpp"

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {
namespace {

TEST(ShareDialogRoles, InvitationsNeverGiveOwner) {
  ShareState share;
  share.invite_role = 2;  // not offered: shows as editor
  const RolePick pick = invite_role_pick(share);
  EXPECT_EQ(pick.options, (std::vector<std::string>{"Просмотр", "Редактор"}));
  EXPECT_EQ(pick.selected, 1U);
  share.invite_role = 0;
  EXPECT_EQ(invite_role_pick(share).selected, 0U);
  // Position 2 would be the owner, which invitations do not offer. It falls back to 0, the weakest
  // role, and is not clamped to its neighbour 1.
  for (const auto& [index, role] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{-1, 0}}) {
    Message m = invite_role_picked(index);
    ASSERT_NE(get_if<msg::InviteRoleSelected>(&m), nullptr);
    EXPECT_EQ(get_if<msg::InviteRoleSelected>(&m)->role, role) << index;
  }
}

TEST(ShareDialogRoles, LinkAccessIsClampedToItsThreeLevels) {
  ShareState share;
  share.link_access = 9;
  const RolePick pick = link_access_pick(share);
  EXPECT_EQ(pick.options, (std::vector<std::string>{"Нет доступа", "Просмотр", "Редактор"}));
  EXPECT_EQ(pick.selected, 2U);
  // Here the nearest end wins: -3 becomes 0 and 7 becomes 2.
  for (const auto& [index, access] : {std::pair{-3, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{7, 2}}) {
    Message m = link_access_picked(index);
    ASSERT_NE(get_if<msg::SetLinkAccess>(&m), nullptr);
    EXPECT_EQ(get_if<msg::SetLinkAccess>(&m)->access, access) << index;
  }
}

TEST(ShareDialogRoles, OwnerIsShownOthersArePicked) {
  ShareMemberRow owner;
  owner.role = 2;
  ShareMemberRow editor;
  editor.role = 1;
  EXPECT_FALSE(member_role_editable(owner));
  EXPECT_TRUE(member_role_editable(editor));
  // The list for a member does include the owner, unlike the one for invitations, so position 5
  // below clamps to 2.
  const RolePick pick = member_role_pick(editor);
  EXPECT_EQ(pick.options, (std::vector<std::string>{"Просмотр", "Редактор", "Владелец"}));
  EXPECT_EQ(pick.selected, 1U);
  Message m = member_role_picked("u7", 5);
  // The assertion ends the test on a wrong message type, before the pointer is dereferenced.
  ASSERT_NE(get_if<msg::ChangeMemberRole>(&m), nullptr);
  EXPECT_EQ(get_if<msg::ChangeMemberRole>(&m)->user_id, "u7");
  EXPECT_EQ(get_if<msg::ChangeMemberRole>(&m)->role, 2);
}

TEST(ShareDialogTexts, FollowTheState) {
  EXPECT_EQ(copy_link_text(false), "Копировать публичную ссылку");
  EXPECT_EQ(copy_link_text(true), "Скопировано!");
  EXPECT_EQ(copy_embed_text(false), "Копировать код");
  EXPECT_EQ(embed_toggle_text(true), "Скрыть");
  EXPECT_EQ(embed_toggle_text(false), "Показать");
}

}  // namespace
}  // namespace kavelo::app
