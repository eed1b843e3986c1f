// The frame tick on a steady board: everything one tick does while nothing happens (the dispatcher's tick,
// the window's refresh with the board screen, the frame rule that leaves the canvas unpainted and the
// choice of the next period), against an empty callback of the same timer. Both run from a 0 ms timer
// in the event loop, so the loop's own cost is in both. On a board of 1,000 shapes on the null GPU.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "offscreen_application.hpp"

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/shell/frame_tick.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

using namespace kavelo;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

QApplication& application() { return bench::offscreen_application("idle_tick_bench"); }

class NoDialogs final : public app::FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const std::string&, const app::FileFilter&) override {
    return std::nullopt;
  }
  std::vector<std::filesystem::path> open_files(const std::string&, const app::FileFilter&) override { return {}; }
  std::optional<std::filesystem::path> save_file(const std::string&, const app::FileFilter&) override {
    return std::nullopt;
  }
};

constexpr int shape_count = 1000;

std::vector<WorldCommand> shapes() {
  std::vector<WorldCommand> spawns;
  for (int i = 0; i < shape_count; ++i) {
    const float x = static_cast<float>(i % 40) * 30.0f;
    const float y = static_cast<float>(i / 40) * 30.0f;
    spawns.push_back(WorldCommand::Spawn{
        *Entity::from_bits((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(i)),
        {{{"type", "entity_type"}, {"entity_type", "shape"}},
         {{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}},
         {{"type", "bounds"}, {"size", {20.0f, 20.0f}}}}});
  }
  return spawns;
}

// The window's content signed in on a board tab whose board is built, drawn and idle, with the shell's
// frame rule; `frames_asked` counts the refreshes that asked the canvas for a frame.
struct SteadyBoard {
  SteadyBoard() {
    application();
    app::BoardEngineOptions options;
    options.device = device;
    std::vector<WorldCommand> spawns = shapes();
    app::BoardEngine engine = app::build_board_engine(spawns, "dots", "#ffffff", std::nullopt, std::move(options));
    auto board = std::make_unique<app::BoardInstance>("b1");
    board->engine = std::move(engine.host);
    board->board_runtime = std::make_unique<boost::asio::io_context>();
    auto [events_tx, events_rx] = quillmere::client::make_channel<quillmere::client::RealtimeEvent>();
    auto [presence_tx, presence_rx] = quillmere::client::make_channel<quillmere::client::RemotePreview>();
    board->events_rx = std::move(events_rx);
    board->presence_rx = std::move(presence_rx);
    events = std::move(events_tx);
    presence = std::move(presence_tx);
    slots().board_registry.emplace("b1", std::move(board));
    slots().active_board_id = "b1";

    state.session.screen = app::Screen::SignedIn;
    state.session.tabs = {app::OpenTab{}, app::OpenTab{std::string("b1"), "Ретро"}};
    state.session.active_tab = 1;

    root.resize(1024, 768);
    root.set_board_canvas(canvas);
    root.set_board_reader([this](const app::AppState& current) {
      return app::read_board_screen_inputs(current, slots(), app::shared_board_state(), now());
    });
    root.set_board_frame_rule([this]() {
      const bool wanted = app::board_frame_wanted(slots(), app::shared_board_state(), now());
      if (wanted) ++frames_asked;
      return wanted;
    });
    root.show();

    // Frames until the board has drawn and its activity window has passed.
    app::BoardBlitResources blit;
    quillmere::gpu::SamplerDescriptor sampler;
    sampler.label = "board_blit_sampler";
    blit.sampler = *device->create_sampler(sampler);
    blit.layout = *device->create_bind_group_layout(
        {"board_blit_layout",
         {{0, quillmere::gpu::ShaderStage::fragment, quillmere::gpu::BindingType::texture},
          {1, quillmere::gpu::ShaderStage::fragment, quillmere::gpu::BindingType::sampler}}});
    for (int i = 0; i < 5; ++i) {
      app::run_board_host(slots(), app::shared_board_state(), "b1", 1024, 729, device, device->queue(), 1.0f, blit);
    }
    slots().frame_activity_ms = 0.0;
    tick();
    QApplication::processEvents();
    frames_asked = 0;
  }

  app::UiThreadSlots& slots() { return dispatcher.slots(); }
  static double now() { return static_cast<double>(quillmere::utils::system_clock().now_unix_ms()); }

  // What the shell does for one tick: the message, the refresh, the next period.
  void tick() {
    app::MessagePtr message = app::make_message<app::msg::Tick>();
    app::Task task = dispatcher.update(state, std::move(*message));
    jobs += task.jobs().size();
    root.show_state(state);
    const app::FrameTickInputs inputs =
        app::board_frame_tick_inputs(slots(), app::shared_board_state(), app::frame_tick_inputs(state));
    period = app::frame_tick_period(inputs, quillmere::utils::system_clock());
  }

  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  NoDialogs dialogs;
  app::Dispatcher dispatcher{quillmere::utils::system_clock(), dialogs};
  app::AppState state;
  desktop::RootWidget root;
  QWidget* canvas = new QWidget;
  quillmere::client::Sender<quillmere::client::RealtimeEvent> events;
  quillmere::client::Sender<quillmere::client::RemotePreview> presence;
  std::size_t frames_asked = 0;
  std::size_t jobs = 0;
  std::chrono::nanoseconds period{0};
};

// Runs the timer's callback once per iteration: a 0 ms timer fires on every pass of the event loop.
template <typename Callback>
void run_timer(benchmark::State& state, Callback callback) {
  QTimer timer;
  timer.setInterval(0);
  std::size_t fired = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++fired;
    callback();
  });
  timer.start();
  for (auto _ : state) QApplication::processEvents(QEventLoop::AllEvents);
  timer.stop();
  state.counters["callbacks_per_iteration"] =
      static_cast<double>(fired) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

void BM_EmptyTimerCallback(benchmark::State& state) {
  application();
  run_timer(state, [] {});
}
BENCHMARK(BM_EmptyTimerCallback)->Unit(benchmark::kMicrosecond);

void BM_IdleTickOnASteadyBoard(benchmark::State& state) {
  SteadyBoard board;
  run_timer(state, [&board] { board.tick(); });
  state.counters["frames_asked"] = static_cast<double>(board.frames_asked);
  state.counters["jobs"] = static_cast<double>(board.jobs);
  state.counters["period_ms"] = static_cast<double>(board.period.count()) / 1e6;
}
BENCHMARK(BM_IdleTickOnASteadyBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
