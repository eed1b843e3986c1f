/*
 * Fetches board snapshots and turns the object keys inside board JSON into presigned URLs. A
 * snapshot answer is sorted by status, then its state is cut out of the body as text; a full JSON
 * parse is the fallback when the text check does not accept the body. For URLs, the keys are
 * collected, presigned by a limited number of workers in run_bounded, and the results written back
 * to the places they came from. A key that fails to presign is logged and left out, and the others
 * go on.
 */
#include "kavelo/app/board/board_requests.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "snapshot_text.hpp"
#include "quillmere/client/board/object_keys.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/fetch_awaitable.hpp"

namespace kavelo::app {

namespace asio = boost::asio;
namespace client = quillmere::client;
namespace utils = quillmere::utils;
using nlohmann::json;

namespace {

// A body the text check leaves to the parser: the tree names its fault, or gives the state read whole.
SnapshotResult snapshot_from_tree(const utils::HttpResponse& response, const client::CallName& name,
                                  LatestSnapshot snapshot) {
  // Reports a body that cannot be read as the error of the call; a readable body that is not an
  // object counts as one without a state.
  auto body = client::read_json_body(response, name);
  if (!body) return std::unexpected(body.error());
  json state;
  if (body->is_object()) {
    if (const auto seq = body->find("seq"); seq != body->end()) snapshot.seq = snapshot_seq_of(*seq);
    if (const auto found = body->find("state"); found != body->end() && !found->is_null()) state = std::move(*found);
  }
  if (state.is_null()) {
    snapshot.state_text = std::string(empty_state_text);
    return snapshot;
  }
  client::collect_object_keys(state, snapshot.object_keys);
  // A parsed tree holds valid UTF-8 only, so its text can be written.
  snapshot.state_text = state.dump();
  return snapshot;
}

SnapshotResult read_snapshot_answer(std::expected<utils::HttpResponse, utils::NetError> sent) {
  // Names the call in the error texts built below.
  const client::CallName name{"snapshot", {}};
  if (!sent) return std::unexpected(name.send_failure(sent.error()));
  // This and the 404 are outcomes of their own, so they are tested before the range check that
  // would turn them into failures.
  if (sent->status == 304) return SnapshotNotModified{};
  // A board that was never snapshotted starts empty.
  if (sent->status == 404) return LatestSnapshot{std::nullopt, 0, std::string(empty_state_text), {}};
  if (sent->status < 200 || sent->status > 299) return std::unexpected(name.status_failure(sent->status));
  LatestSnapshot snapshot;
  if (const auto etag = sent->header("etag")) snapshot.etag = std::string(*etag);
  // The body did not arrive properly, so the text check is skipped and read_json_body words the
  // failure.
  if (sent->body_error) return snapshot_from_tree(*sent, name, std::move(snapshot));
  const std::string_view body(reinterpret_cast<const char*>(sent->body.data()), sent->body.size());
  const auto checked = check_json_text(body, "state", &snapshot.object_keys);
  if (!checked) {
    // The check may have collected keys before it gave up; the tree pass starts again from an
    // empty set.
    snapshot.object_keys.clear();
    return snapshot_from_tree(*sent, name, std::move(snapshot));
  }
  const CheckedMember* state = checked->object ? find_member(*checked, "state") : nullptr;
  if (const CheckedMember* seq = checked->object ? find_member(*checked, "seq") : nullptr) {
    snapshot.seq = snapshot_seq_of(member_text(body, *seq));
  }
  // {"seq":7,"state":null} keeps its seq and gets the empty state, as does an object without
  // "state".
  if (state == nullptr || member_text(body, *state) == "null") {
    snapshot.state_text = std::string(empty_state_text);
  } else {
    // Copied out of the response body, which is gone once this returns.
    snapshot.state_text = std::string(member_text(body, *state));
  }
  return snapshot;
}

// Each worker takes the next free index until none is left: with 5 jobs and 2 workers, 0 and 1
// start first and whichever ends sooner takes 2.
asio::awaitable<void> take_jobs(std::shared_ptr<std::size_t> next, std::size_t count, std::shared_ptr<BoundedJob> job) {
  while (*next < count) {
    // Needs no atomic: the workers share a strand, and nothing suspends between the test and the
    // increment.
    const std::size_t index = (*next)++;
    auto running = (*job)(index);
    co_await std::move(running);
  }
}

using UrlMap = std::map<std::string, std::string>;

// The arguments are taken by value so that they live in the coroutine's frame across the await.
asio::awaitable<void> presign_one(client::RestClient rest, std::string board_id, std::string key,
                                  std::shared_ptr<UrlMap> urls) {
  auto request = client::presign_object_url(rest, board_id, key);
  auto url = co_await std::move(request);
  if (url) {
    (*urls)[key] = std::move(*url);
  } else {
    utils::logger("quillmere_client").warn("presign {} failed: {}", key, url.error());
  }
}

}  // namespace

asio::awaitable<SnapshotResult> fetch_latest_snapshot(client::RestClient rest, std::string board_id,
                                                      std::optional<std::string> etag) {
  auto request =
      client::with_bearer_auth(rest.http_get(rest.url("/boards/" + client::percent_encode(board_id) + "/snapshots/latest")), rest);
  // With a known etag the service can answer 304, which becomes SnapshotNotModified.
  if (etag) utils::add_request_header(request, "If-None-Match", *etag);
  auto sending = utils::async_http_send(std::move(request));
  auto sent = co_await std::move(sending);
  co_return read_snapshot_answer(std::move(sent));
}

// Runs job for the indexes 0 to count - 1, at most limit at a time, and returns when the workers
// have ended.
asio::awaitable<void> run_bounded(std::size_t count, std::size_t limit, BoundedJob job) {
  if (count == 0) co_return;
  const auto executor = co_await asio::this_coro::executor;
  // Keeps the workers from running at the same moment on an executor with several threads, so the
  // counter and what the jobs share need no lock.
  auto strand = asio::make_strand(executor);
  auto next = std::make_shared<std::size_t>(0);
  auto shared_job = std::make_shared<BoundedJob>(std::move(job));
  // 10 jobs with limit 4 give 4 workers, 3 jobs with limit 8 give 3, and a limit of 0 still gives
  // one.
  const std::size_t workers = std::min(count, std::max<std::size_t>(limit, 1));
  using Spawned = decltype(asio::co_spawn(strand, take_jobs(next, count, shared_job), asio::deferred));
  std::vector<Spawned> spawned;
  spawned.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    // Deferred, so no worker starts before the group is awaited.
    spawned.push_back(asio::co_spawn(strand, take_jobs(next, count, shared_job), asio::deferred));
  }
  auto group = asio::experimental::make_parallel_group(std::move(spawned));
  // Waits for the rest even when one worker throws; a job that throws ends its own worker, and the
  // others keep taking indexes.
  auto waiting = group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  auto [order, failures] = co_await std::move(waiting);
  (void)order;
  // The first failure in the order of the workers is rethrown, later ones are dropped.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

asio::awaitable<std::map<std::string, std::string>> presign_object_keys(client::RestClient rest, std::string board_id,
                                                                      std::set<std::string> key_set) {
  if (key_set.empty()) co_return std::map<std::string, std::string>{};
  // Copied from the set to a vector, because the jobs look up their key by index.
  auto keys = std::make_shared<std::vector<std::string>>(key_set.begin(), key_set.end());
  auto urls = std::make_shared<UrlMap>();
  BoundedJob job = [rest, board_id, keys, urls](std::size_t index) {
    return presign_one(rest, board_id, (*keys)[index], urls);
  };
  auto presigning = run_bounded(keys->size(), max_concurrent_presigns, std::move(job));
  co_await std::move(presigning);
  // The workers have ended, so nobody else uses the map and it can be moved out.
  co_return std::move(*urls);
}

// The value is held by reference across the awaits, so the caller must keep it alive and in place
// until this completes.
asio::awaitable<void> presign_board_urls(client::RestClient rest, std::string board_id, json& value) {
  std::set<std::string> key_set;
  // Nothing else touches the value while its keys are presigned, so the sites stay valid until then.
  const client::ObjectKeySites sites = client::collect_object_key_sites(value, key_set);
  if (key_set.empty()) co_return;
  auto presigning = presign_object_keys(std::move(rest), std::move(board_id), std::move(key_set));
  const UrlMap urls = co_await std::move(presigning);
  client::resolve_object_urls(sites, urls);
}

}  // namespace kavelo::app
