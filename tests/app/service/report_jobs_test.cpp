/*
 * Checks how a support report is put together, sent and turned into a result. The first tests
 * cover the steps that need no service: the context JSON, the raw multipart body and the wording
 * of failures. The fixture tests then run the whole send job against a local service and read back
 * the request it recorded, so the form is also checked as a receiver parses it. Attachments are
 * real files in a temporary folder, which lets missing, unreadable and oddly named paths take
 * part.
 */
#include "kavelo/app/service/report_jobs.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "kavelo/app/service/rest_transport.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;

// Asks the kernel at run time, so the platform check holds on any processor type. The struct
// starts zeroed, so a failed uname gives an empty name as well as a failed expectation.
std::string machine_name() {
  struct utsname names{};
  EXPECT_EQ(::uname(&names), 0);
  return names.machine;
}

TEST(ReportJobs, ContextKeepsItsKeysInByteOrderAndNamesTheRealSystem) {
  const DesktopPlatform platform = current_platform();
  EXPECT_EQ(platform, (DesktopPlatform{machine_name(), "unix", "linux"}));

  ReportContextInputs inputs;
  inputs.api_base = "http://127.0.0.1:9/api/v1";
  inputs.collected_at_unix = 1'700'000'123;
  inputs.board = OpenTab{"b-1", "План \"Q3\""};
  // The expected displayName is "anna", the second value here, and not the "Анна" in fourth place.
  inputs.user = UserProfile{"u7", "anna", "a@x", "Анна", "", std::nullopt};
  inputs.zoom_percent = 150;
  // Set by hand, not taken from current_platform(), so the exact text below is the same on every
  // machine.
  inputs.platform = {"aarch64", "unix", "linux"};
  EXPECT_EQ(support_report_context(inputs),
            R"({"apiBase":"http://127.0.0.1:9/api/v1","app":{"name":"Kavelo","version":"0.1.12"},)"
            R"("collectedAtUnix":1700000123,"desktop":{"arch":"aarch64","family":"unix","os":"linux"},)"
            R"("runtime":{"boardId":"b-1","boardTitle":"План \"Q3\"","displayName":"anna","email":"a@x",)"
            R"("userId":"u7","zoom":150},"source":"desktop"})");

  // Signed out on the home tab: every runtime fact but the zoom is null.
  ReportContextInputs bare;
  bare.platform = platform;
  const auto context = nlohmann::json::parse(support_report_context(bare));
  // Parsed values are compared here, so spacing and order do not matter. The zoom was never set on
  // bare, so 100 is the default of the inputs.
  EXPECT_EQ(context["runtime"], nlohmann::json::parse(R"({"boardId":null,"boardTitle":null,"displayName":null,
                                                          "email":null,"userId":null,"zoom":100})"));
  // A title with a stray byte is replaced, not thrown on.
  bare.board = OpenTab{"b", "bad \xff title"};
  // The byte FF cannot occur in UTF-8. It turns into U+FFFD, whose UTF-8 form is the three bytes
  // EF BF BD, and the text around it stays.
  EXPECT_NE(support_report_context(bare).find("bad \xEF\xBF\xBD title"), std::string::npos);
}

TEST(ReportJobs, FormHoldsTheFieldsInOrderAndFilesWithoutContentType) {
  SupportReport report{"clicked", "a frame", "nothing", true, "  https://x/board/b1 \n", R"({"a":1})", {}};
  // The length 6 is given because the bytes begin with a NUL, which would end an ordinary literal
  // at once. They also hold the delimiter "\r\n--B" itself: the form copies attachment bytes
  // unchanged, so picking a boundary that does not occur in them is up to the caller.
  const ReportForm form = support_report_form(report, {{"shot \"1\".png", std::string("\0\r\n--B", 6)}}, "B");
  EXPECT_EQ(form.content_type, "multipart/form-data; boundary=B");
  // Stops right after the opening quote, so each use below goes on with the field's name and its
  // closing quote.
  const std::string field = "--B\r\nContent-Disposition: form-data; name=\"";
  // The link arrives trimmed and sits between context_json and the attachments. Quotes in a file
  // name become %22, since a bare one would end the quoted filename early. The line break before
  // each delimiter belongs to the delimiter, not to the value.
  EXPECT_EQ(form.body, field + "source\"\r\n\r\ndesktop\r\n" + field + "what_did_you_do\"\r\n\r\nclicked\r\n" + field +
                           "expected\"\r\n\r\na frame\r\n" + field + "actual\"\r\n\r\nnothing\r\n" + field +
                           "include_board_link\"\r\n\r\ntrue\r\n" + field + "context_json\"\r\n\r\n{\"a\":1}\r\n" +
                           field + "board_url\"\r\n\r\nhttps://x/board/b1\r\n" + field +
                           "attachments\"; filename=\"shot %221%22.png\"\r\n\r\n" + std::string("\0\r\n--B", 6) +
                           "\r\n--B--\r\n");
}

TEST(ReportJobs, BoardUrlOnlyWhenIncludedAndNotBlank) {
  struct Case {
    bool include;
    std::optional<std::string> link;
    bool sent;
  };
  // The link needs both the flag and some text other than white space; either one alone leaves the
  // part out.
  const Case cases[] = {
      {true, "https://x/board/b1", true}, {false, "https://x/board/b1", false}, {true, " \t\n", false},
      {true, "", false},                  {true, std::nullopt, false},          {false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SupportReport report;
    report.include_board_link = c.include;
    report.board_link = c.link;
    const std::string body = support_report_form(report, {}, "B").body;
    EXPECT_EQ(body.find("name=\"board_url\"") != std::string::npos, c.sent) << c.include << " " << c.link.value_or("-");
    // The flag is sent in either case. Searching with the line breaks around it matches a complete
    // part value, not a word inside some other text.
    EXPECT_NE(body.find(c.include ? "\r\n\r\ntrue\r\n" : "\r\n\r\nfalse\r\n"), std::string::npos);
  }
}

TEST(ReportJobs, AnswersBecomeResults) {
  using Answer = std::expected<ServiceAnswer, std::string>;
  // A 201 with a body and a 204 without one both count as success.
  EXPECT_TRUE(support_report_result(Answer(ServiceAnswer{201, "{}"})));
  EXPECT_TRUE(support_report_result(Answer(ServiceAnswer{204, ""})));
  // With an empty body the message ends after the reason phrase, with no trailing colon. The 413
  // below shows the body added after one.
  EXPECT_EQ(support_report_result(Answer(ServiceAnswer{500, ""})).error(),
            "support report failed: HTTP 500 Internal Server Error");
  EXPECT_EQ(support_report_result(Answer(ServiceAnswer{413, "too big"})).error(),
            "support report failed: HTTP 413 Payload Too Large: too big");
  // No HTTP answer came at all, so the text says "request:" in place of "failed: HTTP", which
  // keeps the two kinds of failure apart.
  EXPECT_EQ(support_report_result(Answer(std::unexpected(std::string("connection refused")))).error(),
            "support report request: connection refused");
}

class ReportJobsService : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-report-");
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The temporary stream closes at the end of its statement, so the bytes are written out before
  // the path is handed to a job.
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Runs the job's work on the calling thread, so the service has recorded the request by the time
  // this returns. The result is returned by value because the message dies with this call.
  Done send(SupportReport report) {
    const MessagePtr sent =
        send_support_report(service->api_base(), owner_token, std::move(report), rest_transport(service->api_base()))
            .work();
    return get<msg::ReportSent>(*sent).result;
  }
  // Gives the first recorded report request, or null if there was none. The pointer leads into
  // requests_, which every call refills, so a pointer from an earlier call must not be used after
  // a later one.
  const local_service::RecordedRequest* report_request() {
    requests_ = service->requests();
    const auto found = std::ranges::find_if(requests_, [](const auto& r) { return r.path.ends_with("/support/reports"); });
    return found == requests_.end() ? nullptr : &*found;
  }

  fs::path folder_;
  std::vector<local_service::RecordedRequest> requests_;
};

TEST_F(ReportJobsService, SevenPathsSendTheReadableOnesOfTheFirstFive) {
  SupportReport report{"Что-то делал", "ожидал", "получил", false, "https://x/board/b1", R"({"source":"desktop"})", {}};
  // The cut to five comes before reading. The missing file uses up the third place, so four
  // attachments are sent and six.png does not move up to fill the gap.
  report.attachments = {file("one.png", "1"),
                        file("two.mp4", std::string("\0\r\n--kavelo-", 12)),
                        folder_ / "missing.png",
                        file("four.txt", "4"),
                        file("five.png", "5"),
                        file("six.png", "6"),
                        file("seven.png", "7")};
  kavelo::testing::LogCapture logs{"warning"};
  const Done result = send(std::move(report));
  ASSERT_TRUE(result) << result.error();
  // The one line is for the missing file. The sixth and seventh paths are dropped without a word,
  // and the send still succeeds.
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"warning kavelo: support attachment read failed: No such file or directory"});

  const local_service::RecordedRequest* post = report_request();
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->method, "POST");
  EXPECT_EQ(post->header("authorization"), "Bearer " + owner_token);
  std::vector<std::pair<std::string, std::string>> parts;
  for (const auto& part : post->parts) {
    // Joining the file name to the part name lets one list check the order, the names and the
    // bytes together.
    parts.emplace_back(part.name + (part.file_name.empty() ? "" : ":" + part.file_name), part.bytes);
    EXPECT_EQ(part.content_type, "") << part.name;
  }
  // There is no board_url part although the report holds a link, because its include flag is
  // false.
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{
                       {"source", "desktop"},
                       {"what_did_you_do", "Что-то делал"},
                       {"expected", "ожидал"},
                       {"actual", "получил"},
                       {"include_board_link", "false"},
                       {"context_json", R"({"source":"desktop"})"},
                       {"attachments:one.png", "1"},
                       {"attachments:two.mp4", std::string("\0\r\n--kavelo-", 12)},
                       {"attachments:four.txt", "4"},
                       {"attachments:five.png", "5"},
                   }));
}

TEST_F(ReportJobsService, NamelessAttachmentsAreSkippedWithoutALogLine) {
  SupportReport report{"a", "", "", true, " https://x/board/b1 ", "{}", {}};
  // The first path ends in a separator and so has no file name. The second file exists and can be
  // read, but its name is not valid UTF-8, so it is the name that rules it out. Neither counts as
  // a read failure, hence the empty log.
  report.attachments = {folder_ / "", file("\xff\xfe.png", "x"), file("ok.png", "ok")};
  kavelo::testing::LogCapture logs{"warning"};
  ASSERT_TRUE(send(std::move(report)));
  EXPECT_TRUE(logs.lines().empty());
  const local_service::RecordedRequest* post = report_request();
  ASSERT_NE(post, nullptr);
  // Six fixed fields, then board_url, then the one attachment that has a usable name.
  ASSERT_EQ(post->parts.size(), 8U);
  EXPECT_EQ(post->parts[6].name, "board_url");
  EXPECT_EQ(post->parts[6].bytes, "https://x/board/b1");
  EXPECT_EQ(post->parts[7].file_name, "ok.png");
}

// A folder opens like a file but cannot be read: it is skipped like any unreadable file, and the report goes.
TEST_F(ReportJobsService, AFolderAmongTheAttachmentsIsSkipped) {
  fs::create_directories(folder_ / "clips");
  SupportReport report{"a", "", "", false, std::nullopt, "{}", {folder_ / "clips", file("ok.png", "ok")}};
  kavelo::testing::LogCapture logs{"warning"};
  ASSERT_TRUE(send(std::move(report)));
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"warning kavelo: support attachment read failed: Is a directory"});
  const local_service::RecordedRequest* post = report_request();
  ASSERT_NE(post, nullptr);
  // Six fixed fields and ok.png; with no link there is no board_url part.
  ASSERT_EQ(post->parts.size(), 7U);
  EXPECT_EQ(post->parts[6].file_name, "ok.png");
}

// Tests the local service itself. If it took any body at all, a successful send in the other tests
// would say little about the form. The first request is JSON where a form is expected; the second
// is a well-formed form that holds nothing but source.
TEST_F(ReportJobsService, TheServiceRefusesFormsItCannotRead) {
  EXPECT_EQ(call("POST", "/support/reports", owner_token, R"({"source":"desktop"})").status, 400);
  const std::string no_context = "--B\r\nContent-Disposition: form-data; name=\"source\"\r\n\r\ndesktop\r\n--B--\r\n";
  EXPECT_EQ(call("POST", "/support/reports", owner_token, no_context,
                 {{"Content-Type", "multipart/form-data; boundary=B"}, {"X-Test", "1"}})
                .status,
            400);
}

TEST_F(ReportJobsService, FailuresCarryTheStatusAndTheBody) {
  local_service::ForcedAnswer broken;
  broken.status = 500;
  broken.body = R"({"detail":"db down"})";
  ASSERT_TRUE(service->force("POST /support/reports", broken));
  EXPECT_EQ(send(SupportReport{"a", "b", "c", false, std::nullopt, "{}", {}}).error(),
            R"(support report failed: HTTP 500 Internal Server Error: {"detail":"db down"})");

  // Without a token the service answers 401 by itself, and the job reports it in the same wording
  // as the forced 500 above.
  const MessagePtr refused = send_support_report(service->api_base(), std::nullopt, SupportReport{"a", "", "", false, {}, "{}", {}},
                                                 rest_transport(service->api_base()))
                                 .work();
  EXPECT_TRUE(get<msg::ReportSent>(*refused).result.error().starts_with("support report failed: HTTP 401 Unauthorized"));

  // Nothing listens on the discard port.
  const MessagePtr gone = send_support_report("http://127.0.0.1:9/api/v1", owner_token,
                                              SupportReport{"a", "", "", false, std::nullopt, "{}", {}},
                                              rest_transport("http://127.0.0.1:9/api/v1"))
                              .work();
  const Done& unreachable = get<msg::ReportSent>(*gone).result;
  ASSERT_FALSE(unreachable);
  // Only the prefix is checked, as the rest is the transport's own account of the failed
  // connection.
  EXPECT_TRUE(unreachable.error().starts_with("support report request: ")) << unreachable.error();
}

}  // namespace
}  // namespace kavelo::app
