#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "quillmere/client/rest/rest_client.hpp"

// The requests that open a served board, as the board source runs them side by side.
namespace kavelo::app {

// The service answered 304 to a conditional request: the cached snapshot is current.
struct SnapshotNotModified {};

struct LatestSnapshot {
  std::optional<std::string> etag;
  std::int64_t seq = 0;
  // The state's JSON text as the answer held it (checked), or `{"entities":[]}` for none.
  std::string state_text;
  // The object keys the state names, found while its text was checked.
  std::set<std::string> object_keys;
};

using SnapshotResult = std::expected<std::variant<SnapshotNotModified, LatestSnapshot>, std::string>;

// GET {base}/boards/{id}/snapshots/latest with the bearer and, given an etag, If-None-Match. 404 is an
// empty board at seq 0 without etag; other failures are "snapshot request: …", "snapshot failed: HTTP …"
// and "snapshot json: …".
boost::asio::awaitable<SnapshotResult> fetch_latest_snapshot(quillmere::client::RestClient client,
                                                             std::string board_id, std::optional<std::string> etag);

// How many presign requests of one board run at the same time.
inline constexpr std::size_t max_concurrent_presigns = 16;

// The URLs of the given object keys, presigned at most max_concurrent_presigns at once. A failed key is
// logged ("presign K failed: …") and left out.
boost::asio::awaitable<std::map<std::string, std::string>> presign_object_keys(quillmere::client::RestClient client,
                                                                              std::string board_id,
                                                                              std::set<std::string> keys);

// Presigns every distinct object key of `value` (at most max_concurrent_presigns at once) and writes the
// URLs beside the keys. A failed key is logged ("presign K failed: …") and left without URL.
boost::asio::awaitable<void> presign_board_urls(quillmere::client::RestClient client, std::string board_id,
                                                nlohmann::json& value);

// Runs job(0) … job(count - 1), at most `limit` of them at a time (at least one), and ends when all have.
// The jobs run on one strand, so they may share state without locks.
using BoundedJob = std::function<boost::asio::awaitable<void>(std::size_t)>;
boost::asio::awaitable<void> run_bounded(std::size_t count, std::size_t limit, BoundedJob job);

}  // namespace kavelo::app
