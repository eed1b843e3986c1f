#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "quillmere/client/rest/rest_client.hpp"

// The service calls that boards, sign-in and the realtime session share. Each takes its inputs by value so
// that nothing it awaits can dangle, and fails with one line naming the operation.
namespace quillmere::client {

// The events after a sequence number, every page concatenated.
struct EventsSince {
  std::vector<nlohmann::json> events;
  // The greatest integer "seq" of the events, or the given sequence number when that is greater.
  std::int64_t max_seq = 0;
  // The service has already discarded events that follow the given sequence number.
  bool gap = false;
};

// The page size of the events endpoint.
inline constexpr std::size_t events_page_limit = 2000;

// POST /login without a bearer. On a 2xx status the token found in the response (body, Authorization
// header, auth_token cookie) replaces the client's token, or clears it when there is none; any failure
// leaves the token as it was.
boost::asio::awaitable<std::expected<void, std::string>> login(RestClient& client, std::string email,
                                                               std::string password);

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> fetch_board(RestClient client, std::string board_id);

boost::asio::awaitable<std::expected<void, std::string>> patch_board(RestClient client, std::string board_id,
                                                                     std::string title);

// Sends {"x", "y", "zoom"} (null for a value that is not finite) and ignores whatever comes back.
boost::asio::awaitable<void> save_board_view(RestClient client, std::string board_id, float x, float y, float zoom);

// The elements of the response array (none when the body is not an array).
boost::asio::awaitable<std::expected<std::vector<nlohmann::json>, std::string>> fetch_members(RestClient client,
                                                                                              std::string board_id);

boost::asio::awaitable<std::expected<void, std::string>> add_member(RestClient client, std::string board_id,
                                                                    std::string user_id, std::string role);

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> end_voting(RestClient client, std::string board_id);

// Every event after `since`, page by page: a full page asks again from the greatest seq seen. A full page
// that does not raise it fails with "events failed: no progress" instead of asking for the same page again.
boost::asio::awaitable<std::expected<EventsSince, std::string>> fetch_events(RestClient client, std::string board_id,
                                                                             std::int64_t since);

// The download URL of a stored object: the body's string member "url" ("presign: no url" without one).
boost::asio::awaitable<std::expected<std::string, std::string>> presign_object_url(RestClient client,
                                                                                   std::string board_id,
                                                                                   std::string object_key);

// Pure steps of fetch_events, shared with its tests.
// A visible-ASCII signed decimal with an optional sign and nothing else.
std::optional<std::int64_t> parse_event_seq_header(std::string_view value);
// The first page's gap rule: `since` above 0 and the oldest kept event beyond since + 1.
bool events_gap(std::int64_t since, std::optional<std::int64_t> min_event_seq);

}  // namespace quillmere::client
