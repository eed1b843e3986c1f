#include "support/login_throttle.hpp"

#include <algorithm>

#include <quillmere/utils/clock.hpp>

namespace kavelo::local_service {

namespace {

// Past this many keys, the ones with nothing left in the window are swept on the next attempt.
constexpr std::size_t keys_before_sweep = 1024;

}  // namespace

std::chrono::milliseconds LoginThrottle::wait_for(Failures& failures, std::string_view key, std::size_t limit,
                                                 std::uint64_t now) {
  if (limit == 0) return std::chrono::milliseconds(0);
  const auto found = failures.find(key);
  if (found == failures.end()) return std::chrono::milliseconds(0);
  auto& times = found->second;
  const auto window = static_cast<std::uint64_t>(limits_.window.count());
  while (!times.empty() && times.front() + window <= now) times.pop_front();
  if (times.size() < limit) return std::chrono::milliseconds(0);
  // The oldest of the newest `limit` failures: once it leaves, one attempt is free again.
  const std::uint64_t frees_at = times[times.size() - limit] + window;
  return std::chrono::milliseconds(frees_at - now);
}

void LoginThrottle::forget_old(Failures& failures, std::uint64_t now) {
  if (failures.size() < keys_before_sweep) return;
  const auto window = static_cast<std::uint64_t>(limits_.window.count());
  std::erase_if(failures, [&](const auto& entry) { return entry.second.empty() || entry.second.back() + window <= now; });
}

std::expected<LoginThrottle::Attempt, std::chrono::seconds> LoginThrottle::admit(std::string_view account,
                                                                                 std::string_view address) {
  const std::uint64_t now = clock_.now_unix_ms();
  std::lock_guard lock(mutex_);
  forget_old(accounts_, now);
  forget_old(addresses_, now);
  const auto wait = std::max(wait_for(accounts_, account, limits_.per_account, now),
                             wait_for(addresses_, address, limits_.per_address, now));
  if (wait.count() > 0) {
    // Whole seconds, rounded up: an answer of 0 would invite an immediate retry that is refused again.
    return std::unexpected(std::chrono::ceil<std::chrono::seconds>(wait));
  }
  // Counted at once; taken back if it succeeds.
  accounts_[std::string(account)].push_back(now);
  addresses_[std::string(address)].push_back(now);
  return Attempt{std::string(account), std::string(address), now};
}

void LoginThrottle::succeeded(const Attempt& attempt) {
  std::lock_guard lock(mutex_);
  accounts_.erase(attempt.account);
  if (const auto found = addresses_.find(attempt.address); found != addresses_.end()) {
    if (const auto mine = std::ranges::find(found->second, attempt.at_ms); mine != found->second.end()) {
      found->second.erase(mine);
    }
  }
}

}  // namespace kavelo::local_service
