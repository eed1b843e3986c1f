#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <quillmere/utils/clock.hpp>

#include "http/google_routes.hpp"
#include "http/router.hpp"
#include "kavelo/local_service/service.hpp"
#include "state/state.hpp"
#include "support/login_throttle.hpp"

namespace kavelo::local_service {

class RealtimeSession;

// What the tests read back: the most recent requests and frames, in order, within a count and a byte budget.
class Recorder {
 public:
  // Keeps at most `entries` of each kind and about `bytes` of their bodies; with `redact`, credentials are
  // replaced before anything is kept.
  void configure(std::size_t entries, std::size_t bytes, bool redact);
  // Also appends "METHOD PATH" lines to the file from now on.
  std::expected<void, std::string> open_request_log(const std::filesystem::path& path);
  // Whether requests and frames are kept at all: when not, callers skip copying what would be dropped.
  bool keeps_records() const;
  void add(RecordedRequest request);
  void add(RecordedFrame frame);
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedFrame> frames() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<RecordedRequest> requests_;
  std::deque<RecordedFrame> frames_;
  std::size_t request_bytes_ = 0;
  std::size_t frame_bytes_ = 0;
  std::size_t max_entries_ = 20'000;
  std::size_t max_bytes_ = 512 * 1024 * 1024;
  bool redact_ = false;
  std::ofstream request_log_;
};

// Answers forced on routes by the tests, each used up by the requests that reach its route.
class ForcedAnswers {
 public:
  void set(std::string route, ForcedAnswer answer);
  std::optional<ForcedAnswer> take(const std::string& route);

 private:
  std::mutex mutex_;
  std::map<std::string, ForcedAnswer> answers_;
};

using WorkerPool = boost::asio::thread_pool;
// A board's commits are stored one after another on its lane, in the order they arrived.
using BoardLane = boost::asio::strand<WorkerPool::executor_type>;

struct Service::Impl {
  Options options;
  std::unique_ptr<State> state;
  std::unique_ptr<LoginThrottle> throttle;
  Router router;
  Recorder recorder;
  ForcedAnswers forced;
  std::shared_ptr<GoogleDouble> google = std::make_shared<GoogleDouble>();
  std::string api_base;
  // Open sockets, touched on the service thread only, so that drop_connections can close them. Declared
  // before the io_context: destroying that destroys suspended connections, which leave this set.
  std::unordered_set<boost::asio::ip::tcp::socket*> sockets;
  // The realtime sessions of each board, in joining order (service thread only).
  std::map<std::string, std::vector<std::shared_ptr<RealtimeSession>>, std::less<>> realtime_sessions;

  boost::asio::io_context io{1};
  boost::asio::ip::tcp::acceptor acceptor{io};
  // Made with the options' thread counts. Declared after the io_context: a job still queued when a pool goes
  // holds a suspended connection, which must be destroyed while its socket's io_context lives.
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<WorkerPool> commit_workers;
  // The timer ending each board's running vote (service thread only). After the io_context, whose
  // destruction they must precede.
  std::map<std::string, std::unique_ptr<boost::asio::steady_timer>, std::less<>> vote_timers;
  // One lane per board that has had a commit (service thread only).
  std::map<std::string, BoardLane, std::less<>> board_lanes;
  std::uint16_t port = 0;
  std::thread thread;
  std::atomic<bool> stopped{false};
  std::mutex stop_mutex;
  std::condition_variable stop_signal;

  const quillmere::utils::Clock& clock() const;
  // Runs `job` on the service thread and waits for it.
  void run_on_service_thread(std::function<void()> job);
  // The lane of a board's commits (service thread only).
  BoardLane& board_lane(std::string_view board_id);

  // Runs `job` on a worker; the awaiting coroutine goes on on its own executor (the network's) when the job
  // is done. What `job` refers to stays alive because the caller waits.
  //
  // gcc gives a coroutine's frame type linkage and warns when it holds `job`, a caller's lambda; the frame is
  // the compiler's own, so nothing leaks.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
  template <typename Job>
  boost::asio::awaitable<std::invoke_result_t<Job&>> on_workers(Job job) {
    co_return co_await boost::asio::co_spawn(
        workers->get_executor(),
        [&job]() -> boost::asio::awaitable<std::invoke_result_t<Job&>> { co_return job(); },
        boost::asio::use_awaitable);
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

// Accepts connections until the acceptor closes.
void start_accepting(Service::Impl& impl);

}  // namespace kavelo::local_service
