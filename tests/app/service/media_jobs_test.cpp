/*
 * Runs the video, audio and download jobs against a local service and checks which address each
 * one settles on. The fixture's helpers build a job, call its work() directly and unpack the
 * message it returns. Presign answers are forced on the service beforehand, while media bytes come
 * from a fake fetcher that notes each URL in a list shared with the test, so the plain.test and
 * cdn.test addresses are never contacted. The last test skips the jobs and calls the choosing
 * function with no transport.
 */
#include "kavelo/app/service/media_jobs.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/service/rest_transport.hpp"
#include "local_service/service_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/test_folder.hpp"

namespace kavelo::app {
namespace {

namespace fs = std::filesystem;
using local_service::ForcedAnswer;

// The service gives this answer for the next count matching requests and then goes back to its own
// handling. APresignedUrlWinsOverThePlainOne relies on that: it forces two answers, and its third
// request meets the service's real refusal.
ForcedAnswer forced_times(int status, std::string body, std::size_t count) {
  ForcedAnswer answer;
  answer.count = count;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

class MediaJobsTest : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    kavelo::testing::ServiceTest::SetUp();
    folder_ = kavelo::testing::temp_folder_for_test("kavelo-media-");
    // Files left by an interrupted run would upset the tests that expect a target not to exist.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // This adds rights to folder_ itself, not to what lies below it. The locked subfolder of the
    // read-only test can still go, because removing an empty folder needs write rights on its
    // parent only.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
    kavelo::testing::ServiceTest::TearDown();
  }

  std::string base() const { return service->api_base(); }
  ServiceTransport transport() const { return rest_transport(base()); }
  // Records what it is asked for and answers with the URL's bytes.
  MediaFetcher fetcher() {
    // The lambda holds its own share of the list rather than the fixture pointer, so the job may
    // keep the fetcher as long as it likes and the test still sees every URL. A URL is noted
    // before the "missing" check, so failed fetches are recorded too.
    return [fetched = fetched_](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
      fetched->push_back(url);
      if (url.find("missing") != std::string::npos) return std::unexpected("HTTP error: 404 Not Found");
      return std::vector<std::uint8_t>(url.begin(), url.end());
    };
  }
  void refuse_presign(std::size_t count) {
    ASSERT_TRUE(service->force("GET /boards/{id}/files/presign", forced_times(403, R"({"error":"no"})", count)));
  }
  void presign_as(const std::string& url, std::size_t count) {
    ASSERT_TRUE(service->force("GET /boards/{id}/files/presign", forced_times(200, nlohmann::json{{"url", url}}.dump(), count)));
  }
  // The element number and duration go in with the job and must come back unchanged in the
  // message. The message stays in a local because resolved refers into it.
  std::string video(const std::string& key, const std::string& url) {
    const Job job = resolve_video_source(base(), owner_token, "demo-welcome", key, url, 77, 4.5f, transport());
    const MessagePtr message = job.work();
    const auto& resolved = get<msg::VideoSourceResolved>(*message);
    EXPECT_EQ(resolved.element, 77u);
    EXPECT_EQ(resolved.duration, 4.5f);
    return resolved.url;
  }
  // As the fetcher answers with the URL's own bytes, the string returned here is the address that
  // was fetched, or empty when nothing was loaded.
  std::string audio(const std::string& key, const std::string& url) {
    const Job job = load_audio_bytes(base(), owner_token, "demo-welcome", key, url, 78, 2.0f, transport(), fetcher());
    const MessagePtr message = job.work();
    const auto& loaded = get<msg::AudioBytesLoaded>(*message);
    EXPECT_EQ(loaded.element, 78u);
    return std::string(loaded.bytes.begin(), loaded.bytes.end());
  }
  // A download ends in a Tick whether it worked or not, so the tests judge it by the target file,
  // the log and the list of fetched URLs.
  void download(const std::string& key, const std::string& url, const fs::path& target) {
    const Job job = download_file(base(), owner_token, "demo-welcome", key, url, target, transport(), fetcher());
    const MessagePtr message = job.work();
    EXPECT_TRUE(holds_alternative<msg::Tick>(*message));
  }

  fs::path folder_;
  std::shared_ptr<std::vector<std::string>> fetched_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(MediaJobsTest, ARefusedPresignWithoutAPlainUrlGivesNothing) {
  refuse_presign(3);
  kavelo::testing::LogCapture log;
  EXPECT_EQ(video("boards/demo-welcome/video/a.mp4", ""), "");
  EXPECT_EQ(audio("boards/demo-welcome/audio/a.mp3", ""), "");
  download("boards/demo-welcome/files/a.bin", "", folder_ / "a.bin");
  EXPECT_TRUE(fetched_->empty());
  EXPECT_FALSE(fs::exists(folder_ / "a.bin"));
  // An empty address ends the download silently, unlike a local one, which is logged in
  // ALocalAddressCountsAsEmpty.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(service->requests().size(), 3u) << "each asked the service once";
}

TEST_F(MediaJobsTest, APresignedUrlWinsOverThePlainOne) {
  // One answer is for the video job and one for the audio job.
  presign_as("https://cdn.test/signed?sig=1", 2);
  EXPECT_EQ(video("k", "https://plain.test/v.mp4"), "https://cdn.test/signed?sig=1");
  EXPECT_EQ(audio("k", "https://plain.test/a.mp3"), "https://cdn.test/signed?sig=1");
  const auto seen = service->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().path, "/api/v1/boards/demo-welcome/files/presign");
  EXPECT_TRUE(seen.front().header("authorization").has_value());

  // The service knows no file "k": its refusal falls back to the plain URL without a word.
  EXPECT_EQ(video("k", "https://plain.test/v.mp4"), "https://plain.test/v.mp4");
}

TEST_F(MediaJobsTest, AnEmptyKeySendsNoServiceRequest) {
  EXPECT_EQ(video("", "https://plain.test/v.mp4"), "https://plain.test/v.mp4");
  EXPECT_EQ(audio("", "https://plain.test/a.mp3"), "https://plain.test/a.mp3");
  download("", "https://plain.test/f.bin", folder_ / "f.bin");
  EXPECT_TRUE(service->requests().empty());
  // Two entries for three jobs: the video job only resolves an address and fetches nothing.
  EXPECT_EQ(*fetched_, (std::vector<std::string>{"https://plain.test/a.mp3", "https://plain.test/f.bin"}));
  std::ifstream in(folder_ / "f.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://plain.test/f.bin");
}

TEST_F(MediaJobsTest, ADownloadReplacesWhatWasThere) {
  const fs::path target = folder_ / "replaced.bin";
  // The old content is longer than the new on purpose: writing 22 bytes over 200 without
  // truncating would leave 178 x's behind. The temporary stream closes at the end of this
  // statement, so the old bytes are on disk before the download starts.
  std::ofstream(target) << std::string(200, 'x');
  download("", "https://plain.test/new", target);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://plain.test/new");
}

TEST_F(MediaJobsTest, AFailedFetchIsLogged) {
  kavelo::testing::LogCapture log;
  download("", "https://plain.test/missing", folder_ / "m.bin");
  // The fetcher's error text is passed on unchanged after the job's own prefix.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"download fetch failed: HTTP error: 404 Not Found"}));
  EXPECT_FALSE(fs::exists(folder_ / "m.bin"));
}

TEST_F(MediaJobsTest, ADownloadIntoAReadOnlyFolderLogsTheWriteFailure) {
  // As the superuser a folder's own rights do not stop a write; a read-only file system does.
  fs::path target = "/proc/kavelo-download.bin";
  if (::geteuid() != 0) {
    const fs::path locked = folder_ / "locked";
    fs::create_directories(locked);
    // Read and search rights without write: f.bin can be looked up by the exists check below but
    // not created.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    target = locked / "f.bin";
  }
  kavelo::testing::LogCapture log;
  download("", "https://plain.test/f.bin", target);
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages.front().starts_with("download write failed: ")) << messages.front();
  EXPECT_GT(messages.front().size(), std::string("download write failed: ").size()) << "with the system's reason";
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(MediaJobsTest, ALocalAddressCountsAsEmpty) {
  kavelo::testing::LogCapture log;
  for (const std::string url : {"file:///etc/passwd", "FILE:/etc/hosts"}) {
    EXPECT_EQ(video("", url), "") << url;
    EXPECT_EQ(audio("", url), "") << url;
  }
  // The presigned address still wins over the good plain one and is then turned down, with no
  // second try at the plain URL.
  presign_as("file:///etc/shadow", 1);
  EXPECT_EQ(video("k", "https://plain.test/v.mp4"), "") << "the chosen address is checked, wherever it came from";
  download("", "file:///etc/passwd", folder_ / "p.bin");
  EXPECT_TRUE(fetched_->empty());
  EXPECT_FALSE(fs::exists(folder_ / "p.bin"));
  // Six jobs met a local address, but only the download logs it; video and audio just give an
  // empty result.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"download fetch failed: not a web address"}));
}

TEST(MediaSourceChoice, WebUrlsOfAnyCaseAreKept) {
  // The scheme is accepted in capitals, and the address comes back as written, not lowercased.
  EXPECT_EQ(choose_media_source("", std::nullopt, "b", "", "HTTPS://Cdn.test/a", nullptr), "HTTPS://Cdn.test/a");
  EXPECT_EQ(choose_media_source("", std::nullopt, "b", "", "", nullptr), "");
  EXPECT_EQ(choose_media_source("", std::nullopt, "b", "key", "http://p.test/x", nullptr), "http://p.test/x")
      << "no transport: the plain URL";
}

}  // namespace
}  // namespace kavelo::app
