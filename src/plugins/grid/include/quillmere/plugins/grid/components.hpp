#pragma once

#include <string_view>

namespace quillmere::plugins::grid {

// Carried by the board's background entity: the entity the grid renderer draws. Registry key "grid".
struct Grid {
  static constexpr std::string_view type_path = "quillmere_plugins_grid::Grid";
  static constexpr std::string_view registry_key = "grid";

  friend constexpr bool operator==(const Grid&, const Grid&) = default;
};

}  // namespace quillmere::plugins::grid
