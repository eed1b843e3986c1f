#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quillmere::utils {
class Clock;
}

namespace kavelo::local_service {

// Failed logins, counted per account (the e-mail as given, whether or not anyone has it, so that a refusal
// tells nothing about who exists) and per peer address over a sliding window. An attempt counts as failed
// from its start, so that guesses sent in parallel cannot pass the limit while their hashes are computed; a
// success takes it back and clears the account.
class LoginThrottle {
 public:
  // 0 as a count: no limit of that kind.
  struct Limits {
    std::size_t per_account = 5;
    std::size_t per_address = 50;
    std::chrono::milliseconds window{std::chrono::minutes(15)};
  };

  struct Attempt {
    std::string account;
    std::string address;
    std::uint64_t at_ms = 0;
  };

  LoginThrottle(Limits limits, const quillmere::utils::Clock& clock) : limits_(limits), clock_(clock) {}

  // The attempt, now counted; or, when the account or the address is at its limit, the time until the
  // oldest counted failure leaves the window.
  std::expected<Attempt, std::chrono::seconds> admit(std::string_view account, std::string_view address);
  void succeeded(const Attempt& attempt);

 private:
  using Failures = std::map<std::string, std::deque<std::uint64_t>, std::less<>>;
  // Drops what has left the window; the time until `key` is below `limit` again, or zero when it is.
  std::chrono::milliseconds wait_for(Failures& failures, std::string_view key, std::size_t limit, std::uint64_t now);
  void forget_old(Failures& failures, std::uint64_t now);

  Limits limits_;
  const quillmere::utils::Clock& clock_;
  std::mutex mutex_;
  Failures accounts_;
  Failures addresses_;
};

}  // namespace kavelo::local_service
