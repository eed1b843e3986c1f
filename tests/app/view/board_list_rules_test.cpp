/*
 * Checks the functions that turn stored boards and projects into what the board list shows:
 * search, project filter and sort, then the owner and project texts. Search, filter and sort pass
 * on lists of pointers to summaries, so each test keeps its source vector alive while it compares
 * ids. A search with an empty query is the usual way here to get such a list of all boards.
 * boards_page_list is the test of the whole chain, run on one AppState.
 */
#include "kavelo/app/view/board_list_rules.hpp"

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {
namespace {

BoardSummary board(std::string id, std::string title, std::string created_at = "", std::string project_id = "",
                   bool favorite = false) {
  BoardSummary b;
  b.id = std::move(id);
  b.title = std::move(title);
  b.created_at = std::move(created_at);
  b.project_id = std::move(project_id);
  b.is_favorite = favorite;
  return b;
}

// Reduces a list to its ids in order, so that one comparison checks both which boards are present
// and how they are arranged.
std::vector<std::string> ids(const std::vector<const BoardSummary*>& boards) {
  std::vector<std::string> out;
  for (const BoardSummary* b : boards) out.push_back(b->id);
  return out;
}

TEST(SearchQuery, TrimsUnicodeSpaceAndLowersFully) {
  struct Case {
    const char* name;
    std::string_view search;
    std::string_view query;
  };
  // Trimming goes by code point and only at the ends: U+00A0, U+3000 and U+2009 are dropped, while
  // the space inside "Ab Cd" stays. Lowering can change the length, as U+0130 becomes i plus
  // U+0307. A byte that is not valid UTF-8 passes through while the letters around it are still
  // lowered. That literal is split in two because "\xFFB" would be read as one longer hex escape.
  const Case cases[] = {
      {"only spaces", "   \t ", ""},
      {"capital Cyrillic with a trailing space", "ПЛАН ", "план"},
      {"no-break and ideographic spaces", "\u00A0\u3000Доска\u2009", "доска"},
      {"inner space kept", " Ab Cd ", "ab cd"},
      {"dotted capital I gives two code points", "\u0130", "i\u0307"},
      {"Greek", "ΣΟΦΊΑ", "σοφία"},
      {"stray byte kept", "A\xFF" "B", "a\xFF" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(search_query(c.search), c.query) << c.name;
}

TEST(SearchBoards, MatchesTheTitleOnlyCaseInsensitively) {
  // Board 2 has "план" as its project id, so a search that looked beyond the title would return an
  // extra "2".
  const std::vector<BoardSummary> boards{board("1", "План запуска", "", "p"), board("2", "Roadmap", "", "план")};
  EXPECT_EQ(ids(search_boards(search_query("ПЛАН "), boards)), (std::vector<std::string>{"1"}));
  // Blanks trim down to an empty query, which matches every board and keeps the list order.
  EXPECT_EQ(ids(search_boards(search_query("  "), boards)), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(search_boards(search_query("zzz"), boards).empty());
  EXPECT_EQ(ids(search_boards(search_query("MAP"), boards)), (std::vector<std::string>{"2"}));
}

TEST(ProjectFilter, EmptyIdKeepsAllAndAnIdKeepsItsBoardsOnly) {
  const std::vector<BoardSummary> boards{board("a", "A", "", "p1"), board("b", "B"), board("c", "C", "", "p2")};
  const auto all = search_boards("", boards);
  // An empty id means no filter at all, so board b, which has no project, stays in. With any other
  // id only the id counts: the name "gone" plays no part in picking board c.
  EXPECT_EQ(ids(filter_by_project({"", "Все доски"}, all)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(filter_by_project({"p2", "gone"}, all)), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(filter_by_project({"p9", "gone"}, all).empty());
  EXPECT_EQ(ids(boards_of_project("p1", boards)), (std::vector<std::string>{"a"}));
  // Unlike in filter_by_project, the empty id is no wildcard here: it is compared like any other,
  // so one board of the three comes back.
  EXPECT_TRUE(boards_of_project("", boards).size() == 1);  // a board without a project has the empty id
}

TEST(SortBoards, StableOnTiesAndBytewise) {
  struct Case {
    const char* name;
    BoardSort sort;
    std::vector<BoardSummary> boards;
    std::vector<std::string> order;
  };
  // Newest first is not oldest first reversed: reversing 1, 3, 2 would give 2, 3, 1, but the tied
  // boards 1 and 3 must keep their order, giving 2, 1, 3. An empty timestamp ranks below any date.
  // Names are compared as lower-cased bytes, so "z" (0x7A) comes before "я", whose first byte is
  // 0xD1.
  const Case cases[] = {
      {"newest first, ties keep list order",
       BoardSort::NewestFirst,
       {board("1", "x", "2024-01-01"), board("2", "x", "2024-05-01"), board("3", "x", "2024-01-01")},
       {"2", "1", "3"}},
      {"oldest first, ties keep list order",
       BoardSort::OldestFirst,
       {board("1", "x", "2024-05-01"), board("2", "x", "2024-01-01"), board("3", "x", "2024-01-01")},
       {"2", "3", "1"}},
      {"empty timestamp last when newest first",
       BoardSort::NewestFirst,
       {board("1", "x", ""), board("2", "x", "2023-01-01")},
       {"2", "1"}},
      {"empty timestamp first when oldest first",
       BoardSort::OldestFirst,
       {board("1", "x", "2023-01-01"), board("2", "x", "")},
       {"2", "1"}},
      {"by name lower-cased: a before B", BoardSort::ByName, {board("1", "Beta"), board("2", "alpha")}, {"2", "1"}},
      {"by name, case-only differences keep order",
       BoardSort::ByName,
       {board("1", "План"), board("2", "план"), board("3", "ПЛАН")},
       {"1", "2", "3"}},
      {"by name, Cyrillic after Latin by bytes", BoardSort::ByName, {board("1", "Я"), board("2", "z")}, {"2", "1"}},
  };
  for (const Case& c : cases) {
    auto list = search_boards("", c.boards);
    // Sorts the pointer list in place; the boards in the case stay as they were.
    sort_boards(c.sort, list);
    EXPECT_EQ(ids(list), c.order) << c.name;
  }
}

TEST(SortProjects, ByNameLowerCased) {
  std::vector<ProjectSummary> projects(3);
  projects[0].id = "1", projects[0].name = "b";
  projects[1].id = "2", projects[1].name = "A";
  projects[2].id = "3", projects[2].name = "a";
  // Lower-cased, the names are b, a, a. Projects 2 and 3 tie and keep their list order, ahead of
  // 1.
  auto list = search_projects("", projects);
  sort_projects(BoardSort::ByName, list);
  EXPECT_EQ(list[0]->id, "2");
  EXPECT_EQ(list[1]->id, "3");
  EXPECT_EQ(list[2]->id, "1");
}

TEST(BoardsPageList, SearchesFiltersAndSortsWithoutTouchingTheState) {
  AppState state;
  // Board 3 matches the search but not the project, and board 4 the project but not the search, so
  // skipping either step would let one through. Of the two left, 2 is newer than 1.
  state.home.boards = std::vector<BoardSummary>{board("1", "План A", "2024-01-01", "p"),
                                                board("2", "План B", "2024-03-01", "p"),
                                                board("3", "План C", "2024-02-01", "q"), board("4", "Other", "2025", "p")};
  state.home.home_search = "план";
  state.home.board_filter = {"p", "P"};
  state.home.board_sort = BoardSort::NewestFirst;
  // A copy to compare with later, since sorting for display must not reorder the stored boards.
  const auto before = *state.home.boards;
  EXPECT_EQ(ids(boards_page_list(state)), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(*state.home.boards, before);
  // The list is optional, and an unset one must give an empty page.
  state.home.boards.reset();
  EXPECT_TRUE(boards_page_list(state).empty());
}

TEST(FavoriteBoards, KeepsListOrder) {
  const std::vector<BoardSummary> boards{board("1", "a", "", "", true), board("2", "b"), board("3", "c", "", "", true)};
  EXPECT_EQ(ids(favorite_boards(search_boards("", boards))), (std::vector<std::string>{"1", "3"}));
}

TEST(OwnerText, YouThenUsernameThenDash) {
  BoardSummary mine = board("1", "x");
  mine.owner_id = "u1";
  mine.owner_username = "alice";
  BoardSummary theirs = mine;
  theirs.owner_id = "u2";
  BoardSummary nobody = board("3", "x");
  UserProfile me;
  me.id = "u1";
  UserProfile no_id;
  BoardSummary empty_owner = board("4", "x");
  struct Case {
    const char* name;
    // A reference, so the boards above have to outlive the table.
    const BoardSummary& board;
    std::optional<UserProfile> user;
    std::string text;
  };
  // The owner id is checked first, so "You" wins over the stored name alice; next comes the user
  // name, and a dash if that is empty. Two empty ids must not count as a match, or a board with no
  // owner would read "You" for a profile whose id is unset.
  const Case cases[] = {
      {"own board even with a user name", mine, me, "You"},
      {"another owner's name", theirs, me, "alice"},
      {"no signed-in user", mine, std::nullopt, "alice"},
      {"signed-in user with an empty id never matches an empty owner", empty_owner, no_id, "—"},
      {"neither id nor name", nobody, me, "—"},
  };
  for (const Case& c : cases) EXPECT_EQ(owner_text(c.board, c.user), c.text) << c.name;
}

TEST(ProjectNameOf, NameOfTheListedProjectOrEmpty) {
  std::vector<ProjectSummary> projects(1);
  projects[0].id = "p1";
  projects[0].name = "Маркетинг";
  EXPECT_EQ(project_name_of(projects, "p1"), "Маркетинг");
  EXPECT_EQ(project_name_of(projects, "p2"), "");
  EXPECT_EQ(project_name_of(std::nullopt, "p1"), "");
  // The options start with an extra entry whose empty id is the one filter_by_project takes as no
  // filter; the projects follow it.
  const auto options = project_options(projects);
  ASSERT_EQ(options.size(), 2U);
  EXPECT_EQ(options[0], (ProjectChoice{"", "Все доски"}));
  EXPECT_EQ(options[1], (ProjectChoice{"p1", "Маркетинг"}));
}

}  // namespace
}  // namespace kavelo::app
