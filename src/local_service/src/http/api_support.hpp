#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/message.hpp"
#include "state/state.hpp"

namespace quillmere::utils {
class Clock;
}

namespace kavelo::local_service {

class LoginThrottle;

struct ApiContext {
  State& state;
  const quillmere::utils::Clock& clock;
  std::string api_base;  // absolute, for the URLs the service hands out
  LoginThrottle& throttle;
  std::optional<std::filesystem::path> favicon_dir;  // none: no favicon is cached
  // Called with the board after its vote changed (on the handler's thread), so that every session of the
  // board is shown the new state and the vote's end is timed; may be empty.
  std::function<void(const std::string& board_id)> voting_changed;
};

}  // namespace kavelo::local_service

// What the API's handlers share: refusals as answers, bodies and numbers read, the board's access check and
// signed download URLs. Each resource's handlers are in http/<resource>_routes.hpp; http/routes.cpp holds the
// one table that routes to them.
namespace kavelo::local_service::api {

HttpResponse refusal_response(Refusal refusal);

// The value as a 200 answer, or its refusal.
HttpResponse answer_json(const Outcome<nlohmann::json>& value);

// A decimal integer, with an optional "+"; nothing for anything else.
std::optional<std::int64_t> parse_int64(std::string_view text);

// The body as outside JSON (support/text.hpp); nothing when it is not.
std::optional<nlohmann::json> json_body(const HttpRequest& request);

// The board exists and the signed-in user holds at least `role` on it, else the refusal to send.
std::optional<HttpResponse> refuse_board(const ApiContext& context, const HttpRequest& request, std::string_view role);

std::string download_signature(const ApiContext& context, std::string_view object_key, std::int64_t expires);

// The key goes in the path, as one encoded segment: asset caches key their files by the address without
// its query, so a key carried only in the query would give every upload one shared cache file.
std::string download_url(const ApiContext& context, std::string_view object_key);

}  // namespace kavelo::local_service::api
