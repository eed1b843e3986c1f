#pragma once

#include <string>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/update/task.hpp"

namespace kavelo::app {

// The background job "prefetch_board": fetches the board's source into `shared` ahead of its build and
// answers BoardFetched, which changes nothing. `shared` must outlive the job (the process's instance does).
Job prefetch_board_job(SharedBoardState& shared, std::string board_id, BoardSourceLoader loader);

}  // namespace kavelo::app
