// The local service's seed file (users, tokens and boards in the demo's format), which a developer may
// hand it from anywhere: seeded or refused with a reason, the service running on either way. One service
// serves every input; what a seed added stays, as it does when seeds are applied one after another.
#include <memory>

#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/core/components/json_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<kavelo::local_service::Service> service = [] {
    kavelo::local_service::Options options;
    options.password_rounds = 1000;  // what the tests use: a seeded user costs little
    options.worker_threads = 1;
    options.commit_threads = 1;
    auto started = kavelo::local_service::Service::start(std::move(options));
    if (!started) kavelo::fuzz::fail("the service did not start");
    return std::move(*started);
  }();
  const auto seed = quillmere::core::json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!seed) return 0;
  (void)service->seed(*seed);
  if (service->port() == 0) kavelo::fuzz::fail("the service stopped listening");
  return 0;
}
