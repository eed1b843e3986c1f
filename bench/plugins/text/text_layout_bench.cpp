// Text layout over the generated Roboto atlases: a long paragraph against one plain measurement of it, an
// auto-fitted sticky note and a single line cut with an ellipsis, each with and without an emoji atlas of
// 3,600 names (text without emoji should not pay for the lookup).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "fonts/roboto_font.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/text/layout/text_layout.hpp"
#include "quillmere/plugins/text/layout/text_measure.hpp"

namespace {

using namespace quillmere::plugins::text;
namespace core_text = quillmere::core::text;

const kavelo::testing::RobotoFont& roboto() {
  static const kavelo::testing::RobotoFont font(KAVELO_ASSET_BASE_DIR);
  return font;
}

// Single code points of the emoji blocks, as the system atlas names most of its glyphs.
const EmojiMap& emoji_atlas() {
  static const EmojiMap map = [] {
    std::vector<std::string> names;
    for (std::uint32_t cp = 0x1F000; names.size() < 2800 && cp <= 0x1FAFF; ++cp) names.push_back(fmt::format("{:x}", cp));
    for (std::uint32_t cp = 0x2300; names.size() < 3600; ++cp) names.push_back(fmt::format("{:x}-fe0f", cp));
    return EmojiMap(names);
  }();
  return map;
}

const EmojiMap* emoji_for(const benchmark::State& state) { return state.range(0) ? &emoji_atlas() : nullptr; }

std::string words(std::size_t count) {
  static const char* const vocabulary[] = {"board", "\u0434\u043E\u0441\u043A\u0430", "sticky",
                                           "\u0437\u0430\u043C\u0435\u0442\u043A\u0430", "shape", "text",
                                           "\u0441\u0442\u0440\u0435\u043B\u043A\u0430", "note"};
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += vocabulary[i % std::size(vocabulary)];
  }
  return text;
}

std::string paragraph_of_characters(std::size_t characters) {
  std::string text = words(characters);  // more than enough; cut at a character boundary
  std::size_t counted = 0;
  std::size_t offset = 0;
  while (offset < text.size() && counted < characters) {
    offset += (static_cast<unsigned char>(text[offset]) >= 0xC0) ? 2 : 1;
    ++counted;
  }
  text.resize(offset);
  return text;
}

TextBoxContent box_of(const std::string& text, float width) {
  TextBoxContent content(width);
  content.font_size = content.effective_font_size = 16.0f;
  content.blocks = core_text::blocks_from_plain_text(text);
  return content;
}

void BM_MeasureParagraph(benchmark::State& state) {
  const std::string text = paragraph_of_characters(5000);
  const auto runs = core_text::flatten_text_runs(core_text::blocks_from_plain_text(text));
  for (auto _ : state) {
    benchmark::DoNotOptimize(measure_text(text, 0, 16.0f, "roboto", runs, roboto(), emoji_for(state)));
  }
}
BENCHMARK(BM_MeasureParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LayoutParagraph(benchmark::State& state) {
  auto& fonts = const_cast<kavelo::testing::RobotoFont&>(roboto());
  const TextBoxContent content = box_of(paragraph_of_characters(5000), 400.0f);
  for (auto _ : state) {
    TextBoxContent laid = content;
    benchmark::DoNotOptimize(layout_text_content(laid, fonts, emoji_for(state), std::nullopt));
  }
}
BENCHMARK(BM_LayoutParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LayoutAutoFitStickyNote(benchmark::State& state) {
  auto& fonts = const_cast<kavelo::testing::RobotoFont&>(roboto());
  // Large enough that the fit bisects rather than stopping at the smallest size.
  TextBoxContent content = box_of(words(300), 400.0f);
  content.height = 400.0f;
  content.auto_fit = core_text::AutoFit::ShrinkToFit;
  content.sticky_fit = true;
  content.alignment = core_text::TextAlign::Center;
  content.vertical_align = core_text::VerticalAlign::Center;
  for (auto _ : state) {
    TextBoxContent laid = content;
    benchmark::DoNotOptimize(layout_text_content(laid, fonts, emoji_for(state), std::nullopt));
    state.counters["font_size"] = laid.effective_font_size;
  }
}
BENCHMARK(BM_LayoutAutoFitStickyNote)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LayoutSingleLineEllipsis(benchmark::State& state) {
  auto& fonts = const_cast<kavelo::testing::RobotoFont&>(roboto());
  TextBoxContent content = box_of(words(40), 150.0f);
  content.single_line = true;
  for (auto _ : state) {
    TextBoxContent laid = content;
    benchmark::DoNotOptimize(layout_text_content(laid, fonts, emoji_for(state), std::nullopt));
  }
}
BENCHMARK(BM_LayoutSingleLineEllipsis)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
