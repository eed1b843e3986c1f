/*
 * Turns store refusals into HTTP answers, checks a user's role on a board and builds signed
 * download links for the route handlers. A board handler calls refuse_board first and returns
 * whatever answer it yields, then passes a refusal from the store through refusal_response. A
 * download link carries its expiry and an HMAC over key and expiry.
 */
#include "http/api_support.hpp"

#include <charconv>

#include <quillmere/utils/clock.hpp>

#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service::api {

namespace {

constexpr std::int64_t download_lifetime_seconds = 3600;

// Ranks roles so that they compare as numbers: an editor (1) fails a check for "owner" (2) but
// passes one for "viewer" (0).
int role_rank(std::string_view role) {
  if (role == "owner") return 2;
  if (role == "editor") return 1;
  return 0;
}

}  // namespace

HttpResponse refusal_response(Refusal refusal) {
  switch (refusal) {
    case Refusal::NotFound: return error_response(404, "not found");
    case Refusal::Invalid: return error_response(400, "invalid request");
    case Refusal::Forbidden: return error_response(403, "forbidden");
    case Refusal::StoreFailed: break;
  }
  return error_response(500, "state write failed");
}

HttpResponse answer_json(const Outcome<nlohmann::json>& value) {
  return value ? json_response(200, *value) : refusal_response(value.error());
}

std::optional<std::int64_t> parse_int64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" leaves end short of the text
  // and gives nothing, as does a number beyond 64 bits.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> json_body(const HttpRequest& request) { return parse_outside_json(request.body); }

std::optional<HttpResponse> refuse_board(const ApiContext& context, const HttpRequest& request, std::string_view role) {
  const std::string& board_id = request.param("id");
  if (!context.state.board(board_id)) return error_response(404, "board not found");
  // Needs request.user, which handle_request fills in for SignedIn routes.
  const auto held = context.state.role_of(board_id, request.user->id);
  if (!held || role_rank(*held) < role_rank(role)) return error_response(403, "forbidden");
  return std::nullopt;
}

std::string download_signature(const ApiContext& context, std::string_view object_key, std::int64_t expires) {
  return hmac_sha256_hex(context.state.signing_key(),
                         "file\n" + std::string(object_key) + "\n" + std::to_string(expires));
}

std::string download_url(const ApiContext& context, std::string_view object_key) {
  // Milliseconds are cut to whole seconds: 1700000000500 becomes 1700000000, so that link expires
  // at 1700003600.
  const auto expires = static_cast<std::int64_t>(context.clock.now_unix_ms() / 1000) + download_lifetime_seconds;
  return context.api_base + "/files/download/" + percent_encode(object_key) + "?expires=" + std::to_string(expires) +
         "&sig=" + download_signature(context, object_key, expires);
}

}  // namespace kavelo::local_service::api
