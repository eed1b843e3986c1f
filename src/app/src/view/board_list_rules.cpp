/*
 * Searches, filters and sorts the lists of boards and projects, and supplies the Unicode text
 * helpers for it. The lists travel as vectors of pointers into the summaries held by the caller,
 * so nothing is copied, but the pointers last only as long as that storage is unchanged. For the
 * boards page, the typed text is normalised into a query, then the boards are searched, narrowed
 * to a project and sorted. Names are compared in lower case both when searching and when sorting.
 */
#include "kavelo/app/view/board_list_rules.hpp"

#include <algorithm>
#include <utility>

#include <utf8proc.h>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"

namespace kavelo::app {
namespace {

namespace home_texts = texts::home;

// The code point starting at `at` and its length in bytes; a stray byte reads as itself, length 1.
std::pair<utf8proc_int32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  utf8proc_int32_t point = -1;
  const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                       static_cast<utf8proc_ssize_t>(text.size() - at), &point);
  // A length of 1 keeps callers moving past malformed input; the value -1 marks the byte as no
  // real code point.
  if (length <= 0) return {-1, 1};
  return {point, static_cast<std::size_t>(length)};
}

// The White_Space property of Unicode.
bool is_unicode_space(utf8proc_int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void append_code_point(std::string& out, utf8proc_int32_t point) {
  // UTF-8 needs at most 4 bytes for a code point, so the buffer suffices.
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(point, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// `query` must already be in lower case, as search_query returns it, because only the item's name
// is lowered here: "Plan" would never match, while "plan" finds "Planning". An empty query keeps
// every item, and the order of `items` is preserved.
template <typename Item, typename Key>
std::vector<const Item*> search_list(std::string_view query, const std::vector<Item>& items, Key key) {
  std::vector<const Item*> found;
  found.reserve(items.size());
  for (const Item& item : items) {
    if (query.empty() || unicode_lower(key(item)).find(query) != std::string::npos) found.push_back(&item);
  }
  return found;
}

// Sorting is stable, so entries with equal dates or names keep the order they came in.
template <typename Item, typename Key>
void sort_list(BoardSort sort, std::vector<const Item*>& items, Key name) {
  switch (sort) {
    case BoardSort::NewestFirst:
      std::stable_sort(items.begin(), items.end(),
                       [](const Item* a, const Item* b) { return a->created_at > b->created_at; });
      return;
    case BoardSort::OldestFirst:
      std::stable_sort(items.begin(), items.end(),
                       [](const Item* a, const Item* b) { return a->created_at < b->created_at; });
      return;
    case BoardSort::ByName: {
      // Each name is lowered once, not once per comparison.
      std::vector<std::pair<std::string, const Item*>> keyed;
      keyed.reserve(items.size());
      for (const Item* item : items) keyed.emplace_back(unicode_lower(name(*item)), item);
      // Lowered names are compared byte by byte, which for UTF-8 means code point order, not the
      // alphabet of a language: "z" comes before "é".
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t i = 0; i < keyed.size(); ++i) items[i] = keyed[i].second;
      return;
    }
  }
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [point, length] = code_point_at(text, start);
    if (!is_unicode_space(point)) break;
    start += length;
  }
  // The end is found by scanning forward and remembering where the last non-space ended, since
  // UTF-8 is simpler to decode from the front. For "  a b " the start is 2 and `end` stops at 5,
  // giving "a b". If the text is all spaces, `end` stays at `start` and the result is empty.
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const auto [point, length] = code_point_at(text, at);
    at += length;
    if (!is_unicode_space(point)) end = at;
  }
  return text.substr(start, end - start);
}

// Lowers one code point at a time, without regard to language or neighbouring letters. The result
// may differ in byte length from the input, so offsets found in it don't apply to the original
// text.
std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // ASCII skips the decoder, as its bytes stand for themselves.
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
      ++at;
      continue;
    }
    const auto [point, length] = code_point_at(text, at);
    if (point < 0) {
      // A malformed byte is copied as it is, so broken text still matches itself in a search.
      out.push_back(text[at]);
    } else if (point == 0x130) {
      // The one unconditional lower-case mapping to two code points: "İ" becomes "i" and a combining dot.
      out.append("i\xCC\x87");
    } else {
      append_code_point(out, utf8proc_tolower(point));
    }
    at += length;
  }
  return out;
}

// Counts code points, not visible characters: "é" stored as one code point counts 1, but as "e"
// plus a combining accent it counts 2. Each malformed byte counts 1.
std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) at += code_point_at(text, at).second;
  return count;
}

std::string search_query(std::string_view dashboard_search) {
  return unicode_lower(trim_unicode_space(dashboard_search));
}

std::vector<const BoardSummary*> search_boards(std::string_view query, const std::vector<BoardSummary>& boards) {
  return search_list(query, boards, [](const BoardSummary& b) -> std::string_view { return b.title; });
}

std::vector<const ProjectSummary*> search_projects(std::string_view query,
                                                   const std::vector<ProjectSummary>& projects) {
  return search_list(query, projects, [](const ProjectSummary& p) -> std::string_view { return p.name; });
}

std::vector<const BoardSummary*> favorite_boards(const std::vector<const BoardSummary*>& boards) {
  std::vector<const BoardSummary*> kept;
  std::copy_if(boards.begin(), boards.end(), std::back_inserter(kept), [](const BoardSummary* b) { return b->is_favorite; });
  return kept;
}

std::vector<const BoardSummary*> filter_by_project(const ProjectChoice& option,
                                                   const std::vector<const BoardSummary*>& boards) {
  // An empty id means no filter; it is the id of the first choice that project_options builds.
  if (option.id.empty()) return boards;
  std::vector<const BoardSummary*> kept;
  std::copy_if(boards.begin(), boards.end(), std::back_inserter(kept),
               [&](const BoardSummary* b) { return b->project_id == option.id; });
  return kept;
}

// Unlike filter_by_project, an empty id is no wildcard here: it is compared like any other.
std::vector<const BoardSummary*> boards_of_project(std::string_view project_id,
                                                   const std::vector<BoardSummary>& boards) {
  std::vector<const BoardSummary*> kept;
  for (const BoardSummary& board : boards) {
    if (board.project_id == project_id) kept.push_back(&board);
  }
  return kept;
}

void sort_boards(BoardSort sort, std::vector<const BoardSummary*>& boards) {
  sort_list(sort, boards, [](const BoardSummary& b) -> std::string_view { return b.title; });
}

void sort_projects(BoardSort sort, std::vector<const ProjectSummary*>& projects) {
  sort_list(sort, projects, [](const ProjectSummary& p) -> std::string_view { return p.name; });
}

// The returned pointers lead into `state.home.boards`, so they must be dropped when that list is
// replaced. Boards that haven't been loaded give an empty list, just as an empty account does.
std::vector<const BoardSummary*> boards_page_list(const AppState& state) {
  static const std::vector<BoardSummary> none;
  const std::vector<BoardSummary>& all = state.home.boards ? *state.home.boards : none;
  // Filtering comes before sorting, so only the boards that remain are sorted.
  std::vector<const BoardSummary*> boards =
      filter_by_project(state.home.board_filter, search_boards(search_query(state.home.home_search), all));
  sort_boards(state.home.board_sort, boards);
  return boards;
}

std::string owner_text(const BoardSummary& board, const std::optional<UserProfile>& user) {
  // The check for an empty id keeps a profile without one from claiming boards whose owner id is
  // empty too.
  if (user && !user->id.empty() && board.owner_id == user->id) return std::string(home_texts::kYou);
  if (!board.owner_username.empty()) return board.owner_username;
  return "—";
}

std::string project_name_of(const std::optional<std::vector<ProjectSummary>>& projects, std::string_view project_id) {
  // An empty result can mean that the projects aren't loaded or that none has this id; callers
  // can't tell the two apart.
  if (!projects) return {};
  for (const ProjectSummary& project : *projects) {
    if (project.id == project_id) return project.name;
  }
  return {};
}

std::vector<ProjectChoice> project_options(const std::optional<std::vector<ProjectSummary>>& projects) {
  // The choice for all boards comes first and is present even before the projects are loaded, so
  // the list is never empty.
  std::vector<ProjectChoice> options{ProjectChoice{"", std::string(home_texts::kAllBoards)}};
  if (projects) {
    for (const ProjectSummary& project : *projects) options.push_back(ProjectChoice{project.id, project.name});
  }
  return options;
}

}  // namespace kavelo::app
