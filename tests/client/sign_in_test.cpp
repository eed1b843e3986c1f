/*
 * Runs the client's sign-in, token check, presign and URL fetch calls against the service held by
 * the fixture and compares what they return. A test first picks how the service replies, through
 * set_login_mode or force, then drives one call to its end with run_awaitable, and may afterwards
 * read the requests the service recorded. A forced reply serves a single request, so force has to
 * come right before the call it is meant for. Addresses from closed_api_base stand for a service
 * that cannot be reached.
 */
#include "quillmere/client/rest/sign_in.hpp"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "quillmere/client/board/object_keys.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/client_fixture.hpp"
#include "support/log_capture.hpp"

namespace {

namespace client = quillmere::client;
using kavelo::local_service::LoginMode;
using kavelo::testing::run_awaitable;
using ::testing::HasSubstr;
using ::testing::Not;

class SignIn : public kavelo::testing::ClientServiceTest {
 protected:
  // The defaults are a pair the service accepts, so a test passes a password only when it wants a
  // refusal.
  std::expected<std::string, std::string> sign_in(std::string base, std::string password = "demo") {
    return run_awaitable(client::sign_in_with_password(std::move(base), "demo@kavelo.local", std::move(password)));
  }
};

TEST_F(SignIn, GivesTheTokenTheServiceHandsOut) {
  // The token may arrive in the body, in a header or in a cookie, and the caller must not notice
  // which.
  for (const LoginMode mode : {LoginMode::Body, LoginMode::Header, LoginMode::Cookie}) {
    service->set_login_mode(mode);
    const auto token = sign_in(service->api_base());
    ASSERT_TRUE(token) << token.error();
    auto rest = *client::RestClient::with_token(service->api_base(), *token);
    // Asking for an object that does not exist tells an accepted token from a refused one: the
    // request gets as far as the lookup and ends in 404, not in an authorization error.
    EXPECT_TRUE(run_awaitable(client::presign_object_key(rest, "demo-welcome", "k")).second.error().starts_with(
        "presign failed: HTTP 404"))
        << "the token is accepted";
  }
}

TEST_F(SignIn, ALoginWithoutATokenIsAnError) {
  // A cookie that is present but empty counts as no token, so sign-in must not succeed with an
  // empty string.
  for (const LoginMode mode : {LoginMode::None, LoginMode::EmptyCookie}) {
    service->set_login_mode(mode);
    EXPECT_EQ(sign_in(service->api_base()).error(), "Сервер не вернул токен");
  }
}

TEST_F(SignIn, ARefusedLoginGivesLoginsText) {
  EXPECT_EQ(sign_in(service->api_base(), "wrong").error(), "login failed: HTTP 401 Unauthorized");
  // Only the prefix is compared, because what follows it describes the connection failure and is
  // not fixed here.
  EXPECT_TRUE(sign_in(kavelo::testing::closed_api_base()).error().starts_with("login request: "));
}

TEST_F(SignIn, ABaseEndingInASlashSignsInAtTheSameUrl) {
  // The slash must be dropped before the path is joined on, otherwise the first request would go
  // to a path with a double slash.
  ASSERT_TRUE(sign_in(service->api_base() + "/"));
  ASSERT_TRUE(sign_in(service->api_base()));
  const auto recorded = requests_to("/login");
  ASSERT_EQ(recorded.size(), 2U);
  EXPECT_EQ(recorded[0].path, "/api/v1/login");
  EXPECT_EQ(recorded[1].path, recorded[0].path);
}

TEST_F(SignIn, ThePasswordAndTheTokenNeverReachTheLog) {
  // The capture has to exist before the first sign-in, and at trace level it also takes the most
  // detailed lines.
  kavelo::testing::LogCapture capture("trace");
  const auto token = sign_in(service->api_base(), "wrong-Pa55word");
  ASSERT_FALSE(token);
  // The refused attempt covers the password and this accepted one covers the token, which here
  // travels in a cookie.
  service->set_login_mode(LoginMode::Cookie);
  const auto signed_in = sign_in(service->api_base());
  ASSERT_TRUE(signed_in);
  for (const auto& line : capture.lines()) {
    EXPECT_THAT(line, Not(HasSubstr("wrong-Pa55word")));
    EXPECT_THAT(line, Not(HasSubstr(*signed_in)));
  }
}

TEST(FetchUrlBytes, ARefusedUrlGivesEmptyBytes) {
  const std::string url = kavelo::testing::closed_api_base() + "/missing.png";
  EXPECT_TRUE(run_awaitable(client::fetch_url_bytes(url)).empty());
}

TEST_F(SignIn, FetchUrlBytesGivesTheBody) {
  // No status is forced, only the body. The reply is spent on the first fetch, so the second one
  // meets the real route without a token and is refused.
  ASSERT_TRUE(service->force("GET /me", kavelo::testing::forced(std::nullopt, "bytes")));
  const auto bytes = run_awaitable(client::fetch_url_bytes(service->api_base() + "/me"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bytes");
  // A refusal is empty bytes too.
  EXPECT_TRUE(run_awaitable(client::fetch_url_bytes(service->api_base() + "/me")).empty());
}

TEST_F(SignIn, PresignKeepsTheKeyWithItsResult) {
  ASSERT_TRUE(service->force("GET /boards/{id}/files/presign", kavelo::testing::forced(std::nullopt, R"({"url":"http://u"})")));
  const auto rest = signed_in_client();
  // The key comes back exactly as passed in, space included, so a caller can match results to keys
  // without undoing any escaping.
  const auto [key, url] = run_awaitable(client::presign_object_key(rest, "demo-welcome", "a b"));
  EXPECT_EQ(key, "a b");
  EXPECT_EQ(url, "http://u");
  // The forced reply is used up, so this key gets the service's own 404. The key is returned
  // beside the error too.
  const auto [failed_key, failure] = run_awaitable(client::presign_object_key(rest, "demo-welcome", "gone"));
  EXPECT_EQ(failed_key, "gone");
  EXPECT_EQ(failure.error(), "presign failed: HTTP 404 Not Found");
}

TEST_F(SignIn, EqualObjectKeysOfABoardMakeOneJob) {
  // Three spellings of the member name carry the same text "k". The set keeps it once, so the loop
  // below sends one request, not three.
  const nlohmann::json board = {{"elements", {{{"object_key", "k"}}, {{"poster_object_key", "k"}}, {{"objectKey", "k"}}}}};
  std::set<std::string> keys;
  client::collect_object_keys(board, keys);
  const auto rest = signed_in_client();
  for (const auto& key : keys) run_awaitable(client::presign_object_key(rest, "demo-welcome", key));
  EXPECT_EQ(requests_to("/files/presign").size(), 1U);
}

}  // namespace

namespace {

class TokenCheckTest : public kavelo::testing::ClientServiceTest {
 protected:
  // Returns a plain enum with no error text: callers learn whether the token was accepted,
  // refused, or could not be judged.
  client::TokenCheck check(std::string base, std::string token) {
    return run_awaitable(client::check_token(std::move(base), std::move(token)));
  }
};

TEST_F(TokenCheckTest, AnswersAcceptedRefusedOrUnreachable) {
  EXPECT_EQ(check(service->api_base(), owner_token), client::TokenCheck::Accepted);
  EXPECT_EQ(check(service->api_base() + "/", owner_token), client::TokenCheck::Accepted) << "trailing slash";
  EXPECT_EQ(check(service->api_base(), "not-a-token"), client::TokenCheck::Refused);
  EXPECT_EQ(check(kavelo::testing::closed_api_base(), owner_token), client::TokenCheck::Unreachable);
  // A failing service says nothing about the token.
  ASSERT_TRUE(service->force("GET /me", kavelo::testing::forced(500, "{}")));
  EXPECT_EQ(check(service->api_base(), owner_token), client::TokenCheck::Unreachable);
  // The 500 was spent on the check above, so the next reply needs its own force. A 204 has no
  // body, which shows that the status alone decides.
  ASSERT_TRUE(service->force("GET /me", kavelo::testing::forced(204, "")));
  EXPECT_EQ(check(service->api_base(), owner_token), client::TokenCheck::Accepted) << "no body needed";
}

TEST_F(TokenCheckTest, SendsTheTokenAsBearerToMe) {
  // Drops whatever was recorded earlier, so the count of one below belongs to this check alone.
  service->clear_records();
  (void)check(service->api_base(), owner_token);
  const auto recorded = requests_to("/me");
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded[0].method, "GET");
  EXPECT_EQ(recorded[0].path, "/api/v1/me");
  EXPECT_EQ(recorded[0].header("authorization"), "Bearer " + owner_token);
}

class SignInFromEnv : public kavelo::testing::ClientServiceTest {
 protected:
  std::expected<std::string, std::string> sign_in(std::map<std::string, std::string> vars) {
    // The lookup owns its map, and a missing name gives nullopt while a name set to "" gives an
    // empty string. The tests below depend on that difference. The map has no transparent
    // comparison, so the string_view must become a std::string before find.
    auto env = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
      const auto found = vars.find(std::string(name));
      return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    return run_awaitable(client::sign_in_from_env(service->api_base(), env));
  }
};

TEST_F(SignInFromEnv, ReadsBothVariablesThenSignsIn) {
  const auto token = sign_in({{"QUILLMERE_EMAIL", "demo@kavelo.local"}, {"QUILLMERE_PASSWORD", "demo"}});
  ASSERT_TRUE(token) << token.error();
  // A token that merely exists proves little, so it is handed back to the service to be judged.
  EXPECT_EQ(run_awaitable(client::check_token(service->api_base(), *token)), client::TokenCheck::Accepted);
}

TEST_F(SignInFromEnv, MissingVariablesFailBeforeAnyRequest) {
  service->clear_records();
  EXPECT_EQ(sign_in({}).error(), "no env email") << "the password is not looked at";
  EXPECT_EQ(sign_in({{"QUILLMERE_PASSWORD", "demo"}}).error(), "no env email");
  EXPECT_EQ(sign_in({{"QUILLMERE_EMAIL", "demo@kavelo.local"}}).error(), "no env password");
  // The byte 0xFF cannot occur in UTF-8 text, so this password is unreadable and gets the same
  // error as a missing one.
  EXPECT_EQ(sign_in({{"QUILLMERE_EMAIL", "demo@kavelo.local"}, {"QUILLMERE_PASSWORD", "\xff"}}).error(),
            "no env password")
      << "not UTF-8 counts as unset";
  EXPECT_TRUE(requests_to("/login").empty());
}

TEST_F(SignInFromEnv, AnEmptyPasswordIsStillSent) {
  const auto token = sign_in({{"QUILLMERE_EMAIL", "demo@kavelo.local"}, {"QUILLMERE_PASSWORD", ""}});
  EXPECT_EQ(token.error(), "login failed: HTTP 401 Unauthorized");
  // The 401 comes from the service and not from a local test for emptiness, as the one recorded
  // request shows.
  EXPECT_EQ(requests_to("/login").size(), 1U);
}

}  // namespace
