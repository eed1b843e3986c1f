/*
 * Exercises the jobs behind board, project and sharing changes in two ways. HomeJobsTest runs them
 * through rest_transport against a local service, then reads back that service's state or its
 * request record to see what arrived. The plain TEST cases hand a job one canned answer through
 * FixedTransport, which pins down odd bodies and exact error texts, or call the helper functions
 * directly. Either way a test builds a Job, calls its work() itself and inspects the message
 * returned, which usually carries a result holding a value or an error string. Checks that index
 * the service's request record call clear_records() first, so that position 0 belongs to the job
 * under test.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "kavelo/app/service/board_change_jobs.hpp"
#include "kavelo/app/service/project_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/share_jobs.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A transport that answers every request with one fixed answer and keeps what it was sent.
struct FixedTransport {
  // Either an HTTP answer of any status or, as the error side, a transport that never got an
  // answer. Jobs word the two differently, so tests need both.
  std::expected<ServiceAnswer, std::string> answer;
  // Shared, because the transport returned by operator() captures copies of the members. The test
  // keeps its own FixedTransport and still sees the requests recorded by every copy, even after
  // the job that held one is gone.
  std::shared_ptr<std::vector<ServiceRequest>> sent = std::make_shared<std::vector<ServiceRequest>>();
  ServiceTransport operator()() const {
    return [answer = answer, sent = sent](const ServiceRequest& request) {
      sent->push_back(request);
      return answer;
    };
  }
};

// With no body given the answer carries an empty string, which suits jobs that look only at the
// status.
FixedTransport answering_with(long status, std::string body = {}) { return {ServiceAnswer{status, std::move(body)}}; }

// ---- Against the local service

class HomeJobsTest : public kavelo::testing::ServiceTest {
 protected:
  std::string base() const { return service->api_base(); }
  ServiceTransport transport() const { return rest_transport(service->api_base()); }

  // Runs the job on the calling thread and unpacks its answer, so the service has already handled
  // the request when the next line of a test reads it back. Variant is the message type the job is
  // expected to answer with.
  template <typename Variant>
  Variant run(const Job& job) {
    // The message dies at the end of this function, so its content is moved out into the returned
    // value; a reference into it would dangle.
    MessagePtr message = job.work();
    return std::move(get<Variant>(*message));
  }

  // The boards the owner sees, by id.
  json owner_board(const std::string& id) {
    const auto list = json::parse(call("GET", "/boards/all", owner_token).body)["boards"];
    for (const auto& board : list) {
      if (board["id"] == id) return board;
    }
    // A JSON null stands for "not in the list". Indexing the returned null with "title" gives null
    // again, so a vanished board shows up as a failed comparison rather than an exception, and
    // deletion can be tested with is_null().
    return nullptr;
  }

  // Creates the folder but not the file, so a test can also ask for a path that does not exist.
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  fs::path temp_file(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("kavelo-home-jobs-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    folders_.push_back(folder);
    return folder / name;
  }
  void TearDown() override {
    // Two temp_file() calls in one test list the same folder twice. That does no harm, because
    // remove_all on a path that is already gone removes nothing and reports no error.
    for (const auto& folder : folders_) fs::remove_all(folder);
  }

 private:
  std::vector<fs::path> folders_;
};

TEST_F(HomeJobsTest, RenameDeleteAndFavouriteReachTheBoard) {
  auto renamed = run<msg::BoardRenamed>(rename_board(base(), owner_token, "demo-empty", "Новое имя", transport()));
  ASSERT_TRUE(renamed.result) << renamed.result.error();
  EXPECT_EQ(owner_board("demo-empty")["title"], "Новое имя");

  // Two presses send two identical requests; the service flips the mark each time.
  service->clear_records();
  // The board starts unmarked, so the first toggle gives true and the second false. Reading the
  // list back after each press shows that the mark really moved, not just that the request was
  // accepted.
  for (bool expected : {true, false}) {
    auto done = run<msg::BoardChangeDone>(toggle_board_favorite(base(), owner_token, "demo-empty", transport()));
    ASSERT_TRUE(done.result) << done.result.error();
    EXPECT_EQ(owner_board("demo-empty")["is_favorite"], expected);
  }
  std::vector<std::string> favourite_posts;
  for (const auto& request : service->requests()) {
    // The owner_board() reads in the loop above are GETs, so picking by method leaves just the two
    // toggles. Joining path and body with "|" makes an empty body visible as a trailing bar.
    if (request.method == "POST") favourite_posts.push_back(request.path + "|" + request.body);
  }
  ASSERT_EQ(favourite_posts.size(), 2u);
  EXPECT_EQ(favourite_posts[0], "/api/v1/boards/demo-empty/favorite|");
  EXPECT_EQ(favourite_posts[0], favourite_posts[1]);

  // A 204 to the delete is success, and the board is gone from the list.
  auto deleted = run<msg::BoardChangeDone>(delete_board(base(), owner_token, "demo-empty", transport()));
  ASSERT_TRUE(deleted.result) << deleted.result.error();
  EXPECT_TRUE(owner_board("demo-empty").is_null());
  // Deleting twice is an error, not a silent success: the job passes on the 404, worded as its own
  // prefix followed by the status and its reason phrase.
  auto again = run<msg::BoardChangeDone>(delete_board(base(), owner_token, "demo-empty", transport()));
  ASSERT_FALSE(again.result);
  EXPECT_EQ(again.result.error(), "delete failed: HTTP 404 Not Found");
}

// An id holding "/" or "?" stays one path segment: it names no other route and no query.
TEST_F(HomeJobsTest, AnIdWithSlashOrQuestionMarkIsOneSegment) {
  struct Case {
    const char* id;
    const char* path;
  };
  const Case cases[] = {{"a/b", "/api/v1/boards/a%2Fb"}, {"x?y=1", "/api/v1/boards/x%3Fy%3D1"}};
  for (const Case& c : cases) {
    // Each case starts with an empty record, since the checks below take seen[0] as the rename and
    // seen[1] as the toggle.
    service->clear_records();
    auto renamed = run<msg::BoardRenamed>(rename_board(base(), owner_token, c.id, "T", transport()));
    ASSERT_FALSE(renamed.result);
    // No board has such an id, so a 404 is the expected end. The point of the case is the path
    // that reached the service, which is checked next.
    EXPECT_EQ(renamed.result.error(), "board patch failed: HTTP 404 Not Found") << c.id;
    auto favourite = run<msg::BoardChangeDone>(toggle_board_favorite(base(), owner_token, c.id, transport()));
    ASSERT_FALSE(favourite.result);
    const auto seen = service->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, c.path);
    // With a bare "?" the id "x?y=1" would arrive as path ".../x" and query "y=1". An empty query
    // shows that the whole id stayed in the path.
    EXPECT_EQ(seen[0].query, "");
    EXPECT_EQ(seen[1].path, std::string(c.path) + "/favorite");
  }
}

// A title push has no result for the caller: success and refusal both answer Tick, and a failure
// is visible only in the log. The capture is therefore created before either job runs.
TEST_F(HomeJobsTest, ATitlePushAnswersTickAndLogsItsFailure) {
  kavelo::testing::LogCapture log;
  MessagePtr ok = push_board_title(base(), owner_token, "demo-empty", "Заголовок", transport()).work();
  EXPECT_TRUE(holds_alternative<msg::Tick>(*ok));
  EXPECT_EQ(owner_board("demo-empty")["title"], "Заголовок");
  MessagePtr refused = push_board_title(base(), guest_token, "demo-empty", "Чужой", transport()).work();
  EXPECT_TRUE(holds_alternative<msg::Tick>(*refused));
  std::vector<std::string> pushes;
  for (const std::string& line : log.lines()) {
    if (line.find("board title push failed") != std::string::npos) pushes.push_back(line);
  }
  // The whole list is compared, so the successful push must not have logged such a line. The text
  // nests two prefixes: the push's own, then the "board patch failed" wording that rename_board
  // also produces.
  EXPECT_EQ(pushes, std::vector<std::string>{"warning kavelo: board title push failed: board patch failed: HTTP 403 Forbidden"});
}

// The backup goes out byte for byte and comes back as a new board with the same content.
TEST_F(HomeJobsTest, ExportThenImportMakesANewBoardWithTheFileStemAsTitle) {
  auto exported = run<msg::BoardExported>(export_board(base(), owner_token, "demo-welcome", " Добро ", transport()));
  ASSERT_TRUE(exported.result) << exported.result.error();
  EXPECT_EQ(exported.title, " Добро ") << "the title comes back unchanged";
  ASSERT_FALSE(exported.result->empty());

  const fs::path file = temp_file("Q3 plan.kavelo");
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the import below opens it. Binary mode keeps the bytes as exported.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(exported.result->data()),
                                              static_cast<std::streamsize>(exported.result->size()));
  service->clear_records();
  auto imported = run<msg::BoardImported>(import_board_backup(base(), owner_token, "demo-project", file, transport()));
  ASSERT_TRUE(imported.result) << imported.result.error();
  // The title is the file name without its last extension, so "Q3 plan.kavelo" gives "Q3 plan";
  // the exported title " Добро " plays no part.
  EXPECT_EQ(imported.result->title, "Q3 plan");

  const auto seen = service->requests();
  ASSERT_EQ(seen.size(), 1u);
  // The upload is one multipart request: the target project as a plain field first, then the file
  // under its own name and with no content type set.
  ASSERT_EQ(seen[0].parts.size(), 2u);
  EXPECT_EQ(seen[0].parts[0].name, "project_id");
  EXPECT_EQ(seen[0].parts[0].bytes, "demo-project");
  EXPECT_EQ(seen[0].parts[1].name, "file");
  EXPECT_EQ(seen[0].parts[1].file_name, "Q3 plan.kavelo");
  EXPECT_EQ(seen[0].parts[1].content_type, "");
  EXPECT_EQ(seen[0].parts[1].bytes, std::string(exported.result->begin(), exported.result->end()));

  // Exporting the new board allows a comparison with the original backup. The title "x" is only
  // echoed in the message and has no bearing on the content.
  auto copy = run<msg::BoardExported>(export_board(base(), owner_token, imported.result->id, "x", transport()));
  ASSERT_TRUE(copy.result) << copy.result.error();
  const json original = json::parse(*exported.result);
  const json copied = json::parse(*copy.result);
  EXPECT_EQ(copied["snapshot"], original["snapshot"]);
  // Events are compared by number only, unlike the snapshot, which must match in full.
  EXPECT_EQ(copied["events"].size(), original["events"].size());
}

TEST_F(HomeJobsTest, AnUnreadableBackupFailsBeforeAnyRequest) {
  const fs::path missing = temp_file("gone.kavelo");
  // A directory is a different failure from a missing file: on POSIX systems it can be opened for
  // reading and fails only when it is read. Both must end in the same kind of error.
  const fs::path folder = temp_file("folder.kavelo");
  fs::create_directories(folder);
  for (const fs::path& path : {missing, folder}) {
    service->clear_records();
    auto imported = run<msg::BoardImported>(import_board_backup(base(), owner_token, "", path, transport()));
    ASSERT_FALSE(imported.result);
    EXPECT_TRUE(imported.result.error().starts_with("read backup: ")) << imported.result.error();
    // Something must follow the prefix, so the user is told a reason. Its wording depends on the
    // system and is not compared.
    EXPECT_GT(imported.result.error().size(), std::string("read backup: ").size());
    // The file is read before anything is sent, so a bad path costs no request and creates no
    // board.
    EXPECT_TRUE(service->requests().empty());
  }
}

TEST_F(HomeJobsTest, ProjectsAreCreatedRenamedMarkedAndDeleted) {
  auto created = run<msg::ProjectCreated>(create_project(base(), owner_token, " Новый ", transport()));
  ASSERT_TRUE(created.result) << created.result.error();
  const std::string id = *created.result;
  // Fetches the project afresh on each call, so every check sees the service's current state. Both
  // returns must have the type json for the lambda's return type to be deduced, hence json()
  // rather than nullptr for "not found".
  const auto project = [&] {
    const json list = json::parse(call("GET", "/projects", owner_token).body)["projects"];
    for (const auto& p : list) {
      if (p["id"] == id) return p;
    }
    return json();
  };
  EXPECT_EQ(project()["name"], " Новый ") << "the name is sent as given";

  auto renamed = run<msg::ProjectChangeDone>(rename_project(base(), owner_token, id, "Другой", transport()));
  ASSERT_TRUE(renamed.result) << renamed.result.error();
  EXPECT_EQ(project()["name"], "Другой");
  auto marked = run<msg::ProjectChangeDone>(toggle_project_favorite(base(), owner_token, id, transport()));
  ASSERT_TRUE(marked.result) << marked.result.error();
  EXPECT_EQ(project()["is_favorite"], true);

  auto refused = run<msg::ProjectChangeDone>(delete_project(base(), guest_token, id, transport()));
  ASSERT_FALSE(refused.result);
  // A guest deleting the owner's project gets 404, whereas the guest's push to the owner's board
  // title in the test above gets 403. The job reports whichever status arrives.
  EXPECT_EQ(refused.result.error(), "delete project failed: HTTP 404 Not Found");
  // The same delete succeeds for the owner, which also shows that the refused attempt left the
  // project in place.
  auto deleted = run<msg::ProjectChangeDone>(delete_project(base(), owner_token, id, transport()));
  ASSERT_TRUE(deleted.result) << deleted.result.error();
  EXPECT_TRUE(project().is_null());
}

// The service is told to answer this route with 403 whatever its own rules say. The error text is
// made from the status alone; the "{}" body does not appear in it.
TEST_F(HomeJobsTest, AForcedRefusalOfAProjectDeleteIsItsStatusText) {
  ASSERT_TRUE(service->force("DELETE /projects/{id}", {.status = 403, .body = "{}"}));
  auto refused = run<msg::ProjectChangeDone>(delete_project(base(), owner_token, "demo-project", transport()));
  ASSERT_FALSE(refused.result);
  EXPECT_EQ(refused.result.error(), "delete project failed: HTTP 403 Forbidden");
}

// The steps build on one another: the guest is found, invited, promoted, tried out and finally
// removed, all on one board. Moving a step changes what the later ones may expect.
TEST_F(HomeJobsTest, SharingRoundTrip) {
  const std::string board = "demo-empty";
  auto members = run<msg::MembersLoaded>(load_board_members(base(), owner_token, board, transport()));
  ASSERT_TRUE(members.result) << members.result.error();
  ASSERT_EQ(members.result->size(), 1u);

  auto found = run<msg::UserSearchResults>(search_users(base(), owner_token, "gue", transport()));
  ASSERT_TRUE(found.result) << found.result.error();
  ASSERT_EQ(found.result->size(), 1u);
  EXPECT_EQ((*found.result)[0].get()["id"], "demo-guest");

  auto invited = run<msg::ShareChangeDone>(invite_board_member(base(), owner_token, board, "demo-guest", "viewer", transport()));
  ASSERT_TRUE(invited.result) << invited.result.error();
  auto changed = run<msg::ShareChangeDone>(change_member_role(base(), owner_token, board, "demo-guest", "editor", transport()));
  ASSERT_TRUE(changed.result) << changed.result.error();
  EXPECT_EQ(call("GET", "/boards/" + board, guest_token).status, 200);

  auto access = run<msg::ShareChangeDone>(set_link_access(base(), owner_token, board, "viewer", transport()));
  ASSERT_TRUE(access.result) << access.result.error();
  auto record = run<msg::ShareBoardLoaded>(load_share_board(base(), owner_token, board, transport()));
  ASSERT_TRUE(record.result) << record.result.error();
  EXPECT_EQ(record.result->get()["link_access"], "viewer");
  EXPECT_EQ(record.result->get()["user_role"], "owner");
  // The guest is an editor of the board at this point and is still refused, so changing link
  // access takes more than the right to edit.
  auto refused = run<msg::ShareChangeDone>(set_link_access(base(), guest_token, board, "editor", transport()));
  ASSERT_FALSE(refused.result);
  EXPECT_EQ(refused.result.error(), "link access failed: HTTP 403 Forbidden");

  // The result has two layers. The outer one says whether the read worked, the inner optional
  // whether a token exists, so "no token" is a success with an empty optional.
  auto none = run<msg::EmbedTokenLoaded>(load_embed_token(base(), owner_token, board, transport()));
  ASSERT_TRUE(none.result) << none.result.error();
  EXPECT_FALSE(*none.result) << "a null token is no token and no error";
  auto created = run<msg::EmbedTokenLoaded>(create_embed_token(base(), owner_token, board, transport()));
  ASSERT_TRUE(created.result && *created.result);
  auto read = run<msg::EmbedTokenLoaded>(load_embed_token(base(), owner_token, board, transport()));
  ASSERT_TRUE(read.result);
  EXPECT_EQ(*read.result, *created.result);
  auto dropped = run<msg::ShareChangeDone>(delete_embed_token(base(), owner_token, board, transport()));
  ASSERT_TRUE(dropped.result) << dropped.result.error();

  auto removed = run<msg::ShareChangeDone>(remove_board_member(base(), owner_token, board, "demo-guest", transport()));
  ASSERT_TRUE(removed.result) << removed.result.error();
  // Link access is still "viewer" here, as the guest's attempt to change it was refused. The
  // removed guest nevertheless gets 403 from this route.
  EXPECT_EQ(call("GET", "/boards/" + board, guest_token).status, 403);
  auto again = run<msg::ShareChangeDone>(remove_board_member(base(), owner_token, board, "demo-guest", transport()));
  ASSERT_FALSE(again.result);
  EXPECT_EQ(again.result.error(), "remove member failed: HTTP 404 Not Found");
}

// ---- Reading answers

TEST(ShareJobs, SearchQueryIsPercentEncodedWithLimitTen) {
  // A trailing slash on the base does not double up in the URL. Encoding works on UTF-8 bytes, so
  // "é" becomes %C3%A9; a space becomes %20 rather than "+", and the characters - . _ ~ stay as
  // they are.
  EXPECT_EQ(user_search_url("http://h/api/", "é"), "http://h/api/users/search?q=%C3%A9&limit=10");
  EXPECT_EQ(user_search_url("http://h", "a b&c"), "http://h/users/search?q=a%20b%26c&limit=10");
  EXPECT_EQ(user_search_url("http://h", "Ж-._~"), "http://h/users/search?q=%D0%96-._~&limit=10");
}

// A body that is valid JSON but not an array reads as an empty list, not as an error. An object
// wrapping the array under "members" is not unwrapped either, so it too gives 0 members.
TEST(ShareJobs, ListsAreArraysOnly) {
  const struct {
    const char* body;
    std::size_t size;
  } cases[] = {{R"([{"user_id":"a"},{"user_id":"b"}])", 2}, {R"({"members":[{"user_id":"a"}]})", 0},
               {"null", 0}, {R"("text")", 0}, {"[]", 0}};
  for (const auto& c : cases) {
    FixedTransport fixed = answering_with(200, c.body);
    MessagePtr message = load_board_members("http://h", std::nullopt, "b", fixed()).work();
    const auto& loaded = get<msg::MembersLoaded>(*message);
    ASSERT_TRUE(loaded.result) << c.body;
    EXPECT_EQ(loaded.result->size(), c.size) << c.body;
  }
}

// Loading and creating read the same body with different strictness. A token that is missing or
// not a string means "none" when loading, but is an error when creating, because a successful
// creation has to yield one. A null error in the table marks a case that must succeed.
TEST(ShareJobs, EmbedTokenAnswers) {
  const struct {
    const char* body;
    bool create;
    std::optional<std::string> token;
    const char* error;
  } cases[] = {
      {R"({"token":"t1"})", false, "t1", nullptr},
      {R"({"token":5})", false, std::nullopt, nullptr},
      {R"({})", false, std::nullopt, nullptr},
      {R"({"token":"t2"})", true, "t2", nullptr},
      {R"({"token":null})", true, std::nullopt, "embed create: no token"},
  };
  for (const auto& c : cases) {
    FixedTransport fixed = answering_with(200, c.body);
    Job job = c.create ? create_embed_token("http://h", "tok", "b", fixed()) : load_embed_token("http://h", "tok", "b", fixed());
    MessagePtr message = job.work();
    const auto& loaded = get<msg::EmbedTokenLoaded>(*message);
    if (c.error) {
      ASSERT_FALSE(loaded.result) << c.body;
      EXPECT_EQ(loaded.result.error(), c.error);
    } else {
      ASSERT_TRUE(loaded.result) << c.body;
      EXPECT_EQ(*loaded.result, c.token) << c.body;
    }
  }
}

// A job can fail at three stages, each with its own wording: no answer ("members request: ..."), a
// status outside success ("... failed: HTTP 500 ...") and a body that does not parse ("user search
// json: ..."). Only the prefix of the last is compared, since the rest is the parser's text.
TEST(ShareJobs, FailureTexts) {
  FixedTransport down{std::unexpected(std::string("connection refused"))};
  MessagePtr members = load_board_members("http://h", std::nullopt, "b", down()).work();
  EXPECT_EQ(get<msg::MembersLoaded>(*members).result.error(), "members request: connection refused");
  FixedTransport broken = answering_with(200, "{oops");
  MessagePtr search = search_users("http://h", std::nullopt, "q", broken()).work();
  EXPECT_TRUE(get<msg::UserSearchResults>(*search).result.error().starts_with("user search json: "));
  FixedTransport refused = answering_with(500);
  MessagePtr removal = remove_board_member("http://h", std::nullopt, "b", "u", refused()).work();
  EXPECT_EQ(get<msg::ShareChangeDone>(*removal).result.error(), "remove member failed: HTTP 500 Internal Server Error");
  // Invite and role change send the same request, keys in byte order.
  FixedTransport ok = answering_with(201);
  // The returned messages are dropped; what counts is ok.sent, where both jobs record although
  // each ok() call makes a separate transport.
  invite_board_member("http://h", "tok", "b", "u1", "editor", ok()).work();
  change_member_role("http://h", "tok", "b", "u1", "editor", ok()).work();
  ASSERT_EQ(ok.sent->size(), 2u);
  EXPECT_EQ((*ok.sent)[0].json_body, R"({"role":"editor","user_id":"u1"})");
  EXPECT_EQ((*ok.sent)[0].url, (*ok.sent)[1].url);
  EXPECT_EQ((*ok.sent)[0].json_body, (*ok.sent)[1].json_body);
}

// The new id must be a string in a top-level object. Other fields are ignored whatever their type,
// so "owner_id":5 does no harm, while a numeric id, an array around the object and a null body all
// give "no id". The status is judged before the body, as the 409 row shows.
TEST(ProjectJobs, CreationAnswers) {
  const struct {
    long status;
    const char* body;
    std::optional<std::string> id;
    const char* error;
  } cases[] = {
      {201, R"({"id":"p1","name":"x","owner_id":5,"extra":[1]})", "p1", nullptr},
      {201, R"({"id":7})", std::nullopt, "create project: no id"},
      {201, R"([{"id":"p1"}])", std::nullopt, "create project: no id"},
      {201, "null", std::nullopt, "create project: no id"},
      {409, "{}", std::nullopt, "create project failed: HTTP 409 Conflict"},
  };
  for (const auto& c : cases) {
    FixedTransport fixed = answering_with(c.status, c.body);
    MessagePtr message = create_project("http://h", "tok", "n", fixed()).work();
    const auto& created = get<msg::ProjectCreated>(*message);
    if (c.error) {
      ASSERT_FALSE(created.result) << c.body;
      EXPECT_EQ(created.result.error(), c.error);
    } else {
      ASSERT_TRUE(created.result) << c.body;
      EXPECT_EQ(*created.result, *c.id);
    }
  }
  FixedTransport broken = answering_with(201, "<html>");
  MessagePtr message = create_project("http://h", "tok", "n", broken()).work();
  EXPECT_TRUE(get<msg::ProjectCreated>(*message).result.error().starts_with("create project json: "));
}

// 204 and every other 2xx status is success for the changes whose body is not read.
TEST(ProjectJobs, NoContentIsSuccess) {
  FixedTransport fixed = answering_with(204);
  const Job jobs[] = {rename_project("http://h", "t", "p", "n", fixed()), delete_project("http://h", "t", "p", fixed()),
                      toggle_project_favorite("http://h", "t", "p", fixed()),
                      delete_board("http://h", "t", "b", fixed())};
  for (const Job& job : jobs) {
    MessagePtr message = job.work();
    // The jobs answer with different message types, so one generic visitor reads the result of
    // whichever arrives. A message type without such a result counts as false, so a job answering
    // with the wrong kind of message fails the test.
    const bool ok = visit(
        [](const auto& m) {
          if constexpr (requires { m.result.has_value(); }) return m.result.has_value();
          return false;
        },
        *message);
    EXPECT_TRUE(ok) << job.name;
  }
}

// Only the last extension is cut, so "a.b.kavelo" gives "a.b". A name that is nothing but
// ".kavelo" counts as having no extension and is kept whole. The bytes FF FE are not valid UTF-8,
// so both names fall back to fixed ones.
TEST(BoardChangeJobs, BackupNamesFromThePath) {
  const struct {
    const char* path;
    const char* upload_name;
    const char* title;
  } cases[] = {
      {"/tmp/Q3 plan.kavelo", "Q3 plan.kavelo", "Q3 plan"},
      {"/tmp/.kavelo", ".kavelo", ".kavelo"},
      {"/tmp/a.b.kavelo", "a.b.kavelo", "a.b"},
      {"/tmp/plain", "plain", "plain"},
      {"/tmp/\xff\xfe.kavelo", "board.kavelo", "Импортированная доска"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backup_names(c.path), (BackupNames{c.upload_name, c.title})) << c.path;
  }
}

// Outer blanks are trimmed before the remaining separators and control characters turn into "_".
// That is why "x\ty\n" gives "x_y" and not "x_y_". A blank title leaves just the extension, and
// inner spaces stay.
TEST(BoardChangeJobs, ProposedBackupFileName) {
  const struct {
    const char* title;
    const char* name;
  } cases[] = {{"  Plan  ", "Plan.kavelo"}, {"   ", ".kavelo"}, {"a/b\\c", "a_b_c.kavelo"},
               {"x\ty\n", "x_y.kavelo"},     {"Доска 1", "Доска 1.kavelo"}};
  for (const auto& c : cases) EXPECT_EQ(backup_file_name(c.title), c.name) << c.title;
}

TEST(BoardChangeJobs, ExportKeepsTheBodyAndNamesFailures) {
  // The length is given because the data holds a zero byte; built from the literal alone, the
  // string would end after four bytes and the test would miss a cut-off body.
  const std::string bytes("PK\x03\x04\x00\xff", 6);
  FixedTransport fixed = answering_with(200, bytes);
  MessagePtr message = export_board("http://h/", std::nullopt, "b 1", "T", fixed()).work();
  const auto& exported = get<msg::BoardExported>(*message);
  ASSERT_TRUE(exported.result);
  EXPECT_EQ(std::string(exported.result->begin(), exported.result->end()), bytes);
  EXPECT_EQ((*fixed.sent)[0].url, "http://h/boards/b%201/export");
  EXPECT_TRUE((*fixed.sent)[0].headers.empty()) << "no token, no Authorization header";

  // An empty success body is a valid export of zero bytes, not a failure.
  FixedTransport empty = answering_with(204);
  MessagePtr nothing = export_board("http://h", "t", "b", "T", empty()).work();
  ASSERT_TRUE(get<msg::BoardExported>(*nothing).result);
  EXPECT_TRUE(get<msg::BoardExported>(*nothing).result->empty());

  // A transport failure reads "export: ..." and a bad status "export failed: ...". A redirect such
  // as 302 counts as a failure too.
  const struct {
    FixedTransport transport;
    const char* error;
  } failures[] = {{FixedTransport{std::unexpected(std::string("timed out"))}, "export: timed out"},
                  {answering_with(302), "export failed: HTTP 302 Found"},
                  {answering_with(401), "export failed: HTTP 401 Unauthorized"}};
  for (const auto& f : failures) {
    MessagePtr failed = export_board("http://h", "t", "b", "T", f.transport()).work();
    EXPECT_EQ(get<msg::BoardExported>(*failed).result.error(), f.error);
  }
}

TEST(BoardChangeJobs, ImportAnswers) {
  const struct {
    long status;
    const char* body;
    const char* error;
  } cases[] = {{201, R"({"id":"n1"})", nullptr},
               {201, R"({"id":1})", "import: response had no id"},
               {413, "", "import failed: HTTP 413 Payload Too Large"}};
  for (const auto& c : cases) {
    // The answer is read by a plain function, so no transport or file is needed. The title comes
    // from the caller, as the body supplies only the id.
    const auto result = board_imported_from_answer(ServiceAnswer{c.status, c.body}, "T");
    if (c.error) {
      ASSERT_FALSE(result) << c.body;
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(*result, (BoardRef{"n1", "T"}));
    }
  }
  EXPECT_EQ(board_imported_from_answer(std::unexpected(std::string("refused")), "T").error(), "import request: refused");
  EXPECT_TRUE(board_imported_from_answer(ServiceAnswer{200, "nope"}, "T").error().starts_with("import json: "));
}

}  // namespace
}  // namespace kavelo::app
