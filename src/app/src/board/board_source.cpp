/*
 * Loads a board's state, from the board service or from a local snapshot file, and saves the
 * user's view of it. load_board_source picks the origin; for the service, load_from_service tries
 * the cached snapshot first, falls back to a cold load, and then adds the saved view and the
 * board's fields. The result pairs a state text with commands made from the events after it.
 * Requests that do not depend on each other run in parallel groups. Cache and journal files lie
 * beside the session file, and the stored credentials are shared behind a mutex.
 */
#include "kavelo/app/board/board_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "snapshot_text.hpp"
#include "kavelo/app/board/board_requests.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/view/texts/board_texts.hpp"
#include "quillmere/core/spatial/viewport_animation.hpp"
#include "quillmere/client/board/object_keys.hpp"
#include "quillmere/client/events/commands_from_events.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/atomic_write.hpp"

namespace kavelo::app {

namespace board_texts = texts::board;

namespace asio = boost::asio;
namespace client = quillmere::client;
namespace utils = quillmere::utils;
namespace json_fields = quillmere::core::json_fields;
using nlohmann::json;

namespace {

// Used by fill_board_fields where the board record does not supply the value.
constexpr std::string_view default_background = "#f5f5f5";
constexpr std::string_view default_grid = "lines";

// Guards stored_auth. The three functions that touch it hold the lock just for the assignment or
// the copy, so it is not held across an await.
std::mutex auth_mutex;
std::optional<BoardServiceAuth> stored_auth;

// Accepts ASCII letters, digits, dot, underscore and hyphen. Path separators fail the test, and
// the two dot names are refused because they denote directories; snapshot_file_stem encodes
// whatever is refused.
bool plain_file_name(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (const char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string non_empty_or(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : std::move(text);
}

// Uses the steady clock, so a change of the system time does not distort the logged durations.
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A member's result of a join, with what the member threw (nothing, in practice) passed on.
template <typename T>
T taken(std::exception_ptr failure, T value) {
  // Has to come before the value is used: when a member threw, its value is merely
  // default-constructed and says nothing about the request.
  if (failure) std::rethrow_exception(failure);
  return value;
}

// The two results stay separate because the caller treats them differently: a failed snapshot ends
// the load, a failed board record does not.
struct BoardAndSnapshot {
  std::expected<json, std::string> board;
  SnapshotResult snapshot;
};

// The client and the id are taken by value, so they live in this coroutine's frame until both
// requests have ended.
asio::awaitable<BoardAndSnapshot> join_board_and_snapshot(client::RestClient rest, std::string board_id) {
  const auto executor = co_await asio::this_coro::executor;
  // Both members run on one strand, so their code does not run at the same time even on an
  // executor with several threads; their network waits still overlap.
  auto strand = asio::make_strand(executor);
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(strand, client::fetch_board(rest, board_id), asio::deferred),
      asio::co_spawn(strand, fetch_latest_snapshot(rest, board_id, std::nullopt), asio::deferred));
  // wait_for_all lets each member finish, so a failure of one does not cancel the other.
  auto waiting = group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  // The group yields the order of completion first, then an exception and a value per member, in
  // the order in which the members were given above.
  auto [order, board_failure, board, snapshot_failure, snapshot] = co_await std::move(waiting);
  (void)order;
  co_return BoardAndSnapshot{taken(board_failure, std::move(board)), taken(snapshot_failure, std::move(snapshot))};
}

using EventsResult = std::expected<client::EventsSince, std::string>;
using UrlMap = std::map<std::string, std::string>;

struct PresignedEvents {
  EventsResult events;
  UrlMap urls;
};

// Presigns the state's keys while the events after `since` arrive.
asio::awaitable<PresignedEvents> join_presign_and_events(client::RestClient rest, std::string board_id,
                                                         std::set<std::string> keys, std::int64_t since) {
  const auto executor = co_await asio::this_coro::executor;
  auto strand = asio::make_strand(executor);
  // The deferred token makes this a description of the work; the request starts when the group is
  // awaited.
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(strand, presign_object_keys(rest, board_id, std::move(keys)), asio::deferred),
      asio::co_spawn(strand, client::fetch_events(rest, board_id, since), asio::deferred));
  auto waiting = group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  auto [order, presign_failure, urls, events_failure, events] = co_await std::move(waiting);
  (void)order;
  co_return PresignedEvents{taken(events_failure, std::move(events)), taken(presign_failure, std::move(urls))};
}

// One round of answers for a cached board. The events and urls fit the cached state, so they are
// of use just when the snapshot turns out to be unmodified.
struct AllInOne {
  SnapshotResult snapshot;
  std::expected<json, std::string> board;
  EventsResult events;
  UrlMap cached_urls;
};

// cached is taken by reference, so the caller has to keep it alive until the await ends;
// load_cached holds it as its own parameter.
asio::awaitable<AllInOne> join_all_in_one(client::RestClient rest, std::string board_id, const CachedSnapshot& cached) {
  const auto executor = co_await asio::this_coro::executor;
  auto strand = asio::make_strand(executor);
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(strand, fetch_latest_snapshot(rest, board_id, cached.etag), asio::deferred),
      asio::co_spawn(strand, client::fetch_board(rest, board_id), asio::deferred),
      asio::co_spawn(strand, client::fetch_events(rest, board_id, cached.seq), asio::deferred),
      asio::co_spawn(strand, presign_object_keys(rest, board_id, cached.object_keys), asio::deferred));
  auto waiting = group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  auto [order, snapshot_failure, snapshot, board_failure, board, events_failure, events, presign_failure, urls] =
      co_await std::move(waiting);
  (void)order;
  co_return AllInOne{taken(snapshot_failure, std::move(snapshot)), taken(board_failure, std::move(board)),
                     taken(events_failure, std::move(events)), taken(presign_failure, std::move(urls))};
}

// The whole file in one read of its size (a character-at-a-time copy costs as much as the JSON parse of a
// large snapshot); none when it cannot be read.
std::optional<std::string> read_whole_file(std::ifstream& file) {
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // tellg gives -1 when the seek or the stream failed; the cast to size_t below would turn that
  // into a huge size.
  if (size < 0) return std::nullopt;
  file.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // An empty file skips the read and gives an empty string. A file that shrank since it was
  // measured fails the read and gives none.
  if (size > 0 && !file.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

// Each failure, from the request to a missing field, gives none rather than an error, so a board
// can open without a saved view.
std::optional<BoardView> read_saved_view(const std::expected<utils::HttpResponse, std::string>& answer) {
  if (!answer) return std::nullopt;
  auto body = client::read_json_body(*answer, client::CallName{"view", {}});
  if (!body || !body->is_object()) return std::nullopt;
  // A number that is no finite float (1e300 would become an infinity) makes it no saved view.
  const auto number = [&](const char* name) -> std::optional<float> {
    const auto found = body->find(name);
    if (found == body->end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(value);
  };
  const auto x = number("x");
  const auto y = number("y");
  const auto zoom = number("zoom");
  // A zero or negative zoom makes the whole view invalid; the clamp below would otherwise quietly
  // turn it into the smallest zoom.
  if (!x || !y || !zoom || !(*zoom > 0.0f)) return std::nullopt;
  // The camera's own range: a view saved by another client or by hand can't open out of reach.
  using quillmere::core::ViewportAnimation;
  return BoardView{*x, *y, std::clamp(*zoom, ViewportAnimation::min_zoom, ViewportAnimation::max_zoom)};
}

// The id is percent-encoded because it forms one segment of the path; a slash in it would
// otherwise address another resource.
asio::awaitable<std::optional<BoardView>> fetch_saved_view(client::RestClient rest, std::string board_id) {
  auto request = client::with_bearer_auth(rest.http_get(rest.url("/boards/" + client::percent_encode(board_id) + "/view")), rest);
  auto sending = client::send_call(std::move(request), client::CallName{"view", {}});
  auto answer = co_await std::move(sending);
  co_return read_saved_view(answer);
}

std::expected<BoardSource, std::string> read_snapshot_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // errno is read right after the failed open, before another call can overwrite it.
  if (!file) return std::unexpected(fmt::format("read {}: {}", path, std::strerror(errno)));
  auto read = read_whole_file(file);
  if (!read) return std::unexpected(fmt::format("read {}: {}", path, std::strerror(errno)));
  return read_snapshot_text(*read);
}

// Also runs on the null JSON that stands for a failed board request, where the defaults have to
// take over. The grid falls back when string_member finds none, whereas background and title fall
// back on an empty text too.
void fill_board_fields(BoardSource& source, const json& board) {
  source.grid_type =
      json_fields::string_member(board, "grid_type") ? json_fields::string_or(board, "grid_type") : std::string(default_grid);
  source.background_color = non_empty_or(json_fields::string_or(board, "background_color"), default_background);
  source.title = non_empty_or(json_fields::string_or(board, "title"), board_texts::kUntitled);
  source.owner_id = json_fields::string_or(board, "owner_id");
}

// The client the load talks through and whether it came from the stored credentials.
asio::awaitable<std::expected<client::RestClient, std::string>> service_client(const BoardServiceAuth& auth) {
  // auth is a reference into the caller's object, which has to live until the await ends;
  // load_board_source keeps it for the whole branch.
  auto built = client::RestClient::create(auth.api_base, auth.token);
  co_return built;
}

// Both variables are checked before anything is sent, so a missing one is reported by name. The
// client that signed in is the one returned, so later requests go through it.
asio::awaitable<std::expected<client::RestClient, std::string>> environment_client(const utils::EnvLookup& env,
                                                                                   std::string api) {
  const auto email = utils::env_text(env, "QUILLMERE_EMAIL");
  if (!email) co_return std::unexpected(std::string("QUILLMERE_EMAIL not set"));
  const auto password = utils::env_text(env, "QUILLMERE_PASSWORD");
  if (!password) co_return std::unexpected(std::string("QUILLMERE_PASSWORD not set"));
  auto built = client::RestClient::create(api);
  if (!built) co_return std::unexpected(built.error());
  auto signing_in = client::login(*built, *email, *password);
  auto signed_in = co_await std::move(signing_in);
  if (!signed_in) co_return std::unexpected(signed_in.error());
  co_return std::move(*built);
}

// What a cold and a cached load have in common. The events follow on the state in state_text, and
// board is null JSON when its request failed.
struct LoadedState {
  std::string state_text;
  UrlMap urls;
  client::EventsSince events;
  json board;
};

asio::awaitable<std::expected<LoadedState, std::string>> load_cold(client::RestClient rest, std::string board_id,
                                                                   const utils::EnvLookup& env) {
  const auto started = std::chrono::steady_clock::now();
  auto first = join_board_and_snapshot(rest, board_id);
  auto fetched = co_await std::move(first);
  // Without a snapshot answer there is no state to show, so the load ends here.
  if (!fetched.snapshot) co_return std::unexpected(fetched.snapshot.error());
  LoadedState loaded;
  // A failed board request is tolerated: the null JSON leads to default fields later.
  loaded.board = fetched.board ? std::move(*fetched.board) : json();
  std::int64_t seq = 0;
  std::set<std::string> keys;
  // Any other alternative means that there is no snapshot to build on: the state is then the empty
  // one, seq stays 0 and the events are requested from the start.
  if (auto* snapshot = std::get_if<LatestSnapshot>(&*fetched.snapshot)) {
    // Has to precede the moves below, which empty the state text that is written to the cache
    // here.
    save_board_snapshot(env, board_id, snapshot->etag, snapshot->seq, std::string_view(snapshot->state_text));
    seq = snapshot->seq;
    loaded.state_text = std::move(snapshot->state_text);
    keys = std::move(snapshot->object_keys);
  } else {
    loaded.state_text = std::string(empty_state_text);
  }
  // A second round is needed because the object keys and the seq are known only once the first has
  // answered.
  auto second = join_presign_and_events(rest, board_id, std::move(keys), seq);
  auto presigned = co_await std::move(second);
  if (!presigned.events) co_return std::unexpected(presigned.events.error());
  loaded.events = std::move(*presigned.events);
  loaded.urls = std::move(presigned.urls);
  utils::logger("kavelo::board").info("board {}: cold load ({} ms, {} events)", board_id, elapsed_ms(started),
                                      loaded.events.events.size());
  co_return loaded;
}

// With a cache: none when the cache cannot serve (the events since its seq have a gap), so the caller
// loads cold.
asio::awaitable<std::expected<std::optional<LoadedState>, std::string>> load_cached(client::RestClient rest,
                                                                                    std::string board_id,
                                                                                    CachedSnapshot cached,
                                                                                    const utils::EnvLookup& env) {
  const auto started = std::chrono::steady_clock::now();
  auto all = join_all_in_one(rest, board_id, cached);
  auto fetched = co_await std::move(all);
  // A failed snapshot request fails the load even though a cached state is at hand.
  if (!fetched.snapshot) co_return std::unexpected(fetched.snapshot.error());
  LoadedState loaded;
  loaded.board = fetched.board ? std::move(*fetched.board) : json();
  // The cached state is current, so the events and urls fetched beside the snapshot fit it and no
  // second round is needed.
  if (std::holds_alternative<SnapshotNotModified>(*fetched.snapshot)) {
    if (!fetched.events) co_return std::unexpected(fetched.events.error());
    if (fetched.events->gap) {
      // Events after the cached snapshot are gone: building on it would miss them.
      utils::logger("kavelo::board").info("board {}: cache dropped (events gap after seq {})", board_id, cached.seq);
      co_return std::optional<LoadedState>{};
    }
    utils::logger("kavelo::board").info("board {}: cache HIT, all-in-one ({} ms, {} events)", board_id,
                                        elapsed_ms(started), fetched.events->events.size());
    loaded.state_text = std::move(cached.state_text);
    loaded.urls = std::move(fetched.cached_urls);
    loaded.events = std::move(*fetched.events);
    co_return std::optional<LoadedState>{std::move(loaded)};
  }
  // The service sent a newer snapshot. The events and urls of the first round belong to the cached
  // state and are dropped: with a cached seq of 40 and a fresh one of 90, the events after 40
  // would repeat what the new state already holds.
  auto& fresh = std::get<LatestSnapshot>(*fetched.snapshot);
  utils::logger("kavelo::board").info("board {}: cache STALE (seq {} → {})", board_id, cached.seq, fresh.seq);
  // Written before the state text is moved out, as in the cold load.
  save_board_snapshot(env, board_id, fresh.etag, fresh.seq, std::string_view(fresh.state_text));
  loaded.state_text = std::move(fresh.state_text);
  auto second = join_presign_and_events(rest, board_id, std::move(fresh.object_keys), fresh.seq);
  auto presigned = co_await std::move(second);
  if (!presigned.events) co_return std::unexpected(presigned.events.error());
  loaded.events = std::move(*presigned.events);
  loaded.urls = std::move(presigned.urls);
  co_return std::optional<LoadedState>{std::move(loaded)};
}

// env is a reference through all the awaits below; it belongs to the options held in the frame of
// load_board_source.
asio::awaitable<std::expected<BoardSource, std::string>> load_from_service(client::RestClient rest,
                                                                           std::string board_id,
                                                                           const utils::EnvLookup& env) {
  std::optional<LoadedState> loaded;
  if (auto cached = read_cached_snapshot(env, board_id)) {
    auto with_cache = load_cached(rest, board_id, std::move(*cached), env);
    auto result = co_await std::move(with_cache);
    if (!result) co_return std::unexpected(result.error());
    // An empty optional means a gap in the events, not an error. The cache file is then removed so
    // that the next start does not try it again, and the cold load below takes over.
    if (*result) {
      loaded = std::move(**result);
    } else if (const auto path = snapshot_dir(env, board_id)) {
      std::error_code ignored;
      // A failed removal is ignored, since the cold load does not depend on it.
      std::filesystem::remove(*path, ignored);
    }
  }
  if (!loaded) {
    auto cold = load_cold(rest, board_id, env);
    auto result = co_await std::move(cold);
    if (!result) co_return std::unexpected(result.error());
    loaded = std::move(*result);
  }

  // Requested after the state is complete; a failure leaves saved_view empty and the load still
  // succeeds.
  auto viewing = fetch_saved_view(rest, board_id);
  auto saved_view = co_await std::move(viewing);

  BoardSource source;
  // The events become commands to be applied on top of state_text, so the two have to stay
  // together.
  source.commands = client::commands_from_events(loaded->events.events);
  fill_board_fields(source, loaded->board);
  // max_seq tells how far the loaded events reach. The journal path is empty when there is no
  // session file path to derive it from.
  source.service = BoardServiceLink{rest.base_url(), board_id, rest.token(), loaded->events.max_seq,
                                    board_journal_path(env, board_id).value_or(std::filesystem::path())};
  source.saved_view = saved_view;
  source.state_text = std::move(loaded->state_text);
  source.object_urls = std::move(loaded->urls);
  co_return source;
}

}  // namespace

// Not file-local: the frame of save_board_view_bounded, which has linkage, holds one.
namespace detail {

// Held through a shared_ptr by both the waiting coroutine and the detached save, so the timer and
// the signal exist until the later of the two ends.
struct BoundedSave {
  explicit BoundedSave(const asio::any_io_executor& executor) : deadline(executor) {}
  asio::steady_timer deadline;
  asio::cancellation_signal cancel;
};

}  // namespace detail

namespace {

using detail::BoundedSave;

// Everything is taken by value because the coroutine runs detached and may outlast the one that
// started it.
asio::awaitable<void> save_then_wake(client::RestClient rest, std::string board_id, BoardView view,
                                     std::shared_ptr<BoundedSave> shared) {
  auto saving = client::save_board_view(rest, board_id, view.x, view.y, view.zoom);
  co_await std::move(saving);
  // Runs whether or not the service accepted the view, as the result above is not looked at: the
  // waiter needs the end, not the outcome.
  shared->deadline.cancel();
}

}  // namespace

// Replaces base address and token together under the lock, so a reader cannot get the address of
// one sign-in with the token of another.
void set_board_api_auth(std::string api_base, std::optional<std::string> token) {
  const std::lock_guard lock(auth_mutex);
  stored_auth = BoardServiceAuth{std::move(api_base), std::move(token)};
}

void clear_board_api_auth() {
  const std::lock_guard lock(auth_mutex);
  stored_auth.reset();
}

// Returns a copy, so a load in progress keeps its credentials even if they are cleared meanwhile.
std::optional<BoardServiceAuth> board_api_auth() {
  const std::lock_guard lock(auth_mutex);
  return stored_auth;
}

// A plain id is its own stem; any other is written as two hex digits per byte: "a/b" becomes
// "612f62" and ".." becomes "2e2e".
std::string snapshot_file_stem(std::string_view board_id) {
  if (plain_file_name(board_id)) return std::string(board_id);
  std::string hex;
  hex.reserve(board_id.size() * 2);
  // The cast to unsigned char keeps bytes above 127 from being formatted as negative numbers.
  for (const char c : board_id) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
  return hex;
}

// Gives the path of one board's cache file, not of a directory, and does not create anything. None
// when there is no session file path.
std::optional<std::filesystem::path> snapshot_dir(const utils::EnvLookup& env, std::string_view board_id) {
  const auto session = session_file_path(env);
  if (!session) return std::nullopt;
  return session->parent_path() / "snapshots" / (snapshot_file_stem(board_id) + ".json");
}

// Follows the same rule as snapshot_dir, in a sibling directory and with its own extension.
std::optional<std::filesystem::path> board_journal_path(const utils::EnvLookup& env, std::string_view board_id) {
  const auto session = session_file_path(env);
  if (!session) return std::nullopt;
  return session->parent_path() / "journal" / (snapshot_file_stem(board_id) + ".journal");
}

// Without an etag nothing is written, as a later load could not ask the service whether the copy
// is still current. state_text is inserted as it stands, so it has to be valid JSON already.
void save_board_snapshot(const utils::EnvLookup& env, std::string_view board_id, const std::optional<std::string>& etag,
                         std::int64_t seq, std::string_view state_text) {
  if (!etag) return;
  const auto path = snapshot_dir(env, board_id);
  if (!path) return;
  std::string text;
  try {
    // Dumping the etag through the library escapes its quotes and control characters.
    text = json{{"etag", *etag}}.dump();
  } catch (const json::exception&) {
    return;  // text that is not UTF-8 cannot be cached
  }
  // The members in the order a tree writes them, so that files written either way read alike.
  text.pop_back();
  // With the closing brace cut off, {"etag":"x1"} continues as {"etag":"x1","seq":7,"state": and
  // then takes the state and a new brace. The large state text is thus copied without being
  // parsed.
  text += fmt::format(R"(,"seq":{},"state":)", seq);
  text += state_text;
  text += '}';
  utils::write_atomic(*path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// For callers with a parsed tree: writes it as text and passes it to the overload above. The etag
// is tested first to spare a dump that would be thrown away.
void save_board_snapshot(const utils::EnvLookup& env, std::string_view board_id, const std::optional<std::string>& etag,
                         std::int64_t seq, const json& state) {
  if (!etag) return;
  std::string state_text;
  try {
    state_text = state.dump();
  } catch (const json::exception&) {
    return;  // text that is not UTF-8 cannot be cached
  }
  save_board_snapshot(env, board_id, etag, seq, std::string_view(state_text));
}

// Accepts both a wrapper and a bare state: {"state":{"a":1}} yields {"a":1}, while {"a":1} has no
// such member and is taken whole. The text check finds the member by its position, so the usual
// case needs no tree.
std::expected<BoardSource, std::string> read_snapshot_text(std::string_view text) {
  BoardSource source;
  if (const auto checked = check_json_text(text)) {
    const CheckedMember* state = checked->object ? find_member(*checked, "state") : nullptr;
    source.state_text = std::string(state != nullptr ? member_text(text, *state) : text);
    return source;
  }
  // Refused by the check: the parser names the fault, or reads what the check left to it.
  auto parsed = quillmere::core::json_decode::parse_nested_json(text);
  if (!parsed) return std::unexpected(fmt::format("parse json: {}", parsed.error()));
  json& value = *parsed;
  // A parsed tree holds valid UTF-8 only, so its text can be written.
  source.state_text = value.is_object() && value.contains("state") ? value["state"].dump() : value.dump();
  return source;
}

namespace {

// A cache file that the text check leaves to the parser, read whole.
std::optional<CachedSnapshot> cached_snapshot_from_tree(std::string_view bytes) {
  auto parsed = quillmere::core::json_decode::parse_nested_json(bytes);
  // A damaged or non-object cache file gives none, and the board is then loaded cold.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  json& value = *parsed;
  CachedSnapshot cached;
  if (const auto etag = value.find("etag"); etag != value.end() && etag->is_string()) cached.etag = etag->get<std::string>();
  if (const auto seq = value.find("seq"); seq != value.end()) cached.seq = snapshot_seq_of(*seq);
  if (const auto state = value.find("state"); state != value.end()) {
    // The keys are gathered from the tree here, whereas on the quick path check_json_text gathers
    // them during its scan.
    client::collect_object_keys(*state, cached.object_keys);
    cached.state_text = state->dump();
  } else {
    // A file without a state counts as an empty board rather than as unreadable.
    cached.state_text = std::string(empty_state_text);
  }
  return cached;
}

}  // namespace

// Failures of each sort give none, so an unusable cache costs a cold load but no error.
std::optional<CachedSnapshot> read_cached_snapshot(const utils::EnvLookup& env, std::string_view board_id) {
  const auto path = snapshot_dir(env, board_id);
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  auto bytes = read_whole_file(file);
  if (!bytes) return std::nullopt;
  CachedSnapshot cached;
  // The scan also fills object_keys from the state member, which saves a second pass over a large
  // text.
  const auto checked = check_json_text(*bytes, "state", &cached.object_keys);
  // The tree reading starts with a new CachedSnapshot, so keys collected before the check gave up
  // do not mix into its result.
  if (!checked) return cached_snapshot_from_tree(*bytes);
  if (!checked->object) return std::nullopt;
  // Etag and seq have to be read before the bytes are cut below, because the positions in checked
  // refer to the uncut text.
  if (const CheckedMember* etag = find_member(*checked, "etag")) cached.etag = string_of(member_text(*bytes, *etag));
  if (const CheckedMember* seq = find_member(*checked, "seq")) cached.seq = snapshot_seq_of(member_text(*bytes, *seq));
  const CheckedMember* state = find_member(*checked, "state");
  if (state == nullptr) {
    cached.state_text = std::string(empty_state_text);
  } else {
    // The state is most of the file: the bytes around it are cut away in place rather than copied out.
    bytes->resize(state->value.end);
    // The front goes second, since removing it shifts the positions: with the state at 30 to 100,
    // the text is first cut to 100 bytes and then loses 30, leaving 70.
    bytes->erase(0, state->value.begin);
    cached.state_text = std::move(*bytes);
  }
  return cached;
}

// gcc 12 pairs the coroutine frame's aligned allocation in Boost.Asio with its sized delete and reports a
// mismatch that is not there (a known false positive with coroutine frames).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<std::expected<BoardSource, std::string>> load_board_source(std::string board_id,
                                                                           BoardSourceOptions options) {
  // options is taken by value, so this reference stays valid across the awaits.
  const utils::EnvLookup& env = options.env;
  // Starts out as an error because an expected client needs an initial value; the branches that go
  // on to the service overwrite it.
  std::expected<client::RestClient, std::string> rest = std::unexpected(std::string());
  // The order decides: stored credentials win over QUILLMERE_API, which wins over a local snapshot
  // file.
  if (const auto auth = board_api_auth()) {
    auto building = service_client(*auth);
    rest = co_await std::move(building);
  } else if (const auto api = utils::env_text(env, "QUILLMERE_API")) {
    auto signing_in = environment_client(env, *api);
    rest = co_await std::move(signing_in);
  } else if (const auto path = utils::env_text(env, "QUILLMERE_SNAPSHOT")) {
    // A file needs neither client nor board id, so this branch returns at once, without service
    // link or saved view.
    co_return read_snapshot_file(*path);
  } else {
    co_return std::unexpected(std::string("set QUILLMERE_BOARD_ID (+API/EMAIL/PASSWORD) or QUILLMERE_SNAPSHOT"));
  }
  if (!rest) co_return std::unexpected(rest.error());
  auto loading = load_from_service(std::move(*rest), std::move(board_id), env);
  co_return co_await std::move(loading);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Waits for as long as the request takes and reports no outcome; a client that cannot be created
// ends it silently.
asio::awaitable<void> save_board_view_task(std::string api_base, std::optional<std::string> token,
                                           std::string board_id, BoardView view) {
  auto rest = client::RestClient::create(api_base, std::move(token));
  if (!rest) co_return;
  auto saving = client::save_board_view(std::move(*rest), std::move(board_id), view.x, view.y, view.zoom);
  co_await std::move(saving);
}

// Like save_board_view_task, but it waits two seconds at most, for a caller that cannot wait for a
// slow service.
asio::awaitable<void> save_board_view_bounded(std::string api_base, std::optional<std::string> token,
                                              std::string board_id, BoardView view) {
  auto rest = client::RestClient::create(api_base, std::move(token));
  if (!rest) co_return;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  // Shared because the detached save still refers to it when this coroutine has already returned.
  auto shared = std::make_shared<BoundedSave>(executor);
  shared->deadline.expires_after(std::chrono::seconds(2));
  // as_tuple delivers the error code as a value. The cancelled timer is the normal end here and
  // would otherwise throw.
  auto waiting = shared->deadline.async_wait(asio::as_tuple(asio::use_awaitable));
  // The save runs beside the wait; whichever ends first ends the wait: the save by cancelling the timer,
  // the timer by expiring, which then abandons the request.
  asio::co_spawn(executor, save_then_wake(std::move(*rest), std::move(board_id), view, shared),
                 asio::bind_cancellation_slot(shared->cancel.slot(), asio::detached));
  // Despite its name, expired is the error code of the wait: it is set when the save cancelled the
  // timer and zero when the two seconds ran out.
  auto [expired] = co_await std::move(waiting);
  // Reached with a zero code, that is after the full time, when the save is abandoned.
  if (!expired) shared->cancel.emit(asio::cancellation_type::terminal);
}

}  // namespace kavelo::app
