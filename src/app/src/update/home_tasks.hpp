#pragma once

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/task.hpp"

// The reloads that every board- or project-changing handler ends with.
namespace kavelo::app {

// `load_boards` with the API base of now and a copy of the session's token.
Task refresh_boards(const SessionState& session);
// `load_projects` likewise.
Task refresh_projects(const SessionState& session);

}  // namespace kavelo::app
