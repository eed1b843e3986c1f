#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "state/model.hpp"

// A board's members and what it shares: roles, the plain link's access and the embed token. State's own
// methods on them (`role_of`, `add_member`, `members`, `remove_member`, `set_membership_listener`,
// `set_link_access` and the embed tokens) are declared in state/state.hpp and defined in state/members.cpp.
namespace kavelo::local_service {

// "viewer", "editor" or "owner".
bool valid_role(std::string_view role);

// What a plain link may grant: "none", "viewer" or "editor".
bool valid_link_access(std::string_view access);

// {"user_id", "role"} and, for a known user, "username", "display_name" and "profile_picture_url" when set.
nlohmann::json member_record(const Member& member, const User* user);

}  // namespace kavelo::local_service
