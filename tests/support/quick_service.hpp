#pragma once

#include "kavelo/local_service/service.hpp"

namespace kavelo::testing {

// The local service's options for tests: password hashes of few rounds. The default's 600,000 rounds would
// cost every seeded user and every login a good part of a second, over hundreds of tests.
inline local_service::Options quick_service_options() {
  local_service::Options options;
  options.password_rounds = 1000;
  return options;
}

}  // namespace kavelo::testing
