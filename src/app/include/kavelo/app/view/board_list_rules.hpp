#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/state/records.hpp"

// The rules that narrow and order the boards and projects lists of the home screen, and the small texts
// their items show. They run on every rebuild of the pages: filters yield pointers into the state's lists,
// which are never reordered themselves.
namespace kavelo::app {

struct AppState;

// The text without leading and trailing Unicode white space.
std::string_view trim_unicode_space(std::string_view text);
// Full Unicode lower-case mapping of UTF-8 text. Bytes that are not UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);
// The number of code points of UTF-8 text (a stray byte counts as one).
std::size_t code_point_count(std::string_view text);

// The dashboard search as the filters compare it: trimmed, then lower-cased.
std::string search_query(std::string_view dashboard_search);

// Items whose title (boards) or name (projects), lower-cased, holds the query; every item for an empty query.
std::vector<const BoardSummary*> search_boards(std::string_view query, const std::vector<BoardSummary>& boards);
std::vector<const ProjectSummary*> search_projects(std::string_view query, const std::vector<ProjectSummary>& projects);

std::vector<const BoardSummary*> favorite_boards(const std::vector<const BoardSummary*>& boards);
// Every board for an option with an empty id, else the boards of that project.
std::vector<const BoardSummary*> filter_by_project(const ProjectChoice& option,
                                                   const std::vector<const BoardSummary*>& boards);
// The boards whose project is `project_id` (an exact comparison; boards without a project never match).
std::vector<const BoardSummary*> boards_of_project(std::string_view project_id, const std::vector<BoardSummary>& boards);

// Stable sorts: ties keep the order they came in. Texts compare by their UTF-8 bytes.
void sort_boards(BoardSort sort, std::vector<const BoardSummary*>& boards);
void sort_projects(BoardSort sort, std::vector<const ProjectSummary*>& projects);

// The boards page's list for a state: search, project filter, then the page's sort.
std::vector<const BoardSummary*> boards_page_list(const AppState& state);

// "You" for the signed-in user's own board, else the owner's user name, else "—".
std::string owner_text(const BoardSummary& board, const std::optional<UserProfile>& user);
// The name of the listed project `project_id`; empty when none matches.
std::string project_name_of(const std::optional<std::vector<ProjectSummary>>& projects, std::string_view project_id);
// "Все доски" then one option per project, in list order.
std::vector<ProjectChoice> project_options(const std::optional<std::vector<ProjectSummary>>& projects);
// The three sort choices in the order the drop-downs offer them.
inline constexpr BoardSort kBoardSorts[] = {BoardSort::NewestFirst, BoardSort::ByName, BoardSort::OldestFirst};

}  // namespace kavelo::app
