/*
 * Offers the service's calls as coroutines: login, reading and changing boards, members, voting,
 * event history and presigned file URLs. Each builds its request first, then sends it, mostly
 * through json_call when the answer carries data or plain_call when only success matters. Failures
 * come back as error texts, except in save_board_view, which drops them. Apart from login, the
 * coroutines take RestClient by value, so a suspended call does not depend on the caller's object.
 * login must run first where a token is needed, because it stores the token that later requests
 * carry.
 */
#include "quillmere/client/rest/service_api.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/client/rest/token_discovery.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/net/fetch_awaitable.hpp"

namespace quillmere::client {
namespace {

namespace asio = boost::asio;

// Only the id is encoded; rest is appended as it stands, so callers must encode any outside text
// in it. Id "a/b" with "/view" gives "/boards/a%2Fb/view".
std::string board_path(const std::string& board_id, std::string_view rest = {}) {
  return "/boards/" + percent_encode(board_id) + std::string(rest);
}

// A 32-bit float as the shortest decimal that reads back as the same float, so 0.1f is written 0.1.
nlohmann::json float_json(float value) {
  // JSON has no notation for NaN or infinity, so these are sent as null.
  if (!std::isfinite(value)) return nullptr;
  // Widening 0.1f straight to double would put 0.10000000149011612 in the body; going through the
  // short text gives 0.1.
  return std::stod(fmt::format("{}", value));
}

std::optional<std::int64_t> integer_seq(const nlohmann::json& event) { return core::json_fields::optional_int64(event, "seq"); }

// A call that returns data: send, check the status, decode the body.
asio::awaitable<std::expected<nlohmann::json, std::string>> json_call(utils::HttpRequest request, CallName name) {
  // name is copied rather than moved because read_json_body needs it after the send.
  auto operation = send_call(std::move(request), name);
  auto response = co_await std::move(operation);
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return read_json_body(*response, name);
}

// Succeeds on the status alone. The body is not decoded, so an empty or non-JSON answer is fine
// here.
asio::awaitable<std::expected<void, std::string>> plain_call(utils::HttpRequest request, CallName name) {
  auto operation = send_call(std::move(request), std::move(name));
  auto response = co_await std::move(operation);
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return std::expected<void, std::string>{};
}

// Request builders stay out of the coroutines: GCC 12 misjudges the frames of coroutines that build JSON
// initialiser lists (a false -Wmismatched-new-delete).
utils::HttpRequest login_request(const RestClient& client, std::string email, std::string password) {
  return with_json_body(client.http_post(client.url("/login")),
                        {{"email", std::move(email)}, {"password", std::move(password)}});
}

// The doubled braces make an object with one key. With a single pair, nlohmann::json would build
// the array ["title", ...] instead.
utils::HttpRequest patch_request(const RestClient& client, const std::string& board_id, std::string title) {
  return with_json_body(with_bearer_auth(client.http_patch(client.url(board_path(board_id))), client),
                        {{"title", std::move(title)}});
}

utils::HttpRequest view_request(const RestClient& client, const std::string& board_id, float x, float y, float zoom) {
  return with_json_body(with_bearer_auth(client.http_post(client.url(board_path(board_id, "/view"))), client),
                        {{"x", float_json(x)}, {"y", float_json(y)}, {"zoom", float_json(zoom)}});
}

utils::HttpRequest add_member_request(const RestClient& client, const std::string& board_id, std::string user_id,
                                      std::string role) {
  return with_json_body(with_bearer_auth(client.http_post(client.url(board_path(board_id, "/members"))), client),
                        {{"role", std::move(role)}, {"user_id", std::move(user_id)}});
}

// Sends an explicit empty object, so the request still has a JSON body and Content-Type.
utils::HttpRequest end_voting_request(const RestClient& client, const std::string& board_id) {
  return with_json_body(with_bearer_auth(client.http_post(client.url(board_path(board_id, "/voting/end"))), client),
                        nlohmann::json::object());
}

std::vector<nlohmann::json> array_elements(nlohmann::json value) {
  std::vector<nlohmann::json> elements;
  // Any other JSON type counts as an empty list, not as an error.
  if (!value.is_array()) return elements;
  elements.reserve(value.size());
  for (auto& element : value) elements.push_back(std::move(element));
  return elements;
}

std::expected<std::string, std::string> presigned_url(const nlohmann::json& body) {
  auto url = core::json_fields::optional_string(body, "url");
  if (!url) return std::unexpected("presign: no url");
  return std::move(*url);
}

}  // namespace

// Accepts an optional sign followed by digits and nothing else: "+12" gives 12, while "", "12a"
// and " 12" give nullopt. The plus sign is taken off by hand because from_chars does not accept
// one.
std::optional<std::int64_t> parse_event_seq_header(std::string_view value) {
  std::string_view digits = value;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Also rejects a second sign; without this test "+-5" would lose its plus and then parse as -5.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Parsed with its sign, so that the most negative value fits.
  const std::string text = (negative ? "-" : "") + std::string(digits);
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // A number too large for 64 bits ends here as nullopt instead of being clamped.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return parsed;
}

// Tells whether events after since are already gone from the server's history. With since 10, a
// minimum of 11 is no gap because 11 is the next event wanted, but 12 means that 11 is lost. A
// since of zero or less, or an absent minimum, reports no gap.
bool events_gap(std::int64_t since, std::optional<std::int64_t> min_event_seq) {
  // min > since + 1, written so that since + 1 cannot overflow.
  return since > 0 && min_event_seq && *min_event_seq > since && *min_event_seq - since > 1;
}

// Takes the client by reference because the token must land in the caller's object, which
// therefore has to outlive the coroutine. Copies of the client made earlier do not receive the new
// token. On failure the stored token is left as it was.
asio::awaitable<std::expected<void, std::string>> login(RestClient& client, std::string email, std::string password) {
  auto operation = send_call(login_request(client, std::move(email), std::move(password)), CallName{"login", {}});
  auto response = co_await std::move(operation);
  if (!response) co_return std::unexpected(std::move(response.error()));
  client.set_token(discover_token(*response));
  co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<nlohmann::json, std::string>> fetch_board(RestClient client, std::string board_id) {
  auto request = with_bearer_auth(client.http_get(client.url(board_path(board_id))), client);
  auto operation = json_call(std::move(request), CallName{"board", {}});
  co_return co_await std::move(operation);
}

// The second CallName field replaces the usual "board patch request: " lead in send errors; status
// errors still begin with "board patch failed".
asio::awaitable<std::expected<void, std::string>> patch_board(RestClient client, std::string board_id, std::string title) {
  auto operation = plain_call(patch_request(client, board_id, std::move(title)), CallName{"board patch", "board patch: "});
  co_return co_await std::move(operation);
}

asio::awaitable<void> save_board_view(RestClient client, std::string board_id, float x, float y, float zoom) {
  // Nothing depends on the answer: every failure is ignored.
  auto operation = utils::async_http_send(view_request(client, board_id, x, y, zoom));
  (void)co_await std::move(operation);
}

asio::awaitable<std::expected<std::vector<nlohmann::json>, std::string>> fetch_members(RestClient client,
                                                                                      std::string board_id) {
  auto request = with_bearer_auth(client.http_get(client.url(board_path(board_id, "/members"))), client);
  auto operation = json_call(std::move(request), CallName{"members", {}});
  auto body = co_await std::move(operation);
  // The error must be returned before the body is dereferenced, as an expected without a value has
  // none to give.
  if (!body) co_return std::unexpected(std::move(body.error()));
  co_return array_elements(std::move(*body));
}

asio::awaitable<std::expected<void, std::string>> add_member(RestClient client, std::string board_id,
                                                            std::string user_id, std::string role) {
  auto operation = plain_call(add_member_request(client, board_id, std::move(user_id), std::move(role)),
                                CallName{"add member", {}});
  co_return co_await std::move(operation);
}

asio::awaitable<std::expected<nlohmann::json, std::string>> end_voting(RestClient client, std::string board_id) {
  auto operation = json_call(end_voting_request(client, board_id), CallName{"voting end", {}});
  co_return co_await std::move(operation);
}

// Collects all events after since, page by page, into one result. Supposing a page limit of 100
// and since 10, a full page ending at seq 110 leads to a request with since=110, and a following
// page of 30 ends the loop. An error on a later page discards the pages already gathered.
asio::awaitable<std::expected<EventsSince, std::string>> fetch_events(RestClient client, std::string board_id,
                                                                     std::int64_t since) {
  const CallName name{"events", {}};
  EventsSince result;
  // Starting from since keeps max_seq valid when no events arrive, and the std::max below stops it
  // from moving backwards.
  result.max_seq = since;
  std::int64_t page_since = since;
  for (bool first_page = true;; first_page = false) {
    const std::string path = board_path(board_id, fmt::format("/events?since={}&limit={}", page_since, events_page_limit));
    auto operation = send_call(with_bearer_auth(client.http_get(client.url(path)), client), name);
    auto response = co_await std::move(operation);
    if (!response) co_return std::unexpected(std::move(response.error()));
    // The gap concerns the caller's own starting point, so only the first answer is tested; later
    // pages start from sequences this loop has just received.
    if (first_page) {
      const auto header = response->header("x-min-event-seq");
      result.gap = events_gap(since, header ? parse_event_seq_header(*header) : std::nullopt);
    }
    auto body = read_json_body(*response, name);
    if (!body) co_return std::unexpected(std::move(body.error()));
    // A body that is not an array ends the paging successfully with whatever was gathered so far.
    if (!body->is_array()) co_return result;
    const std::size_t page_size = body->size();
    result.events.reserve(result.events.size() + page_size);
    for (auto& event : *body) {
      // The sequence must be read before the event is moved away. An event without a usable seq is
      // still delivered but does not advance max_seq.
      if (const auto seq = integer_seq(event)) result.max_seq = std::max(result.max_seq, *seq);
      result.events.push_back(std::move(event));
    }
    // A short page is the last one. When the history ends exactly on a full page, one more request
    // is made and its empty page stops the loop.
    if (page_size < events_page_limit) co_return result;
    // A full page that does not move the sequence forward would be asked for again and again.
    if (result.max_seq <= page_since) co_return std::unexpected("events failed: no progress");
    page_since = result.max_seq;
  }
}

asio::awaitable<std::expected<std::string, std::string>> presign_object_url(RestClient client, std::string board_id,
                                                                           std::string object_key) {
  // The key sits in a query string, so an unencoded "&" or "#" would cut it short; "a/b&c" is sent
  // as "a%2Fb%26c".
  const std::string path = board_path(board_id, "/files/presign?key=" + percent_encode(object_key));
  auto operation = json_call(with_bearer_auth(client.http_get(client.url(path)), client), CallName{"presign", {}});
  auto body = co_await std::move(operation);
  if (!body) co_return std::unexpected(std::move(body.error()));
  // A successful answer without a string url still becomes an error, through presigned_url.
  co_return presigned_url(*body);
}

}  // namespace quillmere::client
