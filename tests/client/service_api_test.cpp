/*
 * Tests the service calls built on RestClient (login, boards, members, voting, events and file
 * links) against a local service. A test typically forces an answer for a route, runs the call to
 * its end, and then checks the result or the exact error text along with the requests the service
 * recorded. Where no answer is forced, the service's own route replies, and several event tests
 * rely on this for their second page. The fixture gives each test a freshly signed-in client.
 */
#include "quillmere/client/rest/service_api.hpp"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client_fixture.hpp"

namespace {

namespace client = quillmere::client;
using kavelo::local_service::ForcedAnswer;
using kavelo::local_service::LoginMode;
using kavelo::testing::run_awaitable;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a page of events with consecutive numbers: events_json(11, 2000) runs from seq 11 to seq
// 2010.
std::string events_json(std::int64_t first_seq, std::size_t count) {
  nlohmann::json events = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) events.push_back({{"seq", first_seq + static_cast<std::int64_t>(i)}, {"payload", nullptr}});
  return events.dump();
}

class ServiceApi : public kavelo::testing::ClientServiceTest {
 protected:
  // A failed ASSERT leaves only this helper, so the calling test is marked as failed but runs on.
  void force(std::string_view route, ForcedAnswer answer) { ASSERT_TRUE(service->force(route, std::move(answer))); }

  // A RestClient is made through create(), so the member needs some base before the service's
  // address is known. SetUp replaces it before the test body runs.
  client::RestClient rest = client::RestClient::create("http://unset").value();
  void SetUp() override {
    // This must come first, because the client made next talks to the service that the base
    // fixture provides.
    ClientServiceTest::SetUp();
    rest = signed_in_client();
  }

  // The target is taken by reference because a successful login changes the token inside it.
  std::expected<void, std::string> login_as(client::RestClient& target, std::string email, std::string password) {
    return run_awaitable(client::login(target, std::move(email), std::move(password)));
  }
};

// The order of the sources is the access_token in the body, then the Authorization header, then
// the auth_token cookie. A source with an unusable value, such as a number in the body, is passed
// over for the next one, and an empty cookie counts as no token.
TEST_F(ServiceApi, LoginTakesTheTokenFromTheFirstSourceThatHasOne) {
  const struct {
    const char* name;
    ForcedAnswer answer;
    std::optional<std::string> token;
  } cases[] = {
      {"body wins over the cookie",
       kavelo::testing::forced(std::nullopt, R"({"access_token":"t1"})", {{"Set-Cookie", "auth_token=t2; Path=/"}}), "t1"},
      {"cookie among other parts of a non-JSON body's answer",
       kavelo::testing::forced(std::nullopt, "<html>", {{"Set-Cookie", "theme=dark; auth_token=t2; Path=/"}}),
       "t2"},
      {"header with repeated Bearer", kavelo::testing::forced(std::nullopt, "{}", {{"Authorization", "Bearer Bearer  x "}}), "x"},
      {"header wins over the cookie",
       kavelo::testing::forced(std::nullopt, "[]", {{"Set-Cookie", "auth_token=c"}, {"Authorization", "Bearer h"}}), "h"},
      {"a non-string body token falls through", kavelo::testing::forced(std::nullopt, R"({"access_token":5})", {{"Set-Cookie", "auth_token=c"}}), "c"},
      {"second cookie header", kavelo::testing::forced(std::nullopt, "{}", {{"Set-Cookie", "theme=light"}, {"Set-Cookie", "a=1; auth_token=z"}}), "z"},
      {"empty cookie value", kavelo::testing::forced(std::nullopt, "{}", {{"Set-Cookie", "auth_token=; Path=/"}}), std::nullopt},
      {"nothing at all", kavelo::testing::forced(204, ""), std::nullopt},
  };
  for (const auto& row : cases) {
    force("POST /login", row.answer);
    // Starting with "old" gives the rows without a token their meaning: a login that succeeds but
    // brings no token clears the previous one.
    auto target = *client::RestClient::with_token(service->api_base(), "old");
    const auto done = login_as(target, "demo@kavelo.local", "demo");
    ASSERT_TRUE(done) << row.name << ": " << done.error();
    EXPECT_EQ(target.token(), row.token) << row.name;
  }
}

TEST_F(ServiceApi, LoginSendsTheTextsUnchangedWithoutABearer) {
  // The client already holds a token, so the missing authorization header checked below shows that
  // login leaves it out on purpose.
  auto target = *client::RestClient::with_token(service->api_base(), "old");
  ASSERT_TRUE(login_as(target, "demo@kavelo.local", "demo"));
  EXPECT_TRUE(target.token());
  EXPECT_NE(target.token(), "old");
  // The leading space is sent as typed and not trimmed, so the service does not recognise the
  // address and answers 401.
  ASSERT_TRUE(login_as(target, " demo@kavelo.local", "demo").error().starts_with("login failed: HTTP 401"));
  const auto recorded = requests_to("/login");
  ASSERT_EQ(recorded.size(), 2U);
  EXPECT_FALSE(recorded[0].header("authorization"));
  EXPECT_EQ(recorded[1].body, R"({"email":" demo@kavelo.local","password":"demo"})");
  EXPECT_EQ(recorded[1].header("content-type"), "application/json");
}

// The token is replaced only after a login has succeeded. A refusal by the service and a failed
// connection must both leave the old one usable.
TEST_F(ServiceApi, AFailedLoginKeepsTheOldToken) {
  auto target = *client::RestClient::with_token(service->api_base(), "old");
  EXPECT_EQ(login_as(target, "demo@kavelo.local", "wrong").error(), "login failed: HTTP 401 Unauthorized");
  EXPECT_EQ(target.token(), "old");
  auto unreachable = *client::RestClient::with_token(kavelo::testing::closed_api_base(), "old");
  EXPECT_THAT(login_as(unreachable, "a", "b").error(), StartsWith("login request: "));
  EXPECT_EQ(unreachable.token(), "old");
}

TEST_F(ServiceApi, BoardIsReadAndItsFailuresNameTheCall) {
  const auto board = run_awaitable(client::fetch_board(rest, "demo-welcome"));
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ((*board)["id"], "demo-welcome");
  force("GET /boards/{id}", kavelo::testing::forced(300, std::nullopt));
  EXPECT_EQ(run_awaitable(client::fetch_board(rest, "demo-welcome")).error(), "board failed: HTTP 300 Multiple Choices");
  // The text begins with a complete JSON object, but anything after it makes the whole body
  // invalid.
  force("GET /boards/{id}", kavelo::testing::forced(std::nullopt, "{\"id\":1} tail"));
  EXPECT_THAT(run_awaitable(client::fetch_board(rest, "demo-welcome")).error(), StartsWith("board json: "));
}

// The slash in the id is escaped as %2F while the dots stay, so "../me" remains one segment below
// /boards and cannot turn into a request for /me.
TEST_F(ServiceApi, BoardIdIsOnePathSegment) {
  const auto board = run_awaitable(client::fetch_board(rest, "../me"));
  ASSERT_FALSE(board);
  const auto recorded = service->requests();
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded.back().path, "/api/v1/boards/..%2Fme");
}

TEST_F(ServiceApi, PatchRenamesAndReportsItsFailures) {
  ASSERT_TRUE(run_awaitable(client::patch_board(rest, "demo-welcome", "Новое имя")));
  EXPECT_EQ((*run_awaitable(client::fetch_board(rest, "demo-welcome")))["title"], "Новое имя");
  EXPECT_EQ(requests_to("/boards/demo-welcome").front().method, "PATCH");
  force("PATCH /boards/{id}", kavelo::testing::forced(403, std::nullopt));
  EXPECT_EQ(run_awaitable(client::patch_board(rest, "demo-welcome", "x")).error(), "board patch failed: HTTP 403 Forbidden");
  const auto unreachable = signed_in_client(kavelo::testing::closed_api_base());
  // This call has a request prefix of its own, "board patch: ", where the default form would read
  // "board patch request: ".
  EXPECT_THAT(run_awaitable(client::patch_board(unreachable, "demo-welcome", "x")).error(), StartsWith("board patch: "));
}

TEST_F(ServiceApi, SaveBoardViewWritesNullForValuesThatAreNotFinite) {
  run_awaitable(client::save_board_view(rest, "demo-welcome", std::numeric_limits<float>::quiet_NaN(), 2.5F, 0.1F));
  const auto recorded = requests_to("/view");
  ASSERT_EQ(recorded.size(), 1U);
  // JSON has no NaN, so it is written as null. Widening 0.1F to a double would print
  // 0.10000000149011612, so the expected 0.1 also pins that the zoom is written in its short form.
  EXPECT_EQ(recorded[0].body, R"({"x":null,"y":2.5,"zoom":0.1})");
  // Neither an unreachable service nor a refusal is reported.
  run_awaitable(client::save_board_view(signed_in_client(kavelo::testing::closed_api_base()), "b", 1, 1, 1));
  force("POST /boards/{id}/view", kavelo::testing::forced(500, std::nullopt));
  run_awaitable(client::save_board_view(rest, "demo-welcome", INFINITY, 0, 1));
}

TEST_F(ServiceApi, MembersAreListedAndAdded) {
  ASSERT_TRUE(run_awaitable(client::add_member(rest, "demo-empty", "demo-guest", "editor")));
  EXPECT_EQ(requests_to("/members").front().body, R"({"role":"editor","user_id":"demo-guest"})");
  const auto members = run_awaitable(client::fetch_members(rest, "demo-empty"));
  ASSERT_TRUE(members) << members.error();
  // The board starts with one member, and the guest added above makes two.
  EXPECT_EQ(members->size(), 2U);
  // An object where an array is expected gives an empty list and not an error.
  force("GET /boards/{id}/members", kavelo::testing::forced(std::nullopt, R"({"members":[]})"));
  EXPECT_TRUE(run_awaitable(client::fetch_members(rest, "demo-empty"))->empty());
  force("POST /boards/{id}/members", kavelo::testing::forced(404, std::nullopt));
  EXPECT_EQ(run_awaitable(client::add_member(rest, "demo-empty", "nobody", "viewer")).error(),
            "add member failed: HTTP 404 Not Found");
}

// The call has no parameters but still sends a JSON object as its body. Its answer is parsed too,
// so a success status with unreadable text is a failure.
TEST_F(ServiceApi, EndVotingPostsAnEmptyObject) {
  const auto ended = run_awaitable(client::end_voting(rest, "demo-welcome"));
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(requests_to("/voting/end").front().body, "{}");
  force("POST /boards/{id}/voting/end", kavelo::testing::forced(std::nullopt, "nope"));
  EXPECT_THAT(run_awaitable(client::end_voting(rest, "demo-welcome")).error(), StartsWith("voting end json: "));
}

// The page holds 2000 events, which equals the limit, so more may follow and the client must ask
// again. The events run from 11 to 2010, which makes the next request start at since=2010. The
// forced answer is used up by then, and the real route adds nothing.
TEST_F(ServiceApi, EventsOfAFullPageAskAgainFromTheGreatestSeq) {
  force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, events_json(11, 2000)));
  const auto events = run_awaitable(client::fetch_events(rest, "demo-empty", 10));
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ(events->events.size(), 2000U);
  EXPECT_EQ(events->max_seq, 2010);
  const auto recorded = requests_to("/events");
  ASSERT_EQ(recorded.size(), 2U);
  EXPECT_EQ(recorded[0].query, "since=10&limit=2000");
  EXPECT_EQ(recorded[1].query, "since=2010&limit=2000");
}

// The list inside an object is not unwrapped, so seq 99 has no effect and max_seq stays at the
// given start. A negative start goes into the query unchanged.
TEST_F(ServiceApi, EventsOfAnObjectBodyAreNone) {
  force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, R"({"events":[{"seq":99}]})"));
  const auto events = run_awaitable(client::fetch_events(rest, "demo-empty", -3));
  ASSERT_TRUE(events) << events.error();
  EXPECT_TRUE(events->events.empty());
  EXPECT_EQ(events->max_seq, -3);
  EXPECT_EQ(requests_to("/events").front().query, "since=-3&limit=2000");
}

// Starting from 5, only the integers 7 and 3 are considered, so the result is 7; 9.5, the text
// "12" and the entry that is no object are ignored for the maximum. All five entries are still
// returned.
TEST_F(ServiceApi, EventsMaxSeqTakesOnlyIntegerSeqs) {
  force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, R"([{"seq":7},{"seq":9.5},{"seq":"12"},[1],{"seq":3}])"));
  const auto events = run_awaitable(client::fetch_events(rest, "demo-empty", 5));
  ASSERT_TRUE(events);
  EXPECT_EQ(events->events.size(), 5U);
  EXPECT_EQ(events->max_seq, 7);
}

// There is a gap when the oldest event still kept lies beyond the next one wanted. After 5 the
// next is 6, so a minimum of 6 is fine while 7 means that event 6 is lost. A start of 0 never
// reports a gap, and neither does a header that is not a plain number.
TEST_F(ServiceApi, EventsGapComesFromTheFirstPageHeader) {
  const struct {
    std::int64_t since;
    std::string header;
    bool gap;
  } cases[] = {{5, "7", true}, {5, "6", false}, {5, "x7", false}, {5, "+7", true}, {5, "7 1", false}, {0, "900", false},
               {10, "11", false}, {10, "12", true}};
  for (const auto& row : cases) {
    force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, "[]", {{"x-min-event-seq", row.header}}));
    const auto events = run_awaitable(client::fetch_events(rest, "demo-empty", row.since));
    ASSERT_TRUE(events) << events.error();
    EXPECT_EQ(events->gap, row.gap) << row.since << " / " << row.header;
  }
}

// The two ends of the 64-bit range are accepted, and a value one past the upper end gives nothing
// instead of being clamped.
TEST(EventSeqHeader, ParsesASignedDecimalOnly) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"7", 7},    {"+7", 7},          {"-3", -3},  {"", std::nullopt},   {"+", std::nullopt}, {"7x", std::nullopt},
               {"1 2", std::nullopt}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
               {"9223372036854775808", std::nullopt}, {"--1", std::nullopt}};
  for (const auto& row : cases) EXPECT_EQ(client::parse_event_seq_header(row.text), row.value) << row.text;
  // At the largest value since + 1 would overflow, so the comparison has to hold without computing
  // it.
  EXPECT_FALSE(client::events_gap(INT64_MAX, INT64_MAX));
  EXPECT_TRUE(client::events_gap(1, INT64_MAX));
}

TEST_F(ServiceApi, EventsThatDoNotAdvanceStopWithNoProgress) {
  // A service that ignores `since` answers every page with the same full page.
  force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, events_json(1, 2000), {}, 5));
  // The first page moves the position from 0 to 2000 and the second leaves it there, so the call
  // stops after two requests instead of looping for ever.
  EXPECT_EQ(run_awaitable(client::fetch_events(rest, "demo-empty", 0)).error(), "events failed: no progress");
  EXPECT_EQ(requests_to("/events").size(), 2U);
  service->clear_records();
  // A full page of objects without a seq leaves the position at 0, so asking again would repeat
  // the same request.
  force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, nlohmann::json(std::vector<nlohmann::json>(2000, nlohmann::json::object())).dump()));
  EXPECT_EQ(run_awaitable(client::fetch_events(rest, "demo-empty", 0)).error(), "events failed: no progress");
}

TEST_F(ServiceApi, EventsFailureOnALaterPageFailsTheCall) {
  // The forced answer covers the first page only (forced answers skip the token check); the second page
  // reaches the real route, which refuses the token.
  force("GET /boards/{id}/events", kavelo::testing::forced(std::nullopt, events_json(1, 2000), {}, 1));
  // The changed token goes into a copy, which leaves the fixture's client signed in.
  auto unauthorised = rest;
  unauthorised.set_token("not-a-token");
  const auto events = run_awaitable(client::fetch_events(unauthorised, "demo-empty", 0));
  // The 2000 events of the first page are given up: the caller gets an error and not a partial
  // list that looks complete.
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error(), "events failed: HTTP 401 Unauthorized");
}

// In the query too, the key is escaped in full, slash included. The answer must have a "url"
// field, but an empty text in it is passed on as it is; only the answer without the field gives
// "presign: no url".
TEST_F(ServiceApi, PresignEncodesTheKeyAndNeedsAUrl) {
  EXPECT_EQ(run_awaitable(client::presign_object_url(rest, "demo-welcome", "a b/c")).error(),
            "presign failed: HTTP 404 Not Found");
  EXPECT_EQ(requests_to("/files/presign").front().query, "key=a%20b%2Fc");
  force("GET /boards/{id}/files/presign", kavelo::testing::forced(std::nullopt, R"({"url":"http://files/k"})"));
  EXPECT_EQ(run_awaitable(client::presign_object_url(rest, "demo-welcome", "k")), "http://files/k");
  force("GET /boards/{id}/files/presign", kavelo::testing::forced(std::nullopt, R"({"href":"x"})"));
  EXPECT_EQ(run_awaitable(client::presign_object_url(rest, "demo-welcome", "k")).error(), "presign: no url");
  force("GET /boards/{id}/files/presign", kavelo::testing::forced(std::nullopt, R"({"url":""})"));
  EXPECT_EQ(run_awaitable(client::presign_object_url(rest, "demo-welcome", "k")), "");
}

}  // namespace
