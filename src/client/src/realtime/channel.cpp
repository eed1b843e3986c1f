#include "quillmere/client/realtime/channel.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace quillmere::client::detail {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

using WaitHandler = asio::any_completion_handler<void(error_code)>;

}  // namespace

// A parked wait: the handler, and its executor holding work so that an io_context does not run dry while
// the coroutine sleeps. Not file-local: ReceiveSignal::State, which has linkage, holds one.
struct Waiter {
  WaitHandler handler;
  asio::any_io_executor executor;
  asio::cancellation_slot slot;
  std::uint64_t ticket = 0;
};

struct ReceiveSignal::State : std::enable_shared_from_this<ReceiveSignal::State> {
  std::mutex mutex;
  bool notified = false;
  std::optional<Waiter> waiter;
  std::uint64_t next_ticket = 1;

  // Completes on the waiter's own executor: the slot is cleared there, where cancellation is emitted.
  static void complete(Waiter waiter, error_code error) {
    auto executor = waiter.executor;
    asio::post(executor, [waiter = std::move(waiter), error]() mutable {
      if (waiter.slot.is_connected()) waiter.slot.clear();
      std::move(waiter.handler)(error);
    });
  }

  void start(WaitHandler handler, asio::any_io_executor executor, asio::cancellation_slot slot) {
    std::unique_lock lock(mutex);
    if (notified) {
      notified = false;
      lock.unlock();
      complete(Waiter{std::move(handler), std::move(executor), {}, 0}, {});
      return;
    }
    const std::uint64_t ticket = next_ticket++;
    if (slot.is_connected()) {
      slot.assign([weak = weak_from_this(), ticket](asio::cancellation_type) {
        if (auto self = weak.lock()) self->cancel(ticket);
      });
    }
    waiter.emplace(Waiter{std::move(handler), std::move(executor), slot, ticket});
  }

  void cancel(std::uint64_t ticket) {
    std::unique_lock lock(mutex);
    if (!waiter || waiter->ticket != ticket) return;
    Waiter taken = std::move(*waiter);
    waiter.reset();
    lock.unlock();
    complete(std::move(taken), asio::error::operation_aborted);
  }

  void notify() {
    std::unique_lock lock(mutex);
    if (!waiter) {
      notified = true;
      return;
    }
    Waiter taken = std::move(*waiter);
    waiter.reset();
    lock.unlock();
    complete(std::move(taken), {});
  }
};

ReceiveSignal::ReceiveSignal() : state_(std::make_shared<State>()) {}

ReceiveSignal::~ReceiveSignal() {
  // A wait still parked (its coroutine destroyed with its executor) is dropped with the state.
  std::optional<Waiter> parked;
  {
    std::lock_guard lock(state_->mutex);
    parked.swap(state_->waiter);
  }
}

void ReceiveSignal::notify() { state_->notify(); }

asio::awaitable<void> ReceiveSignal::wait() {
  // A plain pointer: a parked handler must not own the state that holds it.
  State* state = state_.get();
  // The initiation is a temporary of the statement that makes the operation, so that the coroutine's frame
  // does not hold a lambda (a type without linkage).
  auto operation = asio::async_initiate<decltype(asio::use_awaitable), void(error_code)>(
      [state](auto handler) {
        auto executor =
            asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
        auto slot = asio::get_associated_cancellation_slot(handler);
        state->start(WaitHandler(std::move(handler)), asio::any_io_executor(std::move(executor)), slot);
      },
      asio::use_awaitable);
  co_await std::move(operation);
  auto cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() != asio::cancellation_type::none) {
    throw boost::system::system_error(asio::error::operation_aborted);
  }
}

}  // namespace quillmere::client::detail
