/*
 * Filters the insert panel's names by the search text and works out the status line and the grid's
 * size. The search is lower-cased once into a key, each name is tested against it, and the result
 * holds indexes into the caller's list, in its order.
 */
#include "kavelo/app/view/insert_panel_rules.hpp"

#include <algorithm>

#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/insert_panel_texts.hpp"

namespace kavelo::app {

namespace {

namespace insert_texts = texts::insert_panel;

// Changes only A to Z.
char insert_search_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `name`, lower-cased byte by byte, holds `key`: the names are mostly ASCII, and this compares
// without building a lower-cased copy of each.
bool ascii_lower_contains(std::string_view name, std::string_view key) {
  if (key.size() > name.size()) return false;
  const auto found = std::search(name.begin(), name.end(), key.begin(), key.end(),
                                 [](char from_name, char from_key) { return insert_search_lower(from_name) == from_key; });
  return found != name.end();
}

}  // namespace

std::string insert_search_key(std::string_view search) { return unicode_lower(search); }

// The key must already be lower-cased by insert_search_key: only the name is folded here, so a
// capital in the key would never match an ASCII name.
bool insert_name_matches(std::string_view name, std::string_view key) {
  if (key.empty()) return true;
  if (is_ascii(name)) return ascii_lower_contains(name, key);
  return unicode_lower(name).find(key) != std::string::npos;
}

std::vector<std::size_t> filter_insert_names(const std::vector<std::string>& names, std::string_view search) {
  const std::string key = insert_search_key(search);
  std::vector<std::size_t> listed;
  // A quarter of the names is just a starting capacity; the list still grows if more match.
  listed.reserve(key.empty() ? names.size() : names.size() / 4);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (insert_name_matches(names[i], key)) listed.push_back(i);
  }
  return listed;
}

std::optional<std::string_view> insert_status(bool names_loaded, std::size_t listed) {
  if (!names_loaded) return insert_texts::kLoading;
  if (listed == 0) return insert_texts::kNothingFound;
  return std::nullopt;
}

// Rounds up, so a part-filled last row counts: were a row 8 long, 17 names would give (17 + 7) / 8
// = 3.
std::size_t insert_row_count(std::size_t count) { return (count + kInsertRowLength - 1) / kInsertRowLength; }

int insert_grid_height(std::size_t count) {
  const auto rows = static_cast<int>(insert_row_count(count));
  // Three rows have two gaps between them; zero rows are handled apart, as the formula would give
  // a negative height.
  return rows == 0 ? 0 : rows * kInsertCell + (rows - 1) * kInsertSpacing;
}

}  // namespace kavelo::app
