/*
 * Drives the local board service over HTTP and one WebSocket and checks the boards, members,
 * projects, statuses and tags it reports. SetUp starts a service on a manual clock, so the time of
 * a change can be compared as an exact string. Tests send requests with the owner's or the guest's
 * token, then read the lists again to see what a change or a refusal left behind. The restart
 * tests swap that service for one on a state folder: the running service is reset before the next
 * one starts on the same folder, and the last start is made without seeding, so what it reports
 * was stored.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <quillmere/utils/clock.hpp>

#include "local_service/service_fixture.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;

// Keeps the order of the list, so comparing the result with a vector checks the sorting as well as
// the contents. An item without a string "id" throws and so fails the test.
std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> ids;
  for (const auto& item : list) ids.push_back(item.at("id").get<std::string>());
  return ids;
}

class BoardRoutesTest : public ServiceTest {
 protected:
  // 2026-02-01T12:00:00.123Z, after the seeded boards
  quillmere::utils::ManualClock clock{1769947200123};

  // Starts without a state folder; the restart tests reset this service and start another with
  // one.
  void SetUp() override { start(options()); }

  // The service gets the address of the fixture's clock, not a copy, so clock.advance() in a test
  // moves the time of the service already running.
  local_service::Options options(std::optional<std::filesystem::path> state_dir = std::nullopt) {
    auto options = quick_service_options();
    options.state_dir = std::move(state_dir);
    options.clock = &clock;
    return options;
  }

  // Asks the service anew on every call, so two calls around a request show what it changed. A
  // refusal has no "boards" and makes at() throw, so it cannot pass for an empty list.
  json boards(const std::string& token) { return json::parse(call("GET", "/boards/all", token).body).at("boards"); }
};

TEST_F(BoardRoutesTest, ListsHoldTheBoardsOfAMemberAndTheProjectsOfTheirOwner) {
  const json owned = boards(owner_token);
  // Must stop the test on a mismatch, as owned[0] is read next.
  ASSERT_EQ(ids_of(owned), (std::vector<std::string>{"demo-welcome", "demo-empty"})) << "oldest first";
  // Compares the whole object, so a missing, additional or renamed field fails too; the order of
  // the keys does not matter.
  EXPECT_EQ(owned[0], json::parse(R"({"id": "demo-welcome", "title": "Добро пожаловать",
      "created_at": "2026-01-05T10:00:00Z", "updated_at": "2026-01-05T10:00:00Z", "project_id": "demo-project",
      "owner_id": "demo-user",
      "owner_username": "demo", "visibility": "private", "is_favorite": false})"));
  EXPECT_EQ(ids_of(boards(guest_token)), std::vector<std::string>{"demo-welcome"}) << "a member sees only their boards";

  const auto projects = call("GET", "/projects", owner_token);
  ASSERT_EQ(projects.status, 200);
  EXPECT_EQ(json::parse(projects.body), json::parse(R"({"projects": [{"id": "demo-project", "name": "Демо-проект",
      "created_at": "2026-01-05T09:00:00Z", "is_favorite": false}]})"));
  // The guest is a member of demo-welcome, which lies in demo-project, yet gets no projects:
  // sharing a board does not list its project.
  EXPECT_EQ(json::parse(call("GET", "/projects", guest_token).body), json::parse(R"({"projects": []})"));

  // A missing token and an unknown one must get the same answer on both lists.
  for (const char* path : {"/boards/all", "/projects"}) {
    EXPECT_EQ(call("GET", path, "").status, 401) << path;
    EXPECT_EQ(call("GET", path, "not-a-token").status, 401) << path;
  }
}

// The list's "updated_at" is the board's last change: a rename and an edit each move it, a read does not.
TEST_F(BoardRoutesTest, TheListedChangeTimeFollowsRenamesAndEdits) {
  // The list runs from the oldest board, so entry 0 stays demo-welcome however often it is
  // changed.
  const auto changed_at = [&] { return boards(owner_token).at(0).at("updated_at").get<std::string>(); };
  ASSERT_EQ(changed_at(), "2026-01-05T10:00:00Z") << "unchanged since creation";
  ASSERT_EQ(call("PATCH", "/boards/demo-welcome", owner_token, R"({"title":"Новое"})").status, 200);
  // The clock stands at 12:00:00.123; the listed time has whole seconds, so the fraction is
  // dropped.
  EXPECT_EQ(changed_at(), "2026-02-01T12:00:00Z");

  // Without this step a read that wrongly counted as a change would give the same 12:00:00 and go
  // unnoticed. The edit below also needs the new hour to be told from the rename.
  clock.advance(std::chrono::hours(1));
  ASSERT_EQ(call("GET", "/boards/demo-welcome", owner_token).status, 200);
  EXPECT_EQ(changed_at(), "2026-02-01T12:00:00Z") << "reading changes nothing";
  auto socket = WireSocket::connect(service->port(), "/api/v1/boards/demo-welcome/ws?session_id=s1&display_name=A",
                                    owner_token);
  ASSERT_TRUE(socket);
  // The commit has one action whose forward and inverse lists are both empty; even so it counts as
  // an edit and moves the change time.
  socket->send_text(json{{"type", "commit"},
                         {"event_type", "world_commit"},
                         {"client_event_id", "s1:1"},
                         {"payload", {{"actions", json::array({{{"forward", json::array()}, {"inverse", json::array()}}})},
                                      {"client_event_id", "s1:1"}}}}
                        .dump());
  // Waits until the service has sent the commit back. Reading the list straight after sending
  // could overtake the edit and still show 12:00:00.
  ASSERT_TRUE(socket->read_type("commit"));
  EXPECT_EQ(changed_at(), "2026-02-01T13:00:00Z");
  EXPECT_EQ(boards(owner_token).at(0).at("created_at"), "2026-01-05T10:00:00Z");
}

TEST_F(BoardRoutesTest, ACreatedBoardBelongsToItsCreatorAlone) {
  // The guest creates this one without a project, which is written as an empty project_id.
  const auto created = call("POST", "/boards", guest_token, R"({"project_id":"","title":"Идеи","visibility":"public"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const json board = json::parse(created.body);
  ASSERT_TRUE(board["id"].is_string());
  const std::string id = board["id"];
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(board["title"], "Идеи");
  EXPECT_EQ(board["owner_id"], "demo-guest");
  EXPECT_EQ(board["owner_username"], "guest");
  EXPECT_EQ(board["project_id"], "");
  EXPECT_EQ(board["visibility"], "public");
  EXPECT_EQ(board["created_at"], "2026-02-01T12:00:00Z");

  // The list entry must equal the creation answer field by field. It comes last because the clock
  // stands in February while the seeded boards date from January.
  EXPECT_EQ(boards(guest_token).back(), board);
  EXPECT_EQ(call("GET", "/boards/" + id, guest_token).status, 200);
  EXPECT_EQ(call("GET", "/boards/" + id, owner_token).status, 403) << "nobody else is a member";
  const json members = json::parse(call("GET", "/boards/" + id + "/members", guest_token).body);
  // Guards members[0] below; one entry also shows that the creator was added and nobody else.
  ASSERT_EQ(members.size(), 1U);
  EXPECT_EQ(members[0]["role"], "owner");

  // An empty title is accepted here, whereas leaving the title out is refused with 400 in the next
  // test.
  const auto in_project =
      call("POST", "/boards", owner_token, R"({"project_id":"demo-project","title":"","visibility":"private"})");
  ASSERT_EQ(in_project.status, 201) << in_project.body;
  // The clock has not moved between the two creations, so an id made from the time alone would
  // repeat here.
  EXPECT_NE(json::parse(in_project.body)["id"], id);
  EXPECT_EQ(boards(owner_token).back()["project_id"], "demo-project");
}

// Runs through a table of bad requests: 401 for a missing token, 400 for a body of the wrong form,
// 404 for a project the caller cannot use. The lists are counted once at the end, so a board left
// behind by any of the cases shows up there.
TEST_F(BoardRoutesTest, RefusedCreationsLeaveNoBoardBehind) {
  struct Case {
    const char* name;
    std::string token;
    std::string body;
    int status;
  };
  // The last two cases share the status 404: a project of someone else is answered like one that
  // does not exist, so the status does not give it away.
  const Case cases[] = {
      {"no token", "", R"({"project_id":"","title":"x","visibility":"private"})", 401},
      {"not json", owner_token, R"({"project_id":)", 400},
      {"not an object", owner_token, R"(["x"])", 400},
      {"no title", owner_token, R"({"project_id":"","visibility":"private"})", 400},
      {"numeric project", owner_token, R"({"project_id":7,"title":"x","visibility":"private"})", 400},
      {"unknown visibility", owner_token, R"({"project_id":"","title":"x","visibility":"secret"})", 400},
      {"unknown project", owner_token, R"({"project_id":"nope","title":"x","visibility":"private"})", 404},
      {"another's project", guest_token, R"({"project_id":"demo-project","title":"x","visibility":"private"})", 404},
  };
  for (const Case& c : cases) {
    // Adds the name of the case to failure messages, since all cases fail on the same lines.
    SCOPED_TRACE(c.name);
    const auto refused = call("POST", "/boards", c.token, c.body);
    EXPECT_EQ(refused.status, c.status);
    // A missing "error" reads as null here, so the check fails without throwing and the remaining
    // cases still run.
    EXPECT_TRUE(json::parse(refused.body)["error"].is_string());
  }
  // The seeded counts: demo-welcome and demo-empty for the owner, demo-welcome for the guest.
  EXPECT_EQ(boards(owner_token).size(), 2U);
  EXPECT_EQ(boards(guest_token).size(), 1U);
}

// The archive's version must be the number 1; a version of another type is refused like a wrong one, and the
// service goes on answering.
TEST_F(BoardRoutesTest, ImportRefusesAnArchiveWithoutVersionOne) {
  const std::string boundary = "----kavelo-import-boundary";
  // Builds a multipart form with two parts, the project id and the archive as a file. A blank line
  // ends the headers of a part, each delimiter is "--" plus the boundary, and the last one has a
  // further "--" at its end; the Content-Type header below names the boundary without these
  // dashes.
  const auto import_body = [&](const std::string& archive) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"project_id\"\r\n\r\ndemo-project\r\n--" +
           boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"board.json\"\r\n" +
           "Content-Type: application/json\r\n\r\n" + archive + "\r\n--" + boundary + "--\r\n";
  };
  // Each archive is valid JSON, so the refusal comes from the version and not from a parse error.
  const std::pair<const char*, const char*> cases[] = {
      {"VersionAsText", R"({"kavelo_board_archive":"1"})"},
      {"VersionAsObject", R"({"kavelo_board_archive":{"v":1}})"},
      {"VersionTwo", R"({"kavelo_board_archive":2})"},
      {"NoVersion", R"({"title":"x"})"},
  };
  for (const auto& [name, archive] : cases) {
    SCOPED_TRACE(name);
    const auto refused = call("POST", "/boards/import", owner_token, import_body(archive),
                              {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    EXPECT_EQ(refused.status, 400);
    // The same message in all four cases shows that a version of the wrong type takes the ordinary
    // refusal and not some general error.
    EXPECT_EQ(json::parse(refused.body)["error"], "not a board archive");
  }
  EXPECT_EQ(boards(owner_token).size(), 2U);
}

TEST_F(BoardRoutesTest, CreatedBoardsAndProjectsOutliveARestart) {
  const auto folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service_board_routes";
  // The folder has a fixed name, so boards from an earlier run would otherwise be loaded and upset
  // the lists.
  std::filesystem::remove_all(folder);
  // Lets go of the service from SetUp, which has no state folder, before one with a folder takes
  // its place.
  service.reset();
  start(options(folder));
  const auto created =
      call("POST", "/boards", owner_token, R"({"project_id":"demo-project","title":"Живёт","visibility":"private"})");
  ASSERT_EQ(created.status, 201);
  // The first service has to be gone before another opens the same folder; this also proves the
  // board was written out and not just held in memory.
  service.reset();

  // Without a new seed: everything comes back from the state folder.
  auto restarted = local_service::Service::start(options(folder));
  // start() gives either a service or an error, so this must hold before the result is
  // dereferenced.
  ASSERT_TRUE(restarted) << restarted.error();
  service = std::move(*restarted);
  owner_token = *service->issue_token("demo-user");
  // Equal to the answer given before the restart, so the id, the times and the project were all
  // kept.
  EXPECT_EQ(boards(owner_token).back(), json::parse(created.body));
  EXPECT_EQ(ids_of(json::parse(call("GET", "/projects", owner_token).body)["projects"]),
            std::vector<std::string>{"demo-project"});
}

// Only the owner deletes a board, sets its link or removes members; a deleted board and the changes to
// projects and favourites are kept across a restart.
TEST_F(BoardRoutesTest, HomeChangesFollowTheRolesAndOutliveARestart) {
  const auto folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "local_service_home_changes";
  std::filesystem::remove_all(folder);
  service.reset();
  start(options(folder));
  // The guest is an editor of demo-welcome: enough to change its contents, not to delete it or, as
  // the next line shows, to set its link.
  EXPECT_EQ(call("DELETE", "/boards/demo-welcome", guest_token).status, 403) << "an editor cannot delete";
  EXPECT_EQ(call("PATCH", "/boards/demo-welcome", guest_token, R"({"link_access":"editor"})").status, 403);
  // "public" is a visibility, not a link access, so even the owner gets 400 for it.
  EXPECT_EQ(call("PATCH", "/boards/demo-welcome", owner_token, R"({"link_access":"public"})").status, 400);
  EXPECT_EQ(call("PATCH", "/boards/demo-welcome", owner_token, R"({"link_access":"viewer"})").status, 200);
  // The owner asks to remove themselves, which would leave the board without an owner.
  EXPECT_EQ(call("DELETE", "/boards/demo-welcome/members", owner_token, R"({"user_id":"demo-user"})").status, 400)
      << "the owner stays";
  EXPECT_EQ(call("POST", "/boards/demo-welcome/favorite", guest_token).status, 204);
  EXPECT_EQ(call("DELETE", "/boards/demo-empty", owner_token).status, 204);
  EXPECT_EQ(call("GET", "/boards/demo-empty", owner_token).status, 404);
  const auto project = call("POST", "/projects", owner_token, R"({"name":"Второй"})");
  ASSERT_EQ(project.status, 201);
  const std::string project_id = json::parse(project.body)["id"];
  EXPECT_EQ(call("POST", "/projects/" + project_id + "/favorite", owner_token).status, 204);
  EXPECT_EQ(call("DELETE", "/projects/demo-project", guest_token).status, 404) << "not the guest's project";
  // demo-welcome belongs to this project. The list after the restart still has the board, so
  // deleting a project does not delete its boards.
  EXPECT_EQ(call("DELETE", "/projects/demo-project", owner_token).status, 204);
  service.reset();

  auto restarted = local_service::Service::start(options(folder));
  ASSERT_TRUE(restarted) << restarted.error();
  service = std::move(*restarted);
  owner_token = *service->issue_token("demo-user");
  guest_token = *service->issue_token("demo-guest");
  // demo-empty stays deleted: the restart does not bring seeded boards back.
  EXPECT_EQ(ids_of(boards(owner_token)), std::vector<std::string>{"demo-welcome"});
  EXPECT_EQ(boards(guest_token)[0]["is_favorite"], true);
  EXPECT_EQ(boards(owner_token)[0]["is_favorite"], false) << "a favourite is the user's own";
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome", guest_token).body)["link_access"], "viewer");
  const json projects = json::parse(call("GET", "/projects", owner_token).body)["projects"];
  // One id is left: the deleted demo-project is gone and the new project, with its favourite mark,
  // is kept.
  ASSERT_EQ(ids_of(projects), std::vector<std::string>{project_id});
  EXPECT_EQ(projects[0]["is_favorite"], true);
}

// The statuses and tags of a project belong to every member of its boards: members read them, the owner
// and the editors change them, a viewer only reads, and anyone else does not learn that the project exists.
TEST_F(BoardRoutesTest, AProjectsStatusesAndTagsAreReadByItsBoardsMembersAndChangedByItsEditors) {
  // Seeds the running service a second time, which adds two users and leaves the earlier boards
  // and projects in place.
  ASSERT_TRUE(service->seed(json::parse(R"({"users": [
      {"id": "demo-viewer", "email": "viewer@kavelo.local", "password": "v", "username": "viewer"},
      {"id": "demo-stranger", "email": "stranger@kavelo.local", "password": "s", "username": "stranger"}]})")));
  // Being a viewer of this one board is the viewer's whole link to demo-project; the end of the
  // test removes it again.
  ASSERT_EQ(call("POST", "/boards/demo-welcome/members", owner_token, R"({"user_id":"demo-viewer","role":"viewer"})").status,
            200);
  const std::string viewer_token = *service->issue_token("demo-viewer");
  const std::string stranger_token = *service->issue_token("demo-stranger");

  // Arrays compare in order, so the labels must come back in this sequence.
  const json statuses = json::parse(R"([{"id": "demo-status-todo", "label": "Сделать", "color": "#94A3B8"},
      {"id": "demo-status-progress", "label": "В работе", "color": "#3B82F6"},
      {"id": "demo-status-done", "label": "Готово", "color": "#22C55E"}])");
  const json tags = json::parse(R"([{"id": "demo-tag-design", "label": "Дизайн", "color": "#A855F7"},
      {"id": "demo-tag-backend", "label": "Бэкенд", "color": "#14B8A6"}])");
  for (const auto& [who, token] : {std::pair{"owner", owner_token}, std::pair{"editor", guest_token},
                                   std::pair{"viewer", viewer_token}}) {
    const auto listed = call("GET", "/projects/demo-project/statuses", token);
    ASSERT_EQ(listed.status, 200) << who;
    EXPECT_EQ(json::parse(listed.body), statuses) << who;
    EXPECT_EQ(json::parse(call("GET", "/projects/demo-project/tags", token).body), tags) << who;
  }

  const auto created = call("POST", "/projects/demo-project/tags", guest_token, R"({"label":"Срочно","color":"#EF4444"})");
  ASSERT_EQ(created.status, 201) << "an editor of a board of the project";
  const std::string id = json::parse(created.body).at("id");
  EXPECT_EQ(call("PATCH", "/projects/demo-project/tags/" + id, guest_token, R"({"color":"#F97316"})").status, 200);

  struct Refused {
    const char* who;
    // A reference, so the token it is bound to must outlive the struct; both are locals of the
    // test.
    const std::string& token;
    int status;
  };
  // The viewer may read the labels and so knows the project: 403. The stranger gets 404, the same
  // as for a project that does not exist.
  for (const Refused& refused : {Refused{"a viewer", viewer_token, 403}, Refused{"a stranger", stranger_token, 404}}) {
    EXPECT_EQ(call("POST", "/projects/demo-project/statuses", refused.token, R"({"label":"x","color":"#000000"})").status,
              refused.status) << refused.who;
    EXPECT_EQ(call("PATCH", "/projects/demo-project/tags/" + id, refused.token, R"({"label":"x"})").status,
              refused.status) << refused.who;
    EXPECT_EQ(call("DELETE", "/projects/demo-project/tags/" + id, refused.token).status, refused.status) << refused.who;
  }
  EXPECT_EQ(call("GET", "/projects/demo-project/tags", stranger_token).status, 404);
  EXPECT_EQ(call("GET", "/projects/no-such-project/tags", owner_token).status, 404);
  // An empty label is refused although the owner may add tags, unlike an empty board title.
  EXPECT_EQ(call("POST", "/projects/demo-project/tags", owner_token, R"({"label":"","color":"#000000"})").status, 400);
  EXPECT_EQ(call("PATCH", "/projects/demo-project/tags/none", owner_token, R"({"label":"x"})").status, 404);
  EXPECT_EQ(call("DELETE", "/projects/demo-project/statuses/none", guest_token).status, 404);
  // The PATCH by the editor gave a colour alone, so "Срочно" must still be there beside the new
  // "#F97316". back() works because a new tag is added at the end.
  EXPECT_EQ(json::parse(call("GET", "/projects/demo-project/tags", viewer_token).body).back(),
            (json{{"id", id}, {"label", "Срочно"}, {"color", "#F97316"}}))
      << "the refused changes changed nothing";

  EXPECT_EQ(call("DELETE", "/projects/demo-project/tags/" + id, guest_token).status, 204);
  EXPECT_EQ(json::parse(call("GET", "/projects/demo-project/tags", owner_token).body), tags);
  // A member who leaves the project's boards loses its labels.
  ASSERT_EQ(call("DELETE", "/boards/demo-welcome/members", owner_token, R"({"user_id":"demo-viewer"})").status, 204);
  // The former viewer now gets the stranger's 404: access is worked out from the present members,
  // not remembered by the token.
  EXPECT_EQ(call("GET", "/projects/demo-project/tags", viewer_token).status, 404);
}

// A single board answers null for no project, where the creation answer has an empty string. at()
// throws on a missing key, so the null must really be in the answer.
TEST_F(BoardRoutesTest, ABoardOfNoProjectNamesNone) {
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-empty", owner_token).body).at("project_id"), nullptr);
  EXPECT_EQ(json::parse(call("GET", "/boards/demo-welcome", guest_token).body).at("project_id"), "demo-project");
}

}  // namespace
}  // namespace kavelo::testing
