#pragma once

#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/local_service/service.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "support/quick_service.hpp"

namespace kavelo::testing {

// Drives an awaitable to its end on a context of its own (the transfer itself runs on the background pool).
template <typename T>
T run_awaitable(boost::asio::awaitable<T> operation) {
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

inline void run_awaitable(boost::asio::awaitable<void> operation) {
  boost::asio::io_context context;
  std::exception_ptr failure;
  boost::asio::co_spawn(context, std::move(operation), [&](std::exception_ptr error) { failure = error; });
  context.run();
  if (failure) std::rethrow_exception(failure);
}

// A forced answer of the double (spelled out, since GCC 12 warns about designated initialisers that leave
// members out).
inline local_service::ForcedAnswer forced(std::optional<int> status, std::optional<std::string> body,
                                          std::vector<std::pair<std::string, std::string>> headers = {},
                                          std::size_t count = 1) {
  local_service::ForcedAnswer answer;
  answer.count = count;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

// A loopback port on which nothing listens.
inline std::uint16_t closed_port() {
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

inline std::string closed_api_base() { return "http://127.0.0.1:" + std::to_string(closed_port()) + "/api/v1"; }

// The local service with the demo data on a free port, and a client signed in as the demo owner.
class ClientServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = local_service::Service::start(kavelo::testing::quick_service_options());
    ASSERT_TRUE(started) << started.error();
    service = std::move(*started);
    std::ifstream seed(KAVELO_DEMO_SEED);
    ASSERT_TRUE(service->seed(nlohmann::json::parse(seed)));
    owner_token = *service->issue_token("demo-user");
  }

  quillmere::client::RestClient signed_in_client(std::string base = {}) const {
    auto client = quillmere::client::RestClient::with_token(base.empty() ? service->api_base() : base, owner_token);
    EXPECT_TRUE(client) << client.error();
    return std::move(*client);
  }

  // The recorded requests whose path ends with `suffix`.
  std::vector<local_service::RecordedRequest> requests_to(std::string_view suffix) const {
    std::vector<local_service::RecordedRequest> found;
    for (auto& request : service->requests()) {
      if (request.path.ends_with(suffix)) found.push_back(std::move(request));
    }
    return found;
  }

  std::unique_ptr<local_service::Service> service;
  std::string owner_token;
};

}  // namespace kavelo::testing
