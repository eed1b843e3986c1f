// The favicon rule over many links beside copying their URLs, and the favicon pruning per linked entity.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/link/model/favicon_rule.hpp"
#include "render/link_renderer.hpp"

namespace {

using namespace quillmere;

const plugins::link::LinkSettings open_board{"https://kavelo.local", "b1"};

// Half of them links to elements of the open board, half to other sites, each with a favicon address.
std::vector<core::EntityLink> generated_links(std::size_t count) {
  std::vector<core::EntityLink> links;
  links.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string url = i % 2 == 0 ? "https://kavelo.local/board/b1?entity_id=" + std::to_string(1000 + i)
                                 : "https://site-" + std::to_string(i % 97) + ".example/page/" + std::to_string(i);
    std::string favicon = "https://kavelo.local/api/v1/link/favicon?url=" + std::to_string(i % 97);
    links.push_back({std::move(url), std::move(favicon)});
  }
  return links;
}

void BM_FaviconUrlFor(benchmark::State& state) {
  const auto links = generated_links(100'000);
  for (auto _ : state) {
    std::size_t shown = 0;
    for (const auto& link : links) {
      auto url = plugins::link::favicon_url_for(link, open_board);
      shown += url ? url->size() : 0;
    }
    benchmark::DoNotOptimize(shown);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_FaviconUrlFor)->Unit(benchmark::kMillisecond);

// What the rule costs at the least: a copy of each link's favicon address.
void BM_CopyTheSameUrls(benchmark::State& state) {
  const auto links = generated_links(100'000);
  for (auto _ : state) {
    std::size_t copied = 0;
    for (const auto& link : links) {
      std::string url = *link.favicon_url;
      benchmark::DoNotOptimize(url.data());
      copied += url.size();
    }
    benchmark::DoNotOptimize(copied);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_CopyTheSameUrls)->Unit(benchmark::kMillisecond);

// One pruning walk over 10,000 linked entities (the favicon map holding what they use); items are entities.
void BM_PruneFavicons(benchmark::State& state) {
  core::WorldContext world;
  for (auto& link : generated_links(10'000)) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, std::move(link));
  }
  plugins::link::LinkElementRenderer renderer(std::make_unique<plugins::link::FaviconLoads>(
      [](const std::string&, bool, std::stop_token) { return utils::FetchResult(std::unexpected(std::string("off"))); }));
  renderer.configure(nlohmann::json{{"currentOrigin", "https://kavelo.local"}, {"currentBoardId", "b1"}});
  for (auto _ : state) {
    state.PauseTiming();
    for (int site = 0; site < 97; ++site) {
      (void)renderer.request_favicon("https://kavelo.local/api/v1/link/favicon?url=" + std::to_string(site));
    }
    state.ResumeTiming();
    renderer.prune_favicons(world);
    benchmark::DoNotOptimize(renderer.favicons().size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10'000));
}
BENCHMARK(BM_PruneFavicons)->Unit(benchmark::kMicrosecond);

}  // namespace
