/*
 * Measures fetching a board's 10,000 events over loopback HTTP through the REST client, next to
 * bare transfers of the same pages. The service prepares its pages as JSON text up front, and its
 * handler picks one by the since value in the request target. Both benchmarks therefore receive
 * the same page texts, and the gap between them is mostly the client's own work.
 */
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "support/loopback_http_server.hpp"

namespace {

namespace client = quillmere::client;
namespace utils = quillmere::utils;
using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;

constexpr std::int64_t total_events = 10'000;

// Holds the events after since, at most 2,000 of them: 8000 gives 8001 to 10000, and 10000 gives
// an empty array.
std::string page_after(std::int64_t since) {
  nlohmann::json page = nlohmann::json::array();
  for (std::int64_t seq = since + 1; seq <= std::min(since + 2000, total_events); ++seq) {
    page.push_back({{"seq", seq}, {"type", "commit"}, {"payload", {{"actions", {{{"forward", nlohmann::json::array()}}}}}}});
  }
  return page.dump();
}

// The target must contain since=; stoll stops at the first non-digit, so parameters after the
// number do not matter.
std::int64_t since_of(const std::string& target) {
  const auto at = target.find("since=");
  return std::stoll(target.substr(at + 6));
}

// Pages of a service that has 10,000 events; each is served from memory.
struct EventsService {
  // Declared before the server, whose handler reads it through this, so that it is destroyed after
  // the server.
  std::map<std::int64_t, std::string> pages;
  LoopbackHttpServer server{[this](const kavelo::testing::SeenRequest& request, std::size_t) {
    const auto found = pages.find(since_of(request.target));
    return HttpReply::ok(found == pages.end() ? "[]" : found->second);
  }};
  EventsService() {
    for (std::int64_t since = 0; since <= total_events; since += 2000) pages.emplace(since, page_after(since));
  }
};

void BM_FetchEvents10k(benchmark::State& state) {
  EventsService service;
  auto rest = *client::RestClient::with_token(service.server.url("/api/v1"), "token");
  for (auto _ : state) {
    boost::asio::io_context context;
    std::optional<std::expected<client::EventsSince, std::string>> result;
    boost::asio::co_spawn(context, client::fetch_events(rest, "board", 0),
                          [&](std::exception_ptr, std::expected<client::EventsSince, std::string> value) { result = std::move(value); });
    context.run();
    if (!result || !*result || (*result)->events.size() != total_events) state.SkipWithError("fetch_events failed");
  }
  // Each call of the benchmark has its own service, so the request count and the iterations cover
  // the same run.
  state.counters["requests_per_call"] =
      benchmark::Counter(static_cast<double>(service.server.request_count()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FetchEvents10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same six transfers with no decoding.
void BM_BareTransfersOfTheSameBytes(benchmark::State& state) {
  EventsService service;
  auto http = *utils::HttpClient::build({});
  for (auto _ : state) {
    for (std::int64_t since = 0; since <= total_events; since += 2000) {
      auto sent = utils::http_send(utils::http_request_for_url(*http, service.server.url("/e?since=" + std::to_string(since))));
      benchmark::DoNotOptimize(sent);
    }
  }
}
BENCHMARK(BM_BareTransfersOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
