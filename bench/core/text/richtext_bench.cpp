// Typing into a 5,000-character rich text: each edit goes through the display text, as the editor does.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "quillmere/core/text/display_text.hpp"

namespace {

using namespace quillmere::core::text;

// About 5,000 bytes: paragraphs of alternating plain, bold and coloured spans, with a bullet and a
// numbered list in between.
Blocks five_thousand_characters() {
  SpanStyle bold;
  bold.bold = true;
  SpanStyle coloured;
  coloured.color = Color{0.8f, 0.1f, 0.1f, 1.0f};
  Blocks blocks;
  std::size_t length = 0;
  int paragraph = 0;
  while (length < 5000) {
    if (paragraph % 10 == 4 || paragraph % 10 == 9) {
      std::vector<ListItem> items;
      for (int i = 0; i < 5; ++i) {
        items.push_back(ListItem{{TextSpan::plain("list item text "), TextSpan::with_style("styled", bold)}, 0});
      }
      if (paragraph % 10 == 4) {
        blocks.emplace_back(BulletList{std::move(items)});
      } else {
        blocks.emplace_back(NumberedList{std::move(items)});
      }
    } else {
      blocks.emplace_back(Paragraph{{TextSpan::plain("The quick brown fox "), TextSpan::with_style("jumps over", bold),
                                     TextSpan::plain(" the lazy dog and "), TextSpan::with_style("keeps", coloured),
                                     TextSpan::plain(" running along the riverbank.")}});
    }
    length = blocks_to_plain_text(blocks).size();
    ++paragraph;
  }
  return blocks;
}

// A caret offset on a character boundary, never inside a bullet's three bytes.
std::size_t boundary_at_or_after(const std::string& text, std::size_t offset) {
  while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
  return offset;
}

void BM_SingleCharacterEdits(benchmark::State& state) {
  constexpr int edits = 10000;
  const Blocks initial = five_thousand_characters();
  for (auto _ : state) {
    state.PauseTiming();
    Blocks blocks = initial;
    std::string text = blocks_to_plain_text(blocks);
    std::mt19937 random(42);
    state.ResumeTiming();
    for (int i = 0; i < edits; ++i) {
      const std::size_t caret = boundary_at_or_after(text, random() % (text.size() + 1));
      if (i % 2 == 0 || caret == 0) {
        text.insert(caret, 1, 'x');
        blocks = apply_plain_text_edit(blocks, caret, 0, 1, text);
      } else {
        // Backspace over one ASCII character; a multi-byte character is left alone by moving on.
        if ((static_cast<unsigned char>(text[caret - 1]) & 0x80) != 0) continue;
        text.erase(caret - 1, 1);
        blocks = apply_plain_text_edit(blocks, caret - 1, 1, 0, text);
      }
      text = blocks_to_plain_text(blocks);
    }
    benchmark::DoNotOptimize(blocks);
  }
  // Seconds per edit, printed with its SI prefix (u = microseconds).
  state.counters["per_edit"] = benchmark::Counter(
      edits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["text_bytes"] = static_cast<double>(blocks_to_plain_text(initial).size());
}
BENCHMARK(BM_SingleCharacterEdits)->Unit(benchmark::kMillisecond);

void BM_FlattenAndRebuild(benchmark::State& state) {
  const Blocks blocks = five_thousand_characters();
  const std::string text = blocks_to_plain_text(blocks);
  for (auto _ : state) {
    auto runs = flatten_text_runs(blocks);
    benchmark::DoNotOptimize(blocks_from_text_runs(text, runs));
  }
}
BENCHMARK(BM_FlattenAndRebuild)->Unit(benchmark::kMicrosecond);

void BM_DisplayText(benchmark::State& state) {
  const Blocks blocks = five_thousand_characters();
  for (auto _ : state) benchmark::DoNotOptimize(blocks_to_plain_text(blocks));
}
BENCHMARK(BM_DisplayText)->Unit(benchmark::kMicrosecond);

}  // namespace
