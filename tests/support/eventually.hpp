#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kavelo::test {

// Polls `done` until it holds or `limit` has passed: for what another thread or a served request brings.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kavelo::test
