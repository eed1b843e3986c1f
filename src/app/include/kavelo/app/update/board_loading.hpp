#pragma once

#include <optional>
#include <string>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/update/task.hpp"

// The background work a board needs when its tab becomes the shown one.
namespace kavelo::app {

// Loads a board's source with the board API settings the loader reads itself, blocking the calling pool
// thread until it is there or has failed.
BoardSourceLoader service_board_source_loader();

// `prefetch_board` while the board's engine is not built yet, and always `load_member_avatars`: one or two
// jobs in one batch.
Task ensure_board_loading(SharedBoardState& shared, const std::string& board_id,
                          const std::optional<std::string>& token);

}  // namespace kavelo::app
