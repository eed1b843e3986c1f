/*
 * Turns sharing state into dropdown contents and a picked row back into a message. Row index and
 * role or access number are the same value throughout: the lists run from 0 up to a highest value,
 * and the picks send the index back as the number. Inserting or reordering a row would therefore
 * change what gets sent.
 */
#include "kavelo/app/view/share_dialog_rules.hpp"

#include <algorithm>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/texts/share_dialog_texts.hpp"

namespace kavelo::app {
namespace {

namespace share_text = texts::share;

constexpr std::uint8_t kEditorRole = 1;
constexpr std::uint8_t kOwnerRole = 2;
constexpr std::uint8_t kHighestAccess = 2;

// Clamps while the index is still signed, so -1 gives 0 instead of wrapping to 255 in the cast.
std::uint8_t role_index_clamped(std::int32_t index, std::uint8_t highest) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(index, 0, highest));
}

std::vector<std::string> role_options(std::uint8_t highest) {
  std::vector<std::string> out;
  // The bound is inclusive, so highest must stay below 255, where the 8-bit counter would wrap and
  // the loop never end.
  for (std::uint8_t role = 0; role <= highest; ++role) out.emplace_back(member_role_label(role));
  return out;
}

}  // namespace

RolePick invite_role_pick(const ShareState& share) {
  // Offers roles 0 and 1 only; a stored 2 is shown as row 1.
  return {role_options(kEditorRole), std::min<std::size_t>(share.invite_role, kEditorRole)};
}

Message invite_role_picked(std::int32_t index) {
  // The comparison itself yields the role: index 1 gives 1, and anything else, -1 and 2 included,
  // gives 0.
  return Message(std::in_place_type<msg::InviteRoleSelected>,
                 msg::InviteRoleSelected{static_cast<std::uint8_t>(index == kEditorRole)});
}

RolePick link_access_pick(const ShareState& share) {
  std::vector<std::string> options;
  for (std::uint8_t access = 0; access <= kHighestAccess; ++access) options.emplace_back(link_access_label(access));
  return {std::move(options), std::min<std::size_t>(share.link_access, kHighestAccess)};
}

Message link_access_picked(std::int32_t index) {
  return Message(std::in_place_type<msg::SetLinkAccess>, msg::SetLinkAccess{role_index_clamped(index, kHighestAccess)});
}

bool member_role_editable(const ShareMemberRow& member) { return member.role != kOwnerRole; }

RolePick member_role_pick(const ShareMemberRow& member) {
  // Unlike the invitation list, this one includes the owner role, so a member with role 2 has a
  // row to show as selected.
  return {role_options(kOwnerRole), std::min<std::size_t>(member.role, kOwnerRole)};
}

Message member_role_picked(const std::string& user_id, std::int32_t index) {
  return Message(std::in_place_type<msg::ChangeMemberRole>, msg::ChangeMemberRole{user_id, role_index_clamped(index, kOwnerRole)});
}

std::string_view copy_link_text(bool copied) { return copied ? share_text::kCopied : share_text::kCopyPublicLink; }
std::string_view copy_embed_text(bool copied) { return copied ? share_text::kCopied : share_text::kCopyEmbedCode; }
std::string_view embed_toggle_text(bool open) { return open ? share_text::kHideEmbed : share_text::kShowEmbed; }

}  // namespace kavelo::app
