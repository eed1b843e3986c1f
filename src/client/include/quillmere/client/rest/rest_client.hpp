#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace quillmere::client {

// The time-outs of service calls: 10 s to connect, 60 s for the whole call. Uploads need their own client
// with a longer total.
utils::HttpClientSettings service_http_settings();
utils::HttpClientSettings upload_http_settings();

// The service's HTTP API as one small record: the API base, the signed-in user's bearer token and a
// shared HTTP client with its own connection pool and cookie store. Copies share the HTTP client (and so
// its cookies); the token is a plain copy per clone.
class RestClient {
 public:
  // Every trailing "/" of the base is removed. Fails with "http client: " and the transport's description
  // when the HTTP client cannot be built (the token is then dropped).
  static std::expected<RestClient, std::string> create(std::string_view api_base,
                                                       std::optional<std::string> token = std::nullopt,
                                                       const utils::HttpClientSettings& settings = service_http_settings());
  // Built without a token, then given it.
  static std::expected<RestClient, std::string> with_token(std::string_view api_base, std::string token);

  const std::string& base_url() const { return base_url_; }
  const std::optional<std::string>& token() const { return token_; }
  void set_token(std::optional<std::string> token) { token_ = std::move(token); }

  // The base followed by `path`, which begins with "/".
  std::string url(std::string_view path) const { return base_url_ + std::string(path); }

  // Requests of an absolute URL through this client's HTTP client.
  utils::HttpRequest http_get(std::string_view url) const;
  utils::HttpRequest http_post(std::string_view url) const;
  utils::HttpRequest http_patch(std::string_view url) const;
  utils::HttpRequest http_delete(std::string_view url) const;

  utils::HttpClient& http() const { return *http_; }
  const std::shared_ptr<utils::HttpClient>& shared_http() const { return http_; }

 private:
  RestClient(std::string base_url, std::shared_ptr<utils::HttpClient> http)
      : base_url_(std::move(base_url)), http_(std::move(http)) {}

  std::string base_url_;
  std::optional<std::string> token_;
  std::shared_ptr<utils::HttpClient> http_;
};

// "Authorization: Bearer <token>" when the client holds a token, marked sensitive so that its value never
// reaches a log; without a token the request is unchanged. A token with a control character other than
// tab leaves the request unsendable (a sending failure of the call).
utils::HttpRequest with_bearer_auth(utils::HttpRequest request, const RestClient& client);

// The value written compactly (members in ascending key order) as the body, with "Content-Type:
// application/json" unless the request already has a content type. A value that cannot be written (text
// that is not UTF-8) leaves the request unsendable.
utils::HttpRequest with_json_body(utils::HttpRequest request, const nlohmann::json& body);

// How a call names itself in its failures: "<name> request: ..." (or `send_prefix` when given),
// "<name> failed: HTTP ...", "<name> json: ...".
struct CallName {
  std::string name;
  std::string send_prefix;  // empty: name + " request: "

  std::string send_failure(const utils::NetError& error) const;
  std::string status_failure(long status) const;
  std::string json_failure(std::string_view description) const;
};

// The result of one service call: a response with a status from 200 to 299, or the call's one-line failure.
using CallResponse = std::expected<utils::HttpResponse, std::string>;

// A sending failure or a status outside 200-299 as the call's failure text; the response otherwise.
CallResponse check_call_response(std::expected<utils::HttpResponse, utils::NetError> sent, const CallName& name);

// Sends the request on the background pool and checks the answer as check_call_response does. The request
// points at the client's HTTP client: keep the RestClient alive while awaiting.
boost::asio::awaitable<CallResponse> send_call(utils::HttpRequest request, CallName name);

// The whole body decoded as one JSON value: "<name> json: " and the decoder's description when the body
// was not read to its end, is not JSON (text after the value included), or nests too deeply.
std::expected<nlohmann::json, std::string> read_json_body(const utils::HttpResponse& response, const CallName& name);

}  // namespace quillmere::client
