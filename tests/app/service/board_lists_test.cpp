/*
 * Checks how board and project lists are read from response bodies, how the request to create a
 * board is built and its answer judged, and how service URLs are put together. The parsing
 * functions are called directly with literal JSON. The jobs then run the same logic through a fake
 * transport that records each request and returns a fixed answer. Loads turn a failure into an
 * empty list, while creating a board reports an error text.
 */
#include "kavelo/app/service/board_lists.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kavelo::app {
namespace {

// Four elements of which two are accepted: the numeric id and the missing id are dropped, while
// "b2" is kept although it has nothing but an id.
constexpr std::string_view two_boards = R"([
  {"id": "b1", "title": "План", "created_at": "2024-03-01T10:00:00Z", "is_favorite": true,
   "project_id": "p1", "preview_url": "https://x/p.png", "owner_id": "u1", "owner_username": "anna"},
  {"id": 7, "title": "numeric id"},
  {"title": "no id"},
  {"id": "b2"}
])";

TEST(BoardLists, ReadsTheAcceptedElementsInOrder) {
  const auto boards = boards_from_body(two_boards);
  ASSERT_EQ(boards.size(), 2U);
  EXPECT_EQ(boards[0].id, "b1");
  EXPECT_EQ(boards[0].title, "План");
  // The date is the day part of the timestamp turned round, so 2024-03-01 becomes 01.03.2024.
  EXPECT_EQ(boards[0].created_date, "01.03.2024");
  EXPECT_TRUE(boards[0].is_favorite);
  EXPECT_EQ(boards[0].project_id, "p1");
  EXPECT_EQ(boards[0].preview_url, "https://x/p.png");
  EXPECT_EQ(boards[0].owner_username, "anna");
  EXPECT_EQ(boards[1].id, "b2");
  // A board without a title gets this placeholder, so only the id is required for a board to be
  // listed.
  EXPECT_EQ(boards[1].title, "Без названия");
  EXPECT_FALSE(boards[1].preview_url.has_value());
}

// "Изменено" follows the board's last change; a list without one shows the creation date there.
TEST(BoardLists, TheChangedDateFollowsTheLastChange) {
  // "b3" has a number where a time is expected. It is treated like the missing time of "b2" and
  // the board itself stays in the list.
  const auto boards = boards_from_body(R"([
    {"id": "b1", "created_at": "2024-03-01T10:00:00Z", "updated_at": "2024-05-20T08:30:00Z"},
    {"id": "b2", "created_at": "2024-03-01T10:00:00Z"},
    {"id": "b3", "created_at": "2024-03-01T10:00:00Z", "updated_at": 12}
  ])");
  ASSERT_EQ(boards.size(), 3U);
  EXPECT_EQ(boards[0].changed_date, "20.05.2024");
  EXPECT_EQ(boards[0].created_date, "01.03.2024") << "the creation date stays what it was";
  EXPECT_EQ(boards[1].changed_date, "01.03.2024");
  EXPECT_EQ(boards[2].changed_date, "01.03.2024") << "a malformed time is no change";
}

// The service may answer with a bare array or with an object that holds the array under its own
// key, and both must give equal lists.
TEST(BoardLists, BareArrayAndWrappedListAreTheSame) {
  const std::string wrapped = std::string(R"({"boards": )") + std::string(two_boards) + "}";
  EXPECT_EQ(boards_from_body(wrapped), boards_from_body(two_boards));
  // The element with a null id is dropped, which leaves one project.
  const auto projects = projects_from_body(R"({"projects": [{"id": "p1", "name": "Q1"}, {"id": null}]})");
  EXPECT_EQ(projects, projects_from_body(R"([{"id": "p1", "name": "Q1"}, {"id": null}])"));
  ASSERT_EQ(projects.size(), 1U);
  EXPECT_EQ(projects[0].name, "Q1");
}

TEST(BoardLists, UnknownShapesGiveAnEmptyList) {
  // Besides broken JSON and wrong types, this includes an object under the "projects" key: each
  // reader accepts only its own key.
  for (const std::string_view body : {R"({"items": []})", R"({"boards": {"id": "b1"}})", "not json", "", "42",
                                      R"({"projects": [{"id": "p1"}]})"}) {
    EXPECT_TRUE(boards_from_body(body).empty()) << body;
  }
  EXPECT_TRUE(projects_from_body(R"({"boards": [{"id": "b1"}]})").empty());
}

// The exact text is compared, so key order counts: "project_id", "title", "visibility". An empty
// project id is sent as an empty string, not left out, and quotes in the title are escaped.
TEST(CreateBoard, BodyKeysInByteOrderWithEmptyProjectKept) {
  EXPECT_EQ(create_board_body("", "Доска \"1\"", "private"),
            R"({"project_id":"","title":"Доска \"1\"","visibility":"private"})");
}

TEST(CreateBoard, AnswersBecomeTheResult) {
  struct Case {
    const char* name;
    std::expected<ServiceAnswer, std::string> answer;
    std::optional<std::string> id;
    // Compared as a prefix, since the JSON error ends with the parser's own wording. A successful
    // case leaves it empty and it is not looked at.
    std::string error_prefix;
  };
  const Case cases[] = {
      {"created", ServiceAnswer{201, R"({"id": "n1", "title": "service title"})"}, "n1", ""},
      {"ok", ServiceAnswer{200, R"({"id": "n2"})"}, "n2", ""},
      {"numeric id", ServiceAnswer{201, R"({"id": 5})"}, std::nullopt, "create board: response had no id"},
      {"array", ServiceAnswer{201, R"([])"}, std::nullopt, "create board: response had no id"},
      {"refused", ServiceAnswer{403, ""}, std::nullopt, "create board failed: HTTP 403 Forbidden"},
      {"odd status", ServiceAnswer{599, ""}, std::nullopt, "create board failed: HTTP 599 <unknown status code>"},
      {"not json", ServiceAnswer{201, "<html>"}, std::nullopt, "create board json: "},
      {"no answer", std::unexpected(std::string("timed out")), std::nullopt, "create board: timed out"},
  };
  // 200 and 201 both count as created. For the other statuses the body is not needed, and the code
  // 599, which has no known name, still gives a readable error.
  for (const Case& c : cases) {
    const auto result = board_created_from_answer(c.answer, "Sent title");
    if (c.id) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      // The title comes from the request, not the answer: the first case returns "service title"
      // and the result still says "Sent title".
      EXPECT_EQ(*result, (BoardRef{*c.id, "Sent title"})) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_TRUE(result.error().starts_with(c.error_prefix)) << c.name << ": " << result.error();
    }
  }
}

// Each segment is encoded separately, so a slash inside an id becomes %2F and cannot add a path
// level.
TEST(ServiceUrl, TrailingSlashesAndSegmentEncoding) {
  EXPECT_EQ(service_url("http://h/api/v1///", {"boards", "all"}), service_url("http://h/api/v1", {"boards", "all"}));
  EXPECT_EQ(service_url("http://h/api/v1/", {"boards", "b-1_x.~Z9", "members"}), "http://h/api/v1/boards/b-1_x.~Z9/members");
  EXPECT_EQ(service_url("http://h", {"boards", "a/b?c#d e", "x"}), "http://h/boards/a%2Fb%3Fc%23d%20e/x");
  // The letter is two bytes in UTF-8, D1 and 91, and each is encoded by itself. A literal percent
  // sign becomes %25, so it cannot be read as the start of an escape.
  EXPECT_EQ(service_url("http://h", {"ё%"}), "http://h/%D1%91%25");
}

// Records the request and answers as told.
struct FakeTransport {
  // Shared with the transports made from this object, so requests stay visible here although
  // transport() is const and hands out a copy of the pointer.
  std::shared_ptr<std::vector<ServiceRequest>> seen = std::make_shared<std::vector<ServiceRequest>>();
  std::expected<ServiceAnswer, std::string> answer;

  // The closure captures copies and does not depend on the lifetime of this object. The same
  // answer is returned for every request.
  ServiceTransport transport() const {
    return [seen = seen, answer = answer](const ServiceRequest& request) {
      seen->push_back(request);
      return answer;
    };
  }
};

// The first answer holds a readable list under status 500. The result must still be empty, so the
// status decides before the body is read.
TEST(BoardJobs, LoadsAreBestEffort) {
  for (const auto& answer : {std::expected<ServiceAnswer, std::string>(ServiceAnswer{500, "[{\"id\": \"b\"}]"}),
                             std::expected<ServiceAnswer, std::string>(std::unexpected(std::string("refused"))),
                             std::expected<ServiceAnswer, std::string>(ServiceAnswer{200, "oops"})}) {
    FakeTransport fake{.answer = answer};
    const MessagePtr boards = load_boards("http://h/api/v1/", std::nullopt, fake.transport()).work();
    EXPECT_TRUE(get<msg::BoardsLoaded>(*boards).boards.empty());
    const MessagePtr projects = load_projects("http://h/api/v1/", std::nullopt, fake.transport()).work();
    EXPECT_TRUE(get<msg::ProjectsLoaded>(*projects).projects.empty());
    // The URLs are checked on failing answers too, and the size check comes first because the
    // lines below index into the vector.
    ASSERT_EQ(fake.seen->size(), 2U);
    EXPECT_EQ((*fake.seen)[0].url, "http://h/api/v1/boards/all");
    EXPECT_EQ((*fake.seen)[1].url, "http://h/api/v1/projects");
    EXPECT_TRUE((*fake.seen)[0].headers.empty()) << "no token, no Authorization";
  }
}

// Checks the job before and after it runs: its inputs are readable at once, but nothing is sent
// until work() is called.
TEST(BoardJobs, CreateBoardSendsItsBodyAndCarriesTheTitle) {
  FakeTransport fake{.answer = ServiceAnswer{201, R"({"id": "n1", "title": "other"})"}};
  const Job job = create_board("http://h/api/v1", "tok", "", "Идеи", "public", fake.transport());
  EXPECT_EQ(job.name, "create_board");
  EXPECT_EQ(job.input("title"), "Идеи");
  EXPECT_EQ(job.input("project_id"), "");
  EXPECT_EQ(job.input("token"), "present") << "the token itself is never shown";
  EXPECT_TRUE(fake.seen->empty()) << "building a job sends nothing";

  const MessagePtr message = job.work();
  const auto& result = get<msg::BoardCreated>(*message).result;
  ASSERT_TRUE(result);
  // The answer names the board "other", yet the reference carries the title that was sent.
  EXPECT_EQ(*result, (BoardRef{"n1", "Идеи"}));
  ASSERT_EQ(fake.seen->size(), 1U);
  const ServiceRequest& sent = fake.seen->front();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "http://h/api/v1/boards");
  EXPECT_EQ(sent.json_body, R"({"project_id":"","title":"Идеи","visibility":"public"})");
  EXPECT_EQ(sent.headers, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer tok"}}));
}

}  // namespace
}  // namespace kavelo::app
