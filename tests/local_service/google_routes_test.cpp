#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"

namespace kavelo::testing {
namespace {

// RFC 7636's example pair.
constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// Under S256 the challenge is the unpadded Base64url of the verifier's SHA-256, so the two
// constants must change together.
constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
constexpr const char* kRedirect = "http%3A%2F%2F127.0.0.1%3A5555";

class GoogleRoutesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    service->set_google_account("demo-user", "cid", std::nullopt);
  }

  // The code of the redirect the authorisation page answers with.
  std::string authorise() {
    const auto answer = call("GET",
                             std::string("/oauth/fake-google/auth?response_type=code&client_id=cid&redirect_uri=") +
                                 kRedirect + "&code_challenge=" + kChallenge + "&code_challenge_method=S256&state=s1",
                             "");
    EXPECT_EQ(answer.status, 302);
    const std::string location = answer.header("Location").value_or("");
    EXPECT_TRUE(location.starts_with("http://127.0.0.1:5555/?code=")) << location;
    EXPECT_TRUE(location.ends_with("&state=s1")) << location;
    const std::size_t start = location.find("code=") + 5;
    std::string code = location.substr(start, location.find('&', start) - start);
    return code;  // already percent-encoded, as a form value wants it
  }

  WireResponse token(const std::string& code, const std::string& verifier) {
    const std::string form = "grant_type=authorization_code&client_id=cid&code=" + code + "&code_verifier=" + verifier +
                             "&redirect_uri=" + kRedirect;
    return call("POST", "/oauth/fake-google/token", "", form, {{"Content-Type", "application/x-www-form-urlencoded"}});
  }
};

TEST_F(GoogleRoutesTest, RightVerifierGetsAnIdTokenThatExchangesOnce) {
  const auto answer = token(authorise(), kVerifier);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::string id_token = nlohmann::json::parse(answer.body).at("id_token");
  const auto exchanged = call("POST", "/oauth/google/exchange", "", nlohmann::json{{"id_token", id_token}}.dump());
  ASSERT_EQ(exchanged.status, 200);
  const std::string service_token = nlohmann::json::parse(exchanged.body).at("token");
  EXPECT_EQ(call("GET", "/me", service_token).status, 200);
}

TEST_F(GoogleRoutesTest, WrongVerifierOrReusedCodeIsRefused) {
  const std::string code = authorise();
  // 44 characters, above PKCE's minimum of 43, so the refusal must come from the mismatch and not
  // from the length.
  const auto wrong = token(code, "not-the-verifier-not-the-verifier-not-the-ve");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_NE(wrong.body.find("code_verifier does not match"), std::string::npos);
  EXPECT_EQ(token(code, kVerifier).status, 400);  // the code went with the first attempt
  EXPECT_EQ(call("POST", "/oauth/google/exchange", "", R"({"id_token":"made-up"})").status, 401);
}

TEST_F(GoogleRoutesTest, RedirectOnlyToTheLoopback) {
  const auto answer =
      call("GET",
           std::string("/oauth/fake-google/auth?response_type=code&client_id=cid&redirect_uri=") +
               "https%3A%2F%2Fexample.org&code_challenge=" + kChallenge + "&code_challenge_method=S256&state=s1",
           "");
  EXPECT_EQ(answer.status, 400);
}

}  // namespace
}  // namespace kavelo::testing
