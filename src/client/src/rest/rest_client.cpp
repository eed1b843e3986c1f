/*
 * Builds authorised JSON requests and turns their outcomes into either a response or a readable
 * error text. A request starts in one of the http_ methods, may pass through with_bearer_auth and
 * with_json_body, and is sent by send_call, which hands the result to check_call_response.
 * read_json_body then decodes the body where a caller wants data. CallName travels along so that
 * each failure text names the call it came from.
 */
#include "quillmere/client/rest/rest_client.hpp"

#include <nlohmann/json.hpp>
#include <quillmere/core/components/json_decode.hpp>
#include <quillmere/utils/net/fetch_awaitable.hpp>

namespace quillmere::client {

utils::HttpClientSettings service_http_settings() {
  utils::HttpClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::seconds(60);
  settings.cookie_store = true;
  return settings;
}

utils::HttpClientSettings upload_http_settings() {
  utils::HttpClientSettings settings = service_http_settings();
  // Only the total time is raised; the connect timeout and cookie store stay as in
  // service_http_settings.
  settings.total_timeout = std::chrono::minutes(10);
  return settings;
}

std::expected<RestClient, std::string> RestClient::create(std::string_view api_base, std::optional<std::string> token,
                                                          const utils::HttpClientSettings& settings) {
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  auto http = utils::HttpClient::build(settings);
  if (!http) return std::unexpected("http client: " + utils::error_chain_text(http.error()));
  RestClient client(std::string(api_base), std::shared_ptr<utils::HttpClient>(std::move(*http)));
  client.token_ = std::move(token);
  return client;
}

std::expected<RestClient, std::string> RestClient::with_token(std::string_view api_base, std::string token) {
  auto client = create(api_base);
  // A failed create is passed on unchanged; the token is set only on a client that exists.
  if (client) client->set_token(std::move(token));
  return client;
}

// Like its siblings, this adds no token; with_bearer_auth does that as a separate step.
utils::HttpRequest RestClient::http_get(std::string_view url) const {
  return utils::http_request_with_method(*http_, "GET", url);
}

utils::HttpRequest RestClient::http_post(std::string_view url) const {
  return utils::http_request_with_method(*http_, "POST", url);
}

utils::HttpRequest RestClient::http_patch(std::string_view url) const {
  return utils::http_request_with_method(*http_, "PATCH", url);
}

utils::HttpRequest RestClient::http_delete(std::string_view url) const {
  return utils::http_request_with_method(*http_, "DELETE", url);
}

utils::HttpRequest with_bearer_auth(utils::HttpRequest request, const RestClient& client) {
  // Without a token the request goes out with no Authorization header.
  if (client.token()) utils::add_request_header(request, "Authorization", "Bearer " + *client.token(), true);
  return request;
}

utils::HttpRequest with_json_body(utils::HttpRequest request, const nlohmann::json& body) {
  // dump throws on strings that are not valid UTF-8. The exception becomes a build_error on the
  // request, and an earlier build_error is kept because it is the first cause.
  try {
    request.body = body.dump();
  } catch (const nlohmann::json::exception& error) {
    if (!request.build_error) request.build_error = utils::NetError{"builder error: body not serialisable", {error.what()}};
    request.body = std::string();
  }
  // A Content-Type set beforehand wins over the JSON default.
  if (request.header("Content-Type") == nullptr) utils::add_request_header(request, "Content-Type", "application/json");
  return request;
}

std::string CallName::send_failure(const utils::NetError& error) const {
  // An empty send_prefix gives "login request: " before the error chain; a set one, such as "board
  // patch: ", replaces that whole lead.
  return (send_prefix.empty() ? name + " request: " : send_prefix) + utils::error_chain_text(error);
}

std::string CallName::status_failure(long status) const {
  return name + " failed: HTTP " + utils::http_status_text(status);
}

std::string CallName::json_failure(std::string_view description) const {
  return name + " json: " + std::string(description);
}

CallResponse check_call_response(std::expected<utils::HttpResponse, utils::NetError> sent, const CallName& name) {
  // The transport error must be tested first, since there is no status to read without a response.
  // After that only 200 to 299 passes, so a redirect status that reaches this point is a failure.
  if (!sent) return std::unexpected(name.send_failure(sent.error()));
  if (sent->status < 200 || sent->status > 299) return std::unexpected(name.status_failure(sent->status));
  return std::move(*sent);
}

boost::asio::awaitable<CallResponse> send_call(utils::HttpRequest request, CallName name) {
  auto operation = utils::async_http_send(std::move(request));
  auto sent = co_await std::move(operation);
  co_return check_call_response(std::move(sent), name);
}

std::expected<nlohmann::json, std::string> read_json_body(const utils::HttpResponse& response, const CallName& name) {
  // The status can be good while reading the body failed, so this error is reported before any
  // attempt to parse.
  if (response.body_error) return std::unexpected(name.json_failure(utils::error_chain_text(*response.body_error)));
  auto value = core::json_decode::parse_outside_json(
      std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
  if (!value) return std::unexpected(name.json_failure(value.error()));
  return std::move(*value);
}

}  // namespace quillmere::client
