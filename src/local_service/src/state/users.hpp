#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/model.hpp"

// Users and their sessions: logins, tokens, names, passwords, the directory and colour lists. State's own
// methods on them are declared in state/state.hpp and defined in state/users.cpp.
namespace kavelo::local_service {

// Whether `needle` starts `text` at its start or right after one of `separators`.
bool starts_a_part(std::string_view text, std::string_view needle, std::string_view separators);

// Characters (code points) of the query that say something: the separators of an address say nothing,
// and every address holds them.
std::size_t telling_characters(std::string_view query);

// Whether the ASCII-lowered `needle` starts one of the user's names (or a word in them) or a part of their
// address, ASCII case ignored.
bool user_matches_query(const User& user, std::string_view needle);

// {"custom": [], "recent": []}: the colour lists of a user who kept none.
nlohmann::json empty_color_preferences();

}  // namespace kavelo::local_service
