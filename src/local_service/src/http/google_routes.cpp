/*
 * Plays a Google sign-in in memory and exchanges its result for the service's own token. authorize
 * checks the client and stores a grant under a new code; token takes that code, compares the
 * request with the grant and issues an ID token; exchange looks up the user behind the ID token
 * and has State issue a token. The three steps share one GoogleDouble, whose mutex guards the
 * settings and both maps. set_account has to supply an account and client before authorize can
 * succeed.
 */
#include "http/google_routes.hpp"

#include <array>
#include <string_view>
#include <vector>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>

#include "state/state.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace {

// Every refusal by token has this shape; the description alone tells which check failed.
HttpResponse grant_error(std::string_view description) {
  return json_response(400, nlohmann::json{{"error", "invalid_grant"}, {"error_description", description}});
}

// Encodes the raw digest bytes, not their hex text, because the result is compared with the
// code_challenge the client sent. SHA-256 fills 32 bytes of the larger buffer, so length decides
// how much is encoded.
std::string s256(std::string_view verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

// Returns the first match, or none if the name is absent.
std::optional<std::string> value_of(const std::vector<std::pair<std::string, std::string>>& pairs,
                                    std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

HttpResponse authorize(GoogleDouble& google, const HttpRequest& request) {
  const auto settings = google.settings();
  const auto client_id = request.query_value("client_id");
  const auto redirect_uri = request.query_value("redirect_uri");
  const auto challenge = request.query_value("code_challenge");
  const auto state = request.query_value("state");
  // An absent parameter differs from the expected text, so it is refused here as well. Past this
  // check the four optionals can be dereferenced.
  if (request.query_value("response_type") != "code" || request.query_value("code_challenge_method") != "S256" ||
      !client_id || !redirect_uri || !challenge || !state) {
    return error_response(400, "invalid authorisation request");
  }
  if (*client_id != settings.client_id) return error_response(400, "unknown client");
  // A native client's redirect goes to its own loopback listener and nowhere else.
  if (!redirect_uri->starts_with("http://127.0.0.1:")) return error_response(400, "redirect_uri not allowed");
  if (!settings.user_id) return error_response(403, "no account");
  // The grant keeps everything token compares later, along with the user, so a later set_account
  // does not change whom this code signs in.
  const std::string code = google.issue_code({*challenge, *client_id, *redirect_uri, *settings.user_id});
  HttpResponse response;
  response.status = 302;
  // "/?code=" is appended to redirect_uri as it stands, so it is expected to end at the port,
  // without a path or query. state goes back to the client so that it can match the answer to its
  // request.
  response.headers.emplace_back("Location", *redirect_uri + "/?code=" + percent_encode(code) +
                                                "&scope=openid%20email%20profile&state=" + percent_encode(*state));
  return response;
}

HttpResponse token(GoogleDouble& google, const HttpRequest& request) {
  // One copy serves the whole request, so a concurrent set_account cannot change the secret
  // between building the expected names and comparing it.
  const auto settings = google.settings();
  if (request.header("content-type") != "application/x-www-form-urlencoded") return grant_error("not a form");
  const auto pairs = parse_query(request.body);
  std::vector<std::string> expected_names = {"grant_type", "client_id", "code", "code_verifier", "redirect_uri"};
  if (settings.client_secret) expected_names.emplace_back("client_secret");
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.first);
  // Names must match in number and order, with client_secret last when one is set. This rules out
  // missing, extra and repeated pairs, and the dereferenced value_of calls below rely on it.
  if (names != expected_names) return grant_error("unexpected pairs");
  if (value_of(pairs, "grant_type") != "authorization_code") return grant_error("unsupported grant_type");
  if (settings.client_secret && !equal_in_constant_time(*value_of(pairs, "client_secret"), *settings.client_secret)) {
    return grant_error("wrong client_secret");
  }
  // Taking the code removes it, so a mismatch in the checks that follow still uses it up. The
  // refusals above leave it in place.
  const auto grant = google.take_code(*value_of(pairs, "code"));
  if (!grant) return grant_error("unknown code");
  if (grant->client_id != *value_of(pairs, "client_id") || grant->redirect_uri != *value_of(pairs, "redirect_uri")) {
    return grant_error("client or redirect_uri differ");
  }
  // The client sent only the hash to authorize; hashing the verifier now shows that the same
  // client is finishing the sign-in.
  if (s256(*value_of(pairs, "code_verifier")) != grant->challenge) return grant_error("code_verifier does not match");
  const std::string id_token = google.issue_id_token(grant->user_id);
  // Only the ID token is recorded for a later lookup; the access token is made up here and not
  // stored.
  return json_response(200, nlohmann::json{{"access_token", "google-" + new_hex_id()},
                                           {"expires_in", 3599},
                                           {"id_token", id_token},
                                           {"token_type", "Bearer"}});
}

// A body that does not parse or lacks a string id_token gives 400, an unknown token 401, and a
// failure in State 500.
HttpResponse exchange(GoogleDouble& google, State& state, const HttpRequest& request) {
  const auto body = parse_outside_json(request.body);
  const std::string* id_token = body ? quillmere::core::json_fields::string_member(*body, "id_token") : nullptr;
  if (id_token == nullptr) return error_response(400, "id_token is required");
  const auto user_id = google.user_for_id_token(*id_token);
  if (!user_id) return error_response(401, "invalid id_token");
  auto issued = state.issue_token(*user_id);
  if (!issued) return error_response(500, "state write failed");
  return json_response(200, nlohmann::json{{"token", *issued}});
}

}  // namespace

// Replaces all three settings together, while codes and ID tokens already issued stay in their
// maps.
void GoogleDouble::set_account(std::optional<std::string> user_id, std::string client_id,
                               std::optional<std::string> client_secret) {
  std::lock_guard lock(mutex_);
  settings_ = Settings{std::move(user_id), std::move(client_id), std::move(client_secret)};
}

// Returns a copy, so callers can read it after the lock is released.
GoogleDouble::Settings GoogleDouble::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::string GoogleDouble::issue_code(Grant grant) {
  std::string code = "4/" + new_hex_id();
  std::lock_guard lock(mutex_);
  grants_.emplace(code, std::move(grant));
  return code;
}

// Finding and erasing happen under one lock, so of two simultaneous requests with the same code
// only one gets the grant. The grant is moved out first because erase destroys the entry.
std::optional<GoogleDouble::Grant> GoogleDouble::take_code(const std::string& code) {
  std::lock_guard lock(mutex_);
  const auto found = grants_.find(code);
  if (found == grants_.end()) return std::nullopt;
  Grant grant = std::move(found->second);
  grants_.erase(found);  // a code is good for one exchange
  return grant;
}

std::string GoogleDouble::issue_id_token(std::string user_id) {
  std::string id_token = "idt." + new_hex_id();
  std::lock_guard lock(mutex_);
  id_tokens_.emplace(id_token, std::move(user_id));
  return id_token;
}

// Unlike take_code, this leaves the entry in place.
std::optional<std::string> GoogleDouble::user_for_id_token(const std::string& id_token) {
  std::lock_guard lock(mutex_);
  const auto found = id_tokens_.find(id_token);
  if (found == id_tokens_.end()) return std::nullopt;
  return found->second;
}

// Each handler holds its own shared_ptr, which keeps the GoogleDouble alive as long as the route.
// state is captured by reference and must outlive the router's use of the exchange handler.
void add_google_routes(Router& router, State& state, std::shared_ptr<GoogleDouble> google) {
  router.add({"GET", "/oauth/fake-google/auth", Access::Public,
              [google](const HttpRequest& request) { return authorize(*google, request); }});
  router.add({"POST", "/oauth/fake-google/token", Access::Public,
              [google](const HttpRequest& request) { return token(*google, request); }});
  router.add({"POST", "/oauth/google/exchange", Access::Public,
              [google, &state](const HttpRequest& request) { return exchange(*google, state, request); }});
}

}  // namespace kavelo::local_service
