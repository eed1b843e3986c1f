// The objects panel of the top bar with 500 rows: a pass of `show_state` where nothing changed (each frame
// publishes a new snapshot that keeps the element list's pointer), against building the panel anew; and
// the whole board screen's unchanged pass with the panel open.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "offscreen_application.hpp"

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/top_bar.hpp"

namespace {

using namespace kavelo;

// Compares refreshing the side panels, constructing them, and refreshing the complete screen, all
// from the same state and 500 elements. Each benchmark calls `application()` first, because Qt
// widgets need a live QApplication. The element list is made once outside the loop and
// `frame_inputs` wraps it in a new snapshot per pass, so the snapshot pointer changes while the
// list pointer does not. The two unchanged benchmarks do their first fill before timing starts.
QApplication& application() { return bench::offscreen_application("board_bars_bench"); }

app::AppState objects_panel_state() {
  app::AppState state;
  state.session.screen = app::Screen::SignedIn;
  app::OpenTab tab;
  tab.board_id = "board-1";
  tab.title = "Ретроспектива";
  state.session.tabs.push_back(tab);
  state.session.active_tab = 1;
  state.board.side_panel = "entities";
  return state;
}

// Kinds repeat every eight rows and every third row has a title, giving 167 titled rows and 333
// untitled ones. Ids run from 1000 to 1499 without duplicates.
app::Shared<std::vector<app::ElementSummary>> five_hundred_elements() {
  const char* kinds[] = {"shape", "sticker", "frame", "text", "image", "line", "mindmap-node", "table"};
  auto elements = std::make_shared<std::vector<app::ElementSummary>>();
  for (int i = 0; i < 500; ++i) {
    app::ElementSummary element;
    element.kind = kinds[i % 8];
    if (i % 3 == 0) element.title = "Элемент " + std::to_string(i);
    element.element_id = 1000 + static_cast<std::uint64_t>(i);
    elements->push_back(std::move(element));
  }
  return elements;
}

app::BoardScreenInputs frame_inputs(const app::Shared<std::vector<app::ElementSummary>>& elements) {
  auto snapshot = std::make_shared<app::BoardSnapshot>();
  // Shares the list instead of copying it. A copy would hold equal elements under a new pointer
  // and no longer represent an unchanged frame.
  snapshot->elements = elements;
  app::BoardScreenInputs inputs;
  inputs.snapshot = snapshot;
  inputs.board_ready = true;
  inputs.viewport_width = 1280.0F;
  inputs.viewport_height = 760.0F;
  return inputs;
}

void BM_ObjectsPanelShowStateUnchanged(benchmark::State& bench) {
  application();
  const app::AppState state = objects_panel_state();
  const auto elements = five_hundred_elements();
  desktop::BoardPanels panels{desktop::Dispatch{}};
  panels.show_state(state, frame_inputs(elements));
  panels.show();
  // Handles the events queued by the first fill and `show()` here, so they do not fall into the
  // timed loop.
  QApplication::processEvents();
  for (auto _ : bench) {
    // The timed work includes allocating and releasing the snapshot as well as the panel's own
    // comparison.
    benchmark::DoNotOptimize(panels.show_state(state, frame_inputs(elements)));
  }
}
BENCHMARK(BM_ObjectsPanelShowStateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ObjectsPanelBuiltAnew(benchmark::State& bench) {
  application();
  const app::AppState state = objects_panel_state();
  const auto elements = five_hundred_elements();
  for (auto _ : bench) {
    desktop::BoardPanels panels{desktop::Dispatch{}};
    panels.show_state(state, frame_inputs(elements));
    // Makes Qt work out the layout now; a widget that is never shown would otherwise put it off,
    // and the figure would miss that cost.
    panels.adjustSize();
    benchmark::DoNotOptimize(panels.objects()->row_count());
  }
}
BENCHMARK(BM_ObjectsPanelBuiltAnew)->Unit(benchmark::kMicrosecond);

void BM_BoardScreenWithObjectsPanelUnchanged(benchmark::State& bench) {
  application();
  const app::AppState state = objects_panel_state();
  const auto elements = five_hundred_elements();
  desktop::BoardScreen screen{desktop::Dispatch{}};
  // A plain QWidget serves as the canvas, so no board content is drawn in the measured passes.
  screen.set_canvas(new QWidget);
  screen.resize(1280, 760);
  screen.show_state(state, frame_inputs(elements));
  screen.show();
  QApplication::processEvents();
  for (auto _ : bench) {
    screen.show_state(state, frame_inputs(elements));
    // Makes the compiler treat the pass's memory writes as observed, since no result is handed to
    // `DoNotOptimize` here.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BoardScreenWithObjectsPanelUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines `main`, so this benchmark links as its own executable and cannot share one with another
// file that does the same.
BENCHMARK_MAIN();
