#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/env.hpp"

namespace quillmere::client {

// Signs in on a client of its own and returns the service token: the client's build failure, login's
// failure, or "Сервер не вернул токен" when the login succeeded without a token. The password is neither
// kept nor logged.
boost::asio::awaitable<std::expected<std::string, std::string>> sign_in_with_password(std::string api_base,
                                                                                       std::string email,
                                                                                       std::string password);

// Signs in with QUILLMERE_EMAIL and QUILLMERE_PASSWORD of `env` as `sign_in_with_password` does: "no env
// email" when the e-mail is unset, else "no env password" when the password is. Empty values are sent.
boost::asio::awaitable<std::expected<std::string, std::string>> sign_in_from_env(std::string api_base,
                                                                                  utils::EnvLookup env);

// What the service says of a stored token. Only a refusal tells that the token is worthless: an
// unreachable or failing service says nothing about it, so the token is kept.
enum class TokenCheck : std::uint8_t {
  Accepted,     // GET "/me" answered 200 to 299
  Refused,      // GET "/me" answered 401
  Unreachable,  // no answer, any other status, or no client could be built
};

// GET "{api_base}/me" with the token as bearer; the body is not read, nothing is logged.
boost::asio::awaitable<TokenCheck> check_token(std::string api_base, std::string token);

// The bytes behind a URL (a relative one is joined to the asset base) through the shared cached fetch;
// empty when the fetch failed (the fetch has logged why).
boost::asio::awaitable<std::vector<std::uint8_t>> fetch_url_bytes(std::string url);

// The key with its download URL or the presign failure; one failing key does not stop the others.
using PresignedKey = std::pair<std::string, std::expected<std::string, std::string>>;
boost::asio::awaitable<PresignedKey> presign_object_key(RestClient client, std::string board_id, std::string object_key);

}  // namespace quillmere::client
