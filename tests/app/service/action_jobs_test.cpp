/*
 * Runs service jobs on the spot by calling work() and checks the message that comes back, so a
 * failure appears as message content, a warning line or both. The icon jobs get a fake fetcher.
 * The REST jobs use either a scripted transport that replays queued answers, or a real transport
 * to the local test service, whose recorded requests are then inspected. Forced answers and log
 * captures have to be set up before the job runs, because work() does the whole exchange before it
 * returns.
 */
#include "kavelo/app/service/action_jobs.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/rest_transport.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
using local_service::ForcedAnswer;
using nlohmann::json;
using quillmere::utils::FetchResult;

// The fetcher owns its copy of the result and can be called repeatedly with the same outcome. It
// keeps only the raw pointer to asked, so that vector must outlive the fetcher; a null pointer
// means the URLs are not recorded.
quillmere::utils::AssetFetcher answering(FetchResult result, std::vector<std::string>* asked = nullptr) {
  return [result = std::move(result), asked](const std::string& url) {
    if (asked) asked->push_back(url);
    return result;
  };
}

// Copies the text byte for byte, so a Cyrillic name arrives as its UTF-8 encoding, just as a
// response body would.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Only status and body are set, and the rest of the answer keeps its defaults. Leaving out the
// body gives an empty one, which is also not valid JSON.
ForcedAnswer forced(int status, std::string body = {}) {
  ForcedAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// The names are all or nothing: one element that is not text empties the whole list, so ["a", 2]
// gives no names rather than just "a".
TEST(IconManifestTask, ReadsOnlyAnArrayOfNames) {
  struct Case {
    const char* name;
    FetchResult body;
    std::vector<std::string> names;
    // A body that decodes as text but has the wrong shape is dropped silently; only a failed fetch
    // or undecodable bytes cost a warning.
    std::size_t warnings;
  };
  // In the case that is not UTF-8, 0xC3 opens a two-byte sequence, but 0x28 is an ordinary "(" and
  // no continuation byte, so decoding fails before any JSON is looked at.
  const Case cases[] = {
      {"array", bytes_of(R"(["a", "стрелка"])"), {"a", "стрелка"}, 0},
      {"white space around", bytes_of(" \n[\"a\",\"b\"]\t\r\n "), {"a", "b"}, 0},
      {"empty array", bytes_of("[]"), {}, 0},
      {"object", bytes_of(R"({"names": ["a"]})"), {}, 0},
      {"array with trailing junk", bytes_of(R"(["a","b"] x)"), {}, 0},
      {"a name that is not text", bytes_of(R"(["a", 2])"), {}, 0},
      {"not UTF-8", Bytes{'[', '"', 0xC3, 0x28, '"', ']'}, {}, 1},
      {"failed fetch", std::unexpected(std::string("HTTP error: 404 Not Found")), {}, 1},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the warning count from including lines of the cases before
    // it.
    kavelo::testing::LogCapture log("warn");
    const Job job = icon_manifest_task("https://a/assets/svg/manifest.json", true, answering(c.body));
    const MessagePtr message = job.work();
    // This reference points into the message, so the message has to stay in a named variable while
    // loaded is used.
    const auto& loaded = get<msg::IconManifestLoaded>(*message);
    EXPECT_EQ(loaded.names, c.names) << c.name;
    // The emoji flag has to come back on failures too, since it is what tells the receiver which
    // of the two manifests was answered.
    EXPECT_TRUE(loaded.emoji) << c.name;
    EXPECT_EQ(log.lines().size(), c.warnings) << c.name;
  }
  // 0xFF cannot occur anywhere in UTF-8, so this single byte is enough to reach the decode error
  // and check its wording.
  kavelo::testing::LogCapture log("warn");
  (void)icon_manifest_task("u", false, answering(Bytes{0xFF}, nullptr)).work();
  ASSERT_EQ(log.lines().size(), 1u);
  // Only the start is compared, which leaves the decoder free to word the detail after the colon
  // in its own way.
  EXPECT_TRUE(log.lines()[0].starts_with("warning kavelo::actions: svg manifest fetch failed: UTF-8 decode error: "))
      << log.lines()[0];
}

// The receiver learns about a failed icon through empty bytes under the requested name, so it can
// still match the answer to its request.
TEST(IconSvgTask, AFailedFetchStillAnswersWithEmptyBytes) {
  std::vector<std::string> asked;
  // The URL is already percent-encoded while the name is plain text. The job takes both as given
  // and does not derive one from the other.
  const Job failed = icon_svg_task("https://a/x%20y.svg", "x y", false, answering(std::unexpected(std::string("no")), &asked));
  const MessagePtr message = failed.work();
  const auto& loaded = get<msg::IconSvgLoaded>(*message);
  EXPECT_EQ(loaded.name, "x y");
  EXPECT_TRUE(loaded.svg.empty());
  EXPECT_FALSE(loaded.emoji);
  // The list holds exactly one URL, which shows that a failed fetch is not retried and that %20 is
  // not encoded a second time.
  EXPECT_EQ(asked, std::vector<std::string>{"https://a/x%20y.svg"});
  const MessagePtr fetched = icon_svg_task("u", "n", true, answering(bytes_of("<svg/>"))).work();
  EXPECT_EQ(get<msg::IconSvgLoaded>(*fetched).svg, bytes_of("<svg/>"));
}

// Adds a scratch folder to the service fixture. The folder is made on the first call of folder(),
// so tests that write no files create nothing on disk.
class ActionJobsTest : public kavelo::testing::ServiceTest {
 protected:
  // remove_all treats a path that does not exist as nothing to do, so this also works for tests
  // that never called folder().
  void TearDown() override { fs::remove_all(folder_); }
  std::string base() const { return service->api_base(); }
  ServiceTransport transport() const { return rest_transport(base()); }
  fs::path folder() {
    fs::create_directories(folder_);
    return folder_;
  }

 private:
  // The process id keeps test processes running at the same time from deleting each other's
  // folder.
  fs::path folder_ = fs::temp_directory_path() / ("kavelo-actions-" + std::to_string(::getpid()));
};

TEST_F(ActionJobsTest, PreferencesSaveSendsBothListsAndYieldsTick) {
  kavelo::testing::LogCapture log("warn");
  // The first list is stored as "recent" and the second as "custom". Both have the same type, so
  // swapping the arguments would compile and only the stored record would show it.
  const MessagePtr saved =
      save_colour_preferences_task(base(), owner_token, {"#FF0000", "#00FF00"}, {"#123456"}, transport()).work();
  EXPECT_TRUE(holds_alternative<msg::Tick>(*saved));
  EXPECT_TRUE(log.lines().empty());
  // Reading the preferences back through the service proves that they were stored, which the Tick
  // alone does not, because a refused save yields Tick as well.
  const auto stored = call("GET", "/users/current/preferences", owner_token);
  EXPECT_EQ(json::parse(stored.body), (json{{"recent", {"#FF0000", "#00FF00"}}, {"custom", {"#123456"}}}));
}

TEST_F(ActionJobsTest, ARefusedPreferencesSaveLogsAndStillYieldsTick) {
  kavelo::testing::LogCapture log("warn");
  // Both lists are empty here, yet a request is still sent: the 401 in the log can only come from
  // the service.
  const MessagePtr refused = save_colour_preferences_task(base(), "not-a-token", {}, {}, transport()).work();
  EXPECT_TRUE(holds_alternative<msg::Tick>(*refused));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::actions: preferences patch failed: HTTP 401 Unauthorized"});

  // The second capture has its own list, so the line from the refused save above does not count
  // towards the size checked below.
  kavelo::testing::LogCapture unreachable_log("warn");
  // This relies on nothing listening on that loopback port, so the connection fails and there is
  // no HTTP status to report. The log text then has "preferences patch: " instead of "preferences
  // patch failed: HTTP ...".
  const MessagePtr unreachable =
      save_colour_preferences_task("http://127.0.0.1:9/api/v1", owner_token, {}, {}, rest_transport("http://127.0.0.1:9")).work();
  EXPECT_TRUE(holds_alternative<msg::Tick>(*unreachable));
  ASSERT_EQ(unreachable_log.lines().size(), 1u);
  EXPECT_TRUE(unreachable_log.lines()[0].starts_with("warning kavelo::actions: preferences patch: ")) << unreachable_log.lines()[0];
}

TEST_F(ActionJobsTest, ParticipationAnswersWithTheVoteOrTheErrorText) {
  // An answer needs a running vote: the owner starts one, and is its first participant.
  ASSERT_EQ(call("POST", "/boards/demo-welcome/voting", owner_token,
                 R"({"candidateIds": ["11", "12"], "votesPerParticipant": 1, "minutes": 5, "anonymous": true})")
                .status,
            200);
  // The guest joins after the owner, which is why the guest's entry is looked for at index 1 of
  // the participants below.
  const MessagePtr joined = voting_participation_task(base(), guest_token, "demo-welcome", "joined", transport()).work();
  const auto& result = get<msg::VotingLoaded>(*joined).result;
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->get()["participants"][1],
            json::parse(R"({"userId": "demo-guest", "name": "Гость", "status": "joined", "done": false})"));
  EXPECT_EQ(result->get()["myStatus"], "joined");
  // Taken as a copy right after the job, before later calls add records of their own behind it.
  const auto sent = service->requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/api/v1/boards/demo-welcome/voting/participation");
  EXPECT_EQ(json::parse(sent.body), (json{{"status", "joined"}}));

  // The forced answer is keyed by method and route pattern, with {id} in place of the board's real
  // id.
  ASSERT_TRUE(service->force("POST /boards/{id}/voting/participation", forced(500, "oops")));
  const MessagePtr failed = voting_participation_task(base(), guest_token, "demo-welcome", "declined", transport()).work();
  // The error names the status but leaves out the body "oops", unlike the image export, which
  // appends the body to its error.
  EXPECT_EQ(get<msg::VotingLoaded>(*failed).result,
            Outcome<JsonValue>(std::unexpected(std::string("voting participation failed: HTTP 500 Internal Server Error"))));

  // A 200 with an unreadable body is still an error, and its "json: " prefix tells it apart from a
  // refusal by status.
  ASSERT_TRUE(service->force("POST /boards/{id}/voting/participation", forced(200, "not json")));
  const MessagePtr garbled = voting_participation_task(base(), guest_token, "demo-welcome", "joined", transport()).work();
  const auto& garbled_result = get<msg::VotingLoaded>(*garbled).result;
  ASSERT_FALSE(garbled_result);
  EXPECT_TRUE(garbled_result.error().starts_with("voting participation json: ")) << garbled_result.error();
}

// Covers the URL on its own first, then a whole export that ends with a file on disk.
TEST_F(ActionJobsTest, ExportWritesTheRenderingAndCarriesThePixelLimitOnlyWhenGiven) {
  // The trailing slash of the base is absorbed and the space in the id becomes %20. Without a
  // limit the max_px parameter is left out altogether, not sent empty.
  EXPECT_EQ(export_image_url("http://h/api/v1/", "b 1", "png", std::nullopt), "http://h/api/v1/boards/b%201/export/image?format=png");
  EXPECT_EQ(export_image_url("http://h/api/v1", "b", "jpeg", 2048), "http://h/api/v1/boards/b/export/image?format=jpeg&max_px=2048");

  const fs::path target = folder() / "board.png";
  const MessagePtr done = export_board_image_task(base(), owner_token, "demo-welcome", target, "png", 2048, transport()).work();
  // On success the result carries the path of the written file, not its contents.
  EXPECT_EQ(get<msg::ImageExported>(*done).result, Outcome<std::string>(target.string()));
  std::ifstream written(target, std::ios::binary);
  // The local service renders an export as a line of text naming the board, format and limit, so
  // comparing the file contents also checks which parameters reached it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "export demo-welcome png max_px=2048");
  EXPECT_EQ(service->requests().back().query, "format=png&max_px=2048");
}

TEST_F(ActionJobsTest, ExportFailuresLeaveTheFileAlone) {
  const fs::path target = folder() / "kept.pdf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the job runs.
  std::ofstream(target) << "old";
  ASSERT_TRUE(service->force("GET /boards/{id}/export/image", forced(404, "no such board")));
  const MessagePtr refused = export_board_image_task(base(), owner_token, "demo-welcome", target, "pdf", std::nullopt, transport()).work();
  // For an export the response body follows the status text, so the reason given by the service
  // reaches the user.
  EXPECT_EQ(get<msg::ImageExported>(*refused).result,
            Outcome<std::string>(std::unexpected(std::string("export failed: export failed: HTTP 404 Not Found no such board"))));
  std::ifstream kept(target);
  // The old contents survive only if the status is checked before the target is opened for
  // writing, since opening it would truncate it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

  // The "missing" folder is deliberately not created. The job does not create parent folders, so
  // opening the target fails and the system's error text ends up in the result.
  const MessagePtr unwritable = export_board_image_task(base(), owner_token, "demo-welcome", folder() / "missing" / "x.svg",
                                                        "svg", std::nullopt, transport()).work();
  EXPECT_EQ(get<msg::ImageExported>(*unwritable).result,
            Outcome<std::string>(std::unexpected(std::string("write failed: No such file or directory"))));
}

// The media jobs against a scripted service: the presign answer is whatever the test says.
struct ScriptedService {
  // The transport holds a pointer to this object, so the object must outlive every job built with
  // it. Each request is recorded before an answer is chosen, so requests that get no answer are
  // counted too.
  ServiceTransport transport() {
    return [this](const ServiceRequest& request) -> std::expected<ServiceAnswer, std::string> {
      requests.push_back(request);
      // An exhausted queue behaves like an unreachable service. Tests use this by queueing fewer
      // answers than the job sends requests.
      if (answers.empty()) return std::unexpected(std::string("no answer"));
      auto answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
  }
  // Answers are used from the front, one per request, whatever the URL. They must therefore be
  // queued in the order in which the job asks.
  std::vector<std::expected<ServiceAnswer, std::string>> answers;
  std::vector<ServiceRequest> requests;
};

// Two answers are queued for three updates: the first succeeds, the second is refused with 409,
// and the third finds the queue empty.
TEST(TaskLabelJobs, UpdateSendsOnlyTheChangedFieldsAndReportsFailures) {
  ScriptedService service;
  service.answers.push_back(ServiceAnswer{200, "{}"});
  service.answers.push_back(ServiceAnswer{409, "{}"});
  const MessagePtr colour_only =
      update_task_label_task("http://h/api/v1", "tok", "p-1", "status", "s 1", std::nullopt, "#22C55E", service.transport()).work();
  EXPECT_TRUE(get<msg::TaskLabelsChanged>(*colour_only).result);
  ASSERT_EQ(service.requests.size(), 1u);
  EXPECT_EQ(service.requests[0].method, "PATCH");
  // The kind "status" selects the path part "statuses" and "tag" selects "tags". The space in the
  // id "s 1" is encoded as %20.
  EXPECT_EQ(service.requests[0].url, "http://h/api/v1/projects/p-1/statuses/s%201");
  // The label was nullopt, so its key is missing from the body. Sending it as null or empty could
  // be taken as a request to change the name.
  EXPECT_EQ(json::parse(*service.requests[0].json_body), (json{{"color", "#22C55E"}}));

  const MessagePtr refused =
      update_task_label_task("http://h/api/v1", "tok", "p-1", "tag", "t-1", "Срочно", std::nullopt, service.transport()).work();
  EXPECT_EQ(service.requests[1].url, "http://h/api/v1/projects/p-1/tags/t-1");
  EXPECT_EQ(json::parse(*service.requests[1].json_body), (json{{"label", "Срочно"}}));
  // The error names the kind and the HTTP status; the body "{}" plays no part in it.
  EXPECT_EQ(get<msg::TaskLabelsChanged>(*refused).result,
            Done(std::unexpected(std::string("update tag failed: HTTP 409 Conflict"))));

  const MessagePtr unreachable =
      update_task_label_task("http://h/api/v1", "tok", "p-1", "status", "s", "x", std::nullopt, service.transport()).work();
  // Without an HTTP answer the text reads "request: " followed by the transport's error, so it can
  // be told from "failed: HTTP ...".
  EXPECT_EQ(get<msg::TaskLabelsChanged>(*unreachable).result,
            Done(std::unexpected(std::string("update status request: no answer"))));
}

// The project id is known only once the board has been read, so the board request has to come
// first. Statuses are asked for before tags, and the queued answers follow that order.
TEST(TaskLabelJobs, MetaReadsTheBoardsProjectThenItsLists) {
  ScriptedService service;
  service.answers.push_back(ServiceAnswer{200, R"({"id": "b-1", "project_id": "p-9"})"});
  service.answers.push_back(ServiceAnswer{200, R"([{"id": "s1", "label": "Готово", "color": "#22C55E"}])"});
  service.answers.push_back(ServiceAnswer{200, R"([{"id": "t1", "label": "UI"}])"});
  const MessagePtr loaded = fetch_task_card_meta("http://h/api/v1", "tok", "b-1", service.transport()).work();
  const auto& meta = get<msg::TaskCardMetaLoaded>(*loaded);
  EXPECT_EQ(meta.board_id, "b-1");
  // The tag was sent without a colour and gets the fallback #64748B, while the status keeps the
  // colour it came with.
  EXPECT_EQ(meta.meta, (TaskCardMeta{"p-9", {TaskLabel{"s1", "Готово", "#22C55E"}}, {TaskLabel{"t1", "UI", "#64748B"}}}));
  ASSERT_EQ(service.requests.size(), 3u);
  EXPECT_EQ(service.requests[1].url, "http://h/api/v1/projects/p-9/statuses");
  EXPECT_EQ(service.requests[2].url, "http://h/api/v1/projects/p-9/tags");

  // An empty project id counts as no project: the job stops after one request and reports nullopt
  // rather than a meta with empty lists.
  ScriptedService no_project;
  no_project.answers.push_back(ServiceAnswer{200, R"({"id": "b-1", "project_id": ""})"});
  const MessagePtr none = fetch_task_card_meta("http://h/api/v1", "tok", "b-1", no_project.transport()).work();
  EXPECT_EQ(get<msg::TaskCardMetaLoaded>(*none).meta, std::nullopt);
  EXPECT_EQ(no_project.requests.size(), 1u);

  // Only the board and the statuses have answers, so the third request, for the tags, fails. The
  // base "h" is no real address, which does not matter because the scripted transport never opens
  // a connection.
  ScriptedService unreachable_tags;
  unreachable_tags.answers.push_back(ServiceAnswer{200, R"({"project_id": "p"})"});
  unreachable_tags.answers.push_back(ServiceAnswer{200, R"([{"id": "s1", "label": "Готово"}])"});
  const MessagePtr without_tags = fetch_task_card_meta("h", "t", "b", unreachable_tags.transport()).work();
  EXPECT_EQ(get<msg::TaskCardMetaLoaded>(*without_tags).meta,
            (TaskCardMeta{"p", {TaskLabel{"s1", "Готово", "#64748B"}}, {}}))
      << "a tags request without an answer leaves the statuses";
}

// ---- The project's statuses and tags against the local service ----

using TaskLabelServiceJobs = ActionJobsTest;

// These mirror the records the local service starts with. Vectors compare element by element, so
// the order matters as much as the values.
const std::vector<TaskLabel> seeded_statuses{{"demo-status-todo", "Сделать", "#94A3B8"},
                                           {"demo-status-progress", "В работе", "#3B82F6"},
                                           {"demo-status-done", "Готово", "#22C55E"}};
const std::vector<TaskLabel> seeded_tags{{"demo-tag-design", "Дизайн", "#A855F7"}, {"demo-tag-backend", "Бэкенд", "#14B8A6"}};

TEST_F(TaskLabelServiceJobs, TheMetaReadsTheBoardThenTheStatusesThenTheTags) {
  // Drops earlier records so that the list compared below holds only the requests of this job.
  service->clear_records();
  const MessagePtr loaded = fetch_task_card_meta(base(), guest_token, "demo-welcome", transport()).work();
  const auto& meta = get<msg::TaskCardMetaLoaded>(*loaded);
  EXPECT_EQ(meta.board_id, "demo-welcome");
  EXPECT_EQ(meta.meta, (TaskCardMeta{"demo-project", seeded_statuses, seeded_tags}));
  std::vector<std::string> asked;
  for (const auto& request : service->requests()) asked.push_back(request.method + " " + request.path);
  EXPECT_EQ(asked, (std::vector<std::string>{"GET /api/v1/boards/demo-welcome", "GET /api/v1/projects/demo-project/statuses",
                                             "GET /api/v1/projects/demo-project/tags"}));
}

TEST_F(TaskLabelServiceJobs, ABoardThatNamesNoProjectGivesNoMeta) {
  // An empty board member leaves the service's own record in place, so that case shows a real
  // board without a project instead of a made-up body.
  struct Case {
    const char* name;
    std::optional<std::string> board;  // forced answer; none: the service's own record
    const char* board_id;
  };
  const Case cases[] = {
      {"null (a board of no project)", std::nullopt, "demo-empty"},
      {"missing", R"({"id": "demo-welcome"})", "demo-welcome"},
      {"a number", R"({"id": "demo-welcome", "project_id": 7})", "demo-welcome"},
      {"empty", R"({"id": "demo-welcome", "project_id": ""})", "demo-welcome"},
      {"no object", R"(["demo-project"])", "demo-welcome"},
  };
  for (const Case& c : cases) {
    // Needed for each case, because the check below expects exactly one request in the record.
    service->clear_records();
    if (c.board) {
      ASSERT_TRUE(service->force("GET /boards/{id}", forced(200, *c.board)));
    }
    const MessagePtr loaded = fetch_task_card_meta(base(), owner_token, c.board_id, transport()).work();
    EXPECT_EQ(get<msg::TaskCardMetaLoaded>(*loaded).meta, std::nullopt) << c.name;
    // One request means the job stopped after the board. Going on would ask for a project whose id
    // is empty or not text.
    EXPECT_EQ(service->requests().size(), 1u) << c.name << ": no list is asked for";
  }
  // The refused board request gives the same nullopt as a board without a project, so the receiver
  // cannot tell the two apart from this message.
  ASSERT_TRUE(service->force("GET /boards/{id}", forced(500)));
  EXPECT_EQ(get<msg::TaskCardMetaLoaded>(*fetch_task_card_meta(base(), owner_token, "demo-welcome", transport()).work()).meta,
            std::nullopt);
}

// The two lists fail independently: a broken one becomes empty and the other is still requested
// and kept, so the meta is present in every case here.
TEST_F(TaskLabelServiceJobs, AListThatFailsIsEmptyAndTheOtherIsStillRead) {
  struct Case {
    const char* name;
    const char* route;
    ForcedAnswer answer;
    std::vector<TaskLabel> statuses;
    std::vector<TaskLabel> tags;
  };
  // In the last case five elements give two labels. "a" gets the fallback colour, the id 5 is not
  // text, "b" has no label, "c" keeps its own colour, and the bare string is no object.
  const Case cases[] = {
      {"statuses as an object", "GET /projects/{id}/statuses", forced(200, R"({"statuses": []})"), {}, seeded_tags},
      {"statuses answering 500", "GET /projects/{id}/statuses", forced(500, "[]"), {}, seeded_tags},
      {"statuses that are no JSON", "GET /projects/{id}/statuses", forced(200, "[{"), {}, seeded_tags},
      {"no tags", "GET /projects/{id}/tags", forced(200, "[]"), seeded_statuses, {}},
      {"tags answering 404", "GET /projects/{id}/tags", forced(404), seeded_statuses, {}},
      {"labels without a colour or a text id", "GET /projects/{id}/statuses",
       forced(200, R"([{"id": "a", "label": "Без цвета"}, {"id": 5, "label": "Число"}, {"id": "b"},
                      {"id": "c", "label": "Цвет", "color": "#112233"}, "строка"])"),
       {{"a", "Без цвета", "#64748B"}, {"c", "Цвет", "#112233"}}, seeded_tags},
  };
  for (const Case& c : cases) {
    // A forced answer must be used up by one request: "no tags" expects the seeded statuses
    // although the cases before it forced broken answers on the statuses route.
    ASSERT_TRUE(service->force(c.route, c.answer));
    const MessagePtr loaded = fetch_task_card_meta(base(), owner_token, "demo-welcome", transport()).work();
    EXPECT_EQ(get<msg::TaskCardMetaLoaded>(*loaded).meta, (TaskCardMeta{"demo-project", c.statuses, c.tags})) << c.name;
  }
}

// A create reports failure in two places: the message carries no label but still the kind, and the
// log gets exactly one warning.
TEST_F(TaskLabelServiceJobs, ACreateAnswersWithTheNewLabelOrWithNoneAndALogLine) {
  const MessagePtr made = create_task_label(base(), owner_token, "demo-project", "tag", "Срочно", "#EF4444", transport()).work();
  const auto& created = get<msg::TaskLabelCreated>(*made);
  // A fatal check, because the lines below dereference the optional label.
  ASSERT_TRUE(created.label);
  EXPECT_EQ(created.kind, "tag");
  EXPECT_EQ(created.label->label, "Срочно");
  EXPECT_EQ(created.label->color, "#EF4444");
  EXPECT_EQ(service->requests().back().path, "/api/v1/projects/demo-project/tags");
  EXPECT_EQ(json::parse(service->requests().back().body), (json{{"label", "Срочно"}, {"color", "#EF4444"}}));

  struct Case {
    const char* name;
    // Without a forced answer the request reaches the service's own handler, and the bad token is
    // what makes it fail.
    std::optional<ForcedAnswer> answer;
    const char* kind;
    std::string token;
    std::string warning;
  };
  // The first two cases have a success status and fail on the body alone: an empty body does not
  // parse, while a numeric id parses but gives no usable label.
  const Case cases[] = {
      {"an empty body", forced(201), "status", owner_token, "create status json: "},
      {"no label", forced(201, R"({"id": 3, "label": "x"})"), "status", owner_token, "create status answer: no label"},
      {"refused", std::nullopt, "tag", "not-a-token", "create tag failed: HTTP 401 Unauthorized"},
  };
  for (const Case& c : cases) {
    if (c.answer) {
      // The route is fixed to statuses, so a case that forces an answer must use the kind
      // "status"; a forced answer would not meet a "tag" request.
      ASSERT_TRUE(service->force("POST /projects/{id}/statuses", *c.answer));
    }
    kavelo::testing::LogCapture log("warn");
    const MessagePtr answer = create_task_label(base(), c.token, "demo-project", c.kind, "Ревью", "#94A3B8", transport()).work();
    EXPECT_EQ(get<msg::TaskLabelCreated>(*answer).label, std::nullopt) << c.name;
    EXPECT_EQ(get<msg::TaskLabelCreated>(*answer).kind, c.kind) << c.name;
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(log.lines()[0].starts_with("warning kavelo::actions: " + c.warning)) << log.lines()[0];
  }
}

// Each case changes one field and leaves the other as nullopt. It then checks both the body that
// was sent and the record the service holds afterwards.
TEST_F(TaskLabelServiceJobs, AnUpdateCarriesOnlyWhatChanged) {
  struct Case {
    const char* name;
    const char* kind;
    const char* id;
    std::optional<std::string> label;
    std::optional<std::string> color;
    const char* path;
    json body;
    // The complete record expected after the update, including the field that was not sent, which
    // shows that leaving a key out keeps its old value.
    json stored;
  };
  const Case cases[] = {
      {"a rename", "status", "demo-status-done", "Сделано", std::nullopt, "/api/v1/projects/demo-project/statuses/demo-status-done",
       json{{"label", "Сделано"}}, json{{"id", "demo-status-done"}, {"label", "Сделано"}, {"color", "#22C55E"}}},
      {"a recolour", "tag", "demo-tag-design", std::nullopt, "#EC4899", "/api/v1/projects/demo-project/tags/demo-tag-design",
       json{{"color", "#EC4899"}}, json{{"id", "demo-tag-design"}, {"label", "Дизайн"}, {"color", "#EC4899"}}},
  };
  for (const Case& c : cases) {
    kavelo::testing::LogCapture log("warn");
    const MessagePtr done =
        update_task_label_task(base(), guest_token, "demo-project", c.kind, c.id, c.label, c.color, transport()).work();
    EXPECT_TRUE(get<msg::TaskLabelsChanged>(*done).result) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
    // Copied before the GET below, which adds a record of its own and would otherwise be the last
    // one.
    const auto sent = service->requests().back();
    EXPECT_EQ(sent.method, "PATCH") << c.name;
    EXPECT_EQ(sent.path, c.path) << c.name;
    EXPECT_EQ(json::parse(sent.body), c.body) << c.name;
    // The string_view makes this compare the text; two const char pointers would be compared by
    // address.
    const json listed = json::parse(call("GET", std::string("/projects/demo-project/") + (c.kind == std::string_view("status") ? "statuses" : "tags"), owner_token).body);
    // The list also holds the untouched labels, so the check looks for one equal element instead
    // of comparing the whole array.
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.stored), listed.end()) << c.name;
  }
}

TEST_F(TaskLabelServiceJobs, AFailedChangeIsLoggedOnceWithoutTheAddressQuery) {
  kavelo::testing::LogCapture log("warn");
  const MessagePtr gone = delete_task_label(base(), owner_token, "demo-project", "tag", "no-such-tag", transport()).work();
  // The same text goes to the message and, behind the logger's prefix, to the log.
  EXPECT_EQ(get<msg::TaskLabelsChanged>(*gone).result,
            Done(std::unexpected(std::string("delete tag failed: HTTP 404 Not Found"))));
  EXPECT_EQ(service->requests().back().method, "DELETE");
  EXPECT_EQ(service->requests().back().path, "/api/v1/projects/demo-project/tags/no-such-tag");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning kavelo::actions: delete tag failed: HTTP 404 Not Found"});

  const MessagePtr deleted = delete_task_label(base(), owner_token, "demo-project", "status", "demo-status-todo", transport()).work();
  EXPECT_TRUE(get<msg::TaskLabelsChanged>(*deleted).result);
  // The capture still holds the line from the failed delete above, so a size of one means that the
  // successful delete added nothing.
  EXPECT_EQ(log.lines().size(), 1u) << "success logs nothing";

  kavelo::testing::LogCapture unreachable("warn");
  // The base carries a query on purpose. When the connection fails, the transport's error may
  // mention the URL, and this value must not end up in the log.
  const std::string closed_base = "http://127.0.0.1:9/api/v1?key=secret";
  (void)update_task_label_task(closed_base, owner_token, "p", "status", "s", "x", std::nullopt, rest_transport(closed_base)).work();
  ASSERT_EQ(unreachable.lines().size(), 1u);
  EXPECT_TRUE(unreachable.lines()[0].starts_with("warning kavelo::actions: update status request: ")) << unreachable.lines()[0];
  EXPECT_EQ(unreachable.lines()[0].find("secret"), std::string::npos) << unreachable.lines()[0];
}

}  // namespace
}  // namespace kavelo::app
