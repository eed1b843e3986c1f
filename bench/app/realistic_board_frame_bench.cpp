// Whole host frames of a board opened through the program's own path (snapshot text → board source →
// loader → engine on the null back end), on a realistic board (shapes with labels, text elements, stickers,
// connectors, strokes, frames and groups) beside the synthetic board of the same size, in one run:
//   - idle: the board has settled and nothing changes; also as a share of the board's first frame,
//   - pan: the view dragged with the right button, about 10,000 elements in view,
//   - drag: one element dragged with the select tool across the whole board in view, with the bytes each
//     frame wrote to the GPU.
// The second argument is 1 for the realistic board, 0 for the synthetic one. Then, on realistic boards only
// (their connectors bound to shapes, a quarter of them elbow and a sixth curved):
//   - open: the snapshot text opened on the application's path (board source, loader, engine build and the
//     first host frame, its world systems included) beside the scene path (commands, world, first prepared
//     frame, no world systems) and a bare parse of the same text, at 1,000 to 100,000 elements, with the
//     connector system's run in the first frame and the elbow routes it chose,
//   - keystroke: one letter typed into a text element being edited, a whole host frame each,
//   - pen stroke: the host frame in which a pen stroke drawn across the view is committed,
//   - hub drag: a shape joined to 100 shapes by bound elbow connectors and to 100 more by straight ones,
//     dragged with the select tool.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/app/board/canvas_input.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line/system/line_system.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "support/loopback_http_server.hpp"
#include "support/bare_parse.hpp"
#include "support/realistic_board.hpp"

namespace {

namespace app = kavelo::app;
namespace core = quillmere::core;
namespace gpu = quillmere::gpu;
namespace renderer = quillmere::renderer;
namespace board_input = quillmere::renderer::board_input;
using Clock = std::chrono::steady_clock;

constexpr const char* board_id = "realistic-bench";
constexpr std::uint32_t view_width = 1280;
constexpr std::uint32_t view_height = 720;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct BoardText {
  std::string snapshot;
  // The realistic board's layout: how far to zoom out for a number of elements in view.
  std::optional<kavelo::bench::RealisticBoardLayout> layout;
};

const BoardText& board_text(std::size_t elements, bool realistic) {
  static std::map<std::pair<std::size_t, bool>, BoardText> texts;
  BoardText& text = texts[{elements, realistic}];
  if (text.snapshot.empty()) {
    if (realistic) {
      auto board = kavelo::bench::realistic_board(elements, 7);
      text.snapshot = std::move(board.snapshot);
      text.layout = board.layout;
    } else {
      text.snapshot = quillmere::scene::test::synthetic_snapshot(elements).dump();
    }
  }
  return text;
}

// The program's fonts, served from the build's asset folder as the service serves them, so that every text
// is laid out with real glyphs.
struct FontAssets {
  std::map<std::string, std::string> files;
  kavelo::testing::LoopbackHttpServer server{[this](const kavelo::testing::SeenRequest& request, std::size_t) {
    const auto found = files.find(request.target);
    return found == files.end() ? kavelo::testing::HttpReply::with_status(404, "Not Found")
                                : kavelo::testing::HttpReply::ok(found->second);
  }};

  FontAssets() {
    const std::filesystem::path base(KAVELO_ASSET_BASE_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base / "assets" / "fonts")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files["/" + std::filesystem::relative(entry.path(), base).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    quillmere::utils::clear_cache_dir();
    quillmere::utils::set_base_url(server.url(""));
  }
};

void serve_fonts() { static FontAssets assets; }

// Real time, pushed on by the frame driver: the text pass's frame budget reads real elapsed time inside a
// frame, while the waits between frames (the redraw window, flights) pass at once.
class SteppedClock final : public quillmere::utils::Clock {
 public:
  std::uint64_t now_unix_ms() const override {
    return base_unix_ms + static_cast<std::uint64_t>(
                              std::chrono::duration_cast<std::chrono::milliseconds>(steady_now() - started_).count());
  }
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now() + offset_; }
  void advance(std::chrono::nanoseconds step) { offset_ += step; }

 private:
  static constexpr std::uint64_t base_unix_ms = 1'700'000'000'000;
  SteadyTime started_ = std::chrono::steady_clock::now();
  std::chrono::nanoseconds offset_{0};
};

// A board opened as the application opens a snapshot file, driven one host frame at a time with a manual
// clock pushed 16 ms on after each frame.
struct OpenedBoard {
  explicit OpenedBoard(const std::string& snapshot) {
    serve_fonts();
    slots.board_loader = app::real_board_loader(&clock);
    app::set_active_board(slots, std::string(board_id));
    auto source = app::read_snapshot_text(snapshot);
    if (!source) throw std::runtime_error(source.error());
    shared.begin_prefetch(board_id);
    shared.end_prefetch(board_id, std::move(*source));

    gpu::SamplerDescriptor sampler;
    sampler.label = "board_blit_sampler";
    blit.sampler = *device->create_sampler(sampler);
    blit.layout = *device->create_bind_group_layout(
        {"board_blit_layout",
         {{0, gpu::ShaderStage::fragment, gpu::BindingType::texture},
          {1, gpu::ShaderStage::fragment, gpu::BindingType::sampler}}});
    const auto start = Clock::now();
    frame();
    first_frame_ms = ms_since(start);
    if (app::active_host(slots) == nullptr) throw std::runtime_error("the board was not built");
  }

  renderer::Host& host() { return *app::active_host(slots); }

  // One host frame, then now and then the null device's log of every call is dropped: freeing the log of
  // a large board's first frames takes hundreds of milliseconds, which are the harness's, not a frame's,
  // so a benchmark passed as `timed` has its timer paused for it.
  void frame(benchmark::State* timed = nullptr) {
    step();
    trim_log(timed);
  }
  void step() {
    app::run_board_host(slots, shared, board_id, view_width, view_height, device, device->queue(), 1.0f, blit, &clock);
    clock.advance(std::chrono::milliseconds(16));
  }
  void trim_log(benchmark::State* timed) {
    if (++frames % 64 != 0) return;
    if (timed != nullptr) timed->PauseTiming();
    device->clear();
    if (timed != nullptr) timed->ResumeTiming();
  }

  // Frames until one in which the frame step found nothing to do and left the engine alone (at most
  // `limit`); the frames it took.
  std::size_t settle(std::size_t limit) {
    std::size_t ran = 0;
    while (ran < limit) {
      const double updated = host().last_frame_ms;
      frame();
      ++ran;
      if (host().last_frame_ms == updated) break;
    }
    device->clear();  // the log of the first frames goes before anything is timed
    return ran;
  }

  // A view at the board's centre that holds about `elements` of a realistic board's elements.
  void view_holding(const kavelo::bench::RealisticBoardLayout& layout, double elements) {
    const double area = elements * layout.cell_width * layout.cell_height;
    const float zoom = static_cast<float>(std::sqrt(double(view_width) * double(view_height) / area));
    host().set_view((layout.min_x + layout.max_x) * 0.5f, (layout.min_y + layout.max_y) * 0.5f, zoom);
  }

  // Input as the canvas hands it over: a pointer or a key counts as the user's activity, and the event goes
  // to the engine through the board's routing, which keeps it for the next frame.
  void input(renderer::BoardInput event) {
    if (!std::holds_alternative<renderer::board_input::Wheel>(event)) {
      slots.last_input_ms = slots.last_canvas_input_ms = static_cast<double>(clock.now_unix_ms());
    }
    app::route_board_input(slots, std::move(event));
  }

  SteppedClock clock;
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  app::BoardBlitResources blit;
  app::UiThreadSlots slots;
  app::SharedBoardState shared;
  double first_frame_ms = 0;
  std::uint64_t frames = 0;
};

// The connector system of the board's engine, whose last run's figures the benchmarks print.
const quillmere::plugins::line::LineSystem* line_system(renderer::Host& host) {
  for (const auto& system : host.runtime.late_systems) {
    if (const auto* line = dynamic_cast<const quillmere::plugins::line::LineSystem*>(system.get())) return line;
  }
  return nullptr;
}

// Sums of the connector system's runs over the timed frames.
struct LineRuns {
  double bindings_ms = 0;
  double routes_chosen = 0;
  double drag_routes = 0;
  double frames = 0;

  void add(renderer::Host& host) {
    const auto* line = line_system(host);
    if (line == nullptr) return;
    const auto& times = line->last_times();
    bindings_ms += times.bindings;
    routes_chosen += static_cast<double>(times.routes_chosen);
    drag_routes += static_cast<double>(times.drag_routes);
    frames += 1;
  }
  void report(benchmark::State& state) const {
    if (frames == 0) return;
    state.counters["line_bindings_ms"] = bindings_ms / frames;
    state.counters["routes_chosen_per_frame"] = routes_chosen / frames;
    state.counters["drag_routes_per_frame"] = drag_routes / frames;
  }
};

board_input::Pointer pointer(float x, float y, renderer::PointerPhase phase, std::uint16_t button,
                             std::uint16_t buttons) {
  board_input::Pointer p;
  p.x = x;
  p.y = y;
  p.phase = phase;
  p.button = button;
  p.buttons = buttons;
  return p;
}

void BM_IdleHostFrame(benchmark::State& state) {
  const BoardText& text = board_text(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  OpenedBoard board(text.snapshot);
  const std::size_t settled_after = board.settle(600);
  double total_ms = 0;
  // The slowest frame shows any work that comes back after the board first found nothing to do.
  double slowest_ms = 0;
  std::size_t slow_frames = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    board.step();
    const double took = ms_since(start);
    board.trim_log(nullptr);
    total_ms += took;
    slowest_ms = std::max(slowest_ms, took);
    if (took > 0.5) ++slow_frames;
  }
  const double per_frame = total_ms / static_cast<double>(state.iterations());
  state.counters["slowest_idle_frame_ms"] = slowest_ms;
  state.counters["idle_frames_over_half_ms"] = static_cast<double>(slow_frames);
  state.counters["first_frame_ms"] = board.first_frame_ms;
  state.counters["idle_frame_ms"] = per_frame;
  state.counters["idle_share_of_first_pct"] = 100.0 * per_frame / board.first_frame_ms;
  state.counters["settle_frames"] = static_cast<double>(settled_after);
  state.counters["still_redrawing"] = board.host().needs_redraw() ? 1 : 0;
}
BENCHMARK(BM_IdleHostFrame)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

std::size_t visible_count(renderer::Host& host) {
  const auto& visible = host.runtime.last_visible;
  return visible ? visible->size() : 0;
}

// Right-button drags of the view to and fro, a few pixels a frame. The view is set for about 10,000 of the
// board's elements; with a third argument it is zoomed until the renderers' visible set itself holds about
// that many (labels, connectors and frames' contents count there too).
void BM_PanHostFrame(benchmark::State& state) {
  const BoardText& text = board_text(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  OpenedBoard board(text.snapshot);
  if (text.layout) board.view_holding(*text.layout, 10'000);
  board.settle(240);
  const auto wanted = state.range(2);
  for (int attempt = 0; wanted > 0 && attempt < 4; ++attempt) {
    const double seen = static_cast<double>(visible_count(board.host()));
    if (seen <= 0 || std::abs(seen - double(wanted)) < 0.05 * double(wanted)) break;
    const auto& camera = board.host().camera();
    board.host().set_view(camera.x, camera.y, camera.zoom * static_cast<float>(std::sqrt(seen / double(wanted))));
    board.settle(240);
  }
  const float cx = view_width / 2.0f;
  const float cy = view_height / 2.0f;
  board.input(pointer(cx, cy, renderer::PointerPhase::down, 2, 2));
  float x = cx;
  float step = 4.0f;
  std::size_t moves = 0;
  const std::uint64_t bytes_before = board.device->bytes_written();
  for (auto _ : state) {
    if (++moves % 60 == 0) step = -step;
    x += step;
    board.input(pointer(x, cy, renderer::PointerPhase::move, board_input::no_button, 2));
    board.frame(&state);
  }
  board.input(pointer(x, cy, renderer::PointerPhase::up, 2, 0));
  const double frames = static_cast<double>(state.iterations());
  state.counters["gpu_KB_per_frame"] = static_cast<double>(board.device->bytes_written() - bytes_before) / 1024.0 / frames;
  state.counters["visible"] = static_cast<double>(visible_count(board.host()));
}
BENCHMARK(BM_PanHostFrame)
    ->Args({10'000, 0, 0})
    ->Args({100'000, 0, 0})
    ->Args({100'000, 1, 0})
    ->Args({100'000, 1, 10'000})
    ->Unit(benchmark::kMillisecond);

// The first shape whose centre lies in the middle half of the view, in screen pixels.
std::optional<std::pair<float, float>> shape_on_screen(renderer::Host& host) {
  for (auto [entity, type, transform] : host.world.world.query<const core::EntityType, const core::Transform>()) {
    if (type.name != "shape" && type.name != "shape-element") continue;
    const auto at = host.camera().world_to_screen(transform.position.x, transform.position.y);
    if (at.x > view_width * 0.25f && at.x < view_width * 0.75f && at.y > view_height * 0.25f &&
        at.y < view_height * 0.75f) {
      return std::pair{at.x, at.y};
    }
  }
  return std::nullopt;
}

// One element pressed with the select tool and moved a pixel a frame, to and fro.
void BM_DragHostFrame(benchmark::State& state) {
  const BoardText& text = board_text(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  OpenedBoard board(text.snapshot);
  board.settle(240);
  const auto at = shape_on_screen(board.host());
  if (!at) {
    state.SkipWithError("no shape in view");
    return;
  }
  auto [x, y] = *at;
  board.input(pointer(x, y, renderer::PointerPhase::down, 0, 1));
  board.frame();
  for (int i = 0; i < 4; ++i) {  // past the drag threshold and the first drag frames
    x += 2.0f;
    board.input(pointer(x, y, renderer::PointerPhase::move, board_input::no_button, 1));
    board.frame();
  }
  float step = 1.0f;
  std::size_t moves = 0;
  const std::uint64_t bytes_before = board.device->bytes_written();
  LineRuns lines;
  for (auto _ : state) {
    if (++moves % 40 == 0) step = -step;
    x += step;
    board.input(pointer(x, y, renderer::PointerPhase::move, board_input::no_button, 1));
    board.frame(&state);
    lines.add(board.host());
  }
  lines.report(state);
  const double frames = static_cast<double>(state.iterations());
  state.counters["gpu_KB_per_frame"] = static_cast<double>(board.device->bytes_written() - bytes_before) / 1024.0 / frames;
  state.counters["selected"] = static_cast<double>(board.host().selected_entities().size());
  state.counters["dragging"] = board.host().interaction.borrow()->dragging ? 1 : 0;
  board.input(pointer(x, y, renderer::PointerPhase::up, 0, 0));
}
BENCHMARK(BM_DragHostFrame)->Args({10'000, 0})->Args({10'000, 1})->Unit(benchmark::kMillisecond);

// ---- Realistic boards only ----

using kavelo::bench::fastest_bare_parse_ms;

// The scene path of the same text: spawn commands, the world with every plug-in, the first prepared frame;
// the world systems (connectors following their targets among them) do not run on it.
double scene_open_ms(const std::string& text) {
  struct SceneBoard {
    quillmere::scene::PluginSet set;
    renderer::RenderRuntime runtime;
    core::WorldContext world;
    core::InteractionState interaction;
    renderer::FrameRenderOutput frame;
  };
  static const renderer::Camera camera{1920, 1080, 0, 0, 1};
  auto board = std::make_unique<SceneBoard>();
  const auto start = Clock::now();
  quillmere::scene::SnapshotFacts facts;
  auto commands = quillmere::scene::snapshot_text_to_commands(text, board->set.components, facts);
  if (!commands) throw std::runtime_error(commands.error().message);
  board->set = quillmere::plugins::builtin::build_plugin_set();
  quillmere::scene::ensure_grid_entity(*commands, board->world, board->set.components, facts.spawns_grid);
  (void)core::apply_remote_commands(board->world, board->set.components, std::move(*commands), facts.component_types);
  board->runtime.attach_gpu(renderer::headless_gpu_state(std::make_shared<gpu::null::NullDevice>()));
  for (auto& renderer : board->set.renderers) board->runtime.register_renderer(std::move(renderer));
  renderer::render_frame(board->frame, board->runtime, board->world, camera, board->runtime.render_context->gpu(),
                         &board->interaction, 1.0f);
  return ms_since(start);
}

double& app_us_per_element_at_smallest() {
  static double value = 0;
  return value;
}

// The application's open of a realistic board: the snapshot text read into a board source, the loader's
// engine build and the first host frame (world systems and all), timed as one, with the scene path and the
// fastest bare parse of the same text beside it.
void BM_OpenRealisticBoardApp(benchmark::State& state) {
  const auto elements = static_cast<std::size_t>(state.range(0));
  const BoardText& text = board_text(elements, true);
  const double parse_ms = fastest_bare_parse_ms(text.snapshot);
  serve_fonts();  // read once per process, not part of any open
  double app_ms = 0;
  double first_frame_ms = 0;
  double scene_ms = 0;
  double line_ms = 0;
  double routes_chosen = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto board = std::make_unique<OpenedBoard>(text.snapshot);
    const double took = ms_since(start);
    app_ms += took;
    first_frame_ms += board->first_frame_ms;
    if (const auto* line = line_system(board->host())) {
      line_ms += line->last_times().total;
      routes_chosen += static_cast<double>(line->last_times().routes_chosen);
    }
    state.SetIterationTime(took / 1000.0);
    board.reset();  // the board's destruction is not part of opening it
    scene_ms += scene_open_ms(text.snapshot);
  }
  const double n = static_cast<double>(state.iterations());
  const double us_per_element = app_ms / n * 1000.0 / static_cast<double>(elements);
  if (app_us_per_element_at_smallest() == 0) app_us_per_element_at_smallest() = us_per_element;
  state.counters["app_open_ms"] = app_ms / n;
  state.counters["first_frame_ms"] = first_frame_ms / n;
  state.counters["scene_open_ms"] = scene_ms / n;
  // The connector system's run in the first frame: elbow connectors whose stored ends are off their targets
  // are routed there.
  state.counters["first_line_ms"] = line_ms / n;
  state.counters["first_routes_chosen"] = routes_chosen / n;
  state.counters["bare_parse_ms"] = parse_ms;
  state.counters["x_bare_parse"] = app_ms / n / parse_ms;
  state.counters["scene_x_bare_parse"] = scene_ms / n / parse_ms;
  state.counters["us_per_element"] = us_per_element;
  state.counters["x_per_element_1k"] = us_per_element / app_us_per_element_at_smallest();
}
BENCHMARK(BM_OpenRealisticBoardApp)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first element of the kind whose centre lies in the middle half of the view, in screen pixels.
std::optional<std::pair<float, float>> element_on_screen(renderer::Host& host, std::string_view kind) {
  for (auto [entity, type, transform] : host.world.world.query<const core::EntityType, const core::Transform>()) {
    if (type.name != kind) continue;
    const auto box = host.entity_bounds(entity);
    if (!box) continue;
    const auto at = host.camera().world_to_screen((box->min_x + box->max_x) * 0.5f, (box->min_y + box->max_y) * 0.5f);
    if (at.x > view_width * 0.25f && at.x < view_width * 0.75f && at.y > view_height * 0.25f &&
        at.y < view_height * 0.75f) {
      return std::pair{at.x, at.y};
    }
  }
  return std::nullopt;
}

void click(OpenedBoard& board, float x, float y, std::uint8_t count) {
  auto down = pointer(x, y, renderer::PointerPhase::down, 0, 1);
  down.click_count = count;
  board.input(down);
  board.frame();
  board.input(pointer(x, y, renderer::PointerPhase::up, 0, 0));
  board.frame();
}

bool editing_text(renderer::Host& host) { return !host.interaction.borrow()->editing_entities.empty(); }

// A letter typed into a text element in editing (or, with a second argument of 1, into a shape's label), at
// the view's centre of the realistic board with about 2,000 elements in view; each iteration is the key's
// press and release and one whole host frame.
void BM_KeystrokeHostFrame(benchmark::State& state) {
  const BoardText& text = board_text(static_cast<std::size_t>(state.range(0)), true);
  OpenedBoard board(text.snapshot);
  board.view_holding(*text.layout, 2'000);
  board.settle(240);
  // A text element is read as an editable text box when it is opened; one kept whole would still be typed
  // in. With a second argument of 1 the letter goes into a shape's label instead.
  std::optional<std::pair<float, float>> at;
  if (state.range(1) == 1) {
    at = element_on_screen(board.host(), "shape");
  } else {
    at = element_on_screen(board.host(), "text");
    if (!at) at = element_on_screen(board.host(), "text-element");
  }
  if (!at) {
    state.SkipWithError("no text element in view");
    return;
  }
  click(board, at->first, at->second, 1);
  click(board, at->first, at->second, 2);
  if (!editing_text(board.host())) {
    state.SkipWithError("the text element did not enter editing");
    return;
  }
  board.settle(60);
  const auto typed_length = [&] {
    const auto edited = board.host().interaction.borrow()->editing_entities;
    if (edited.empty()) return std::size_t{0};
    const auto box = board.host().world.get<core::text::TextBoxContent>(edited.front());
    if (box) return core::text::blocks_to_plain_text(box->blocks).size();
    // A shape's label is a text box hung under it.
    for (auto [child, parent] : board.host().world.query<const core::Parent>()) {
      if (parent.entity != edited.front()) continue;
      if (const auto label = board.host().world.get<core::text::TextBoxContent>(child)) {
        return core::text::blocks_to_plain_text(label->blocks).size();
      }
    }
    return std::size_t{0};
  };
  const std::size_t length_before = typed_length();
  std::size_t engine_frames = 0;
  LineRuns lines;
  for (auto _ : state) {
    board.input(renderer::board_input::Key{"KeyA", "а", false, false, {}});
    board.input(renderer::board_input::Key{"KeyA", "а", true, false, {}});
    const double updated = board.host().last_frame_ms;
    board.frame(&state);
    if (board.host().last_frame_ms != updated) ++engine_frames;
    lines.add(board.host());
  }
  lines.report(state);
  // The share of keys whose frame ran the engine (a frame that finds nothing to do leaves it alone).
  state.counters["engine_frames_pct"] = 100.0 * static_cast<double>(engine_frames) / static_cast<double>(state.iterations());
  state.counters["editing"] = editing_text(board.host()) ? 1 : 0;
  // Bytes the typed letters added to the edited text, per key: "а" is two bytes.
  state.counters["typed_bytes_per_key"] =
      static_cast<double>(typed_length() - length_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeystrokeHostFrame)->Args({10'000, 0})->Args({10'000, 1})->Unit(benchmark::kMillisecond);

// A pen stroke of 40 moves drawn across the middle of the view; each iteration times the host frame that
// follows its release, in which the stroke becomes an element of the board.
void BM_PenStrokeCommitFrame(benchmark::State& state) {
  const BoardText& text = board_text(static_cast<std::size_t>(state.range(0)), true);
  OpenedBoard board(text.snapshot);
  board.view_holding(*text.layout, 2'000);
  board.settle(240);
  board.host().activate_tool("pen", nlohmann::json::object());
  board.frame();
  double commit_ms = 0;
  float offset = 0;
  for (auto _ : state) {
    state.PauseTiming();
    offset = offset > 200 ? 0 : offset + 7;
    float x = view_width * 0.3f;
    const float y = view_height * 0.3f + offset;
    board.input(pointer(x, y, renderer::PointerPhase::down, 0, 1));
    board.frame();
    for (int i = 0; i < 40; ++i) {
      x += 8.0f;
      board.input(pointer(x, y + static_cast<float>((i % 7) * 3), renderer::PointerPhase::move, board_input::no_button, 1));
      board.frame();
    }
    board.input(pointer(x, y, renderer::PointerPhase::up, 0, 0));
    state.ResumeTiming();
    const auto start = Clock::now();
    board.step();
    commit_ms += ms_since(start);
    state.PauseTiming();
    board.trim_log(nullptr);
    board.settle(8);
    state.ResumeTiming();
  }
  state.counters["commit_frame_ms"] = commit_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PenStrokeCommitFrame)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The realistic board with a hub beside its middle: a shape joined to 100 small shapes on a ring by bound
// elbow connectors and to 100 on a wider ring by straight ones.
std::string board_with_hub(const BoardText& text, float& hub_x, float& hub_y, std::uint64_t& hub_id) {
  nlohmann::json board = nlohmann::json::parse(text.snapshot);
  auto& entities = board["entities"];
  const auto& layout = *text.layout;
  hub_x = (layout.min_x + layout.max_x) * 0.5f + 37.0f;
  hub_y = (layout.min_y + layout.max_y) * 0.5f - 23.0f;
  std::uint64_t next = entities.size() + 1000;
  const auto id = [](std::uint64_t index) { return (std::uint64_t{1} << 32) + index; };
  // Above everything the board holds where they stand, so that the press takes the hub.
  const auto shape = [&](float x, float y, float w, float h) {
    const std::uint64_t index = next++;
    entities.push_back({{"id", id(index)},
                        {"components", nlohmann::json::array({{{"type", "entity_type"}, {"entity_type", "shape"}},
                                                              {{"type", "shape"},
                                                               {"position", {x, y}},
                                                               {"shape", "rect"},
                                                               {"size", {w, h}},
                                                               {"fill", "#E3F2FD"},
                                                               {"zIndex", 100'000},
                                                               {"stroke", {{"color", "#1565C0"}, {"width", 2.0f}}}}})}});
    return index;
  };
  const std::uint64_t hub = shape(hub_x, hub_y, 160, 100);
  hub_id = id(hub);
  constexpr double pi = 3.14159265358979;
  for (int ring = 0; ring < 2; ++ring) {
    const float radius = ring == 0 ? 700.0f : 1000.0f;
    for (int i = 0; i < 100; ++i) {
      const double angle = (i + 0.37 * ring) * 2.0 * pi / 100.0;
      const float x = hub_x + radius * static_cast<float>(std::cos(angle));
      const float y = hub_y + radius * static_cast<float>(std::sin(angle));
      const std::uint64_t target = shape(x, y, 34, 24);
      const bool across = std::abs(std::cos(angle)) >= std::abs(std::sin(angle));
      const char* from_side = across ? (std::cos(angle) > 0 ? "right" : "left") : (std::sin(angle) > 0 ? "top" : "bottom");
      const char* to_side = across ? (std::cos(angle) > 0 ? "left" : "right") : (std::sin(angle) > 0 ? "bottom" : "top");
      nlohmann::json geometry;
      if (ring == 0) {
        geometry = {{"type", "line.element.polyline"},
                    {"points", {{hub_x, hub_y}, {x, hub_y}, {x, y}}},
                    {"orthogonal", true},
                    {"color", "#37474F"},
                    {"thickness", 2.0f}};
      } else {
        geometry = {{"type", "line.element.geometry"}, {"startX", hub_x}, {"startY", hub_y}, {"endX", x},
                    {"endY", y}, {"color", "#37474F"}, {"thickness", 2.0f}};
      }
      entities.push_back(
          {{"id", id(next++)},
           {"components",
            nlohmann::json::array(
                {{{"type", "entity_type"}, {"entity_type", "line"}},
                 geometry,
                 {{"type", "line.binding"},
                  {"start", {{"target", id(hub)}, {"anchor", "autoCenter"}, {"side", from_side}}},
                  {"end", {{"target", id(target)}, {"anchor", "fixedSide"}, {"side", to_side}, {"t", 0.5f}}}}})}});
    }
  }
  return board.dump();
}

// The hub pressed with the select tool and moved a pixel a frame, to and fro, the hub's surroundings in view.
void BM_HubDragHostFrame(benchmark::State& state) {
  const BoardText& text = board_text(static_cast<std::size_t>(state.range(0)), true);
  float hub_x = 0;
  float hub_y = 0;
  std::uint64_t hub_id = 0;
  const std::string snapshot = board_with_hub(text, hub_x, hub_y, hub_id);
  OpenedBoard board(snapshot);
  board.host().set_view(hub_x, hub_y, 0.3f);
  board.settle(240);
  const auto at = board.host().camera().world_to_screen(hub_x, hub_y);
  float x = at.x;
  const float y = at.y;
  board.input(pointer(x, y, renderer::PointerPhase::down, 0, 1));
  board.frame();
  for (int i = 0; i < 4; ++i) {
    x += 2.0f;
    board.input(pointer(x, y, renderer::PointerPhase::move, board_input::no_button, 1));
    board.frame();
  }
  float step = 1.0f;
  std::size_t moves = 0;
  LineRuns lines;
  for (auto _ : state) {
    if (++moves % 40 == 0) step = -step;
    x += step;
    board.input(pointer(x, y, renderer::PointerPhase::move, board_input::no_button, 1));
    board.frame(&state);
    lines.add(board.host());
  }
  lines.report(state);
  const auto selected = board.host().selected_entities();
  const auto hub = board.host().resolve_entity_id(hub_id);
  state.counters["hub_selected"] = selected.size() == 1 && hub && selected.front() == *hub ? 1 : 0;
  board.input(pointer(x, y, renderer::PointerPhase::up, 0, 0));
}
BENCHMARK(BM_HubDragHostFrame)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
