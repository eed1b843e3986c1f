#include <atomic>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <stb_image_write.h>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/selection_edits.hpp"
#include "kavelo/app/board/remote_events.hpp"
#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/tasks/runner.hpp"
#include "kavelo/app/tasks/timer_service.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/view/avatar_picture.hpp"
#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/spatial/distribution.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/host_test_access.hpp"

namespace {

using namespace kavelo::app;

std::string board_list_answer(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"id", "board-" + std::to_string(i)},
                    {"title", "Доска номер " + std::to_string(i)},
                    {"created_at", "2024-03-01T10:00:00Z"},
                    {"is_favorite", i % 7 == 0},
                    {"project_id", "project-" + std::to_string(i % 13)},
                    {"preview_url", "https://cdn.example/previews/" + std::to_string(i) + ".png"},
                    {"owner_id", "user-" + std::to_string(i % 5)},
                    {"owner_username", "owner" + std::to_string(i % 5)}});
  }
  return nlohmann::json{{"boards", list}}.dump();
}

// The reference: parsing the same answer, nothing more.
void BM_ParseBoardAnswerBare(benchmark::State& state) {
  const std::string body = board_list_answer(5000);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
}
BENCHMARK(BM_ParseBoardAnswerBare)->Unit(benchmark::kMillisecond);

void BM_DecodeBoardSummaries(benchmark::State& state) {
  const std::string body = board_list_answer(5000);
  for (auto _ : state) benchmark::DoNotOptimize(boards_from_body(body));
}
BENCHMARK(BM_DecodeBoardSummaries)->Unit(benchmark::kMillisecond);

constexpr int job_count = 10'000;

// The reference: the same number of empty handlers posted straight to a pool.
void BM_PostBare(benchmark::State& state) {
  boost::asio::thread_pool pool{4};
  for (auto _ : state) {
    std::atomic<int> left{job_count};
    for (int i = 0; i < job_count; ++i) boost::asio::post(pool, [&left] { left.fetch_sub(1); });
    while (left.load() != 0) {
    }
  }
  pool.join();
}
BENCHMARK(BM_PostBare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunnerNoOpJobs(benchmark::State& state) {
  boost::asio::thread_pool pool{4};
  AsioTimerService timers{pool};
  std::atomic<int> left{0};
  Runner runner{pool, timers, [&left](MessagePtr) { left.fetch_sub(1); }, {}};
  for (auto _ : state) {
    left.store(job_count);
    for (int i = 0; i < job_count; ++i) {
      runner.start(Task::job(Job{"noop", {}, {}, [] { return make_message<msg::Tick>(); }}));
    }
    while (left.load() != 0) {
    }
  }
  pool.join();
}
BENCHMARK(BM_RunnerNoOpJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

class NoDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::vector<std::filesystem::path> open_files(const std::string&, const FileFilter&) override { return {}; }
  std::optional<std::filesystem::path> save_file(const std::string&, const FileFilter&) override { return std::nullopt; }
};

std::shared_ptr<const nlohmann::json> selection_payload(int count) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    items.push_back({{"id", 4294967296ULL + static_cast<std::uint64_t>(i)},
                     {"entity_type", "shape"},
                     {"capabilities", {"text", "shape"}},
                     {"locked", false},
                     {"ui", {{"shape", {{"fillColor", "#ffcc00"}, {"strokeWidth", 2}}},
                             {"text", {{"fontSize", 16}, {"lineHeight", 1.2}, {"fontId", "roboto"}}}}}});
  }
  return std::make_shared<const nlohmann::json>(nlohmann::json{
      {"selection", std::move(items)},
      {"screen_bounds", {{"min", {{"x", 10.0}, {"y", 20.0}}}, {"max", {{"x", 900.0}, {"y", 700.0}}}}}});
}

// The board's published frame with a selection of 500 elements, and one tick run first (it tries the
// updater, which happens once per process).
struct TickBench {
  TickBench() {
    auto snapshot = std::make_shared<BoardSnapshot>();
    snapshot->board_titles = std::make_shared<const BoardTitles>();
    snapshot->selection_payload = selection_payload(500);
    dispatcher.slots().board_snapshot = std::move(snapshot);
    tick();
  }
  Task tick() {
    MessagePtr message = make_message<msg::Tick>();
    return dispatcher.update(state, std::move(*message));
  }
  quillmere::utils::SystemClock clock;
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
};

// The reference: a tick that has to build the 500-item selection because the host published a new payload.
void BM_TickBuildingSelection500(benchmark::State& state) {
  TickBench bench;
  for (auto _ : state) {
    bench.dispatcher.slots().tick_selection_payload.reset();
    benchmark::DoNotOptimize(bench.tick());
  }
}
BENCHMARK(BM_TickBuildingSelection500)->Unit(benchmark::kMicrosecond);

// The common tick: the same payload as last time.
void BM_TickUnchangedSelection500(benchmark::State& state) {
  TickBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.tick());
}
BENCHMARK(BM_TickUnchangedSelection500)->Unit(benchmark::kMicrosecond);

using quillmere::client::RealtimeEvent;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

constexpr int remote_count = 1000;

std::uint64_t wire(int index) { return (std::uint64_t{1} << 32) + static_cast<std::uint64_t>(index); }

nlohmann::json transform_at(float x) {
  return {{"type", "transform"}, {"position", {x, 0.0f}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}};
}

// One move of each of the board's 1,000 shapes, as other users' commits arrive.
std::vector<RealtimeEvent> moves(float x) {
  std::vector<RealtimeEvent> events;
  events.reserve(remote_count);
  for (int i = 0; i < remote_count; ++i) {
    events.push_back(RealtimeEvent{RealtimeEvent::Commands{{WorldCommand::SetComponent{*Entity::from_bits(wire(i)), transform_at(x)}}}});
  }
  return events;
}

// The active board of a dispatcher: an engine on the null GPU holding 1,000 shapes, with its real-time
// channel.
struct RemoteBench {
  RemoteBench() {
    std::vector<WorldCommand> spawns;
    for (int i = 0; i < remote_count; ++i) {
      spawns.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(i)),
                                           {{{"type", "entity_type"}, {"entity_type", "shape"}}, transform_at(0.0f),
                                            {{"type", "bounds"}, {"size", {10.0f, 10.0f}}}}});
    }
    BoardEngineOptions options;
    options.device = std::make_shared<quillmere::gpu::null::NullDevice>();
    BoardEngine engine = build_board_engine(spawns, "dots", "#ffffff", std::nullopt, std::move(options));
    auto board = std::make_unique<BoardInstance>("b1");
    board->engine = std::move(engine.host);
    board->board_runtime = std::make_unique<boost::asio::io_context>();
    auto [sender, receiver] = quillmere::client::make_channel<RealtimeEvent>();
    board->events_rx = std::move(receiver);
    events = std::move(sender);
    host = board->engine.get();
    dispatcher.slots().board_registry.emplace("b1", std::move(board));
    dispatcher.slots().active_board_id = "b1";
    tick();
  }
  Task tick() {
    MessagePtr message = make_message<msg::Tick>();
    return dispatcher.update(state, std::move(*message));
  }
  quillmere::utils::SystemClock clock;
  NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
  quillmere::client::Sender<RealtimeEvent> events;
  quillmere::renderer::Host* host = nullptr;
};

// The reference: the batch handed straight to the board.
void BM_ApplyRemoteEventsBare1000(benchmark::State& state) {
  RemoteBench bench;
  float x = 1.0f;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RealtimeEvent> batch = moves(x += 1.0f);
    state.ResumeTiming();
    apply_remote_events(bench.dispatcher.slots(), *bench.host, "b1", *bench.host->component_registry, std::move(batch));
  }
}
BENCHMARK(BM_ApplyRemoteEventsBare1000)->Unit(benchmark::kMillisecond);

// The same batch waiting in the board's channel, taken and applied by one tick.
void BM_TickWithRemoteEvents1000(benchmark::State& state) {
  RemoteBench bench;
  float x = 1.0f;
  for (auto _ : state) {
    state.PauseTiming();
    for (RealtimeEvent& event : moves(x += 1.0f)) bench.events.send(std::move(event));
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench.tick());
  }
}
BENCHMARK(BM_TickWithRemoteEvents1000)->Unit(benchmark::kMillisecond);

// A user picture as it arrives: a 1024 × 1024 JPEG of a smooth gradient with some detail.
const std::vector<std::uint8_t>& avatar_jpeg() {
  static const std::vector<std::uint8_t> file = [] {
    constexpr int side = 1024;
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 3);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        std::uint8_t* p = &pixels[(std::size_t(y) * side + x) * 3];
        p[0] = static_cast<std::uint8_t>(x / 4);
        p[1] = static_cast<std::uint8_t>(y / 4);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
      }
    }
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
          auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
          bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, side, side, 3, pixels.data(), 90);
    return out;
  }();
  return file;
}

void BM_AvatarThumbnail(benchmark::State& state) {
  const auto& file = avatar_jpeg();
  for (auto _ : state) benchmark::DoNotOptimize(kavelo::app::avatar_thumbnail(file));
}
BENCHMARK(BM_AvatarThumbnail)->Unit(benchmark::kMillisecond);

// The floor: the decode alone, to RGBA as the thumbnail asks for.
void BM_AvatarDecodeBare(benchmark::State& state) {
  const auto& file = avatar_jpeg();
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}
BENCHMARK(BM_AvatarDecodeBare)->Unit(benchmark::kMillisecond);

// ---- Selection edits ----

// A host without plug-ins or GPU: the core codecs only, and `count` overlapping 10 × 10 boxes on a
// 100-wide grid, 8 apart, stacked in creation order.
struct SelectionBench {
  explicit SelectionBench(int count) {
    quillmere::renderer::HostParts parts;
    parts.clock = &clock;
    host = std::make_unique<quillmere::renderer::Host>(std::move(parts));
    host->install_component_registry(std::shared_ptr<const quillmere::core::ComponentRegistry>(
        host->plugin_registry, &host->plugin_registry->components));
    host->resize(1280, 720, 1.0f, 1280, 720);
    // The application's side of a flush is not timed here.
    host->set_event_sink([](quillmere::core::UiEvent) {});
    for (int i = 0; i < count; ++i) {
      const auto entity = host->world.spawn();
      const float x = static_cast<float>(i % 100) * 8.0f;
      const float y = static_cast<float>(i / 100) * 8.0f;
      (void)host->world.insert_component(entity, quillmere::core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f});
      (void)host->world.insert_component(entity, quillmere::core::BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}});
      (void)host->world.insert_component(entity, quillmere::core::ZIndex{i, quillmere::core::ZIndex::normal_layer});
      entities.push_back(entity);
    }
  }
  quillmere::utils::SystemClock clock;
  std::unique_ptr<quillmere::renderer::Host> host;
  std::vector<quillmere::core::Entity> entities;
};

// The reference: a stable sort of 10,000 (value, id) pairs, as the step orders the board.
void BM_StableSortZPairsBare(benchmark::State& state) {
  std::vector<std::pair<std::int32_t, std::uint64_t>> pairs;
  for (int i = 0; i < 10'000; ++i) pairs.emplace_back((i * 7919) % 10'000, 4294967296ULL + static_cast<std::uint64_t>(i));
  for (auto _ : state) {
    auto copy = pairs;
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StableSortZPairsBare)->Unit(benchmark::kMicrosecond);

// One step forward of 10 selected elements spread over a board of 10,000.
void BM_ZOrderStep10Of10000(benchmark::State& state) {
  SelectionBench bench(10'000);
  std::vector<quillmere::core::Entity> selected;
  for (int k = 0; k < 10; ++k) selected.push_back(bench.entities[static_cast<std::size_t>(k * 997 + 13)]);
  bench.host->select_entities(selected);
  quillmere::renderer::HostTestAccess::event_queue(*bench.host).clear();
  for (auto _ : state) {
    step_selected_z_order(*bench.host, 1);
    quillmere::renderer::HostTestAccess::event_queue(*bench.host).clear();
  }
  state.counters["top_value"] = static_cast<double>(bench.host->world.get<quillmere::core::ZIndex>(selected.front())->value);
}
BENCHMARK(BM_ZOrderStep10Of10000)->Unit(benchmark::kMicrosecond);

std::vector<quillmere::core::DistributionItem> distribution_items(int count) {
  std::vector<quillmere::core::DistributionItem> items;
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>((i * 7919) % 100'000) * 0.37f;
    const float w = 5.0f + static_cast<float>(i % 17);
    items.push_back({quillmere::core::Entity::from_parts(static_cast<std::uint32_t>(i), 1), {x, 0.0f, x + w, 10.0f}});
  }
  return items;
}

// The reference: sorting the 1,000 items' centres.
void BM_SortCentresBare(benchmark::State& state) {
  const auto items = distribution_items(1'000);
  std::vector<float> centres;
  for (const auto& item : items) centres.push_back((item.rect.min_x + item.rect.max_x) * 0.5f);
  for (auto _ : state) {
    auto copy = centres;
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortCentresBare)->Unit(benchmark::kMicrosecond);

// The moves that spread 1,000 items along x.
void BM_DistributeOffsets1000(benchmark::State& state) {
  const auto items = distribution_items(1'000);
  quillmere::core::Rect all = items.front().rect;
  for (const auto& item : items) {
    all.min_x = std::min(all.min_x, item.rect.min_x);
    all.max_x = std::max(all.max_x, item.rect.max_x);
  }
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::core::distribute_offsets(items, all, true));
}
BENCHMARK(BM_DistributeOffsets1000)->Unit(benchmark::kMicrosecond);

// The whole command on a board: 1,000 selected boxes spread along x, moved and recorded as one commit
// (the commit's field operations included). The boxes are put back outside the timing.
void BM_DistributeSelection1000(benchmark::State& state) {
  SelectionBench bench(1'000);
  std::vector<quillmere::core::Transform> placed;
  for (const auto entity : bench.entities) {
    auto transform = bench.host->world.get_mut<quillmere::core::Transform>(entity);
    transform->position.x = static_cast<float>((entity.index * 7919) % 100'000) * 0.37f;
    placed.push_back(*transform);
  }
  bench.host->select_entities(bench.entities);
  quillmere::renderer::HostTestAccess::event_queue(*bench.host).clear();
  for (auto _ : state) {
    align_selected_elements(*bench.host, AlignMode::distribute_h);
    state.PauseTiming();
    for (std::size_t i = 0; i < placed.size(); ++i) *bench.host->world.get_mut<quillmere::core::Transform>(bench.entities[i]) = placed[i];
    bench.host->clear_history();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DistributeSelection1000)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- Pasted text and elements ----

namespace paste_bench {

using namespace kavelo::app;

// A pasted list of 20,000 lines: bullets of several kinds, numbered steps and plain lines, some indented.
std::string pasted_list() {
  static const char* const shapes[] = {"- buy milk and bread", "  * second level item", "• already a bullet",
                                       "12) numbered step", "plain line of text without marker", "— em dash item",
                                       "\t+ plus item"};
  std::string text;
  for (int i = 0; i < 20'000; ++i) {
    if (i) text += '\n';
    text += shapes[i % 7];
  }
  return text;
}

// The reference: the same text split at its line feeds and joined again, nothing more.
void BM_PastedListSplitJoinBare(benchmark::State& state) {
  const std::string text = pasted_list();
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
      const auto end = text.find('\n', start);
      out.append(text, start, end == std::string::npos ? std::string::npos : end - start);
      if (end == std::string::npos) break;
      out += '\n';
      start = end + 1;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PastedListSplitJoinBare)->Unit(benchmark::kMicrosecond);

void BM_NormalizePastedList(benchmark::State& state) {
  const std::string text = pasted_list();
  for (auto _ : state) benchmark::DoNotOptimize(normalize_pasted_text(text));
}
BENCHMARK(BM_NormalizePastedList)->Unit(benchmark::kMicrosecond);

// A copy of 1,000 shape-like elements, as the clipboard carries it.
std::string clipboard_of_1000() {
  quillmere::core::ClipboardPayload payload;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const std::uint64_t id = (std::uint64_t{1} << 32) | i;
    const float x = static_cast<float>(i % 40) * 120.0f;
    const float y = static_cast<float>(i / 40) * 80.0f;
    payload.components.push_back({
        nlohmann::json{{"type", "entity_type"}, {"name", "shape"}},
        nlohmann::json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
        nlohmann::json{{"type", "bounds"}, {"min", {0.0, 0.0}}, {"max", {100.0, 60.0}}},
        nlohmann::json{{"type", "shape"}, {"kind", "rect"}, {"fillColor", "#ffcc00"}, {"strokeColor", "#1f1f1f"},
                       {"strokeWidth", 2}, {"text", "Карточка " + std::to_string(i)}},
        nlohmann::json{{"type", "z_index"}, {"value", static_cast<int>(i)}, {"layer", 1}},
    });
    payload.source_entities.push_back(id);
    payload.selected_sources.push_back(id);
    payload.follower_leader_sources.push_back(std::nullopt);
  }
  payload.center = {2400.0f, 1000.0f};
  return quillmere::core::encode_clipboard_payload(payload);
}

// The reference: the payload text parsed as JSON, nothing more.
void BM_ClipboardPayloadParseBare(benchmark::State& state) {
  const std::string text = clipboard_of_1000();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_ClipboardPayloadParseBare)->Unit(benchmark::kMicrosecond);

// Reading the payload, its checks and keeping it as the select tool's clipboard: what an element paste does
// before the host places the elements.
void BM_PrepareElementPaste(benchmark::State& state) {
  const std::string text = clipboard_of_1000();
  quillmere::renderer::SelectTool select;
  for (auto _ : state) {
    auto payload = prepare_element_paste(text);
    if (payload) select.set_clipboard(*payload);
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_PrepareElementPaste)->Unit(benchmark::kMicrosecond);

}  // namespace paste_bench

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"

namespace pacing_bench {

using namespace kavelo::app;

constexpr std::uint32_t frame_width = 1920;
constexpr std::uint32_t frame_height = 1080;
constexpr double fps = 30.0;
constexpr double tick_s = 1.0 / 60.0;
constexpr int ticks_per_second = 60;
constexpr int late_tick = 30;  // this tick comes 500 ms late

class BenchDecoder final : public VideoDecoder {
 public:
  std::optional<VideoStream> open(const std::string&, double) override {
    VideoStream stream;
    stream.frames = channel;
    return stream;
  }
  std::shared_ptr<FrameChannel> channel = std::make_shared<FrameChannel>(32);
};

VideoFrame hd_frame(double timestamp) {
  VideoFrame frame;
  frame.timestamp = timestamp;
  frame.width = frame_width;
  frame.height = frame_height;
  frame.pixels.resize(std::size_t{frame_width} * frame_height * 4);
  return frame;
}

// One second of playback: the decoder keeps the channel fed with what is due before each tick (outside the
// timing, so that only the tick's own work is measured), and one tick in the middle comes 500 ms late.
template <typename Tick>
void play_one_second(benchmark::State& state, FrameChannel& channel, double origin_s, double& clock_s,
                     double& next_frame_s, const Tick& tick) {
  for (int i = 0; i < ticks_per_second; ++i) {
    clock_s += i == late_tick ? 0.5 : tick_s;
    state.PauseTiming();
    while (next_frame_s <= clock_s - origin_s + tick_s) {
      channel.send(hd_frame(next_frame_s));
      next_frame_s += 1.0 / fps;
    }
    state.ResumeTiming();
    tick(clock_s);
  }
}

// The tick's video step on a playing 30 fps 1080p video: due frames handed over one per tick, stale ones
// skipped.
void BM_VideoFramePacing(benchmark::State& state) {
  UiThreadSlots slots;
  auto decoder = std::make_shared<BenchDecoder>();
  slots.media_players->decoder = decoder;
  play_video_element(slots, 1, "https://cdn.example/v.mp4", 3600.0F);
  double clock_s = 1000.0;
  double next_frame_s = 0.0;
  const double origin = clock_s;
  pace_video_frames(slots, clock_s);  // the clock starts here
  for (auto _ : state) {
    play_one_second(state, *decoder->channel, origin, clock_s, next_frame_s, [&](double now) {
      pace_video_frames(slots, now);
      benchmark::DoNotOptimize(slots.media_players->video->generation);
    });
  }
  state.counters["ticks"] = benchmark::Counter(static_cast<double>(state.iterations()) * ticks_per_second);
}
BENCHMARK(BM_VideoFramePacing)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The same channel drained bare: every due frame taken, the last kept, nothing else.
void BM_VideoChannelDrainBare(benchmark::State& state) {
  FrameChannel channel(32);
  double clock_s = 1000.0;
  const double origin = clock_s;
  double next_frame_s = 0.0;
  std::optional<VideoFrame> kept;
  std::optional<VideoFrame> pending;
  for (auto _ : state) {
    play_one_second(state, channel, origin, clock_s, next_frame_s, [&](double now) {
      const double t = now - origin;
      for (;;) {
        if (!pending) {
          VideoFrame frame;
          if (channel.try_take(frame) != FrameChannel::TakeResult::Frame) break;
          pending = std::move(frame);
        }
        if (pending->timestamp > t) break;
        kept = std::move(pending);
        pending.reset();
      }
      benchmark::DoNotOptimize(kept);
    });
  }
  state.counters["ticks"] = benchmark::Counter(static_cast<double>(state.iterations()) * ticks_per_second);
}
BENCHMARK(BM_VideoChannelDrainBare)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace pacing_bench
