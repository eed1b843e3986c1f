// A board of 2,000 visible animation elements naming five documents, at unaligned positions, scales and
// rotations, on the null back end with a stepped clock: the steady prepare (clocks, per-file instance lists,
// draw-list entries) beside a bare loop writing as many instance records, an idle prepare, and the draw of
// all of them in one item (steady, and with the rebuild and upload) beside a bare loop recording the same
// draws and beside a loop reading every member of the item, all in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "playback_documents.hpp"
#include "render/animation_renderer.hpp"

namespace {

namespace animation = quillmere::plugins::animation;
namespace core = quillmere::core;
namespace gpu = quillmere::gpu;
namespace renderer = quillmere::renderer;

constexpr int element_total = 2'000;
constexpr int document_total = 5;

struct PlaybackBoard {
  PlaybackBoard() : device(std::make_shared<gpu::null::NullDevice>(gpu::null::NullDeviceOptions{gpu::BackendCode::webgpu, true})),
                    state(renderer::headless_gpu_state(device)) {
    auto fetch = [](std::string, std::function<void(quillmere::utils::FetchResult)>) {};
    board = std::make_unique<animation::AnimationElementRenderer>(std::make_unique<animation::AnimationLoads>(fetch),
                                                                  clock);
    board->init(state);
    context.attach_gpu(state);
    for (int d = 0; d < document_total; ++d) {
      board->loads().fetched().borrow_mut()->push_back({fmt::format("doc-{}.json", d), quillmere::bench::playback_document(d)});
    }
    std::uint64_t seed = 0x2545F4914F6CDD1DULL;
    const auto next = [&seed](float low, float high) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return low + static_cast<float>(seed >> 40) / static_cast<float>(1u << 24) * (high - low);
    };
    for (int i = 0; i < element_total; ++i) {
      const core::Entity entity = world.spawn();
      const float side = next(40.0f, 180.0f);
      (void)world.insert_component(entity, core::Transform{{next(-1900.0f, 1900.0f), next(-1000.0f, 1000.0f)},
                                                           {next(0.7f, 1.4f), next(0.7f, 1.4f)}, next(-0.5f, 0.5f),
                                                           0.0f});
      (void)world.insert_component(entity, core::BoundingBox{{-side / 2, -side * 0.4f}, {side / 2, side * 0.4f}});
      animation::Animation settings;
      settings.file_path = fmt::format("doc-{}.json", i % document_total);
      settings.frame = next(0.0f, 89.0f);
      settings.speed = next(0.5f, 2.0f);
      settings.target_fps = i % 3 == 0 ? 30.0f : 60.0f;
      (void)world.insert_component(entity, settings);
      entities.push_back(entity);
    }
    camera = renderer::Camera{4'000.0f, 2'200.0f, 0.0f, 0.0f, 1.0f};
    prepare();
    prepare();
  }

  void prepare(std::uint64_t step_ms = 16) {
    clock.set_unix_ms(clock.now_unix_ms() + step_ms);
    renderer::FrameContext frame;
    frame.gpu = &state;
    frame.camera = camera;
    items.clear();
    board->prepare(world, entities, frame, items);
  }

  void draw() {
    auto encoder = device->create_command_encoder("bench");
    {
      auto pass = encoder->begin_render_pass(pass_descriptor());
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws;
      board->draw(context, group, draw_context);
      pass.end();
    }
    benchmark::DoNotOptimize(encoder.get());
  }

  gpu::RenderPassDescriptor pass_descriptor() {
    if (!target) {
      target = *device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
      depth = *device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                       gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
      target_view = *target->create_view();
      depth_view = *depth->create_view();
    }
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "merged_board_pass";
    descriptor.color_attachments.push_back({target_view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth_view;
    descriptor.depth_stencil_attachment = depth_attachment;
    return descriptor;
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  renderer::HeadlessRenderContext context;
  quillmere::utils::ManualClock clock{1'000'000};
  std::unique_ptr<animation::AnimationElementRenderer> board;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  std::vector<renderer::DrawItem> items;
  renderer::DrawGroup group;
  renderer::Camera camera;
  std::uint32_t draws = 0;
  std::shared_ptr<gpu::Texture> target, depth;
  std::shared_ptr<gpu::TextureView> target_view, depth_view;
};

PlaybackBoard& playback_board() {
  static PlaybackBoard board;
  return board;
}

void set_playing(PlaybackBoard& board, bool playing) {
  board.board->configure(nlohmann::json{{"tabVisible", playing}});
}

void per_element(benchmark::State& state) {
  state.counters["per_element"] = benchmark::Counter(
      element_total, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PreparePlaying2000(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  set_playing(board, true);
  for (auto _ : state) board.prepare();
  per_element(state);
  state.counters["items"] = static_cast<double>(board.items.size());
  state.counters["instances"] = board.board->counters().first;
  state.counters["playing"] = board.board->playing_count();
}
BENCHMARK(BM_PreparePlaying2000)->Unit(benchmark::kMicrosecond);

// What prepare must at least do per element: read a placement and write one instance record.
void BM_WriteInstanceRecords2000(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  std::vector<core::Transform> placements;
  for (const core::Entity entity : board.entities) placements.push_back(*board.world.get<core::Transform>(entity));
  std::vector<animation::SdfAnimationInstance> records;
  records.reserve(placements.size());
  for (auto _ : state) {
    records.clear();
    std::uint32_t frame = 0;
    for (const core::Transform& place : placements) {
      animation::SdfAnimationInstance record;
      record.offset = {place.position.x - 50.0f * place.scale.x, place.position.y - 50.0f * place.scale.y};
      record.size = {100.0f * place.scale.x, 100.0f * place.scale.y};
      record.frame_index = frame++ % 90;
      record.rotation = place.rotation;
      records.push_back(record);
    }
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  per_element(state);
}
BENCHMARK(BM_WriteInstanceRecords2000)->Unit(benchmark::kMicrosecond);

// Nothing plays (the tab is hidden): the instances stay as uploaded, so the draw uploads nothing.
void BM_PrepareIdle2000(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  set_playing(board, false);
  board.prepare();
  board.group.items = board.items;
  board.draw();
  std::uint64_t changed = 0;
  const std::uint64_t written = board.device->bytes_written();
  for (auto _ : state) {
    board.prepare();
    changed += board.board->instances_changed() ? 1 : 0;
  }
  board.draw();
  per_element(state);
  state.counters["frames_with_upload"] = static_cast<double>(changed);
  state.counters["bytes_uploaded"] = static_cast<double>(board.device->bytes_written() - written);
  set_playing(board, true);
}
BENCHMARK(BM_PrepareIdle2000)->Unit(benchmark::kMicrosecond);

// The draw of all 2,000 in one item with nothing changed: the draw list, its sort and the runs.
void BM_DrawSteady2000(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  set_playing(board, false);
  board.prepare();
  board.group.items = board.items;
  board.draw();
  const std::uint32_t before = board.draws;
  for (auto _ : state) board.draw();
  state.counters["draws_per_frame"] = static_cast<double>(board.draws - before) / static_cast<double>(state.iterations());
  per_element(state);
  set_playing(board, true);
}
BENCHMARK(BM_DrawSteady2000)->Unit(benchmark::kMicrosecond);

// The same with the rebuild of the contiguous list and its upload in every frame: each prepare (not timed)
// comes a whole step after the last, so every clock advances.
void BM_DrawRebuild2000(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  set_playing(board, true);
  board.prepare();
  board.group.items = board.items;
  std::uint64_t rebuilds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    board.prepare(40);
    rebuilds += board.board->instances_changed() ? 1 : 0;
    state.ResumeTiming();
    board.draw();
  }
  state.counters["rebuilds"] = static_cast<double>(rebuilds) / static_cast<double>(state.iterations());
  per_element(state);
}
BENCHMARK(BM_DrawRebuild2000)->Unit(benchmark::kMicrosecond);

// A bare pass recording `draws` instanced draws with the animation's own objects, as the draw records a run.
void BM_BareDraws(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  const auto draws = static_cast<std::uint32_t>(state.range(0));
  const auto& pipeline = *board.board->pipeline_state();
  const auto& loaded = board.board->loaded_animations().begin()->second;
  const auto camera = board.board->camera_bind_group();
  for (auto _ : state) {
    auto encoder = board.device->create_command_encoder("bench");
    {
      auto pass = encoder->begin_render_pass(board.pass_descriptor());
      for (std::uint32_t i = 0; i < draws; ++i) {
        pass.set_pipeline(pipeline.pipeline);
        pass.set_bind_group(0, camera);
        pass.set_bind_group(1, loaded.bind_group);
        pass.set_vertex_buffer(0, pipeline.instance_buffer);
        pass.draw(6, 1, 0, i);
      }
      pass.end();
    }
    benchmark::DoNotOptimize(encoder.get());
  }
}
BENCHMARK(BM_BareDraws)->Arg(5)->Arg(2'000)->Unit(benchmark::kMicrosecond);

// What a steady draw must at least read to know its item is unchanged: every member's entity.
void BM_ReadMemberEntities2000(benchmark::State& state) {
  PlaybackBoard& board = playback_board();
  set_playing(board, false);
  board.prepare();
  board.group.items = board.items;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const renderer::DrawItem& item : board.group.items) sum += item.entity.to_bits();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["members"] = static_cast<double>(board.group.items.size());
  set_playing(board, true);
}
BENCHMARK(BM_ReadMemberEntities2000)->Unit(benchmark::kMicrosecond);

}  // namespace
