#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace kavelo::app {

// Drives an operation of the service client to its end from a job, on a context of the calling pool
// thread; the client's transfers themselves run on the background pool. An exception of the operation
// is thrown again here, where the runner catches it.
template <typename T>
T await_blocking(boost::asio::awaitable<T> operation) {
  boost::asio::io_context context;
  std::optional<T> result;
  std::exception_ptr failure;
  boost::asio::co_spawn(context, std::move(operation), [&](std::exception_ptr error, T value) {
    failure = error;
    if (!error) result.emplace(std::move(value));
  });
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace kavelo::app
