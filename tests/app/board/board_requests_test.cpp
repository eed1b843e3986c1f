/*
 * Checks three coroutines: a job runner with a limit, the fetch of a board's latest snapshot, and
 * the presigning of object keys. The runner is measured by jobs that share one set of counters.
 * The snapshot and presign tests, apart from the one for an unreachable service, talk to a local
 * service double: a test may force an answer, runs the coroutine to its end with run_awaitable,
 * then inspects the result or the recorded requests. A fetch ends as an error text, a snapshot or
 * the not-modified alternative, and the tests tell these apart.
 */
#include "kavelo/app/board/board_requests.hpp"

#include <chrono>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "client/client_fixture.hpp"

namespace kavelo::app {
namespace {

namespace asio = boost::asio;
using kavelo::testing::forced;
using kavelo::testing::run_awaitable;
using nlohmann::json;

struct Concurrency {
  int in_flight = 0;
  int most = 0;
  std::vector<int> runs;
};

// The job counts itself in before its first suspension and out after the timer, so most holds the
// largest number of jobs that overlapped.
asio::awaitable<void> timed_job(std::shared_ptr<Concurrency> seen, std::size_t index) {
  ++seen->in_flight;
  seen->most = std::max(seen->most, seen->in_flight);
  ++seen->runs[index];
  const auto executor = co_await asio::this_coro::executor;
  // The waits differ by index, 2, 3, 4 and again 2 ms, so neighbouring jobs end at different times
  // and free their places unevenly.
  asio::steady_timer timer(executor, std::chrono::milliseconds(2 + index % 3));
  auto waiting = timer.async_wait(asio::use_awaitable);
  // An asio awaitable cannot be copied, so the stored one has to be moved into co_await.
  co_await std::move(waiting);
  --seen->in_flight;
}

TEST(RunBounded, RunsEveryJobOnceWithAtMostTheLimitAtATime) {
  struct Case {
    std::size_t count;
    std::size_t limit;
    int most;
  };
  // With 40 jobs the limit of 16 is reached, while 5 jobs never fill it. A limit of 0 still runs
  // the 7 jobs, one at a time, and no jobs at all ends at once with most still 0.
  const Case cases[] = {{40, 16, 16}, {5, 16, 5}, {7, 0, 1}, {0, 16, 0}};
  for (const Case& c : cases) {
    auto seen = std::make_shared<Concurrency>();
    // Sized before the jobs start, because timed_job indexes runs without a bounds check.
    seen->runs.assign(c.count, 0);
    run_awaitable(run_bounded(c.count, c.limit, [seen](std::size_t index) { return timed_job(seen, index); }));
    EXPECT_EQ(seen->most, c.most) << c.count << " jobs, limit " << c.limit;
    EXPECT_EQ(seen->in_flight, 0);
    for (const int runs : seen->runs) EXPECT_EQ(runs, 1);
  }
}

class LatestSnapshotTest : public kavelo::testing::ClientServiceTest {
 protected:
  SnapshotResult fetch(std::optional<std::string> etag = std::nullopt, std::string board = "demo-welcome") {
    return run_awaitable(fetch_latest_snapshot(signed_in_client(), std::move(board), std::move(etag)));
  }
};

TEST_F(LatestSnapshotTest, AnswersOfTheService) {
  struct Case {
    const char* name;
    std::optional<int> status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> error_prefix;
    std::int64_t seq;
    json state;
    std::optional<std::string> etag;
  };
  // The state expected when the body has none, has a null one, or is not an object.
  const json empty = {{"entities", json::array()}};
  // A 404 and a body such as null or [1] count as an empty snapshot at seq 0, not as errors; a 500
  // and text that does not parse are errors. A seq that is no integer reads as 0, so 1.5 gives 0
  // and not 1.
  const Case cases[] = {
      {"seq without state", 200, R"({"seq": 12})", {{"ETag", "t1"}}, std::nullopt, 12, empty, "t1"},
      {"null body", 200, "null", {}, std::nullopt, 0, empty, std::nullopt},
      {"not found", 404, "{}", {}, std::nullopt, 0, empty, std::nullopt},
      {"server error", 500, "{}", {}, "snapshot failed: HTTP 500", 0, empty, std::nullopt},
      {"not JSON", 200, "snap", {}, "snapshot json: ", 0, empty, std::nullopt},
      {"cut short", 200, R"({"seq": 1, "state": {"entities": [)", {}, "snapshot json: ", 0, empty, std::nullopt},
      {"null state", 200, R"({"seq": 3, "state": null})", {}, std::nullopt, 3, empty, std::nullopt},
      {"array body", 200, "[1]", {}, std::nullopt, 0, empty, std::nullopt},
      {"spaced members", 200, "{ \"state\" : {\"entities\": [ ], \"m\": 2} ,\n \"seq\": 5 }", {}, std::nullopt, 5,
       json{{"entities", json::array()}, {"m", 2}}, std::nullopt},
      {"escaped member name", 200, R"({"st\u0061te": {"entities": [], "m": 1}, "seq": 1})", {}, std::nullopt, 1,
       json{{"entities", json::array()}, {"m", 1}}, std::nullopt},
      {"seq as a float", 200, R"({"seq": 1.5, "state": {"entities": []}})", {}, std::nullopt, 0, empty, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(service->force("GET /boards/{id}/snapshots/latest", forced(c.status, c.body, c.headers)));
    const auto result = fetch();
    if (c.error_prefix) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_TRUE(result.error().starts_with(*c.error_prefix)) << c.name << ": " << result.error();
      // A failed result holds no value, so the checks below must not dereference it.
      continue;
    }
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    const auto* snapshot = std::get_if<LatestSnapshot>(&*result);
    ASSERT_NE(snapshot, nullptr) << c.name;
    EXPECT_EQ(snapshot->seq, c.seq) << c.name;
    // Compared as parsed values, since spacing and escapes in the text do not matter here.
    EXPECT_EQ(json::parse(snapshot->state_text), c.state) << c.name;
    EXPECT_EQ(snapshot->etag, c.etag) << c.name;
  }
}

// Only keys within the state count: "outside" stands beside it, and the empty thumb_object_key is
// no key, which leaves k1 and k2.
TEST_F(LatestSnapshotTest, TheStatesObjectKeysAreFoundInItsText) {
  const std::string body = R"({"seq": 1, "object_key": "outside", "state": {"entities": [{"id": 1, "components": [
      {"type": "image.source", "object_key": "k1", "poster_object_key": "k2", "thumb_object_key": ""}]}]}})";
  ASSERT_TRUE(service->force("GET /boards/{id}/snapshots/latest", forced(200, body, {})));
  const auto result = fetch();
  ASSERT_TRUE(result) << result.error();
  const auto& snapshot = std::get<LatestSnapshot>(*result);
  EXPECT_EQ(snapshot.object_keys, (std::set<std::string>{"k1", "k2"}));
}

// The first fetch supplies the etag that the second sends back, and the service's unchanged
// snapshot must then come back as the other alternative of the result.
TEST_F(LatestSnapshotTest, TheCurrentEtagIsNotModified) {
  const auto first = fetch();
  ASSERT_TRUE(first) << first.error();
  const auto& snapshot = std::get<LatestSnapshot>(*first);
  ASSERT_TRUE(snapshot.etag);
  EXPECT_EQ(snapshot.seq, 2);
  const auto second = fetch(snapshot.etag);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SnapshotNotModified>(*second));
}

// With nothing to answer there is no HTTP status, so the error carries the "snapshot request: "
// prefix instead of "snapshot failed: ".
TEST_F(LatestSnapshotTest, UnreachableServiceIsARequestFailure) {
  auto client = quillmere::client::RestClient::create(kavelo::testing::closed_api_base());
  ASSERT_TRUE(client);
  const auto result = run_awaitable(fetch_latest_snapshot(*client, "b", std::nullopt));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("snapshot request: ")) << result.error();
}

TEST_F(LatestSnapshotTest, PresignWithoutKeysMakesNoRequest) {
  json value = {{"entities", {{{"id", 1}, {"components", json::array()}}}}};
  // presign_board_urls works on the value in place, so a copy is needed to show that it changed
  // nothing.
  const json before = value;
  run_awaitable(presign_board_urls(signed_in_client(), "demo-welcome", value));
  EXPECT_EQ(value, before);
  EXPECT_TRUE(requests_to("/files/presign").empty());
}

// Each of the 40 unknown keys is requested once. A failure neither stops the others nor leaves a
// mark in the value.
TEST_F(LatestSnapshotTest, ManyFailingKeysStillEndTheJoin) {
  json entities = json::array();
  for (int i = 0; i < 40; ++i) {
    entities.push_back({{"id", i}, {"object_key", "missing-" + std::to_string(i)}});
  }
  json value = {{"entities", entities}};
  run_awaitable(presign_board_urls(signed_in_client(), "demo-welcome", value));
  EXPECT_EQ(requests_to("/files/presign").size(), 40u);
  EXPECT_EQ(value, (json{{"entities", entities}}));
}

}  // namespace
}  // namespace kavelo::app
