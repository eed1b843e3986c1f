#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/view/home_rules.hpp"

// What the share dialog decides without a window: which roles each of its pick lists offers, which one is
// chosen, what a pick sends, and the texts that follow the dialog's state.
namespace kavelo::app {

struct ShareState;

// A pick list: its option texts in order and the chosen one's index.
struct RolePick {
  std::vector<std::string> options;
  std::size_t selected = 0;
  friend bool operator==(const RolePick&, const RolePick&) = default;
};

// An invitation gives viewer or editor, never owner: a stored role above editor shows editor.
RolePick invite_role_pick(const ShareState& share);
// Index 1 invites editors; any other index viewers.
Message invite_role_picked(std::int32_t index);

// The public link gives no access, viewer or editor.
RolePick link_access_pick(const ShareState& share);
// The index clamped into 0..2.
Message link_access_picked(std::int32_t index);

// The owner's role is shown as a text; every other member's can be changed or the member removed.
bool member_role_editable(const ShareMemberRow& member);
RolePick member_role_pick(const ShareMemberRow& member);
// The member's new role: the index clamped into 0..2.
Message member_role_picked(const std::string& user_id, std::int32_t index);

// "Скопировано!" for a while after copying, else the button's own text.
std::string_view copy_link_text(bool copied);
std::string_view copy_embed_text(bool copied);
// "Скрыть" while the embed section is open, "Показать" while it is closed.
std::string_view embed_toggle_text(bool open);

}  // namespace kavelo::app
