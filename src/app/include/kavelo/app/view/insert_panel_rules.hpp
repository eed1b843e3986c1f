#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The icon and emoji insert panel: the search over a catalogue's names, its grid and its status line.
namespace kavelo::app {

inline constexpr std::size_t kInsertRowLength = 6;
inline constexpr int kInsertCell = 36;  // a 28 × 28 picture with padding 4
inline constexpr int kInsertSpacing = 4;
inline constexpr int kInsertPicture = 28;
inline constexpr int kInsertPanelWidth = 248;
inline constexpr int kInsertGridHeight = 300;

// Lower-cases the search once: what `insert_name_matches` compares with.
std::string insert_search_key(std::string_view search);
// An empty key lists everything; else the lower-cased name must hold the key as it is (no trimming).
bool insert_name_matches(std::string_view name, std::string_view key);
// The positions of the listed names, in catalogue order.
std::vector<std::size_t> filter_insert_names(const std::vector<std::string>& names, std::string_view search);

// The status line: "Загрузка…" while the names have not come, "Ничего не найдено" when nothing is listed,
// else nothing.
std::optional<std::string_view> insert_status(bool names_loaded, std::size_t listed);

// The rows of a grid of `count` cells, and the grid's height.
std::size_t insert_row_count(std::size_t count);
int insert_grid_height(std::size_t count);

}  // namespace kavelo::app
