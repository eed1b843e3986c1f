/*
 * Keeps the open boards, each with its own engine and its own io_context, and the values shared by
 * the whole process. A board's runtime makes progress only when somebody runs it:
 * poll_active_board_tasks does so without waiting, finish_board_work and block_on_board_task until
 * their work is done. Closing goes in a fixed order: finish the pending work, take the board out
 * of the registry, then clear the active id. The functions on UiThreadSlots take no locks and
 * belong on one thread, while SharedBoardState guards its values with mutexes and can be used from
 * several.
 */
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"

#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/element_rules.hpp"

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_realtime.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::app {

namespace asio = boost::asio;

BoardInstance::BoardInstance(std::string id) : board_id(std::move(id)) {}
namespace {

// Runtimes of dropped boards whose work had not ended (a view post past its bound). Work that completes on
// the background pool later posts to its runtime, so the runtime is stopped and kept, never destroyed.
void keep_stopped_runtime(std::unique_ptr<boost::asio::io_context> runtime) {
  static std::mutex lock;
  // Allocated once and never deleted, so the kept runtimes also outlive the destruction of statics
  // at process exit.
  static auto* kept = new std::vector<std::unique_ptr<boost::asio::io_context>>();
  // Handlers posted to a stopped context are queued but not run, so late work cannot reach the
  // dropped board.
  runtime->stop();
  std::lock_guard guard(lock);
  kept->push_back(std::move(runtime));
}

}  // namespace

// Uploads, runtime and engine are ended by hand in this order; leaving it to member destruction
// would tie it to the order of declaration.
BoardInstance::~BoardInstance() {
  // Uploads still running are aborted and dropped; they hold nothing of the board but its spawn queue.
  upload_workers.reset();
  // The engine's tasks may refer to the engine: the runtime goes first, its connection loop told to end.
  if (realtime && board_runtime) realtime->stop.emit(asio::cancellation_type::terminal);
  if (board_runtime) {
    // A stopped context runs nothing, so it is restarted for one last poll that lets the cancelled
    // connection loop finish.
    board_runtime->restart();
    board_runtime->poll();
    // An io_context that runs out of work stops itself during poll, so one that is not stopped
    // still has operations outstanding.
    if (!board_runtime->stopped()) keep_stopped_runtime(std::move(board_runtime));
  }
  board_runtime.reset();
  engine.reset();
}

// The title map exists from the start, because set_board_title dereferences it without a test.
UiThreadSlots::UiThreadSlots()
    : board_titles(std::make_shared<const BoardTitles>()),
      element_rules(builtin_element_rules()),
      media_players(std::make_unique<MediaPlayers>()) {}
UiThreadSlots::~UiThreadSlots() = default;

// ---- Process-wide values ----

struct SharedBoardState::Impl {
  // Together with std::equal_to<> this lets the containers be searched by string_view without
  // building a string. Erasing goes through find and an iterator for the same reason.
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using IdSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

  // Each value has its own mutex, and no method holds two of them at once, so there is no lock
  // order to keep.
  mutable std::mutex flash_lock;
  std::optional<std::pair<std::string, double>> flash_message;
  mutable std::mutex ready_lock;
  IdSet ready_boards;
  mutable std::mutex user_lock;
  std::string signed_in_user_id;
  mutable std::mutex name_lock;
  std::string display_name;
  mutable std::mutex auth_lock;
  std::pair<std::string, std::string> board_api_auth;
  mutable std::mutex in_flight_lock;
  // Boards claimed by begin_prefetch and not yet released by end_prefetch.
  IdSet prefetch_in_flight;
  mutable std::mutex prefetched_lock;
  std::unordered_map<std::string, BoardSource, StringHash, std::equal_to<>> prefetched_sources;
  mutable std::mutex modifiers_lock;
  KeyModifiers keyboard_modifiers;
};

SharedBoardState::SharedBoardState() : impl_(std::make_unique<Impl>()) {}
SharedBoardState::~SharedBoardState() = default;

// A new message replaces the current one together with its expiry; there is no queue.
void SharedBoardState::set_flash_message(std::string text, double expiry_ms) {
  std::lock_guard lock(impl_->flash_lock);
  impl_->flash_message.emplace(std::move(text), expiry_ms);
}

// The expiry itself is already too late: a message set to expire at 5000 is returned at 4999 and
// removed by a call at 5000.
std::optional<std::string> SharedBoardState::current_flash_message(double now_ms) {
  std::lock_guard lock(impl_->flash_lock);
  auto& message = impl_->flash_message;
  if (!message) return std::nullopt;
  if (now_ms >= message->second) {
    message.reset();
    return std::nullopt;
  }
  return message->first;
}

bool SharedBoardState::is_board_ready(std::string_view board_id) const {
  std::lock_guard lock(impl_->ready_lock);
  return impl_->ready_boards.find(board_id) != impl_->ready_boards.end();
}

void SharedBoardState::mark_board_ready(std::string board_id) {
  std::lock_guard lock(impl_->ready_lock);
  impl_->ready_boards.insert(std::move(board_id));
}

void SharedBoardState::forget_board_ready(std::string_view board_id) {
  std::lock_guard lock(impl_->ready_lock);
  if (const auto found = impl_->ready_boards.find(board_id); found != impl_->ready_boards.end()) {
    impl_->ready_boards.erase(found);
  }
}

void SharedBoardState::forget_all_ready_boards() {
  std::lock_guard lock(impl_->ready_lock);
  impl_->ready_boards.clear();
}

// Base and token change under one lock, so a reader never gets the base of one pair with the token
// of another.
void SharedBoardState::set_board_api_auth(std::string api_base, std::string token) {
  std::lock_guard lock(impl_->auth_lock);
  impl_->board_api_auth = {std::move(api_base), std::move(token)};
}

std::pair<std::string, std::string> SharedBoardState::board_api_auth() const {
  std::lock_guard lock(impl_->auth_lock);
  return impl_->board_api_auth;
}

void SharedBoardState::set_signed_in_user(std::string user_id, std::string display_name) {
  {
    std::lock_guard lock(impl_->user_lock);
    impl_->signed_in_user_id = std::move(user_id);
  }
  std::lock_guard lock(impl_->name_lock);
  impl_->display_name = std::move(display_name);
}

std::string SharedBoardState::current_user_id() const {
  std::lock_guard lock(impl_->user_lock);
  return impl_->signed_in_user_id;
}

std::string SharedBoardState::display_name() const {
  std::lock_guard lock(impl_->name_lock);
  return impl_->display_name;
}

// True hands the caller a claim that it must give back through end_prefetch. False means that a
// source is already kept or that another caller holds the claim.
bool SharedBoardState::begin_prefetch(const std::string& board_id) {
  if (has_prefetched_source(board_id)) return false;
  std::lock_guard lock(impl_->in_flight_lock);
  return impl_->prefetch_in_flight.insert(board_id).second;
}

void SharedBoardState::end_prefetch(const std::string& board_id, std::optional<BoardSource> source) {
  // The source is stored before the claim is released; the other way round, a begin_prefetch in
  // between would find neither and fetch again. Without a source only the claim ends, which leaves
  // the board free for another try.
  if (source) {
    std::lock_guard lock(impl_->prefetched_lock);
    impl_->prefetched_sources.insert_or_assign(board_id, std::move(*source));
  }
  std::lock_guard lock(impl_->in_flight_lock);
  impl_->prefetch_in_flight.erase(board_id);
}

bool SharedBoardState::has_prefetched_source(std::string_view board_id) const {
  std::lock_guard lock(impl_->prefetched_lock);
  return impl_->prefetched_sources.find(board_id) != impl_->prefetched_sources.end();
}

// Moves the source out, so it serves one opening; after that begin_prefetch can claim the board
// again.
std::optional<BoardSource> SharedBoardState::take_prefetched_source(std::string_view board_id) {
  std::lock_guard lock(impl_->prefetched_lock);
  const auto found = impl_->prefetched_sources.find(board_id);
  if (found == impl_->prefetched_sources.end()) return std::nullopt;
  BoardSource source = std::move(found->second);
  impl_->prefetched_sources.erase(found);
  return source;
}

void SharedBoardState::drop_prefetched_source(std::string_view board_id) {
  std::lock_guard lock(impl_->prefetched_lock);
  if (const auto found = impl_->prefetched_sources.find(board_id); found != impl_->prefetched_sources.end()) {
    impl_->prefetched_sources.erase(found);
  }
}

void SharedBoardState::set_keyboard_modifiers(KeyModifiers modifiers) {
  std::lock_guard lock(impl_->modifiers_lock);
  impl_->keyboard_modifiers = modifiers;
}

KeyModifiers SharedBoardState::keyboard_modifiers() const {
  std::lock_guard lock(impl_->modifiers_lock);
  return impl_->keyboard_modifiers;
}

// Built on the first call; the language makes that initialisation safe when several threads arrive
// together.
SharedBoardState& shared_board_state() {
  static SharedBoardState state;
  return state;
}

// ---- The registry and the active board ----

BoardInstance* find_board(UiThreadSlots& slots, std::string_view board_id) {
  // An unknown id and an entry without a board both give null. The pointer holds only until the
  // entry leaves the registry.
  const auto found = slots.board_registry.find(board_id);
  if (found == slots.board_registry.end() || !found->second) return nullptr;
  return found->second.get();
}

namespace {

// Null also when the active id names a board no longer in the registry, as after a reload has
// dropped it.
BoardInstance* active_board(UiThreadSlots& slots) {
  if (!slots.active_board_id) return nullptr;
  return find_board(slots, *slots.active_board_id);
}

// Carries the camera position by value, so moves made after the post is spawned do not change what
// it saves.
struct ViewToSave {
  quillmere::client::RestClient client;
  std::string board_id;
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
};

// The view post of a board that came from the service and has an engine and a runtime; none otherwise (a
// board whose client cannot be built saves nothing, as a failed post would).
std::optional<ViewToSave> view_to_save(const BoardInstance& board) {
  if (!board.service || !board.engine || !board.board_runtime) return std::nullopt;
  auto client = quillmere::client::RestClient::create(board.service->api_base, board.service->token);
  if (!client) {
    quillmere::utils::logger("kavelo::board").warn("view save of board {}: {}", board.board_id, client.error());
    return std::nullopt;
  }
  const auto& camera = board.engine->camera();
  return ViewToSave{std::move(*client), board.board_id, camera.x, camera.y, camera.zoom};
}

}  // namespace

void set_active_board(UiThreadSlots& slots, std::optional<std::string> board_id) {
  // Copied, because the slot is overwritten below while the old id is still being compared.
  const std::optional<std::string> previous = slots.active_board_id;
  if (previous && previous != board_id) {
    // A board that close_board has already dropped is not found here, so its view is not posted a
    // second time.
    if (BoardInstance* left = find_board(slots, *previous)) {
      if (auto view = view_to_save(*left)) {
        // Nothing waits for this post: it advances only while the runtime of the board being left
        // is run, and its outcome is discarded.
        asio::co_spawn(*left->board_runtime,
                       quillmere::client::save_board_view(std::move(view->client), std::move(view->board_id),
                                                          view->x, view->y, view->zoom),
                       asio::detached);
      }
    }
  }
  if (previous != board_id) {
    // The renderers of a board whose tab is hidden stop their clocks until it is shown again.
    if (BoardInstance* left = previous ? find_board(slots, *previous) : nullptr; left && left->engine) {
      left->engine->configure_renderers(nlohmann::json{{"tabVisible", false}});
    }
    if (BoardInstance* shown = board_id ? find_board(slots, *board_id) : nullptr; shown && shown->engine) {
      shown->engine->configure_renderers(nlohmann::json{{"tabVisible", true}});
    }
  }
  slots.active_board_id = std::move(board_id);
  // Cursors, labels and the reported tool describe the board shown until now. They are cleared
  // even when the same board is set again.
  slots.remote_cursor_map.clear();
  slots.cursor_labels.clear();
  slots.reported_tool.reset();
}

namespace {

// Every commit handed to the board's connection is taken by it, and each is either confirmed by the
// service or, the link being down, in the board's journal for the next start.
bool commits_settled(const BoardInstance& board) {
  // Without a connection there is nothing to wait for, so the board counts as settled.
  if (!board.outgoing_tx || !board.realtime || !board.realtime->status) return true;
  const auto& status = *board.realtime->status;
  // With 5 commits sent and 4 handled the answer is no, whatever the state of the link. At 5 of 5
  // with 2 unconfirmed it is no on a live link and yes on a dead one.
  if (status.handled.load() != board.outgoing_tx->sent_total()) return false;
  return status.unconfirmed.load() == 0 || !status.live.load();
}

}  // namespace

// Runs the board's runtime on the calling thread and blocks it until the view post and the commits
// are done or the time is up. The board stays in the registry.
void finish_board_work(UiThreadSlots& slots, const quillmere::utils::Clock& clock, std::string_view board_id) {
  BoardInstance* board = find_board(slots, board_id);
  if (!board || !board->board_runtime) return;
  // What the host still holds of the last edits goes to the connection before anything is waited for.
  if (board->engine) board->engine->flush_events();
  auto& runtime = *board->board_runtime;
  // Shared with the completion handler, which may run after this function has given up at the
  // deadline. It starts true so that a board with no view to save waits for its commits alone.
  auto done = std::make_shared<bool>(true);
  if (auto view = view_to_save(*board)) {
    *done = false;
    // The handler ignores the exception it is given: a failed post ends the wait just as a
    // successful one does.
    asio::co_spawn(runtime,
                   quillmere::client::save_board_view(std::move(view->client), std::move(view->board_id), view->x,
                                                      view->y, view->zoom),
                   [done](std::exception_ptr) { *done = true; });
  }
  // Measured on the steady clock, so a change of the system time neither shortens nor stretches
  // the two seconds.
  const auto deadline = clock.steady_now() + std::chrono::seconds(2);
  while (!(*done && commits_settled(*board)) && clock.steady_now() < deadline) {
    // A context that ran out of work stays stopped, and run_one_for would return at once without
    // running anything queued since.
    if (runtime.stopped()) runtime.restart();
    // Short slices let the loop look again at the commit counters and the deadline even when no
    // handler comes up.
    runtime.run_one_for(std::chrono::milliseconds(10));
  }
}

void finish_open_boards(UiThreadSlots& slots, const quillmere::utils::Clock& clock) {
  // The ids are copied first, since handlers run while finishing a board may change the registry.
  // The active board goes first; the limit is per board, so three boards can take about six
  // seconds.
  std::vector<std::string> ids;
  if (slots.active_board_id) ids.push_back(*slots.active_board_id);
  for (const auto& [id, board] : slots.board_registry) {
    if (id != slots.active_board_id) ids.push_back(id);
  }
  for (const auto& id : ids) finish_board_work(slots, clock, id);
}

namespace {

// Out of the registry first, dropped after: whatever the board's end does cannot find it half gone.
void drop_board_instance(UiThreadSlots& slots, SharedBoardState& shared, std::string_view board_id) {
  std::unique_ptr<BoardInstance> dropped;
  if (const auto found = slots.board_registry.find(board_id); found != slots.board_registry.end()) {
    dropped = std::move(found->second);
    slots.board_registry.erase(found);
  }
  // Destroyed here and not at the end of the scope, so that the ready mark is removed once the
  // board is gone.
  dropped.reset();
  shared.forget_board_ready(board_id);
}

}  // namespace

// The board must still be registered while its work is finished. board_id must not view the
// registry's own key, because it is read again after that entry is erased.
void close_board(UiThreadSlots& slots, SharedBoardState& shared, const quillmere::utils::Clock& clock,
                 std::string_view board_id) {
  finish_board_work(slots, clock, board_id);
  drop_board_instance(slots, shared, board_id);
  if (slots.active_board_id == board_id) set_active_board(slots, std::nullopt);
}

// Activates the tool from inside the active board's runtime and returns when that is done; a board
// without a runtime gets a direct call.
void block_on_board_task(UiThreadSlots& slots, std::string_view tool_id, const nlohmann::json& settings) {
  BoardInstance* board = active_board(slots);
  if (!board || !board->engine) return;
  if (!board->board_runtime) {
    board->engine->activate_tool(tool_id, settings);
    return;
  }
  auto& runtime = *board->board_runtime;
  bool done = false;
  quillmere::renderer::Host& host = *board->engine;
  // Capturing by reference works because the loop below does not end before this handler has run.
  // Handlers queued earlier run first.
  asio::post(runtime, [&] {
    host.activate_tool(tool_id, settings);
    done = true;
  });
  while (!done) {
    // On a stopped context run_one returns immediately, and the loop would spin without reaching
    // the posted handler.
    if (runtime.stopped()) runtime.restart();
    runtime.run_one();
  }
}

void poll_active_board_tasks(UiThreadSlots& slots) {
  BoardInstance* board = active_board(slots);
  if (!board || !board->board_runtime) return;
  asio::io_context& runtime = *board->board_runtime;
  if (runtime.stopped()) runtime.restart();
  // Runs the handlers that are ready and returns without waiting for more.
  runtime.poll();
}

// Only notes the id; the board lives on until run_board_reloads, so code running on that board can
// ask for its reload.
void request_board_reload(UiThreadSlots& slots, std::string board_id) { slots.reload_queue.push_back(std::move(board_id)); }

std::vector<std::string> run_board_reloads(UiThreadSlots& slots, SharedBoardState& shared) {
  // Taken out as a whole, so a request made while boards are being dropped waits for the next run.
  // The clear gives the moved-from vector a known state.
  std::vector<std::string> queue = std::move(slots.reload_queue);
  slots.reload_queue.clear();
  for (const std::string& board_id : queue) {
    quillmere::utils::logger("kavelo::update").warn("board {}: reloading after reconnect snapshot gap", board_id);
    // Dropped without finish_board_work: neither the view nor open commits are waited for. The
    // active id stays, and the caller gets the ids back.
    drop_board_instance(slots, shared, board_id);
    // A source fetched before the gap would bring the old content back.
    shared.drop_prefetched_source(board_id);
  }
  return queue;
}

void set_board_title(UiThreadSlots& slots, std::string board_id, std::string title) {
  // Changes a copy and swaps the pointer, so whoever holds the earlier map keeps reading it
  // unchanged.
  auto titles = std::make_shared<BoardTitles>(*slots.board_titles);
  titles->insert_or_assign(std::move(board_id), std::move(title));
  slots.board_titles = std::move(titles);
}

std::optional<ElementBox> entity_bounds_on_active_board(UiThreadSlots& slots, std::uint64_t element_id) {
  BoardInstance* board = active_board(slots);
  if (!board || !board->engine) return std::nullopt;
  const auto entity = board->engine->resolve_entity_id(element_id);
  if (!entity) return std::nullopt;
  const auto rect = board->engine->entity_bounds(*entity);
  if (!rect) return std::nullopt;
  // Turns corners into centre and size: (10, 20) to (30, 60) becomes centre (20, 40), size 20 by
  // 40. The absolute value keeps the size positive if the corners come swapped.
  return ElementBox{(rect->min_x + rect->max_x) / 2.0f, (rect->min_y + rect->max_y) / 2.0f,
                    std::fabs(rect->max_x - rect->min_x), std::fabs(rect->max_y - rect->min_y)};
}

// A payload is dropped, not queued, when no board is active or the board has no outbox.
void send_board_presence(UiThreadSlots& slots, const nlohmann::json& payload) {
  BoardInstance* board = active_board(slots);
  if (!board || !board->realtime_outbox) return;
  board->realtime_outbox(payload);
}

quillmere::renderer::Host* active_host(UiThreadSlots& slots) {
  if (!slots.active_board_id) return nullptr;
  const auto found = slots.board_registry.find(*slots.active_board_id);
  if (found == slots.board_registry.end() || !found->second) return nullptr;
  return found->second->engine.get();
}

// The loader runs on the calling thread with no lock held; the claim alone keeps a second fetch of
// the same board away.
void prefetch_board_source(SharedBoardState& shared, const std::string& board_id, const BoardSourceLoader& loader) {
  if (!shared.begin_prefetch(board_id)) return;
  std::optional<BoardSource> kept;
  // Starts as a failure, so an empty loader takes the same path as a failed fetch.
  std::expected<BoardSource, std::string> source = std::unexpected(std::string("no loader"));
  // The claim must end whatever the loader does, or no later prefetch of the board would ever run.
  try {
    if (loader) source = loader(board_id, shared.board_api_auth());
  } catch (const std::exception& error) {
    source = std::unexpected(std::string(error.what()));
  }
  if (source) {
    kept = std::move(*source);
  } else {
    quillmere::utils::logger("kavelo::board").warn("fetch board {} failed: {}", board_id, source.error());
  }
  shared.end_prefetch(board_id, std::move(kept));
}

}  // namespace kavelo::app
