/*
 * Runs one board's realtime loop on threads of its own while the test plays the board host. The
 * constructor keeps one end of four channels and sets the other ends aside for the loop; start()
 * then moves those and the config into the coroutine, so an instance can be started once. From
 * there the test queues outgoing items, drains what arrives into growing vectors and watches the
 * shared status. stop(), which the destructor calls too, cancels the loop and waits for it.
 */
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "quillmere/client/realtime/session.hpp"

namespace kavelo::testing {

// Polls `done` every few milliseconds until it holds or the time is up.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The condition is tested before the clock, so it runs at least once, even with a limit of zero.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One board's realtime loop on a two-thread pool of its own, as the board loader runs it, with the board
// host's ends of the channels.
class RunningLoop {
 public:
  explicit RunningLoop(quillmere::client::RealtimeConfig config) : strand_(boost::asio::make_strand(pool_)) {
    using namespace quillmere::client;
    auto [events_tx, events_rx] = make_channel<RealtimeEvent>();
    auto [presence_tx, presence_rx] = make_channel<RemotePreview>();
    auto [participants_tx, participants_rx] = make_channel<ParticipantList>();
    auto [outgoing_tx, outgoing_rx] = make_channel<RealtimeOutgoing>();
    events_rx_ = std::move(events_rx);
    presence_rx_ = std::move(presence_rx);
    participants_rx_ = std::move(participants_rx);
    outgoing_tx_ = std::move(outgoing_tx);
    // The loop gets the sending ends of events, presence and participants and the receiving end of
    // outgoing, the mirror image of what stays here.
    channels_ = RealtimeChannels{std::move(events_tx), std::move(presence_tx), std::move(participants_tx),
                                 std::move(outgoing_rx)};
    config_ = std::move(config);
  }

  ~RunningLoop() { stop(); }

  // Items queued before start() wait for the first connection.
  void start() {
    // use_future makes done_ ready when the coroutine ends, and the bound slot is how stop()
    // reaches it through signal_.
    done_ = boost::asio::co_spawn(strand_, quillmere::client::realtime_loop(std::move(config_), std::move(channels_), status),
                                  boost::asio::bind_cancellation_slot(signal_.slot(), boost::asio::use_future));
  }

  void send(quillmere::client::RealtimeOutgoing item) { outgoing_tx_.send(std::move(item)); }
  // Assigning an empty sender drops the one held here, which the loop takes as its cue to end.
  void close_outgoing() { outgoing_tx_ = {}; }

  // False before start() and after stop(), when done_ holds no future.
  bool ended() const { return done_.valid() && done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // Cancels the loop if it still runs and waits for it.
  void stop() {
    if (!done_.valid()) return;
    // A cancellation signal is not thread-safe, so it is emitted on the strand the coroutine runs
    // on, not on the test's thread.
    if (!ended()) boost::asio::post(strand_, [this] { signal_.emit(boost::asio::cancellation_type::terminal); });
    done_.wait_for(std::chrono::seconds(15));
    done_ = {};
  }

  // What reached the board host so far.
  std::vector<quillmere::client::RealtimeEvent>& events() {
    while (auto event = events_rx_.try_receive()) events_.push_back(std::move(*event));
    // Earlier items stay in front, so an index keeps its meaning between calls, but a call that
    // adds items can invalidate references into the vector.
    return events_;
  }
  std::vector<quillmere::client::RemotePreview>& previews() {
    while (auto preview = presence_rx_.try_receive()) previews_.push_back(std::move(*preview));
    return previews_;
  }
  std::vector<quillmere::client::ParticipantList>& participants() {
    while (auto list = participants_rx_.try_receive()) participants_.push_back(std::move(*list));
    return participants_;
  }

  std::shared_ptr<quillmere::client::RealtimeStatus> status = std::make_shared<quillmere::client::RealtimeStatus>();

 private:
  // Declared before strand_, which the constructor builds from it, and so destroyed after it.
  boost::asio::thread_pool pool_{2};
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand_;
  boost::asio::cancellation_signal signal_;
  std::future<void> done_;
  quillmere::client::RealtimeConfig config_;
  quillmere::client::RealtimeChannels channels_;
  quillmere::client::Receiver<quillmere::client::RealtimeEvent> events_rx_;
  quillmere::client::Receiver<quillmere::client::RemotePreview> presence_rx_;
  quillmere::client::Receiver<quillmere::client::ParticipantList> participants_rx_;
  quillmere::client::Sender<quillmere::client::RealtimeOutgoing> outgoing_tx_;
  std::vector<quillmere::client::RealtimeEvent> events_;
  std::vector<quillmere::client::RemotePreview> previews_;
  std::vector<quillmere::client::ParticipantList> participants_;
};

}  // namespace kavelo::testing
