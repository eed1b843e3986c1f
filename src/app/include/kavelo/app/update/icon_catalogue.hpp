#pragma once

#include "kavelo/app/update/task.hpp"

// The icon and emoji catalogues of the insert panel. A set is loaded once per run: its manifest first,
// then its pictures with at most this many requests of a set in flight, one new request per answer.
namespace kavelo::app {

struct AppState;

inline constexpr std::size_t icon_requests_in_flight = 8;

// The manifest request of a set whose names have not arrived yet; none once they have. A request already
// under way is not detected, so choosing the set again before it answers asks again.
Task ensure_icon_catalogue(const AppState& state, bool emoji);

}  // namespace kavelo::app
