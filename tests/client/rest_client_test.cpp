/*
 * Tests the REST client in two groups: plain tests that check encoding, base URLs, tokens,
 * headers, bodies and status handling on their own, and fixture tests that send requests to a
 * local service and look at what it recorded. A request is built from a RestClient, given a bearer
 * or a JSON body by free functions, and run through send_call. The reply is then read by
 * read_json_body. Failures come back as text that starts with the name of the call, and the tests
 * pin that wording.
 */
#include "quillmere/client/rest/rest_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"

namespace {

namespace client = quillmere::client;
namespace utils = quillmere::utils;
using kavelo::testing::run_awaitable;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// With an empty second field the error texts are built from the name alone: "board request: ",
// "board failed: " and "board json: ".
const client::CallName board_call{"board", {}};

// Escaping works on bytes, not on letters: "ç" is the two UTF-8 bytes C3 A7 and becomes "%C3%A7".
// The hex digits are upper case, and a zero byte inside the text does not end it.
TEST(PercentEncode, EscapesEveryByteButTheUnreservedOnes) {
  const struct {
    const char* name;
    std::string text;
    std::string encoded;
  } cases[] = {
      {"blank, slash and a two-byte letter", "a b/ç", "a%20b%2F%C3%A7"},
      {"unreserved characters stay", "A-z.0_~", "A-z.0_~"},
      {"cyrillic and tilde", "Ж/й ~", "%D0%96%2F%D0%B9%20~"},
      {"reserved ASCII", "?&=+%#", "%3F%26%3D%2B%25%23"},
      {"control and high bytes", std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"empty", "", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(client::percent_encode(row.text), row.encoded) << row.name;
}

TEST(RestClientBase, EveryTrailingSlashIsRemovedAndNothingElse) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"http://host/api/v1///", "http://host/api/v1"},
      {"http://host/api/v1", "http://host/api/v1"},
      {"http://host//api/v1/", "http://host//api/v1"},
      {"///", ""},
  };
  for (const auto& row : cases) {
    auto built = client::RestClient::create(row.given);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->base_url(), row.stored) << row.given;
    EXPECT_FALSE(built->token());
  }
}

TEST(RestClientToken, WithTokenStoresItAndClonesCopyIt) {
  auto built = client::RestClient::with_token("http://host/api", "t1");
  ASSERT_TRUE(built);
  // A copy has its own token but refers to the same HTTP object, which the address comparison
  // below proves.
  client::RestClient clone = *built;
  clone.set_token("t2");
  EXPECT_EQ(built->token(), "t1");
  EXPECT_EQ(clone.token(), "t2");
  EXPECT_EQ(&clone.http(), &built->http());
}

// The sensitive mark goes with the header so that header_for_log can keep the token out of its
// text. Without a token no header is added at all, not even an empty one.
TEST(BearerAuth, AddsASensitiveHeaderOnlyWithAToken) {
  auto signed_in = *client::RestClient::with_token("http://host/api", "secret-token");
  const auto request = client::with_bearer_auth(signed_in.http_get("http://host/api/me"), signed_in);
  const auto* header = request.header("authorization");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->value, "Bearer secret-token");
  EXPECT_TRUE(header->sensitive);
  EXPECT_THAT(utils::header_for_log(*header), Not(HasSubstr("secret-token")));

  auto signed_out = *client::RestClient::create("http://host/api");
  EXPECT_TRUE(client::with_bearer_auth(signed_out.http_get("http://host/api/me"), signed_out).headers.empty());
}

TEST(JsonBody, IsCompactSortedAndKeepsAGivenContentType) {
  auto rest = *client::RestClient::create("http://host/api");
  // The keys are given out of order on purpose: the JSON object sorts them, so "a" is written
  // before "zoom".
  const auto request = client::with_json_body(rest.http_post("http://host/api/x"), {{"zoom", 1.5}, {"a", {1, 2}}});
  EXPECT_EQ(request.body, R"({"a":[1,2],"zoom":1.5})");
  ASSERT_NE(request.header("Content-Type"), nullptr);
  EXPECT_EQ(request.header("Content-Type")->value, "application/json");

  auto typed = rest.http_post("http://host/api/x");
  // The name is added in lower case and looked up in mixed case below, so the check for an
  // existing content type must ignore case. Otherwise a second header would be added and the count
  // would be 2.
  utils::add_request_header(typed, "content-type", "text/plain");
  typed = client::with_json_body(std::move(typed), nlohmann::json::object());
  EXPECT_EQ(typed.headers.size(), 1U);
  EXPECT_EQ(typed.header("Content-Type")->value, "text/plain");
  EXPECT_EQ(typed.body, "{}");
}

// The byte FF never occurs in UTF-8, so this title cannot be written as JSON. with_json_body still
// returns a request, and the failure appears only when that request is sent, as a builder error.
TEST(JsonBody, TextThatIsNotUtf8LeavesTheRequestUnsendable) {
  auto rest = *client::RestClient::create("http://127.0.0.1:1/api");
  const auto request = client::with_json_body(rest.http_post("http://127.0.0.1:1/api/x"), {{"title", "\xff"}});
  const auto sent = run_awaitable(client::send_call(request, board_call));
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error(), StartsWith("board request: builder error"));
}

// The rows sit on both edges of the range: 199 and 300 fail, 200 and 299 pass. A status without a
// known reason phrase still gets a readable text.
TEST(CallStatus, OnlyTwoHundredsPass) {
  const struct {
    long status;
    bool passes;
    const char* failure;
  } cases[] = {
      {200, true, ""},
      {204, true, ""},
      {299, true, ""},
      {199, false, "board failed: HTTP 199 <unknown status code>"},
      {300, false, "board failed: HTTP 300 Multiple Choices"},
      {403, false, "board failed: HTTP 403 Forbidden"},
  };
  for (const auto& row : cases) {
    const auto checked = client::check_call_response(utils::HttpResponse{row.status, {}, std::nullopt, {}}, board_call);
    EXPECT_EQ(checked.has_value(), row.passes) << row.status;
    if (!row.passes) {
      EXPECT_EQ(checked.error(), row.failure);
    }
  }
  // An error in place of a response is passed on with its causes joined by " -> ".
  const auto unsent = client::check_call_response(std::unexpected(utils::NetError{"error sending", {"refused"}}), board_call);
  EXPECT_EQ(unsent.error(), "board request: error sending -> refused");
  // A second field that is not empty replaces the default "<name> request: " prefix as a whole.
  const client::CallName patch{"board patch", "board patch: "};
  EXPECT_EQ(client::check_call_response(std::unexpected(utils::NetError{"x", {}}), patch).error(), "board patch: x");
}

TEST(ReadJsonBody, RefusesTrailingTextDeepNestingAndUnreadBodies) {
  auto body_of = [](std::string text) {
    return utils::HttpResponse{200, std::vector<std::uint8_t>(text.begin(), text.end()), std::nullopt, {}};
  };
  EXPECT_EQ(*client::read_json_body(body_of(R"({"a":1})"), board_call), (nlohmann::json{{"a", 1}}));
  EXPECT_THAT(client::read_json_body(body_of("{} x"), board_call).error(), StartsWith("board json: "));
  EXPECT_THAT(client::read_json_body(body_of(""), board_call).error(), StartsWith("board json: "));
  // The brackets are balanced, so it is only the depth of 100000 that makes this body
  // unacceptable. It must end in an ordinary error and not exhaust the stack.
  EXPECT_THAT(client::read_json_body(body_of(std::string(100000, '[') + std::string(100000, ']')), board_call).error(),
              StartsWith("board json: "));
  auto cut = body_of("{}");
  // The bytes "{}" would parse, yet a body whose reading broke off is refused with the read error.
  cut.body_error = utils::NetError{"error reading response body", {}};
  EXPECT_EQ(client::read_json_body(cut, board_call).error(), "board json: error reading response body");
}

class RestClientCalls : public kavelo::testing::ClientServiceTest {
 protected:
  // Builds, signs and sends one board request, and blocks until the coroutine has finished.
  client::CallResponse get_board(const client::RestClient& rest) {
    auto request = client::with_bearer_auth(rest.http_get(rest.url("/boards/demo-welcome")), rest);
    return run_awaitable(client::send_call(std::move(request), board_call));
  }
};

// The three extra slashes must not show up in the recorded path, where they would give
// "/api/v1///boards/demo-welcome".
TEST_F(RestClientCalls, BaseWithTrailingSlashesCallsTheCleanPathWithTheBearer) {
  const auto rest = signed_in_client(service->api_base() + "///");
  const auto response = get_board(rest);
  ASSERT_TRUE(response) << response.error();
  const auto body = client::read_json_body(*response, board_call);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ((*body)["id"], "demo-welcome");
  const auto recorded = requests_to("/boards/demo-welcome");
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded[0].path, "/api/v1/boards/demo-welcome");
  EXPECT_EQ(recorded[0].header("authorization"), "Bearer " + owner_token);
  EXPECT_FALSE(recorded[0].header("user-agent"));
}

TEST_F(RestClientCalls, StatusesOutsideTwoHundredsFailWithTheirReason) {
  // An empty 204 counts as success here, because send_call checks the status and leaves the body
  // to read_json_body.
  ASSERT_TRUE(service->force("GET /boards/{id}", {.status = 204, .body = ""}));
  EXPECT_TRUE(get_board(signed_in_client()));
  ASSERT_TRUE(service->force("GET /boards/{id}", {.status = 300, .body = R"({"x":1})"}));
  EXPECT_EQ(get_board(signed_in_client()).error(), "board failed: HTTP 300 Multiple Choices");
}

TEST_F(RestClientCalls, AClosedPortIsASendingFailure) {
  const auto response = get_board(signed_in_client(kavelo::testing::closed_api_base()));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), StartsWith("board request: "));
  // The error text may end up in a log or on a screen, so it must not carry the token.
  EXPECT_THAT(response.error(), Not(HasSubstr(owner_token)));
}

TEST_F(RestClientCalls, ATokenWithALineBreakIsNeverSent) {
  auto rest = signed_in_client();
  // Sent as it stands, the line break would end the authorization header and start a second one.
  // The request must fail before it reaches the service, and the error must not quote the value.
  rest.set_token("abc\r\nX-Injected: 1");
  const auto response = get_board(rest);
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), StartsWith("board request: builder error: invalid header value"));
  EXPECT_THAT(response.error(), Not(HasSubstr("abc")));
  EXPECT_TRUE(requests_to("/boards/demo-welcome").empty());
}

TEST_F(RestClientCalls, CookiesSetOnOneCloneAreSentByAnother) {
  service->set_login_mode(kavelo::local_service::LoginMode::Cookie);
  // This client has no token, so no bearer is sent and the later board call can succeed only
  // through the login cookie.
  auto rest = *client::RestClient::create(service->api_base());
  const auto login = client::with_json_body(rest.http_post(rest.url("/login")),
                                            {{"email", "demo@kavelo.local"}, {"password", "demo"}});
  const auto logged_in = run_awaitable(client::send_call(login, {"login", {}}));
  ASSERT_TRUE(logged_in) << logged_in.error();
  EXPECT_EQ(logged_in->header_values("set-cookie").size(), 2U);

  const client::RestClient clone = rest;
  ASSERT_TRUE(get_board(clone));
  const auto recorded = requests_to("/boards/demo-welcome");
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_THAT(recorded[0].header("cookie").value_or(""), HasSubstr("auth_token="));

  // Another client has a store of its own.
  ASSERT_FALSE(get_board(*client::RestClient::create(service->api_base())));
}

}  // namespace
