// The property toolbar on every message: a pass of `show_state` where nothing changed against building the
// toolbar anew, with a task card (a 12-entry toolbar) and its colour popup open, and with a text element
// and its text-colour popup open; and painting the picker's 24 × 24 saturation-value field while a drag
// moves its marker.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "offscreen_application.hpp"
#include <nlohmann/json.hpp>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/screens/colour_picker.hpp"
#include "kavelo/desktop/screens/property_toolbar.hpp"

namespace {

using namespace kavelo;

QApplication& application() { return bench::offscreen_application("property_toolbar_bench"); }

app::AppState selected(std::string kind, std::string popup) {
  app::AppState state;
  state.session.screen = app::Screen::SignedIn;
  state.session.tabs.push_back(app::OpenTab{std::string("board-1"), "Ретро"});
  state.session.active_tab = 1;
  app::SelectionItem item;
  item.id = 42;
  item.entity_type = std::move(kind);
  item.ui = nlohmann::json{{"text", {{"fontSize", 18}, {"color", "#E53935"}}}, {"color", "#22C55E"}};
  state.panel.selection = std::vector<app::SelectionItem>{item};
  state.panel.selection_bounds = {300, 300, 500, 400};
  state.panel.open_menu = std::move(popup);
  state.panel.font_size_input = "18";
  state.colors.recent_colors = {"#AABBCC", "#123456", "#FEDCBA"};
  state.colors.custom_colors = {"#0F0F0F", "#A0A0A0"};
  state.colors.color_picker_open = true;
  return state;
}

app::PropertyToolbarInputs inputs() {
  app::PropertyToolbarInputs in;
  in.board_ready = true;
  in.viewport_width = 1280;
  in.viewport_height = 720;
  return in;
}

void nothing_changed(benchmark::State& bench, const std::string& kind, const std::string& popup) {
  application();
  const app::AppState state = selected(kind, popup);
  const app::PropertyToolbarInputs in = inputs();
  QWidget window;
  window.resize(1280, 720);
  auto* toolbar = new desktop::PropertyToolbar({}, &window);
  toolbar->setGeometry(0, 0, 1280, 720);
  toolbar->show_state(state, in);
  bench.counters["entries"] = static_cast<double>(toolbar->entries().size());
  for (auto _ : bench) toolbar->show_state(state, in);
}

void rebuild(benchmark::State& bench, const std::string& kind, const std::string& popup) {
  application();
  const app::AppState state = selected(kind, popup);
  const app::PropertyToolbarInputs in = inputs();
  QWidget window;
  window.resize(1280, 720);
  for (auto _ : bench) {
    auto toolbar = std::make_unique<desktop::PropertyToolbar>(desktop::Dispatch{}, &window);
    toolbar->setGeometry(0, 0, 1280, 720);
    toolbar->show_state(state, in);
    benchmark::DoNotOptimize(toolbar->toolbar());
  }
}

void BM_TaskCardNothingChanged(benchmark::State& s) { nothing_changed(s, "task-card", "tc-color"); }
void BM_TaskCardRebuild(benchmark::State& s) { rebuild(s, "task-card", "tc-color"); }
void BM_TextNothingChanged(benchmark::State& s) { nothing_changed(s, "text", "text-color"); }
void BM_TextRebuild(benchmark::State& s) { rebuild(s, "text", "text-color"); }
BENCHMARK(BM_TaskCardNothingChanged);
BENCHMARK(BM_TaskCardRebuild);
BENCHMARK(BM_TextNothingChanged);
BENCHMARK(BM_TextRebuild);

// A drag on the hue strip: each pass the hue moves, so the popup refreshes its picker in place.
void BM_TaskCardPickerHueMoved(benchmark::State& bench) {
  application();
  app::AppState state = selected("task-card", "tc-color");
  const app::PropertyToolbarInputs in = inputs();
  QWidget window;
  window.resize(1280, 720);
  auto* toolbar = new desktop::PropertyToolbar({}, &window);
  toolbar->setGeometry(0, 0, 1280, 720);
  int step = 0;
  for (auto _ : bench) {
    state.colors.picker_hue = static_cast<float>(step++ % 360);
    toolbar->show_state(state, in);
  }
}
BENCHMARK(BM_TaskCardPickerHueMoved);

// One paint of the field per drag step, the marker somewhere new each time.
void BM_SatValFieldPaintDuringDrag(benchmark::State& bench) {
  application();
  desktop::SatValField field({});
  QImage target(field.size(), QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : bench) {
    const float t = static_cast<float>(step++ % 100) / 100.0F;
    field.set_colour(200.0F, t, 1.0F - t);
    field.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_SatValFieldPaintDuringDrag)->Unit(benchmark::kMicrosecond);

}  // namespace
