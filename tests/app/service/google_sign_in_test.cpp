/*
 * Drives the whole Google sign-in against the local service, which plays Google's authorisation
 * and token pages as well as the exchange for a service token. A fake browser thread follows the
 * authorisation URL to the loopback listener while the sign-in waits for the redirect. The account
 * has to be set on the service before the run, and the browser thread must be joined before its
 * page and status are read. The remaining tests cover form encoding and where the client settings
 * come from.
 */
#include "kavelo/app/service/google_sign_in.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

using namespace std::chrono_literals;
namespace utils = quillmere::utils;
using Result = std::expected<std::string, std::string>;

// The same id goes to the fake Google account and to the sign-in inputs, since the sign-in has to
// present the id the account was set up with.
constexpr std::string_view kClientId = "123-abc.apps.example";

local_service::ForcedAnswer forced_answer(int status, std::string body) {
  local_service::ForcedAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// Returns the value still percent-encoded, or an empty string if the name is absent. Putting "&"
// before the query lets the first parameter match like the others and stops "state" from matching
// inside a longer name. For "?a=1&state=xy" the key "&state=" is found at 4, the value starts at
// 11 and the result is "xy".
std::string query_value(std::string_view url, std::string_view name) {
  const std::string key = "&" + std::string(name) + "=";
  const std::size_t mark = url.find('?');
  const std::string query = "&" + std::string(url.substr(mark + 1));
  const std::size_t at = query.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  // For the last parameter find returns npos. The count is then far too large, and substr cuts it
  // at the end of the string.
  return query.substr(start, query.find('&', start) - start);
}

// Plays the user's browser: follows the authorisation URL (the fake Google redirects it to the loopback
// listener) on a thread of its own, since the receiver only starts reading once the opener returned.
class FakeBrowser {
 public:
  // `tamper` may rewrite the URL before it is followed.
  explicit FakeBrowser(std::function<std::string(std::string)> tamper = {}) : tamper_(std::move(tamper)) {}
  // A test may leave early after a failed check, and destroying a std::thread that is still
  // joinable would terminate the process.
  ~FakeBrowser() {
    if (thread_.joinable()) thread_.join();
  }

  // The opener captures this object by pointer, so the browser must outlive the sign-in that calls
  // it.
  UrlOpener opener() {
    return [this](const std::string& url) {
      // Records the URL as the sign-in made it, before any tampering, so tests can check the
      // original.
      opened.push_back(url);
      const std::string followed = tamper_ ? tamper_(url) : url;
      // Assigning to a thread that is still joinable would terminate the process, so one browser
      // serves one sign-in. The followed URL is copied into the thread because the local string is
      // gone once the opener returns.
      thread_ = std::thread([this, followed] {
        auto client = utils::HttpClient::build({});
        if (!client) return;
        const auto answer = utils::http_send(utils::http_request_for_url(**client, followed));
        // If the request gets no answer, page stays empty and status stays 0.
        if (answer) {
          page = std::string(answer->body.begin(), answer->body.end());
          status = answer->status;
        }
      });
      // Zero means the browser was started; another value is logged as a failure.
      return 0;
    };
  }
  // The thread writes page and status without a lock. Joining it here is what makes reading them
  // afterwards well defined.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<std::string> opened;
  std::string page;
  long status = 0;

 private:
  std::function<std::string(std::string)> tamper_;
  std::thread thread_;
};

class GoogleSignInTest : public kavelo::testing::ServiceTest {
 protected:
  // Both Google endpoints point at the local service, so no request leaves the machine. Without a
  // secret the inputs describe a public client.
  GoogleSignIn sign_in(std::optional<std::string> secret = std::nullopt) const {
    GoogleSignIn inputs;
    inputs.api_base = service->api_base();
    inputs.client_id = std::string(kClientId);
    inputs.client_secret = std::move(secret);
    inputs.endpoints.authorization_url = service->api_base() + "/oauth/fake-google/auth";
    inputs.endpoints.token_url = service->api_base() + "/oauth/fake-google/token";
    // Five seconds limits how long a broken run can hang; a normal run ends as soon as the
    // redirect arrives.
    inputs.wait = {5s};
    return inputs;
  }

  // Joins the browser after the sign-in has ended, so callers can read its fields straight away.
  Result run(const GoogleSignIn& inputs, FakeBrowser& browser) {
    Result result = run_google_sign_in(inputs, browser.opener());
    browser.finish();
    return result;
  }

  // The signed-in user behind a service token.
  std::optional<std::string> user_of(const std::string& token) {
    // This request carries the service token and is recorded by the service too, which matters to
    // tests that go through the records afterwards.
    const auto answer = call("GET", "/me", token);
    if (answer.status != 200) return std::nullopt;
    return nlohmann::json::parse(answer.body).value("id", "");
  }

  // Collects the field names of the token request in the order they were sent. Names from several
  // token requests would follow one another, and an empty list means that no form was posted.
  std::vector<std::string> token_form_names() const {
    std::vector<std::string> names;
    for (const auto& request : service->requests()) {
      if (!request.path.ends_with("/oauth/fake-google/token")) continue;
      std::string_view body = request.body;
      while (!body.empty()) {
        const std::string_view piece = body.substr(0, body.find('&'));
        names.emplace_back(piece.substr(0, piece.find('=')));
        // The extra 1 skips the "&", and min covers the last piece, which has none. For "a=1&b=2"
        // the first step removes 4 characters and the second removes min(3, 4) = 3, which ends the
        // loop.
        body.remove_prefix(std::min(body.size(), piece.size() + 1));
      }
    }
    return names;
  }
};

// Without a secret the form has no client_secret field at all, and code_verifier is what ties the
// token request to the earlier authorisation request.
TEST_F(GoogleSignInTest, WithoutSecretFivePairsAndTheServiceToken) {
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  FakeBrowser browser;
  const Result result = run(sign_in(), browser);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(user_of(*result), "demo-user");
  EXPECT_EQ(token_form_names(),
            (std::vector<std::string>{"grant_type", "client_id", "code", "code_verifier", "redirect_uri"}));
  // The page comes from the loopback listener, so the user sees a finished page in the browser and
  // not a broken connection.
  EXPECT_EQ(browser.status, 200);
  EXPECT_EQ(browser.page.find("<h3>Готово</h3>") != std::string::npos, true);
  // No bearer token nor cookie goes to Google or to the exchange.
  for (const auto& request : service->requests()) {
    // The request to /me made by user_of above carries a bearer token on purpose, so only the
    // sign-in's own paths are checked.
    if (request.path.find("/oauth/") == std::string::npos) continue;
    for (const auto& [name, value] : request.headers) {
      EXPECT_NE(name, "authorization") << request.path;
      EXPECT_NE(name, "cookie") << request.path;
    }
  }
}

TEST_F(GoogleSignInTest, WithSecretSixPairsEndingWithTheSecret) {
  service->set_google_account("demo-guest", std::string(kClientId), "test-secret-1");
  FakeBrowser browser;
  const Result result = run(sign_in("test-secret-1"), browser);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(user_of(*result), "demo-guest");
  // The secret is added at the end, so the first five fields keep the order they have without it.
  EXPECT_EQ(token_form_names(), (std::vector<std::string>{"grant_type", "client_id", "code", "code_verifier",
                                                          "redirect_uri", "client_secret"}));
}

TEST_F(GoogleSignInTest, AuthorisationUrlCarriesTheQueryInOrder) {
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  kavelo::testing::LogCapture log("info");
  FakeBrowser browser;
  ASSERT_TRUE(run(sign_in(), browser));
  ASSERT_EQ(browser.opened.size(), 1U);
  const std::string& url = browser.opened[0];
  // The listener's port differs from run to run, so the redirect address is taken from the URL
  // itself and put into the expected text.
  const std::string redirect = query_value(url, "redirect_uri");
  EXPECT_TRUE(redirect.starts_with("http%3A%2F%2F127.0.0.1%3A")) << redirect;
  const std::string expected_prefix = service->api_base() + "/oauth/fake-google/auth?response_type=code&client_id=" +
                                      "123-abc.apps.example&redirect_uri=" + redirect +
                                      "&scope=openid%20email%20profile&code_challenge=";
  EXPECT_TRUE(url.starts_with(expected_prefix)) << url;
  // A SHA-256 digest has 32 bytes, or 256 bits. At 6 bits per character, unpadded base64url needs
  // 43 characters.
  EXPECT_EQ(query_value(url, "code_challenge").size(), 43U);
  EXPECT_EQ(query_value(url, "state").size(), 43U);
  EXPECT_TRUE(url.ends_with("&code_challenge_method=S256&state=" + query_value(url, "state") +
                            "&access_type=offline&prompt=select_account"))
      << url;
  const auto messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "[google] auth_url=" + url), messages.end());
}

TEST_F(GoogleSignInTest, WrongStateEndsWithMismatchAndNoExchange) {
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  // "&state=" is 7 characters long, so at points to the first character of the value. Overwriting
  // four characters keeps the length, so only the comparison of the value can reject it.
  FakeBrowser browser([](std::string url) {
    const std::size_t at = url.find("&state=") + 7;
    url.replace(at, 4, "XXXX");
    return url;
  });
  EXPECT_EQ(run(sign_in(), browser), std::unexpected(std::string("OAuth state mismatch")));
  // An empty list shows that the state was checked before the code was sent anywhere.
  EXPECT_EQ(token_form_names(), std::vector<std::string>{});
}

// The exchange may name the token either "token" or "access_token", and here only the second is
// present.
TEST_F(GoogleSignInTest, AccessTokenOnlyAnswerSucceeds) {
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  ASSERT_TRUE(service->force("POST /oauth/google/exchange", forced_answer(200, R"({"access_token":"svc-at"})")));
  FakeBrowser browser;
  EXPECT_EQ(run(sign_in(), browser), "svc-at");
}

TEST_F(GoogleSignInTest, ExchangeAnswersWithoutATextToken) {
  // In the first row "token" is present but numeric. The sign-in then fails rather than falling
  // back to the valid "access_token" beside it.
  const struct { const char* body; } rows[] = {{R"({"token":7,"access_token":"a"})"}, {R"({"other":"x"})"}, {R"([1])"}};
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  for (const auto& row : rows) {
    ASSERT_TRUE(service->force("POST /oauth/google/exchange", forced_answer(200, row.body)));
    FakeBrowser browser;
    EXPECT_EQ(run(sign_in(), browser), std::unexpected(std::string("exchange: no token"))) << row.body;
  }
}

// The error carries the status and the whole body, so the reason given by the token endpoint is
// visible to the user.
TEST_F(GoogleSignInTest, RefusedTokenRequestShowsStatusAndBody) {
  // The fake Google expects a secret the client does not send.
  service->set_google_account("demo-user", std::string(kClientId), "expected-secret");
  FakeBrowser browser;
  const Result result = run(sign_in(), browser);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            R"(google token: HTTP 400 Bad Request: {"error":"invalid_grant","error_description":"unexpected pairs"})");
}

TEST_F(GoogleSignInTest, ExchangeFailureShowsStatusAndBody) {
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  // The token step succeeds here and only the exchange fails, which the "exchange: " prefix shows
  // in contrast to "google token: ".
  ASSERT_TRUE(service->force("POST /oauth/google/exchange", forced_answer(502, "upstream down")));
  FakeBrowser browser;
  EXPECT_EQ(run(sign_in(), browser), std::unexpected(std::string("exchange: HTTP 502 Bad Gateway: upstream down")));
}

TEST_F(GoogleSignInTest, TrailingSlashOfTheBaseMakesNoDoubleSlash) {
  service->set_google_account("demo-user", std::string(kClientId), std::nullopt);
  GoogleSignIn inputs = sign_in();
  // With this the base ends in two slashes. The path is compared exactly below, so a single slash
  // left over would fail the test.
  inputs.api_base += "//";
  FakeBrowser browser;
  ASSERT_TRUE(run(inputs, browser));
  bool exchanged = false;
  for (const auto& request : service->requests()) exchanged |= request.path == "/api/v1/oauth/google/exchange";
  EXPECT_TRUE(exchanged);
}

// The missing id is noticed before anything is opened, so the user gets the message at once and
// not after the waiting time.
TEST_F(GoogleSignInTest, EmptyClientIdEndsAtOnceWithoutBrowser) {
  GoogleSignIn inputs = sign_in();
  inputs.client_id.clear();
  FakeBrowser browser;
  EXPECT_EQ(run(inputs, browser), std::unexpected(std::string("QUILLMERE_GOOGLE_CLIENT_ID не задан")));
  EXPECT_TRUE(browser.opened.empty());
}

TEST_F(GoogleSignInTest, FailedBrowserIsLoggedAndTheWaitEndsAtTheLimit) {
  kavelo::testing::LogCapture log("warn");
  GoogleSignIn inputs = sign_in();
  // Nobody follows the URL in this test, so the full wait passes; the short limit keeps the test
  // quick.
  inputs.wait = {200ms};
  // A non-zero code from the opener does not end the sign-in. It is logged and the listener keeps
  // waiting until the limit, which gives the error.
  EXPECT_EQ(run_google_sign_in(inputs, [](const std::string&) { return 2; }),
            std::unexpected(std::string("Время ожидания входа истекло")));
  const auto messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "failed to open browser via xdg-open: code=2"), messages.end());
}

TEST(FormUrlencode, StandardFormEncoding) {
  // Form encoding differs from path encoding: a space becomes "+" and not %20, and "~" is escaped
  // while "*" is kept.
  EXPECT_EQ(form_urlencode("a b/c~*-._"), "a+b%2Fc%7E*-._");
  EXPECT_EQ(form_urlencode("4/0Ab=&"), "4%2F0Ab%3D%26");
}

TEST(GoogleClient, EnvironmentWinsWhenNotEmpty) {
  // Builds a lookup that owns its map, so the tests need not touch the real process environment. A
  // missing name gives nullopt, which is not the same as a name set to an empty string.
  const auto env = [](std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
      const auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  };
  const GoogleClient set =
      google_client_from(env({{"QUILLMERE_GOOGLE_CLIENT_ID", "id-1"}, {"QUILLMERE_GOOGLE_CLIENT_SECRET", "s-1"}}));
  EXPECT_EQ(set.client_id, "id-1");
  EXPECT_EQ(set.client_secret, "s-1");
  // Empty values fall back to the build's settings, which this build leaves empty.
  const GoogleClient blank =
      google_client_from(env({{"QUILLMERE_GOOGLE_CLIENT_ID", ""}, {"QUILLMERE_GOOGLE_CLIENT_SECRET", ""}}));
  EXPECT_EQ(blank.client_id, "");
  // An empty secret has to become nullopt, not an empty string; otherwise the token form would
  // gain an empty client_secret field.
  EXPECT_EQ(blank.client_secret, std::nullopt);
}

}  // namespace
}  // namespace kavelo::app
