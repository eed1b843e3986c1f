// Laying out a frame's link badges on the null device: 2,000 linked elements in view, of which the first 256
// get badges (a third of them holding a loaded favicon), beside the least such a frame costs, writing 256
// records of 32 bytes into a buffer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/link_renderer.hpp"

namespace {

using namespace quillmere;

constexpr std::size_t linked_elements = 2'000;

// A 1 × 1 GIF: every favicon load answers it at once.
const std::vector<std::uint8_t> tiny_gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                            0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
                                            0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// 2,000 elements of 60 × 60 on a grid of 50 columns, all inside a 4000 × 3000 view at zoom 1: board links,
// web links without a favicon and web links whose favicon (one of 16 addresses) has loaded, in turn.
struct LinkedView {
  LinkedView()
      : device(std::make_shared<gpu::null::NullDevice>()),
        state(renderer::headless_gpu_state(device)),
        links(std::make_unique<plugins::link::FaviconLoads>(
            [](const std::string&, bool, std::stop_token) { return utils::FetchResult(tiny_gif); })) {
    (void)links.set_up(state);
    for (std::size_t i = 0; i < linked_elements; ++i) {
      const core::Entity entity = world.spawn();
      core::EntityLink link;
      switch (i % 3) {
        case 0: link.url = "/board/b1?entity_id=" + std::to_string(i); break;
        case 1: link.url = "https://site-" + std::to_string(i % 97) + ".example/page"; break;
        default:
          link.url = "https://site-" + std::to_string(i % 89) + ".example/";
          link.favicon_url = "https://kavelo.local/api/v1/link/favicon?url=" + std::to_string(i % 16);
      }
      (void)world.insert_component(entity, std::move(link));
      const float x = static_cast<float>(i % 50) * 78.0f + 40.0f;
      const float y = static_cast<float>(i / 50) * 72.0f + 40.0f;
      (void)world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f});
      (void)world.insert_component(entity, core::BoundingBox{{-30.0f, -30.0f}, {30.0f, 30.0f}});
      entities.push_back(entity);
      visible.insert(entity);
    }
    frame.gpu = &state;
    frame.visible = &visible;
    frame.camera = renderer::Camera{4000.0f, 3000.0f, 2000.0f, 1500.0f, 1.0f};
    // Frames until every favicon the badges ask for has become a texture.
    for (int attempt = 0; attempt < 5000 && favicons_loaded() < 16; ++attempt) {
      run_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    world.changes.clear();
    device->clear();
  }

  std::size_t favicons_loaded() const {
    std::size_t loaded = 0;
    for (const auto& [url, favicon] : links.favicons()) {
      loaded += std::holds_alternative<plugins::link::FaviconLoaded>(favicon) ? 1 : 0;
    }
    return loaded;
  }

  void run_frame() {
    items.clear();
    links.prepare(world, entities, frame, items);
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  plugins::link::LinkElementRenderer links;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  renderer::FrameContext frame;
  std::vector<renderer::DrawItem> items;
};

void BM_LinkBadgesPrepare(benchmark::State& state) {
  LinkedView view;
  view.run_frame();
  if (view.links.badges().size() != plugins::link::max_link_badges || view.links.icons().empty()) {
    state.SkipWithError("the view does not place 256 badges with favicons");
    return;
  }
  std::size_t frames = 0;
  for (auto _ : state) {
    view.run_frame();
    benchmark::DoNotOptimize(view.items.data());
    if (++frames % 64 == 0) view.device->clear();  // the null device keeps a copy of every write
  }
  state.counters["badges"] = static_cast<double>(view.links.badges().size());
  state.counters["favicons"] = static_cast<double>(view.links.icons().size());
  state.counters["per_linked_entity"] = benchmark::Counter(
      static_cast<double>(state.iterations() * linked_elements),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * linked_elements));
}
BENCHMARK(BM_LinkBadgesPrepare)->Unit(benchmark::kMicrosecond);

// The floor: 256 badge records of 32 bytes made and copied into a buffer of the instance buffer's size.
void BM_Write256BadgeRecords(benchmark::State& state) {
  std::vector<plugins::link::LinkBadgeInstance> records;
  records.reserve(plugins::link::max_link_badges);
  std::vector<std::byte> buffer(plugins::link::max_link_badges * sizeof(plugins::link::LinkBadgeInstance));
  float shift = 0.0f;
  for (auto _ : state) {
    records.clear();
    for (std::size_t i = 0; i < plugins::link::max_link_badges; ++i) {
      const float left = static_cast<float>(i % 50) * 78.0f + shift;
      const float top = static_cast<float>(i / 50) * 72.0f;
      records.push_back({{left, top}, {left + 24.0f, top + 24.0f}, static_cast<float>(i % 3)});
    }
    std::memcpy(buffer.data(), records.data(), records.size() * sizeof(records[0]));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    shift += 1.0f;
  }
  state.counters["per_linked_entity"] = benchmark::Counter(
      static_cast<double>(state.iterations() * linked_elements),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * plugins::link::max_link_badges));
}
BENCHMARK(BM_Write256BadgeRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
