/*
 * Gives each test its own service, seeded from the demo JSON, and sends requests to it over real
 * HTTP on the port it reports. start() has to succeed before call() or the tokens are used, and a
 * second start() replaces the service and both tokens.
 */
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/local_service/service.hpp"
#include "local_service/wire_client.hpp"
#include "support/quick_service.hpp"

namespace kavelo::testing {

inline nlohmann::json demo_seed() {
  std::ifstream input(KAVELO_DEMO_SEED);
  return nlohmann::json::parse(input);
}

// A service on a free port with the demo data, and a token of each demo user.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { start(quick_service_options()); }

  void start(local_service::Options options) {
    auto started = local_service::Service::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    service = std::move(*started);
    ASSERT_TRUE(service->seed(demo_seed()));
    owner_token = *service->issue_token("demo-user");
    guest_token = *service->issue_token("demo-guest");
  }

  WireResponse call(const std::string& method, const std::string& path, const std::string& token,
                    std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {}) {
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    // A token alone makes one header, so a body is taken for JSON; a token plus the caller's own
    // Content-Type makes two, which leaves an upload's multipart type as it is.
    if (!body.empty() && headers.size() < 2) headers.emplace_back("Content-Type", "application/json");
    return http_request(service->port(), method, "/api/v1" + path, std::move(headers), std::move(body));
  }

  std::unique_ptr<local_service::Service> service;
  std::string owner_token;
  std::string guest_token;
};

}  // namespace kavelo::testing
