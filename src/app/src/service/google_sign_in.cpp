/*
 * Signs a user in with Google through the system browser and trades the result for a token of the
 * service. The flow listens on a loopback port, sends the browser to the authorization page, waits
 * for the redirect with the code, swaps the code for an id token and posts that to the service's
 * exchange endpoint. Each step needs the value of the one before, and the first failure ends the
 * flow with its text. One verifier, state and redirect address are made per run and reused in the
 * later steps. The whole flow blocks, so it is wrapped in a job.
 */
#include "kavelo/app/service/google_sign_in.hpp"

#include <cerrno>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/view/texts/sign_in_texts.hpp"
#include "quillmere/client/oauth/pkce.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/http_client.hpp"

#ifndef KAVELO_GOOGLE_CLIENT_ID
// Takes effect only when the build does not define the macro. google_client_from prefers a value
// from the environment to either.
#define KAVELO_GOOGLE_CLIENT_ID ""
#endif
#ifndef KAVELO_GOOGLE_CLIENT_SECRET
#define KAVELO_GOOGLE_CLIENT_SECRET ""
#endif

namespace kavelo::app {

namespace {

namespace sign_in_texts = texts::sign_in;
namespace utils = quillmere::utils;
using quillmere::client::percent_encode;
using SignInResult = std::expected<std::string, std::string>;

spdlog::logger& log() { return utils::logger("kavelo::google"); }

std::string trim_trailing_slashes(std::string text) {
  while (text.ends_with('/')) text.pop_back();
  return text;
}

std::string body_text(const utils::HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// Puts the answer's body into the message, because a token endpoint usually explains a refusal
// there and not in the status.
std::string status_failure(std::string_view what, const utils::HttpResponse& response) {
  // An unread body shows as empty text.
  const std::string text = response.body_error ? std::string() : body_text(response);
  return std::string(what) + ": HTTP " + utils::http_status_text(response.status) + ": " + text;
}

std::expected<nlohmann::json, std::string> parse_json(const utils::HttpResponse& response, std::string_view what) {
  // A body that broke off is reported with its read error. Parsing the partial bytes would blame
  // the JSON for a transport failure.
  if (response.body_error) {
    return std::unexpected(std::string(what) + " json: " + utils::error_chain_text(*response.body_error));
  }
  try {
    return nlohmann::json::parse(response.body.begin(), response.body.end());
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(what) + " json: " + error.what());
  }
}

// A fresh client with the transport's usual settings: no cookie store, no bearer token, nothing shared
// with the service's REST client.
std::expected<std::unique_ptr<utils::HttpClient>, std::string> fresh_client(std::string_view what) {
  auto built = utils::HttpClient::build(utils::HttpClientSettings{});
  if (!built) return std::unexpected(std::string(what) + " request: " + utils::error_chain_text(built.error()));
  return std::move(*built);
}

// What the token endpoint needs to accept a code. The verifier must be the one whose challenge
// went into the authorization URL, and redirect_uri must be the same text as in that URL, since
// OAuth servers compare both.
struct TokenRequest {
  std::string client_id;
  std::string code;
  std::string verifier;
  std::string redirect_uri;
  std::optional<std::string> client_secret;
};

// The pairs are views into the request and into literals, so they must not outlive this call. A
// client without a secret sends no client_secret field at all, which is different from sending an
// empty one.
std::string token_form(const TokenRequest& request) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs = {
      {"grant_type", "authorization_code"}, {"client_id", request.client_id},       {"code", request.code},
      {"code_verifier", request.verifier},  {"redirect_uri", request.redirect_uri},
  };
  if (request.client_secret) pairs.emplace_back("client_secret", *request.client_secret);
  std::string form;
  for (const auto& [name, value] : pairs) {
    if (!form.empty()) form += '&';
    form += form_urlencode(name);
    form += '=';
    form += form_urlencode(value);
  }
  return form;
}

// Requires a 2xx status, a JSON object and a text under "id_token". The token is passed on as it
// came; its signature and claims are not looked at here. The client is a local that outlives the
// request made from it.
SignInResult request_id_token(std::string_view token_url, const TokenRequest& token_request) {
  auto client = fresh_client("google token");
  if (!client) return std::unexpected(client.error());
  utils::HttpRequest request = utils::http_request_with_method(**client, "POST", token_url);
  utils::add_request_header(request, "Content-Type", "application/x-www-form-urlencoded");
  request.body = token_form(token_request);
  // status_failure quotes the body of a refused request, so the body is wanted for error statuses
  // too.
  request.read_error_body = true;
  const auto sent = utils::http_send(request);
  if (!sent) return std::unexpected("google token request: " + utils::error_chain_text(sent.error()));
  if (sent->status < 200 || sent->status > 299) return std::unexpected(status_failure("google token", *sent));
  auto body = parse_json(*sent, "google token");
  if (!body) return std::unexpected(body.error());
  const auto id_token = body->is_object() ? body->find("id_token") : body->end();
  if (!body->is_object() || id_token == body->end() || !id_token->is_string()) {
    return std::unexpected(std::string("google token: no id_token"));
  }
  return id_token->get<std::string>();
}

SignInResult exchange_id_token(std::string_view api_base, const std::string& id_token) {
  auto client = fresh_client("exchange");
  if (!client) return std::unexpected(client.error());
  // The base may end in slashes; "base/api//" and "base/api" both give
  // "base/api/oauth/google/exchange".
  utils::HttpRequest request = utils::http_request_with_method(
      **client, "POST", trim_trailing_slashes(std::string(api_base)) + "/oauth/google/exchange");
  request = quillmere::client::with_json_body(std::move(request), nlohmann::json{{"id_token", id_token}});
  request.read_error_body = true;
  const auto sent = utils::http_send(request);
  if (!sent) return std::unexpected("exchange request: " + utils::error_chain_text(sent.error()));
  if (sent->status < 200 || sent->status > 299) return std::unexpected(status_failure("exchange", *sent));
  auto body = parse_json(*sent, "exchange");
  if (!body) return std::unexpected(body.error());
  if (!body->is_object()) return std::unexpected(std::string("exchange: no token"));
  // "token" wins whenever it is there, even when it is not a text and "access_token" is.
  auto taken = body->find("token");
  if (taken == body->end()) taken = body->find("access_token");
  if (taken == body->end() || !taken->is_string()) return std::unexpected(std::string("exchange: no token"));
  return taken->get<std::string>();
}

// An opener that was not supplied counts as failed with ENOSYS. Calling an empty std::function
// would throw instead.
void open_browser(const UrlOpener& open_url, const std::string& url) {
  const int code = open_url ? open_url(url) : ENOSYS;
  // The flow goes on: the user can still reach the page, and the receiver ends at its deadline anyway.
  if (code != 0) log().warn("failed to open browser via xdg-open: code={}", code);
}

// A variable that is set but empty counts as unset, which lets the build's value apply in
// google_client_from.
std::optional<std::string> non_empty(const utils::EnvLookup& env, std::string_view name) {
  auto value = utils::env_text(env, name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

// Encodes byte by byte for application/x-www-form-urlencoded: a space becomes "+", letters, digits
// and "*-._" stay, and the rest turns into "%" with two upper-case hex digits. "a b/c" gives
// "a+b%2Fc".
std::string form_urlencode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative, and the shift
    // below would index before the start of hex.
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '*' || byte == '-' || byte == '.' || byte == '_';
    if (kept) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    }
  }
  return encoded;
}

// Takes the challenge, not the verifier: the URL passes through the browser, and the verifier is
// meant to stay in this process until the token request. The endpoint must not have a query of its
// own, because "?" is added here.
std::string google_authorization_url(std::string_view endpoint, std::string_view client_id,
                                     std::string_view redirect_uri, std::string_view challenge,
                                     std::string_view state) {
  return std::string(endpoint) + "?response_type=code&client_id=" + percent_encode(client_id) +
         "&redirect_uri=" + percent_encode(redirect_uri) + "&scope=" + percent_encode("openid email profile") +
         "&code_challenge=" + percent_encode(challenge) + "&code_challenge_method=S256&state=" + percent_encode(state) +
         "&access_type=offline&prompt=select_account";
}

SignInResult run_google_sign_in(const GoogleSignIn& sign_in, const UrlOpener& open_url) {
  if (sign_in.client_id.empty()) return std::unexpected(std::string(sign_in_texts::kNoGoogleClientId));
  // The listener opens first because its port is part of the redirect address, and because it has
  // to be listening before the browser can come back.
  auto listener = quillmere::client::LoopbackListener::open();
  if (!listener) return std::unexpected(listener.error());
  const auto port = listener->port();
  if (!port) return std::unexpected(port.error());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(*port);
  const std::string verifier = quillmere::client::new_code_verifier();
  const std::string state = quillmere::client::new_oauth_state();
  const std::string url = google_authorization_url(sign_in.endpoints.authorization_url, sign_in.client_id, redirect_uri,
                                                   quillmere::client::code_challenge(verifier), state);
  log().info("[google] redirect_uri={}", redirect_uri);
  log().info("[google] auth_url={}", url);
  open_browser(open_url, url);
  // Takes over the listener and gets the state that went into the URL, so that a redirect can be
  // matched to this run. sign_in.wait limits how long the user has to finish in the browser.
  auto code = quillmere::client::receive_oauth_redirect(std::move(*listener), state, sign_in.wait);
  if (!code) return std::unexpected(code.error());
  auto id_token = request_id_token(sign_in.endpoints.token_url, TokenRequest{sign_in.client_id, *code, verifier,
                                                                             redirect_uri, sign_in.client_secret});
  if (!id_token) return std::unexpected(id_token.error());
  return exchange_id_token(sign_in.api_base, *id_token);
}

Job google_sign_in(GoogleSignIn sign_in, UrlOpener open_url) {
  std::vector<JobInput> inputs{{"api_base", sign_in.api_base},
                               {"client_id", sign_in.client_id},
                               {"client_secret", sign_in.client_secret ? "present" : "absent"}};
  return Job{"google_sign_in", std::move(inputs), {}, [sign_in = std::move(sign_in), open_url = std::move(open_url)] {
               return make_message<msg::SignInFinished>(run_google_sign_in(sign_in, open_url));
             }};
}

// For each value the environment goes before the build. The secret stays absent when neither has
// one, and token_form then leaves the field out.
GoogleClient google_client_from(const utils::EnvLookup& env) {
  GoogleClient client;
  client.client_id = non_empty(env, "QUILLMERE_GOOGLE_CLIENT_ID").value_or(std::string(KAVELO_GOOGLE_CLIENT_ID));
  client.client_secret = non_empty(env, "QUILLMERE_GOOGLE_CLIENT_SECRET");
  if (!client.client_secret && !std::string_view(KAVELO_GOOGLE_CLIENT_SECRET).empty()) {
    client.client_secret = std::string(KAVELO_GOOGLE_CLIENT_SECRET);
  }
  return client;
}

}  // namespace kavelo::app
