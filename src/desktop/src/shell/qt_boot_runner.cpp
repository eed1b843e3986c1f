#include "kavelo/desktop/shell/qt_boot_runner.hpp"

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QMetaObject>
#include <QObject>

#include <boost/asio/thread_pool.hpp>

#include "kavelo/app/shell/frame_tick.hpp"
#include "kavelo/app/shell/updater.hpp"
#include "kavelo/app/tasks/runner.hpp"
#include "kavelo/app/tasks/timer_service.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/desktop/shell/embedded_assets.hpp"
#include "kavelo/desktop/shell/frame_ticker.hpp"
#include "kavelo/desktop/shell/input_filter.hpp"
#include "kavelo/desktop/shell/main_window.hpp"
#include "kavelo/desktop/shell/browser_opener.hpp"
#include "kavelo/desktop/shell/qt_file_dialogs.hpp"
#include "kavelo/desktop/shell/qt_toolkit.hpp"
#include "kavelo/desktop/shell/toolkit_texts.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/desktop/board/board_canvas.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/app/view/video_view.hpp"
#include "kavelo/app/view/escape_rules.hpp"
#include "kavelo/desktop/media/sdl_audio_player.hpp"
#include "kavelo/desktop/media/video_decoder.hpp"
#include "quillmere/utils/log.hpp"
#include "kavelo/desktop/widgets/theme_sheet.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::desktop {

struct QtBootRunner::Impl {
  std::string program;
  WindowSettings settings;
  std::thread::id main_thread = std::this_thread::get_id();

  // QApplication keeps references to these for its whole life.
  int argc = 1;
  char* argv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> application;
  // Receives the queued calls that drain the message queue on the main thread.
  std::unique_ptr<QObject> receiver;
  // Whether the display can make GL contexts, asked on a thread of its own as soon as the toolkit is up.
  std::future<bool> gl_probe;

  QtFileDialogs dialogs;
  app::Dispatcher dispatcher{quillmere::utils::system_clock(), dialogs};
  std::optional<app::BoardApiAuth> board_api_auth;

  std::unique_ptr<boost::asio::thread_pool> pool;
  std::unique_ptr<app::AsioTimerService> timers;
  std::unique_ptr<app::Runner> runner;

  std::unique_ptr<FrameTicker> ticker;
  std::unique_ptr<InputFilter> input_filter;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<QtToolkit> toolkit;

  app::AppState* state = nullptr;
  bool draining = false;
  // Whether a message of the batch being refreshed may have changed the board.
  bool board_touched = false;
  // Tasks started before the window exists (the first job may answer with a toolkit operation) wait
  // here until it does.
  std::vector<app::ToolkitOp> early_ops;

  std::mutex queue_mutex;
  std::deque<app::MessagePtr> queue;

  // Any thread: queues the message and, when it is the first of a batch, asks the main thread to drain.
  void post(app::MessagePtr message) {
    if (!message) return;
    bool first = false;
    {
      const std::lock_guard lock(queue_mutex);
      first = queue.empty();
      queue.push_back(std::move(message));
    }
    if (first && receiver) {
      QMetaObject::invokeMethod(receiver.get(), [this]() { drain(); }, Qt::QueuedConnection);
    }
  }

  void run_toolkit(app::ToolkitOp&& op) {
    if (toolkit) {
      toolkit->run(std::move(op));
    } else {
      early_ops.push_back(std::move(op));
    }
  }

  // Main thread: every pending message, then one refresh. A handler that runs a nested event loop (a
  // modal file dialog) lets queued drains run inside it; those leave the messages queued, so the state is
  // never changed by two handlers at once, and the outer drain takes them when it is done.
  void drain() {
    if (state == nullptr || draining) return;
    draining = true;
    std::deque<app::MessagePtr> batch;
    {
      const std::lock_guard lock(queue_mutex);
      batch.swap(queue);
    }
    for (app::MessagePtr& message : batch) {
      if (!leaves_board_alone(*message)) board_touched = true;
      app::Task task = dispatcher.update(*state, std::move(*message));
      runner->start(std::move(task));
    }
    draining = false;
    refresh();
    // Messages that came while this batch ran, whose own drain call may have found it busy.
    bool more = false;
    {
      const std::lock_guard lock(queue_mutex);
      more = !queue.empty();
    }
    if (more) QMetaObject::invokeMethod(receiver.get(), [this]() { drain(); }, Qt::QueuedConnection);
  }

  void refresh() {
    if (window) window->root().show_state(*state);
    board_touched = false;
    evaluate_subscription(*state);
  }

  // The period follows the board too: its input, selection, view flight, redraw requests and fonts.
  void evaluate_subscription(const app::AppState& current) {
    if (!ticker) return;
    const app::FrameTickInputs inputs =
        app::board_frame_tick_inputs(dispatcher.slots(), app::shared_board_state(), app::frame_tick_inputs(current));
    ticker->declare(app::frame_tick_period(inputs, quillmere::utils::system_clock()));
  }

  // A frame for the board after any message that may have changed what it shows, and otherwise only when
  // the board itself needs one: the ticks of a steady board paint nothing.
  bool board_frame_wanted() const {
    return board_touched ||
           app::board_frame_wanted(dispatcher.slots(), app::shared_board_state(),
                                   static_cast<double>(quillmere::utils::system_clock().now_unix_ms()));
  }

  // The messages that never change the board's picture: the tick (whose board work the frame rule sees),
  // the pointer's moves over the window and over the tabs.
  static bool leaves_board_alone(const app::Message& message) {
    return message.holds<app::msg::Tick>() || message.holds<app::msg::CursorMoved>() ||
           message.holds<app::msg::TabHovered>();
  }

  ~Impl() {
    // The pool's threads post into the queue and the receiver: they stop first.
    if (pool) {
      pool->stop();
      pool->join();
    }
    if (application && input_filter) application->removeEventFilter(input_filter.get());
  }
};

QtBootRunner::QtBootRunner(std::string program, WindowSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->program = std::move(program);
  impl_->settings = settings;
  impl_->argv[0] = impl_->program.data();
}

QtBootRunner::~QtBootRunner() = default;

app::Done QtBootRunner::create_event_loop() {
  if (std::this_thread::get_id() != impl_->main_thread) {
    return std::unexpected(std::string("the event loop must be created on the main thread"));
  }
  if (QApplication::instance() == nullptr) {
    impl_->application = std::make_unique<QApplication>(impl_->argc, impl_->argv);
  }
  auto* application = qobject_cast<QApplication*>(QApplication::instance());
  if (application == nullptr) return std::unexpected(std::string("the toolkit has no widget application"));
  impl_->receiver = std::make_unique<QObject>();
  // The first GL context of the process loads the GL driver, which takes longer than building the whole
  // window (some 100 ms under Mesa's software rasteriser): asked now, beside the theme, the fonts and the
  // window's construction, it is no longer waited for before the window can be shown.
  impl_->gl_probe = std::async(std::launch::async, [] { return BoardCanvas::platform_has_gl(); });
  apply_theme(*application);
  install_toolkit_texts(*application);
  register_embedded_fonts();
  QApplication::setFont(default_font());
  // The updater asks to quit from its own thread when the user installs an update: the loop ends in order,
  // as when the window is closed, so the active board's pending work is finished first.
  app::set_updater_quit_request([] {
    if (QCoreApplication* instance = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(instance, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
  });
  return {};
}

app::Done QtBootRunner::create_runtime() {
  try {
    impl_->pool = std::make_unique<boost::asio::thread_pool>();
  } catch (const std::exception& error) {
    return std::unexpected(std::string("the background pool did not start: ") + error.what());
  }
  impl_->timers = std::make_unique<app::AsioTimerService>(*impl_->pool);
  impl_->dispatcher.set_url_opener(open_in_browser);
  Impl* impl = impl_.get();
  impl_->runner = std::make_unique<app::Runner>(
      *impl_->pool, *impl_->timers, [impl](app::MessagePtr message) { impl->post(std::move(message)); },
      [impl](app::ToolkitOp&& op) { impl->run_toolkit(std::move(op)); });
  return {};
}

void QtBootRunner::set_active_board(std::optional<std::string> board_id) {
  impl_->dispatcher.slots().active_board_id = std::move(board_id);
}

// The board loader reads the process-wide credentials: a start with a stored token loads its board with
// that token instead of signing in a second time.
void QtBootRunner::set_board_api_auth(app::BoardApiAuth auth) {
  app::set_board_api_auth(auth.api_base, auth.token);
  impl_->board_api_auth = std::move(auth);
}

void QtBootRunner::spawn(app::Task&& first_task) { impl_->runner->start(std::move(first_task)); }

void QtBootRunner::start_subscription(const app::AppState& state) {
  Impl* impl = impl_.get();
  impl_->ticker = std::make_unique<FrameTicker>(
      [impl]() { impl->post(app::make_message<app::msg::Tick>()); });
  impl_->input_filter =
      std::make_unique<InputFilter>([impl](app::MessagePtr message) { impl->post(std::move(message)); });
  impl_->input_filter->set_escape_rule([impl](bool board_has_focus) {
    return impl->state != nullptr ? app::escape_close_message(*impl->state, board_has_focus) : app::MessagePtr();
  });
  QApplication::instance()->installEventFilter(impl_->input_filter.get());
  impl_->evaluate_subscription(state);
}

void QtBootRunner::open_window() {
  Impl* impl = impl_.get();
  impl_->window = std::make_unique<MainWindow>(impl_->settings.size);
  impl_->window->root().set_dispatch([impl](app::MessagePtr message) { impl->post(std::move(message)); });
  impl_->window->root().set_board_frame_rule([impl]() { return impl->board_frame_wanted(); });
  impl_->window->root().set_board_reader([impl](const app::AppState& state) {
    return app::read_board_screen_inputs(state, impl->dispatcher.slots(), app::shared_board_state(),
                                         static_cast<double>(quillmere::utils::system_clock().now_unix_ms()));
  });
  // The playing video's picture and controls follow its element on the active board.
  impl_->window->root().board_screen()->set_video_reader(
      [impl](const app::BoardScreenInputs& inputs) { return app::video_view(impl->dispatcher.slots(), inputs); });
  // The board page's canvas builds boards through the real loader on its own GL context.
  auto& slots = impl_->dispatcher.slots();
  slots.board_loader = app::real_board_loader();
  // Audio cards and the timer's tone sound on the default output, opened when something first plays.
  slots.media_players->audio = std::make_shared<media::SdlAudioPlayer>();
  slots.media_players->beep = std::make_shared<media::SdlBeepPlayer>();
  // Videos decode through the ffmpeg on PATH, their sound on the same output.
  slots.media_players->decoder = std::make_shared<media::FfmpegVideoDecoder>();
  const bool has_gl = impl_->gl_probe.valid() ? impl_->gl_probe.get() : BoardCanvas::platform_has_gl();
  if (has_gl) {
    impl_->window->root().set_board_canvas(new BoardCanvas(
        nullptr, [impl](app::MessagePtr message) { impl->post(std::move(message)); }, slots, app::shared_board_state()));
  } else {
    quillmere::utils::logger("kavelo::desktop").warn("no OpenGL on this display: boards stay empty");
  }
  if (auto icon = load_window_icon()) impl_->window->setWindowIcon(*icon);
  impl_->dialogs.set_parent(impl_->window.get());
  impl_->dialogs.set_closed_hook([impl]() {
    if (impl->window && impl->window->root().board_screen() != nullptr) {
      impl->window->root().board_screen()->return_focus_to_canvas();
    }
  });
  impl_->toolkit = std::make_unique<QtToolkit>(*impl_->window,
                                               [impl](app::MessagePtr message) { impl->post(std::move(message)); });
  if (impl_->input_filter) impl_->input_filter->set_window(impl_->window.get());
  for (app::ToolkitOp& op : impl_->early_ops) impl_->toolkit->run(std::move(op));
  impl_->early_ops.clear();
  impl_->window->show();
}

app::Done QtBootRunner::run_message_loop(app::AppState& state) {
  impl_->state = &state;
  // Messages that arrived before the loop ran wait in the queue; their queued drain runs inside it.
  impl_->refresh();
  const int code = QApplication::exec();
  // The last edits, still on their way, and the view reach the service (or the journal) before the
  // process ends.
  app::finish_open_boards(impl_->dispatcher.slots(), quillmere::utils::system_clock());
  // A playing video's readers end at their next step once stopped; they get a moment to kill and reap their
  // children, and the process does not wait longer than that.
  app::video_stop(impl_->dispatcher.slots());
  if (!media::wait_for_video_threads(std::chrono::milliseconds(500))) {
    quillmere::utils::logger("kavelo::video").warn("video: {} reader threads still running at exit",
                                                    media::live_video_threads());
  }
  impl_->state = nullptr;
  if (code != 0) return std::unexpected("the window loop ended with code " + std::to_string(code));
  return {};
}

MainWindow* QtBootRunner::window() const { return impl_->window.get(); }

const std::optional<app::BoardApiAuth>& QtBootRunner::board_api_auth() const { return impl_->board_api_auth; }

}  // namespace kavelo::desktop
