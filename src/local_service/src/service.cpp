#include "kavelo/local_service/service.hpp"

#include <algorithm>
#include <future>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <quillmere/utils/log.hpp>

#include "http/routes.hpp"
#include "realtime/hub.hpp"
#include "state/seed_assets.hpp"
#include "state/seed_documents.hpp"
#include "state/sqlite_store.hpp"
#include "support/text.hpp"
#include "service_impl.hpp"

namespace kavelo::local_service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::expected<void, std::string> Recorder::open_request_log(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  // Append mode keeps the lines of earlier runs, and binary mode keeps '\n' as a single byte on
  // every platform.
  request_log_.open(path, std::ios::binary | std::ios::app);
  if (!request_log_) return std::unexpected("cannot write the request log " + path.string());
  return {};
}

namespace {

constexpr std::string_view redacted = "[redacted]";

// Matches by substring and without regard to case, so "Access_Token" counts as secret, and so does
// "postcode" because of "code".
bool is_secret_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const std::string_view word : {"password", "token", "secret", "signature", "cookie", "authorization", "code"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// "a=1&password=x" with the values of secret names replaced.
std::string redact_form(std::string_view form) {
  std::string out;
  while (!form.empty()) {
    const auto end = form.find('&');
    const auto piece = form.substr(0, end);
    // The rest after '&' is taken before the piece is examined; with no '&' left the rest becomes
    // empty and ends the loop. A trailing '&' therefore adds nothing to the result.
    form = end == std::string_view::npos ? std::string_view{} : form.substr(end + 1);
    if (!out.empty()) out += '&';
    const auto equals = piece.find('=');
    const auto name = piece.substr(0, equals);
    // The decision uses the decoded name, so "pass%77ord=x" is caught too, while the name is
    // written back as it came: "pass%77ord=[redacted]". A name that cannot be decoded is judged
    // raw, and a piece without '=' has no value to hide.
    const auto decoded = percent_decode(name, true);
    if (equals != std::string_view::npos && is_secret_name(decoded.value_or(std::string(name)))) {
      out += std::string(name) + "=" + std::string(redacted);
    } else {
      out += piece;
    }
  }
  return out;
}

// Walks the whole tree in place. A secret name replaces a plain value of whatever type with the
// marker string; objects and arrays are entered, and their own member names decide.
void redact_json(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto& [name, member] : value.items()) {
      if (is_secret_name(name) && !member.is_structured()) {
        member = redacted;
      } else {
        redact_json(member);
      }
    }
  } else if (value.is_array()) {
    for (auto& member : value) redact_json(member);
  }
}

// Changes the request it is given, so it must run on the recorder's own copy and before that copy
// is measured. Headers, query, body and multipart parts are each handled by name.
void redact_request(RecordedRequest& request) {
  for (auto& [name, value] : request.headers) {
    if (name == "authorization" || name == "cookie" || name == "set-cookie" || is_secret_name(name)) value = redacted;
  }
  request.query = redact_form(request.query);
  const std::string type = ascii_lower(request.header("content-type").value_or(""));
  if (type.starts_with("application/x-www-form-urlencoded")) {
    // Form bodies are recognised by content type, compared as a prefix so that "; charset=utf-8"
    // after it does not matter. Other bodies are tried as JSON when they begin with '{' or '[',
    // whatever their declared type.
    request.body = redact_form(request.body);
  } else if (!request.body.empty() && (request.body.front() == '{' || request.body.front() == '[')) {
    if (auto body = parse_outside_json(request.body)) {
      redact_json(*body);
      // The body is rewritten compactly, so a recorded JSON body need not match the received
      // bytes. With the replace handler, invalid UTF-8 becomes a replacement character; the
      // default handler would throw.
      request.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  for (auto& part : request.parts) {
    if (is_secret_name(part.name)) part.bytes = redacted;
  }
}

// Must give the same number when an entry is added and when it is dropped, since the running total
// is an unsigned sum of these. A stored entry must therefore not change in size while it is
// queued.
std::size_t size_of(const RecordedRequest& request) {
  std::size_t size = request.path.size() + request.query.size() + request.body.size();
  for (const auto& [name, value] : request.headers) size += name.size() + value.size();
  for (const auto& part : request.parts) size += part.bytes.size();
  return size;
}

std::size_t size_of(const RecordedFrame& frame) { return frame.data.size(); }

// Drops the oldest entries past the count or the byte budget, keeping the newest.
template <typename Entry>
void trim_records(std::deque<Entry>& entries, std::size_t& bytes, std::size_t max_entries, std::size_t max_bytes) {
  // The count limit is strict, but the byte limit spares the last entry. With 100 bytes allowed,
  // entries of 60 and 50 make 110, so the 60 goes and 50 remain; a single entry of 500 stays
  // although it is over the budget.
  while (!entries.empty() && (entries.size() > max_entries || (bytes > max_bytes && entries.size() > 1))) {
    bytes -= size_of(entries.front());
    entries.pop_front();
  }
}

}  // namespace

// New limits act on the next added entry: what is already kept is neither trimmed nor redacted
// here.
void Recorder::configure(std::size_t entries, std::size_t bytes, bool redact) {
  std::lock_guard lock(mutex_);
  max_entries_ = entries;
  max_bytes_ = bytes;
  redact_ = redact;
}

bool Recorder::keeps_records() const {
  std::lock_guard lock(mutex_);
  return max_entries_ > 0;
}

void Recorder::add(RecordedRequest request) {
  // The lock covers the log write as well, so lines from different threads cannot mix.
  std::lock_guard lock(mutex_);
  if (request_log_.is_open()) {
    // One line per request: control characters of the path (undecoded, so only by a broken client)
    // would split it.
    std::string line = request.method + " " + request.path;
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    // Flushed per request, so another reader of the file sees the line at once. The query is not
    // part of it.
    request_log_ << line << '\n' << std::flush;
  }
  // Zero entries turns off the records in memory only; the log line above has been written by
  // then.
  if (max_entries_ == 0) return;
  if (redact_) redact_request(request);
  // Measured after redaction, because trimming later subtracts the size of the stored form.
  request_bytes_ += size_of(request);
  requests_.push_back(std::move(request));
  trim_records(requests_, request_bytes_, max_entries_, max_bytes_);
}

void Recorder::add(RecordedFrame frame) {
  std::lock_guard lock(mutex_);
  if (max_entries_ == 0) return;
  frame_bytes_ += size_of(frame);
  frames_.push_back(std::move(frame));
  trim_records(frames_, frame_bytes_, max_entries_, max_bytes_);
}

std::vector<RecordedRequest> Recorder::requests() const {
  std::lock_guard lock(mutex_);
  // A copy made under the lock, so the caller can read it while new requests are being added.
  return {requests_.begin(), requests_.end()};
}

std::vector<RecordedFrame> Recorder::frames() const {
  std::lock_guard lock(mutex_);
  return {frames_.begin(), frames_.end()};
}

void Recorder::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  frames_.clear();
  // The totals must fall with the queues; a stale total would make the next additions trim entries
  // that fit.
  request_bytes_ = 0;
  frame_bytes_ = 0;
}

// A count of zero withdraws the route's forced answer; another count replaces whatever was set
// before.
void ForcedAnswers::set(std::string route, ForcedAnswer answer) {
  std::lock_guard lock(mutex_);
  if (answer.count == 0) {
    answers_.erase(route);
  } else {
    answers_[std::move(route)] = std::move(answer);
  }
}

std::optional<ForcedAnswer> ForcedAnswers::take(const std::string& route) {
  std::lock_guard lock(mutex_);
  const auto found = answers_.find(route);
  if (found == answers_.end()) return std::nullopt;
  // Copied before the count drops, as the erase below destroys the stored one. With count 2, the
  // first two calls return an answer, the second removes the entry, and the third finds nothing.
  ForcedAnswer answer = found->second;
  if (--found->second.count == 0) answers_.erase(found);
  return answer;
}

// A clock from the options is borrowed, not owned, so it must outlive the service. The state and
// the login throttle are handed this same clock.
const quillmere::utils::Clock& Service::Impl::clock() const {
  return options.clock != nullptr ? *options.clock : quillmere::utils::system_clock();
}

// Runs the job on the service thread and blocks until it is done, which lets callers capture their
// locals by reference. It must not be called from the service thread, which would wait for itself.
// Once the service has stopped it returns without running the job, so callers have to allow for
// that.
void Service::Impl::run_on_service_thread(std::function<void()> job) {
  if (stopped) return;
  std::promise<void> done;
  auto finished = done.get_future();
  asio::post(io, [&job, &done] {
    job();
    done.set_value();
  });
  finished.wait();
}

// One strand per board, made on first use: jobs of the same board run one after another, those of
// different boards may run in parallel on the commit pool. The map is changed without a lock, so
// calls must not overlap.
BoardLane& Service::Impl::board_lane(std::string_view board_id) {
  auto found = board_lanes.find(board_id);
  if (found == board_lanes.end()) {
    found = board_lanes.emplace(std::string(board_id), asio::make_strand(commit_workers->get_executor())).first;
  }
  return found->second;
}

Service::Service(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Harmless after an explicit stop, as only the first call does the work.
Service::~Service() { stop(); }

// Each failure returns before the service thread exists, so the half-built Impl is simply
// destroyed.
std::expected<std::unique_ptr<Service>, std::string> Service::start(Options options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // At least one thread per pool, since a setting of 0 would leave posted jobs waiting forever.
  impl->workers = std::make_unique<WorkerPool>(std::max<std::size_t>(impl->options.worker_threads, 1));
  impl->commit_workers = std::make_unique<WorkerPool>(std::max<std::size_t>(impl->options.commit_threads, 1));
  // Stays null without a state directory, and the state is then opened with no store behind it.
  std::unique_ptr<Store> store;
  if (impl->options.state_dir) {
    auto opened = open_sqlite_store(*impl->options.state_dir);
    if (!opened) return std::unexpected(opened.error());
    store = std::move(*opened);
  }
  auto state = State::open(std::move(store), StateSettings{impl->options.password_rounds,
                                                          impl->options.token_lifetime, &impl->clock()});
  if (!state) return std::unexpected(state.error());
  impl->recorder.configure(impl->options.recorded_entries, impl->options.recorded_bytes,
                           impl->options.redact_records);
  if (impl->options.request_log) {
    if (auto opened = impl->recorder.open_request_log(*impl->options.request_log); !opened) {
      return std::unexpected(opened.error());
    }
  }
  impl->state = std::move(*state);
  impl->throttle = std::make_unique<LoginThrottle>(
      LoginThrottle::Limits{impl->options.failed_logins_per_account, impl->options.failed_logins_per_address,
                            impl->options.failed_login_window},
      impl->clock());

  boost::system::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), impl->options.port);
  impl->acceptor.open(endpoint.protocol(), error);
  // Each step runs only if the one before succeeded, so the first error is the one reported below.
  if (!error) impl->acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) impl->acceptor.bind(endpoint, error);
  if (!error) impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected("listen on 127.0.0.1:" + std::to_string(impl->options.port) + ": " + error.message());
  // With port 0 the system picks a free one, so the real number is read back before the base
  // address is built from it.
  impl->port = impl->acceptor.local_endpoint().port();
  impl->api_base = "http://127.0.0.1:" + std::to_string(impl->port) + "/api/v1";

  // The raw pointer stays valid when the unique_ptr moves into the Service, because the Impl
  // itself does not move. The views are copied into strings, as the posted job runs after this
  // call has returned.
  impl->state->set_membership_listener([raw = impl.get()](std::string_view board_id, std::string_view user_id) {
    // Membership changes on any thread; the sessions live on the service thread.
    asio::post(raw->io, [raw, board = std::string(board_id), user = std::string(user_id)] {
      revisit_member_sessions(*raw, board, user);
    });
  });
  impl->state->set_revocation_listener([raw = impl.get()](std::string_view user_id, std::string_view kept_token_hash) {
    asio::post(raw->io, [raw, user = std::string(user_id), kept = std::string(kept_token_hash)] {
      close_revoked_sessions(*raw, user, kept);
    });
  });
  std::optional<std::filesystem::path> favicon_dir = impl->options.favicon_dir;
  if (!favicon_dir && impl->options.assets_dir) favicon_dir = *impl->options.assets_dir / "favicons";
  // Votes change on the handlers' threads; their sessions and timers live on the service thread.
  auto vote_changed = [raw = impl.get()](const std::string& board_id) {
    asio::post(raw->io, [raw, board_id] { voting_changed(*raw, board_id); });
  };
  add_api_routes(impl->router,
                 ApiContext{*impl->state, impl->clock(), impl->api_base, *impl->throttle, favicon_dir, vote_changed});
  // A vote kept running over a restart still ends on time.
  for (const std::string& board_id : impl->state->boards_with_running_votes()) {
    // Only queued here: the timers are set once the service thread runs, which is the thread that
    // owns them.
    asio::post(impl->io, [raw = impl.get(), board_id] { time_vote_end(*raw, board_id); });
  }
  add_google_routes(impl->router, *impl->state, impl->google);
  start_accepting(*impl);
  // Started last: nothing posted above runs before this, so handlers find the routes, listeners
  // and state complete.
  impl->thread = std::thread([raw = impl.get()] { raw->io.run(); });
  return std::unique_ptr<Service>(new Service(std::move(impl)));
}

// The exchange lets one caller through; a second one returns at once, perhaps while the first is
// still joining. It must not come from the service thread, which cannot join itself.
void Service::stop() {
  if (impl_->stopped.exchange(true)) return;
  impl_->io.stop();
  // After this join no handler runs any more, so the sessions can be cleared below from the
  // calling thread.
  if (impl_->thread.joinable()) impl_->thread.join();
  // Jobs still running end with what they post to the stopped network, which never runs it.
  impl_->workers->join();
  impl_->commit_workers->join();
  // The sessions hold sockets and timers of the io_context: they must go with the suspended connections
  // when it is destroyed, not after it.
  impl_->realtime_sessions.clear();
  {
    // Taking the lock, even with nothing inside, closes a gap: without it the flag and the
    // notification could both fall between a waiter's check and its sleep, and that waiter would
    // never wake.
    std::lock_guard lock(impl_->stop_mutex);
  }
  impl_->stop_signal.notify_all();
}

// Checks the flag before sleeping, so a call after the stop returns immediately.
void Service::wait() {
  std::unique_lock lock(impl_->stop_mutex);
  impl_->stop_signal.wait(lock, [this] { return impl_->stopped.load(); });
}

std::uint16_t Service::port() const { return impl_->port; }

std::string Service::api_base() const { return impl_->api_base; }

// Passes the seed through two steps that add files and then documents; the state is filled only if
// both succeed.
std::expected<void, std::string> Service::seed(const nlohmann::json& seed) {
  auto filled = seed_with_asset_files(seed, impl_->options.assets_dir);
  if (!filled) return std::unexpected(filled.error());
  // Page addresses relative to the origin: the program's asset base puts whatever port this run has in front.
  const std::string_view api_base = impl_->api_base;
  const std::size_t host_end = api_base.find('/', api_base.find("://") + 3);
  const std::string_view api_path = host_end == std::string_view::npos ? std::string_view{} : api_base.substr(host_end);
  auto documented = seed_with_documents(*filled, impl_->state->signing_key(), api_path);
  if (!documented) return std::unexpected(documented.error());
  return impl_->state->seed(*documented);
}

std::expected<std::string, std::string> Service::issue_token(std::string_view user_id) {
  auto token = impl_->state->issue_token(user_id);
  if (!token) return std::unexpected("no user " + std::string(user_id));
  return std::move(*token);
}

void Service::set_login_mode(LoginMode mode) { impl_->state->set_login_mode(mode); }

void Service::set_google_account(std::optional<std::string> user_id, std::string client_id,
                                 std::optional<std::string> client_secret) {
  impl_->google->set_account(std::move(user_id), std::move(client_id), std::move(client_secret));
}

std::expected<void, std::string> Service::set_min_retained_seq(std::string_view board_id, std::int64_t seq) {
  if (!impl_->state->set_min_retained_seq(board_id, seq)) return std::unexpected("no board " + std::string(board_id));
  return {};
}

std::optional<std::int64_t> Service::board_seq(std::string_view board_id) const {
  const auto board = impl_->state->board(board_id);
  if (!board) return std::nullopt;
  return board->seq;
}

std::expected<std::int64_t, std::string> Service::inject_commit(std::string_view board_id, std::string_view session_id,
                                                                const nlohmann::json& message) {
  // Shared with the callback, because the commit may finish after the posted job has returned.
  auto done = std::make_shared<std::promise<std::expected<std::int64_t, std::string>>>();
  auto result = done->get_future();
  // Stays false when the service had already stopped and the job was skipped, which tells that
  // case from a relay still under way.
  bool submitted = false;
  impl_->run_on_service_thread([&] {
    submitted = true;
    relay_injected_commit(*impl_, board_id, session_id, message,
                          [done](std::expected<std::int64_t, std::string> seq) { done->set_value(std::move(seq)); });
  });
  done.reset();  // the relay holds the only promise: if it is dropped unrun, the wait below ends
  if (!submitted) return std::unexpected("service stopped");
  try {
    // Blocks until the relay reports a sequence number or an error.
    return result.get();
  } catch (const std::future_error&) {
    return std::unexpected("service stopped");  // the relay was dropped with the stopped network
  }
}

void Service::inject_preview(std::string_view board_id, std::string_view session_id, std::string_view user_id,
                             const nlohmann::json& payload) {
  impl_->run_on_service_thread([&] { relay_injected_preview(*impl_, board_id, session_id, user_id, payload); });
}

void Service::send_close(const FrameTarget& target) {
  impl_->run_on_service_thread([&] { send_control_frame(*impl_, target, FrameKind::Close, {}); });
}

void Service::send_ping(const FrameTarget& target, std::string payload) {
  impl_->run_on_service_thread([&] { send_control_frame(*impl_, target, FrameKind::Ping, std::move(payload)); });
}

void Service::send_resync(const FrameTarget& target) { send_text(target, R"({"type":"resync"})"); }

void Service::send_text(const FrameTarget& target, std::string text) {
  impl_->run_on_service_thread([&] { send_control_frame(*impl_, target, FrameKind::Text, std::move(text)); });
}

void Service::send_binary(const FrameTarget& target, std::string bytes) {
  impl_->run_on_service_thread([&] { send_control_frame(*impl_, target, FrameKind::Binary, std::move(bytes)); });
}

// Counted on the service thread, where the sessions live; a stopped service yields 0.
std::size_t Service::session_count(std::string_view board_id) const {
  std::size_t count = 0;
  impl_->run_on_service_thread([&] { count = count_sessions(*impl_, board_id); });
  return count;
}

void Service::drop_connections() {
  impl_->run_on_service_thread([this] {
    // Closing a socket only cancels its pending operations; their handlers run later, not inside
    // this loop. A failed close is ignored so that the remaining sockets are still closed. The
    // acceptor stays open, so clients can connect again.
    for (auto* socket : impl_->sockets) {
      boost::system::error_code ignored;
      socket->close(ignored);
    }
  });
}

std::expected<void, std::string> Service::force(std::string_view route, ForcedAnswer answer) {
  // An unknown route is refused here, since an answer stored under a mistyped name would never be
  // taken.
  if (!impl_->router.has(route)) return std::unexpected("no route " + std::string(route));
  impl_->forced.set(std::string(route), std::move(answer));
  return {};
}

std::vector<RecordedRequest> Service::requests() const { return impl_->recorder.requests(); }

std::vector<RecordedFrame> Service::frames() const { return impl_->recorder.frames(); }

void Service::clear_records() { impl_->recorder.clear(); }

}  // namespace kavelo::local_service
