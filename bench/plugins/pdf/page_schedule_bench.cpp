// The document side of the pdf renderer's prepare against its floor, in the same run: 1,000 visible pages
// whose documents are loaded (eight addresses, as the cache holds at most eight), on the null device,
// beside a bare loop that reads the same components and makes the same hash-map lookups over the same
// entities. Goal: at most 2 times the floor and under 1 µs per page.

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "document/page_maps.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/pdf_renderer.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::pdf;

constexpr int page_count = 1000;
constexpr int address_count = 8;

std::string address(int index) { return "https://files.example/docs/d1/pages/" + std::to_string(index) + ".svg?sig=0123456789abcdef"; }

// Loads that never answer: the benchmark hands the documents in as finished results.
plugins::text::AsyncFetch silent_fetch() {
  return [](std::string, std::function<void(utils::FetchResult)>) {};
}

struct Board {
  core::WorldContext world;
  std::vector<core::Entity> pages;
  core::EntitySet visible;
  utils::ManualClock clock;
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state = renderer::headless_gpu_state(device);
  PdfRenderer pdf{std::make_unique<PageLoads>(silent_fetch()), clock};

  Board() {
    for (int index = 0; index < page_count; ++index) {
      const core::Entity entity = world.spawn();
      (void)world.insert_component(entity, core::Transform{{index * 700.0f, 0}, {1, 1}, 0, 0});
      PdfPageSource source;
      source.svg_url = address(index % address_count);
      (void)world.insert_component(entity, source);
      (void)world.insert_component(entity, core::BoundingBox{{-297.75f, -421.125f}, {297.75f, 421.125f}});
      (void)world.insert_component(entity, core::LocalZ{index % 3});
      pages.push_back(entity);
      visible.insert(entity);
    }
    std::vector<renderer::DrawItem> items;
    frame(items);
    const auto document = std::make_shared<const PageDocument>();
    for (int index = 0; index < address_count; ++index) {
      pdf.load_results().borrow_mut()->push_back(PageLoadResult{address(index), document});
    }
    frame(items);
    frame(items);
  }

  void frame(std::vector<renderer::DrawItem>& items) {
    items.clear();
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    pdf.prepare(world, pages, context, items);
  }
};

Board& board() {
  static Board instance;
  return instance;
}

void BM_PreparePages(benchmark::State& state) {
  Board& shared = board();
  if (shared.pdf.shown_urls().size() != page_count || shared.pdf.documents().size() != address_count) {
    state.SkipWithError("the pages did not get their documents");
  }
  std::vector<renderer::DrawItem> items;
  items.reserve(page_count);
  for (auto _ : state) {
    shared.frame(items);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * page_count);
}
BENCHMARK(BM_PreparePages)->Unit(benchmark::kMicrosecond);

// The floor: per page the component reads, the requested, document and shown lookups the schedule cannot
// do without, and the draw item.
void BM_BareLookupLoop(benchmark::State& state) {
  Board& shared = board();
  std::unordered_map<core::Entity, std::string> requested;
  std::unordered_map<core::Entity, std::string> shown;
  PageMaps::ById<int> documents;
  for (const core::Entity page : shared.pages) {
    const std::string url = shared.world.get<PdfPageSource>(page)->svg_url;
    requested.emplace(page, url);
    shown.emplace(page, url);
    documents.emplace(url, 1);
  }
  std::vector<renderer::DrawItem> items;
  items.reserve(page_count);
  for (auto _ : state) {
    items.clear();
    for (const core::Entity page : shared.pages) {
      const auto transform = shared.world.get<core::Transform>(page);
      const auto source = shared.world.get<PdfPageSource>(page);
      if (!transform || !source) continue;
      const auto wanted = requested.find(page);
      const bool same = wanted != requested.end() && wanted->second == source->svg_url;
      const auto document = documents.find(std::string_view(source->svg_url));
      const auto showing = shown.find(page);
      benchmark::DoNotOptimize(same);
      benchmark::DoNotOptimize(document);
      benchmark::DoNotOptimize(showing);
      core::BoundingBox local{};
      if (const auto box = shared.world.get<core::BoundingBox>(page)) local = *box;
      const core::Rect bounds = core::transformed_aabb(local, *transform);
      renderer::DrawItem item;
      item.entity = page;
      item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
      if (const auto local_z = shared.world.get<core::LocalZ>(page)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
      items.push_back(item);
    }
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * page_count);
}
BENCHMARK(BM_BareLookupLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
