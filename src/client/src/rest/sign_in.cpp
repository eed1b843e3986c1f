/*
 * Coroutines that obtain a session token, test a stored one, download a resolved URL and presign
 * an object key. The environment sign-in only gathers credentials and then takes the password
 * path, which builds a client, awaits the login and reads the token off that client. Failed
 * requests come back as values: an error text, a TokenCheck or an empty byte list.
 */
#include "quillmere/client/rest/sign_in.hpp"

#include <nlohmann/json.hpp>
#include <quillmere/utils/net/fetch_awaitable.hpp>

#include "quillmere/client/rest/service_api.hpp"

namespace quillmere::client {

boost::asio::awaitable<std::expected<std::string, std::string>> sign_in_with_password(std::string api_base,
                                                                                       std::string email,
                                                                                       std::string password) {
  auto client = RestClient::create(api_base);
  if (!client) co_return std::unexpected(std::move(client.error()));
  auto operation = login(*client, std::move(email), std::move(password));
  auto logged_in = co_await std::move(operation);
  if (!logged_in) co_return std::unexpected(std::move(logged_in.error()));
  // A login that succeeds can still leave the client without a token, so this is checked before
  // the dereference below.
  if (!client->token()) co_return std::unexpected(std::string("Сервер не вернул токен"));
  co_return *client->token();
}

boost::asio::awaitable<std::expected<std::string, std::string>> sign_in_from_env(std::string api_base,
                                                                                  utils::EnvLookup env) {
  // The email is looked up first, so with both variables missing the error is "no env email", and
  // no request is made.
  auto email = utils::env_text(env, "QUILLMERE_EMAIL");
  if (!email) co_return std::unexpected(std::string("no env email"));
  auto password = utils::env_text(env, "QUILLMERE_PASSWORD");
  if (!password) co_return std::unexpected(std::string("no env password"));
  auto operation = sign_in_with_password(std::move(api_base), std::move(*email), std::move(*password));
  co_return co_await std::move(operation);
}

boost::asio::awaitable<TokenCheck> check_token(std::string api_base, std::string token) {
  auto client = RestClient::create(api_base, std::move(token));
  if (!client) co_return TokenCheck::Unreachable;
  auto operation = utils::async_http_send(with_bearer_auth(client->http_get(client->url("/me")), *client));
  const auto sent = co_await std::move(operation);
  if (!sent) co_return TokenCheck::Unreachable;
  if (sent->status >= 200 && sent->status <= 299) co_return TokenCheck::Accepted;
  // Only 401 counts as a verdict against the token. Other statuses outside 200 to 299, such as 403
  // or 503, give Unreachable, the same as a request that got no response.
  if (sent->status == 401) co_return TokenCheck::Refused;
  co_return TokenCheck::Unreachable;
}

boost::asio::awaitable<std::vector<std::uint8_t>> fetch_url_bytes(std::string url) {
  auto operation = utils::async_fetch_resolved_url(std::move(url));
  auto fetched = co_await std::move(operation);
  // A failed fetch gives the same empty list as an empty body.
  if (!fetched) co_return std::vector<std::uint8_t>{};
  co_return std::move(*fetched);
}

boost::asio::awaitable<PresignedKey> presign_object_key(RestClient client, std::string board_id, std::string object_key) {
  // Copied first because object_key is moved into the presign call, while the result must still
  // pair the URL with its key.
  std::string key = object_key;
  auto operation = presign_object_url(std::move(client), std::move(board_id), std::move(object_key));
  auto url = co_await std::move(operation);
  co_return PresignedKey{std::move(key), std::move(url)};
}

}  // namespace quillmere::client
