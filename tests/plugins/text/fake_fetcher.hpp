/*
 * Stands in for the network in loader tests: a test registers answers first, hands fetcher() to
 * the code under test, and afterwards reads requested() to see what was asked for.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/plugins/text/fonts/fetch.hpp"

namespace kavelo::testing {

// Serves bytes or failure texts by URL and records every URL asked for, in order.
class FakeFetcher {
 public:
  void serve(const std::string& url, std::string_view body) { bodies_[url] = {body.begin(), body.end()}; }
  void serve(const std::string& url, quillmere::plugins::text::Bytes body) { bodies_[url] = std::move(body); }
  void fail(const std::string& url, std::string error) { errors_[url] = std::move(error); }

  // The function holds a pointer to this object, so the fake must outlive it. The URL is recorded
  // before the lookup, so failed requests count too. A failure wins over a body for the same URL,
  // and an unknown URL gives a 404 text.
  quillmere::plugins::text::FetchBytes fetcher() {
    return [this](const std::string& url) -> std::expected<quillmere::plugins::text::Bytes, std::string> {
      requested_.push_back(url);
      if (auto error = errors_.find(url); error != errors_.end()) return std::unexpected(error->second);
      if (auto body = bodies_.find(url); body != bodies_.end()) return body->second;
      return std::unexpected("HTTP error: 404 Not Found");
    };
  }
  const std::vector<std::string>& requested() const { return requested_; }

 private:
  std::map<std::string, quillmere::plugins::text::Bytes> bodies_;
  std::map<std::string, std::string> errors_;
  std::vector<std::string> requested_;
};

inline quillmere::plugins::text::Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace kavelo::testing
