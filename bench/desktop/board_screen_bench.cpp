// The board screen on every message: a pass of `show_state` where nothing changed, with 20 collaborators'
// cursors on the board, against building the whole screen anew; and the insert panel filtering and laying
// out 3,000 names for a one-letter search, against the bare substring filter over the same names.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "offscreen_application.hpp"

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/insert_panel_rules.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/insert_panel.hpp"

namespace {

using namespace kavelo;

// Times two widgets separately: the board screen, refreshed or rebuilt, and the insert panel,
// searched by alternating letters. `built_screen` sets up the screen for both screen benchmarks,
// so they differ only in whether construction falls inside the loop. The cursor list is created
// once and shared by the snapshots, which keeps its pointer stable between passes. The three
// search benchmarks use the same 3,000 names and letters, so subtracting one figure from another
// separates layout, caseless comparison and plain scanning.
QApplication& application() { return bench::offscreen_application("board_screen_bench"); }

app::AppState board_state() {
  app::AppState state;
  state.session.screen = app::Screen::SignedIn;
  app::OpenTab tab;
  tab.board_id = "board-1";
  tab.title = "Ретро";
  state.session.tabs.push_back(tab);
  state.session.active_tab = 1;
  // A chosen tool, an open tool menu and a sent report give the unchanged pass filled fields to go
  // through, not only defaults.
  state.board.current_tool = "pen";
  state.board.open_tool_menu = "draw";
  state.report.report_status = app::ReportStatus{app::ReportOutcome::Sent, {}};
  return state;
}

app::Shared<std::vector<app::RemoteCursorLabel>> twenty_cursors() {
  auto labels = std::make_shared<std::vector<app::RemoteCursorLabel>>();
  for (int i = 0; i < 20; ++i) {
    // The last cursor, 19, sits at (760, 475), inside the 1280 × 760 viewport, with red at 228.
    // Index 22 would give 264 and wrap to 8 in the 8-bit channel.
    labels->push_back({"Участник " + std::to_string(i), 40.0F * static_cast<float>(i), 25.0F * static_cast<float>(i),
                       {static_cast<std::uint8_t>(i * 12), 80, 200}});
  }
  return labels;
}

// Each frame publishes a new snapshot; members that did not change keep their pointers.
app::BoardScreenInputs frame_inputs(const app::Shared<std::vector<app::RemoteCursorLabel>>& labels) {
  auto snapshot = std::make_shared<app::BoardSnapshot>();
  snapshot->cursor_labels = labels;
  app::BoardScreenInputs inputs;
  inputs.snapshot = snapshot;
  inputs.board_ready = true;
  inputs.viewport_width = 1280.0F;
  inputs.viewport_height = 760.0F;
  // A running upload at a constant 40 percent is part of each frame, so it does not count as a
  // change.
  inputs.uploads_running = 1;
  inputs.upload_percent = 40;
  return inputs;
}

// The canvas and size are set before the first `show_state`, so the screen is filled at the same
// 1280 × 760 that the inputs report. The caller owns the result.
std::unique_ptr<desktop::BoardScreen> built_screen(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  auto screen = std::make_unique<desktop::BoardScreen>(desktop::Dispatch{});
  screen->set_canvas(new QWidget);
  screen->resize(1280, 760);
  screen->show_state(state, inputs);
  return screen;
}

void BM_BoardScreenShowStateUnchanged(benchmark::State& bench) {
  application();
  const app::AppState state = board_state();
  const auto labels = twenty_cursors();
  // The first fill happens here, outside the loop; the passes below then meet a screen that
  // already shows this state.
  auto screen = built_screen(state, frame_inputs(labels));
  for (auto _ : bench) {
    screen->show_state(state, frame_inputs(labels));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BoardScreenShowStateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_BoardScreenFullRebuild(benchmark::State& bench) {
  application();
  const app::AppState state = board_state();
  const auto labels = twenty_cursors();
  for (auto _ : bench) {
    // The screen is also destroyed at the end of each pass, so the figure covers teardown as well
    // as construction.
    auto screen = built_screen(state, frame_inputs(labels));
    benchmark::DoNotOptimize(screen.get());
  }
}
BENCHMARK(BM_BoardScreenFullRebuild)->Unit(benchmark::kMicrosecond);

std::vector<std::string> three_thousand_names() {
  const char* stems[] = {"arrow", "Heart", "smile", "Cloud", "star", "BELL", "calendar", "user", "gear", "flag"};
  std::vector<std::string> names;
  names.reserve(3000);
  // The number makes each name unique, as in "arrow-0" and "Heart-1", and each stem occurs 300
  // times. The mixed case gives a caseless comparison something to do.
  for (int i = 0; i < 3000; ++i) names.push_back(std::string(stems[i % 10]) + "-" + std::to_string(i));
  return names;
}

void BM_InsertPanelOneLetterSearch(benchmark::State& bench) {
  application();
  desktop::InsertPanel panel{desktop::Dispatch{}};
  app::BoardScreenState board;
  board.icon_catalogue.names = three_thousand_names();
  const char* letters[] = {"a", "e"};  // each pass a new search, so each pass filters and lays out again
  std::size_t pass = 0;
  for (auto _ : bench) {
    // Alternates a, e, a, e. Repeating one letter would leave the search unchanged from pass to
    // pass.
    board.icon_search = letters[pass++ % 2];
    panel.show_state(board);
    // Reads the grid after the update, tying the measurement to the laid-out panel.
    benchmark::DoNotOptimize(panel.grid()->height());
  }
}
BENCHMARK(BM_InsertPanelOneLetterSearch)->Unit(benchmark::kMicrosecond);

// The panel's own filter alone: the search lower-cased once, each name compared without case.
void BM_InsertFilterOnly(benchmark::State& bench) {
  const std::vector<std::string> names = three_thousand_names();
  const char* letters[] = {"a", "e"};
  std::size_t pass = 0;
  for (auto _ : bench) {
    auto kept = app::filter_insert_names(names, letters[pass++ % 2]);
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_InsertFilterOnly)->Unit(benchmark::kMicrosecond);

void BM_BareSubstringFilter(benchmark::State& bench) {
  const std::vector<std::string> names = three_thousand_names();
  const char* letters[] = {"a", "e"};
  std::size_t pass = 0;
  for (auto _ : bench) {
    const std::string_view key = letters[pass++ % 2];
    // Stores indices, so the baseline pays for no string copies.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Matches case exactly: "e" keeps 1,500 names and misses the 300 "BELL" ones, which a
      // caseless search would also keep. For "a" both ways keep 1,800.
      if (names[i].find(key) != std::string::npos) kept.push_back(i);
    }
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_BareSubstringFilter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
