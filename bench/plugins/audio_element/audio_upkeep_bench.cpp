// The card layout's world update over 1,000 steady cards (laid out once before timing, so every pass
// reads and writes nothing), beside a bare loop over the same cards' AudioSources. "text_inserts" counts
// the TextContent replacements of the timed passes: it must stay 0.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"

namespace {

namespace audio = quillmere::plugins::audio_element;
namespace core = quillmere::core;

// Measures what the card layout costs on a frame where no card has changed. The fixture builds a
// varied board, lays it out once and clears the change tracker, so whatever the tracker holds
// after a timed pass was written by that pass. The second benchmark walks the same board without
// the renderer, which gives a lower bound to compare with.
constexpr int card_count = 1000;

struct Board {
  Board() {
    audio::AudioElementPlugin{}.register_components(registry);
    const auto& codec = *registry.factory_for_name("audio.source");
    for (int i = 0; i < card_count; ++i) {
      const core::Entity card = world.spawn();
      // The moduli mix the cases: a third of the cards have an empty filename, a fifth are rotated
      // and a quarter get a playback component below. Card 60 has all three, card 1 none.
      nlohmann::json component{{"url", "https://files/boards/demo/track" + std::to_string(i) + ".mp3?sig=abc"},
                               {"object_key", "boards/demo/files/track" + std::to_string(i)},
                               {"filename", i % 3 == 0 ? "" : "Запись репетиции номер " + std::to_string(i) + ".wav"},
                               {"duration", 30 + i % 200},
                               {"x", (i % 40) * 320},
                               {"y", (i / 40) * 120},
                               {"rotation", i % 5 == 0 ? 0.2 : 0.0}};
      (void)codec.create(world, card, component);
      if (i % 4 == 0) (void)world.insert_component(card, audio::AudioPlayback{12.5f, 0});
    }
    // The same renderer object is used for this pass and the timed ones, so anything it remembers
    // from the first layout is still there when timing starts.
    renderer.update_world(world, {});
    world.changes.clear();
  }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  audio::AudioElementRenderer renderer;
};

void BM_AudioCardsUpdateWorldSteady(benchmark::State& state) {
  Board board;
  std::size_t text_inserts = 0;
  for (auto _ : state) {
    board.renderer.update_world(board.world, {});
    // The count must be read before the clear, which empties the tracker. Both steps are inside
    // the timed region, so the figure includes them.
    text_inserts += board.world.changes.changed_entities_of<core::text::TextContent>().size();
    board.world.changes.clear();
  }
  state.SetItemsProcessed(state.iterations() * card_count);
  state.counters["text_inserts"] = static_cast<double>(text_inserts);
  // A rate divided into one gives time per card: 1,000 iterations in 0.5 s are 1,000,000 card
  // visits, shown as 500 ns.
  state.counters["per_card"] =
      benchmark::Counter(static_cast<double>(state.iterations() * card_count), benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_AudioCardsUpdateWorldSteady)->Unit(benchmark::kMicrosecond);

// What reading every card's source costs alone: the floor under the world update.
void BM_AudioCardsBareSourceLoop(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto [entity, source] : board.world.query<const audio::AudioSource>()) {
      benchmark::DoNotOptimize(entity);
      // Summing a few fields forces each source to be read, and handing the sum to DoNotOptimize
      // keeps the compiler from removing the loop. Only the URL's length is used, not its
      // characters.
      sum += source.width + source.duration + static_cast<float>(source.url.size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_AudioCardsBareSourceLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
