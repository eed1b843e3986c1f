/*
 * Runs board and project jobs through the REST transport against a local test service, then checks
 * both the messages they return and the requests the service recorded. A job is built from a base
 * address, a token and a transport, and work() performs the call and hands back a message holding
 * the result. Forcing an answer on a route replaces the service's own reply to the next request,
 * which is how refusals, empty bodies and silence are produced. Checks on the recorded requests
 * depend on the order in which the jobs ran.
 */
#include "kavelo/app/service/rest_transport.hpp"

#include <chrono>

#include "kavelo/app/service/board_lists.hpp"
#include "local_service/service_fixture.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace kavelo::app {
namespace {

using local_service::ForcedAnswer;

class RestTransportTest : public kavelo::testing::ServiceTest {
 protected:
  // Runs the job to its end before returning, so the request is already recorded when a test looks
  // at the service. The project id is left empty, and the default title serves tests that don't
  // care about it.
  Outcome<BoardRef> create(const std::string& base, ServiceTransport transport, std::string title = "Идеи") {
    const MessagePtr message = create_board(base, owner_token, "", std::move(title), "private", std::move(transport)).work();
    return get<msg::BoardCreated>(*message).result;
  }

  // An answer the route gives instead of its own for the next request.
  static ForcedAnswer forced(int status, std::string body) {
    ForcedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
  }
};

TEST_F(RestTransportTest, TrailingSlashesAndMissingTokenAgainstTheService) {
  // The second base ends in two slashes, yet both rounds must produce the same paths. Each round
  // sends three requests, hence six in the record.
  for (const std::string& base : {service->api_base(), service->api_base() + "//"}) {
    const MessagePtr boards = load_boards(base, owner_token, rest_transport(base)).work();
    EXPECT_EQ(get<msg::BoardsLoaded>(*boards).boards.size(), 2U) << base;
    const MessagePtr projects = load_projects(base, owner_token, rest_transport(base)).work();
    ASSERT_EQ(get<msg::ProjectsLoaded>(*projects).projects.size(), 1U) << base;
    EXPECT_EQ(get<msg::ProjectsLoaded>(*projects).projects[0].name, "Демо-проект");
    const MessagePtr refused = load_boards(base, std::nullopt, rest_transport(base)).work();
    EXPECT_TRUE(get<msg::BoardsLoaded>(*refused).boards.empty()) << "a 401 gives the empty list";
  }
  const auto seen = service->requests();
  ASSERT_EQ(seen.size(), 6U);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The remainder gives the place within a round: 0 is the board list, 1 the projects, 2 the
    // board list without a token. Request 4, for example, is the projects call of the second
    // round.
    EXPECT_EQ(seen[i].path, i % 3 == 1 ? "/api/v1/projects" : "/api/v1/boards/all") << i;
    EXPECT_EQ(seen[i].header("authorization").has_value(), i % 3 != 2) << i;
  }
}

TEST_F(RestTransportTest, ACreatedBoardIsListedWithTheTitleSent) {
  const std::string base = service->api_base() + "/";
  const auto created = create(base, rest_transport(base), "Доска \"1\"");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->title, "Доска \"1\"");
  const MessagePtr boards = load_boards(base, owner_token, rest_transport(base)).work();
  const auto& listed = get<msg::BoardsLoaded>(*boards).boards;
  // The service starts with two boards, so the created one is the third and stands last.
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(listed.back().id, created->id);
  EXPECT_EQ(listed.back().title, "Доска \"1\"");
  EXPECT_EQ(listed.back().owner_username, "demo");
  EXPECT_EQ(service->requests().front().body, R"({"project_id":"","title":"Доска \"1\"","visibility":"private"})");
}

TEST_F(RestTransportTest, CreatedAndNoContentSucceedARefusalNamesItsStatus) {
  const std::string base = service->api_base();
  struct Case { int status; const char* body; const char* error; };
  // A 204 passes the transport as a success, but its empty body is no JSON, so creating the board
  // still fails, with a parse error and not a status error.
  for (const Case c : {Case{201, R"({"id": "n1"})", ""}, Case{204, "", "create board json: "},
                       Case{409, "", "create board failed: HTTP 409 Conflict"}}) {
    ASSERT_TRUE(service->force("POST /boards", forced(c.status, c.body)));
    auto transport = rest_transport(base);
    const auto answer = transport(service_request("POST", service_url(base, {"boards"}), owner_token));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(is_success_status(answer->status), c.status < 300) << c.status;
    // A forced answer serves one request, and the direct transport call above used it up, so it is
    // armed again for the job.
    ASSERT_TRUE(service->force("POST /boards", forced(c.status, c.body)));
    const auto created = create(base, transport);
    EXPECT_EQ(created.has_value(), *c.error == '\0') << c.status;
    if (!created) {
      EXPECT_TRUE(created.error().starts_with(c.error)) << created.error();
    }
  }
}

TEST_F(RestTransportTest, AStalledCallEndsWithinTheTimeOut) {
  ForcedAnswer silence;
  silence.silence = true;
  ASSERT_TRUE(service->force("POST /boards", silence));
  quillmere::utils::HttpClientSettings settings;
  // The connect limit is far longer than the total one, so an end after about 300 ms can come only
  // from the total limit.
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::milliseconds(300);
  const std::string base = service->api_base();
  const auto started = std::chrono::steady_clock::now();
  const auto created = create(base, rest_transport(base, settings));
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().starts_with("create board: ")) << created.error();
  // The lower bound shows that the call really waited and did not fail at once; it sits 50 ms
  // under the limit to allow for timer slack.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the 60 s default must not apply";
  EXPECT_EQ(service->requests().size(), 1U) << "the request arrived and got no answer";
}

}  // namespace
}  // namespace kavelo::app
