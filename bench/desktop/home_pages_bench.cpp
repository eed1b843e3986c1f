// The boards page on every keystroke of the search: 5,000 boards searched, filtered by project, sorted and
// shown (the page's first items built as widgets), against the bare stable sort of the 5,000 titles.
#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/desktop/screens/boards_pages.hpp"
#include "offscreen_application.hpp"

namespace {

using namespace kavelo;

QApplication& application() { return bench::offscreen_application("home_pages_bench"); }

constexpr int kBoards = 5000;

app::AppState five_thousand_boards() {
  app::AppState state;
  state.session.screen = app::Screen::SignedIn;
  state.home.home_page = "boards";
  std::vector<app::BoardSummary> boards;
  boards.reserve(kBoards);
  const char* words[] = {"План", "Ретро", "Roadmap", "Идеи", "Sprint", "Дизайн", "Маркетинг", "Backlog"};
  for (int i = 0; i < kBoards; ++i) {
    app::BoardSummary board;
    board.id = "board-" + std::to_string(i);
    board.title = std::string(words[i % 8]) + " " + std::to_string((i * 7919) % kBoards);
    board.created_at = "2025-" + std::to_string(1 + (i * 31) % 12) + "-" + std::to_string(10 + i % 18) + "T10:00:00Z";
    board.created_date = "05.03.2025";
    board.project_id = i % 3 == 0 ? "p1" : "p2";
    boards.push_back(std::move(board));
  }
  state.home.boards = std::move(boards);
  state.home.projects = std::vector<app::ProjectSummary>{{"p1", "Один", "", "", false}, {"p2", "Два", "", "", false}};
  state.home.board_filter = app::ProjectChoice{"p2", "Два"};
  state.home.board_sort = app::BoardSort::ByName;
  return state;
}

// Each keystroke types one more letter of a query, then erases back: every step is a new search.
const std::vector<std::string>& keystrokes() {
  static const std::vector<std::string> queries{"", "п", "пл", "пла", "план", "пла", "пл", "п", "", "r", "ro", "roa", "ro", "r"};
  return queries;
}

void BM_BoardsPageKeystroke(benchmark::State& bench) {
  application();
  app::AppState state = five_thousand_boards();
  desktop::BoardsPages pages({});
  pages.resize(1100, 800);
  std::size_t step = 0;
  for (auto _ : bench) {
    state.home.home_search = keystrokes()[step++ % keystrokes().size()];
    pages.show_state(state);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_BoardsPageKeystroke)->Unit(benchmark::kMillisecond);

// A message that changes nothing the page shows (a hover elsewhere): the page compares and keeps its widgets.
void BM_BoardsPageUnchanged(benchmark::State& bench) {
  application();
  app::AppState state = five_thousand_boards();
  desktop::BoardsPages pages({});
  pages.resize(1100, 800);
  pages.show_state(state);
  for (auto _ : bench) {
    state.session.hovered_tab = state.session.hovered_tab ? std::nullopt : std::optional<std::size_t>(0);
    pages.show_state(state);
  }
}
BENCHMARK(BM_BoardsPageUnchanged)->Unit(benchmark::kMillisecond);

void BM_BoardsPageRulesOnly(benchmark::State& bench) {
  app::AppState state = five_thousand_boards();
  std::size_t step = 0;
  for (auto _ : bench) {
    state.home.home_search = keystrokes()[step++ % keystrokes().size()];
    benchmark::DoNotOptimize(app::boards_page_list(state));
  }
}
BENCHMARK(BM_BoardsPageRulesOnly)->Unit(benchmark::kMillisecond);

void BM_BareStableSortOfTitles(benchmark::State& bench) {
  const app::AppState state = five_thousand_boards();
  std::vector<std::string> titles;
  for (const app::BoardSummary& board : *state.home.boards) titles.push_back(board.title);
  for (auto _ : bench) {
    std::vector<std::string> sorted = titles;
    std::stable_sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_BareStableSortOfTitles)->Unit(benchmark::kMillisecond);

}  // namespace
