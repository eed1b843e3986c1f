// Picking among a board's worth of turned PDF pages: hit_test through the pages' registered behaviour
// against a bare loop that turns each point back inline, over the same pages and points in the same run.
// Both report the heap allocations per pass (operator new is counted here); the behaviour's path must have
// none and cost no more than 1.3 times the bare loop.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/pdf/pdf_plugin.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

void* counted_allocation(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}

void counted_release(void* pointer) noexcept { std::free(pointer); }

}  // namespace

// Every form the program may use, so that no allocation of the standard library's own forms escapes the count
// and none is freed by a different function than made it.
void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_allocation(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_allocation(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }

namespace {

using namespace quillmere;

constexpr int page_count = 10'000;

struct Page {
  core::Entity entity;
  core::Transform transform;
  core::BoundingBox bounds;
  core::Vec2 probe;  // a point near the page's corner, inside or outside depending on its turn
};

// Pages of a document laid out in rows of ten, each turned a little differently, made through the codec.
struct Board {
  Board() {
    plugins::pdf::PdfPlugin plugin;
    plugin.register_components(registry);
    plugin.register_behaviors(behaviors);
    pages.reserve(page_count);
    for (int i = 0; i < page_count; ++i) {
      const core::Entity entity = world.spawn();
      const float x = 700.0f * static_cast<float>(i % 10);
      const float y = 900.0f * static_cast<float>(i / 10);
      const float rotation = 0.05f + 0.3f * static_cast<float>(i % 7);
      (void)registry.create_component(world, entity,
                                      nlohmann::json{{"type", "pdf.page"}, {"svgUrl", "p.svg"}, {"x", x},
                                                     {"y", y}, {"rotation", rotation}, {"pageIndex", i}});
      const core::Vec2 probe{x + 280.0f + static_cast<float>(i % 13), y + 400.0f - static_cast<float>(i % 11)};
      pages.push_back(Page{entity, *world.get<core::Transform>(entity), *world.get<core::BoundingBox>(entity), probe});
    }
  }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  core::ElementBehaviors behaviors;
  std::vector<Page> pages;
};

const Board& board() {
  static const Board shared;
  return shared;
}

// The same test written out: the point turned back about the placed box's centre, compared with the box.
inline bool bare_turned_hit(const Page& page) {
  const core::Transform& t = page.transform;
  float min_x = page.bounds.min.x * t.scale.x;
  float max_x = page.bounds.max.x * t.scale.x;
  float min_y = page.bounds.min.y * t.scale.y;
  float max_y = page.bounds.max.y * t.scale.y;
  if (min_x > max_x) std::swap(min_x, max_x);
  if (min_y > max_y) std::swap(min_y, max_y);
  min_x += t.position.x;
  max_x += t.position.x;
  min_y += t.position.y;
  max_y += t.position.y;
  const float cx = (min_x + max_x) * 0.5f;
  const float cy = (min_y + max_y) * 0.5f;
  const float c = std::cos(t.rotation);
  const float s = std::sin(t.rotation);
  const float dx = page.probe.x - cx;
  const float dy = page.probe.y - cy;
  const float local_dx = dx * c + dy * s;
  const float local_dy = dy * c - dx * s;
  return min_x - cx <= local_dx && local_dx <= max_x - cx && min_y - cy <= local_dy && local_dy <= max_y - cy;
}

void report_allocations(benchmark::State& state, std::size_t before) {
  const auto counted = allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_pass"] =
      benchmark::Counter(static_cast<double>(counted) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * page_count);
}

void BM_PageHitTestThroughBehavior(benchmark::State& state) {
  const Board& shared = board();
  const core::ElementBehavior* behavior = shared.behaviors.find(shared.world, shared.pages.front().entity);
  if (behavior == nullptr) {
    state.SkipWithError("no behaviour matches a page");
    return;
  }
  for (const Page& page : shared.pages) {
    if (behavior->hit_test(page.probe, page.transform, page.bounds, shared.world, page.entity, 0.0f) !=
        bare_turned_hit(page)) {
      state.SkipWithError("the behaviour and the bare loop disagree");
      return;
    }
  }
  const std::size_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    int hits = 0;
    for (const Page& page : shared.pages) {
      hits += behavior->hit_test(page.probe, page.transform, page.bounds, shared.world, page.entity, 0.0f) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_PageHitTestThroughBehavior)->Unit(benchmark::kMicrosecond);

void BM_PageHitTestBareLoop(benchmark::State& state) {
  const Board& shared = board();
  const std::size_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    int hits = 0;
    for (const Page& page : shared.pages) hits += bare_turned_hit(page) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_PageHitTestBareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
