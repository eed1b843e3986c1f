// What a panel pays to read an edited box and to embolden a selection in it, each against the display-text
// work it cannot avoid.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/panel/apply_text_property.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace {

using namespace quillmere::core::text;
namespace pt = quillmere::plugins::text;

// About 10,000 characters in 20 paragraphs, every fourth word bold, every seventh coloured.
TextBoxContent edited_box() {
  TextBoxContent box(600.0f);
  for (int p = 0; p < 20; ++p) {
    Paragraph paragraph;
    for (int w = 0; w < 100; ++w) {
      SpanStyle style;
      style.bold = w % 4 == 0;
      if (w % 7 == 0) style.color = Color{0.8f, 0.1f, 0.1f, 1.0f};
      paragraph.spans.push_back(TextSpan::with_style("word ", style));
    }
    box.blocks.emplace_back(std::move(paragraph));
  }
  box.is_editing = true;
  box.anchor = {2000, true};
  box.focus = {6000, true};
  return box;
}

void BM_TextBoxPropertiesJson(benchmark::State& state) {
  const auto box = edited_box();
  for (auto _ : state) benchmark::DoNotOptimize(pt::text_box_properties_json(box, nullptr));
}
BENCHMARK(BM_TextBoxPropertiesJson)->Unit(benchmark::kMicrosecond);

void BM_BlocksToPlainText(benchmark::State& state) {
  const auto box = edited_box();
  for (auto _ : state) benchmark::DoNotOptimize(blocks_to_plain_text(box.blocks));
}
BENCHMARK(BM_BlocksToPlainText)->Unit(benchmark::kMicrosecond);

void BM_BoldOverSelection(benchmark::State& state) {
  const auto box = edited_box();
  // The copy is refreshed while the clock is stopped, so freeing the last round's blocks is not timed.
  TextBoxContent copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy = box;
    state.ResumeTiming();
    benchmark::DoNotOptimize(pt::apply_text_property(copy, "bold", nullptr));
  }
}
BENCHMARK(BM_BoldOverSelection)->Unit(benchmark::kMicrosecond);

void BM_FlattenAndRebuild(benchmark::State& state) {
  const auto box = edited_box();
  for (auto _ : state) {
    const auto text = blocks_to_plain_text(box.blocks);
    benchmark::DoNotOptimize(blocks_from_text_runs(text, flatten_text_runs(box.blocks)));
  }
}
BENCHMARK(BM_FlattenAndRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
