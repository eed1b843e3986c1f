#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace quillmere::client {

namespace detail {

// Wakes the one coroutine that waits on it, from any thread. A notification that arrives while nobody waits
// is kept, so the next wait returns at once: a sender never has to know whether the receiver is asleep.
class ReceiveSignal {
 public:
  ReceiveSignal();
  ~ReceiveSignal();
  ReceiveSignal(const ReceiveSignal&) = delete;
  ReceiveSignal& operator=(const ReceiveSignal&) = delete;

  void notify();
  // Resumes on the waiting coroutine's executor after a notification. Cancelling the awaiting operation
  // (a cancellation slot, or the loser of an awaitable `||`) ends the wait with operation_aborted thrown,
  // also when a notification raced the cancellation: a cancelled receive then leaves its item queued.
  boost::asio::awaitable<void> wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A FIFO on one vector: items before `head` are taken. A drain of everything hands the vector over whole, so
// a burst taken at once is neither copied nor moved item by item, which a deque could not offer.
template <typename T>
class ItemQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  void push_back(T item) { items_.push_back(std::move(item)); }

  T pop_front() {
    T item = std::move(items_[head_]);
    ++head_;
    if (head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
      // A receiver that never empties the queue must not keep every taken slot alive.
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    return item;
  }

  std::vector<T> take_all() {
    if (head_ != 0) items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
    std::vector<T> taken;
    taken.swap(items_);
    return taken;
  }

 private:
  std::vector<T> items_;
  std::size_t head_ = 0;
};

template <typename T>
struct ChannelState {
  std::mutex mutex;
  ItemQueue<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
  std::uint64_t sent = 0;  // every item ever accepted
  ReceiveSignal signal;
};

}  // namespace detail

template <typename T>
class Receiver;

// The sending end of an unbounded multi-producer channel. Copies are further senders of the same channel;
// the receiver sees the channel closed once every sender is gone and the queue is drained. A send never
// waits.
template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // False, and the item dropped, when the receiver is gone (or this sender was moved from).
  bool send(T item) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(item));
      ++state_->sent;
    }
    state_->signal.notify();
    return true;
  }

  // How many items the channel has accepted so far, from every sender.
  std::uint64_t sent_total() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->sent;
  }

  // The receiver is gone: every later send fails.
  bool receiver_gone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->signal.notify();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end: drained without waiting (the board host, once per frame) or awaited (the realtime
// session). One receiver per channel; dropping it makes every later send fail and frees what is queued.
template <typename T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // The oldest queued item, or nothing when the queue is empty.
  std::optional<T> try_receive() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty()) return std::nullopt;
    return state_->items.pop_front();
  }

  // Every queued item, oldest first, taken under one lock: a burst drained at once costs one lock, not one
  // per item.
  std::vector<T> take_all() {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->items.take_all();
  }

  // Every sender is gone and nothing is left to take.
  bool disconnected() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->items.empty();
  }

  std::size_t queued() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

  // The oldest item, waiting for one when the queue is empty; nothing once the channel is closed (every
  // sender gone, queue empty). A cancelled receive takes nothing from the queue. One waiter at a time.
  boost::asio::awaitable<std::optional<T>> receive() {
    for (;;) {
      if (state_) {
        std::lock_guard lock(state_->mutex);
        if (!state_->items.empty()) {
          std::optional<T> item(state_->items.pop_front());
          co_return item;
        }
        if (state_->senders == 0) co_return std::nullopt;
      } else {
        co_return std::nullopt;
      }
      auto waiting = state_->signal.wait();
      co_await std::move(waiting);
    }
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    std::vector<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped = state_->items.take_all();
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quillmere::client
