#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kavelo/app/update/task.hpp"
#include "kavelo/app/update/url_opener.hpp"
#include "quillmere/client/oauth/loopback_redirect.hpp"
#include "quillmere/utils/env.hpp"

// Google sign-in as a native application: authorisation code with PKCE and a loopback redirect, then the
// ID token exchanged for the service's own token.
namespace kavelo::app {

struct GoogleEndpoints {
  std::string authorization_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string token_url = "https://oauth2.googleapis.com/token";
};

struct GoogleSignIn {
  std::string api_base;
  std::string client_id;
  std::optional<std::string> client_secret;  // no "client_secret" pair at all without one
  GoogleEndpoints endpoints;
  quillmere::client::RedirectWait wait;
};

// The authorisation endpoint with the query in its fixed order, every value percent-encoded.
std::string google_authorization_url(std::string_view endpoint, std::string_view client_id,
                                     std::string_view redirect_uri, std::string_view challenge, std::string_view state);

// The pairs as application/x-www-form-urlencoded: blanks as "+", every byte but letters, digits and
// "*-._" as "%XX".
std::string form_urlencode(std::string_view text);

// The whole flow on the calling thread (it waits up to `wait.limit` for the browser): the service token or
// the first failure's text.
std::expected<std::string, std::string> run_google_sign_in(const GoogleSignIn& sign_in, const UrlOpener& open_url);

// The flow as a job: `SignInFinished` with the token or the failure. Its inputs show whether a secret is
// present, never the secret.
Job google_sign_in(GoogleSignIn sign_in, UrlOpener open_url);

// The client identifier and secret of the deployment: QUILLMERE_GOOGLE_CLIENT_ID and
// QUILLMERE_GOOGLE_CLIENT_SECRET when set and not empty, else the build's settings (empty settings: no
// identifier, no secret).
struct GoogleClient {
  std::string client_id;
  std::optional<std::string> client_secret;
};
GoogleClient google_client_from(const quillmere::utils::EnvLookup& env);

}  // namespace kavelo::app
