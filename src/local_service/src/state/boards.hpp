#pragma once

#include <tuple>

#include <nlohmann/json.hpp>

#include "state/model.hpp"

// Boards: their records in the lists, their archives. State's own methods on boards (`board`, `board_list`,
// `create_board`, `set_title`, `set_view`, `delete_board`, `toggle_board_favorite`, `export_board`,
// `import_board`) are declared in state/state.hpp and defined in state/boards.cpp.
namespace kavelo::local_service {

// Creation order, as far as the timestamps tell it; the id decides between equal ones.
template <typename Item>
bool created_before(const Item* left, const Item* right) {
  return std::tie(left->created_at, left->id) < std::tie(right->created_at, right->id);
}

// The board as one archive in the seed format: title, settings, snapshot and events.
nlohmann::json board_archive(const Board& board);

}  // namespace kavelo::local_service
