// Animation loads over the real cached fetch, against a loopback server standing in for the asset base.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "loader/animation_loader.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_http_server.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::animation {
namespace {

using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;
using kavelo::testing::SeenRequest;

// The loads hand on the text as it was fetched, so the tests compare it character by character.
const std::string wave_text = R"({"v": "5.7.0", "fr": 30, "ip": 0, "op": 10, "w": 10, "h": 10, "layers": []})";

// Matches anywhere in the line and keeps the order of logging, so the first hit is the earliest
// message.
std::vector<std::string> lines_with(const kavelo::testing::LogCapture& log, const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

class AnimationLoading : public ::testing::Test {
 protected:
  // The base URL and the cache folder are settings shared by the whole process. They are cleared
  // before and after each test, so that no test inherits the server or the cache of another.
  AnimationLoading() {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }
  ~AnimationLoading() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
    // Empty unless use_cache() was called, in which case there is no folder to remove.
    if (!cache_.empty()) std::filesystem::remove_all(cache_);
  }

  // Removes the folder again after getting its name, so the cache starts out empty. A test that
  // wants a file in it has to create the folders first.
  std::filesystem::path use_cache() {
    cache_ = kavelo::testing::temp_folder_for_test("animation-load-cache-");
    std::filesystem::remove_all(cache_);
    utils::set_cache_dir(cache_);
    return cache_;
  }

  // Starts the load of `file_path` as the renderer does and runs the task set until it has ended.
  static bool load(AnimationLoads& loads, const std::string& file_path) {
    // A path that is refused gives no request, and the load ends here with false before anything
    // is sent.
    const auto request = animation_request(file_path);
    if (!request) return false;
    // Successes and failures are counted together, so either outcome ends the wait. A result of
    // true therefore says that the load has ended, not that it worked; the tests check which list
    // grew.
    const auto records = [&] { return loads.fetched().borrow()->size() + loads.failed().borrow()->size(); };
    // The same AnimationLoads may already hold records. In a second load the count starts at 1 and
    // the wait ends at 2; a plain check for "not empty" would end at once.
    const std::size_t before = records();
    loads.load_animation(*request, file_path);
    return kavelo::test::eventually([&] {
      // Has to be called in each round, as finished loads are taken over into the two lists while
      // polling.
      loads.poll();
      return records() > before;
    });
  }

  std::filesystem::path cache_;
};

TEST_F(AnimationLoading, PathsAreAskedForUnderTheAnimationFolderEncoded) {
  std::mutex mutex;
  std::vector<std::string> targets;
  LoopbackHttpServer server([&](const SeenRequest& request, std::size_t) {
    // The handler may run on the server's own thread, so the list is locked here and again where
    // the test reads it.
    const std::lock_guard lock(mutex);
    targets.push_back(request.target);
    return HttpReply::ok(wave_text);
  });
  utils::set_base_url(server.url(""));
  kavelo::testing::LogCapture log("info");
  AnimationLoads loads;
  ASSERT_TRUE(load(loads, "intro/wave.json"));
  ASSERT_TRUE(load(loads, "laughing cat.json"));
  const std::lock_guard lock(mutex);
  // The space becomes %20 while the slash between folders stays as it is: encoding works on the
  // parts of the path, not on the path as a whole.
  EXPECT_EQ(targets, (std::vector<std::string>{"/assets/lottie/intro/wave.json", "/assets/lottie/laughing%20cat.json"}));
  const auto fetched = loads.fetched().borrow();
  ASSERT_EQ(fetched->size(), 2u);
  // The records keep the path as it was asked for, not the encoded one. Their order is certain
  // because the first load had ended before the second began.
  EXPECT_EQ((*fetched)[0].file_path, "intro/wave.json");
  EXPECT_EQ((*fetched)[0].json_text, wave_text);
  EXPECT_EQ((*fetched)[1].file_path, "laughing cat.json");
  EXPECT_EQ(lines_with(log, "Loaded Lottie JSON: ").size(), 2u);
  EXPECT_EQ(lines_with(log, "Loaded Lottie JSON: laughing cat.json").size(), 1u);
}

TEST_F(AnimationLoading, AMissingFileIsAskedForOnceAndNamedInTheFailure) {
  // A 404 is an answer, not a transport failure, so it is not tried again: one request, one
  // failure and no retry line.
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::with_status(404, "Not Found"); });
  utils::set_base_url(server.url(""));
  kavelo::testing::LogCapture log("warn");
  AnimationLoads loads;
  ASSERT_TRUE(load(loads, "missing.json"));
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(loads.fetched().borrow()->empty());
  EXPECT_EQ(*loads.failed().borrow(), std::vector<std::string>{"missing.json"});
  EXPECT_EQ(lines_with(log, "Failed to load animation missing.json: HTTP error: 404 Not Found").size(), 1u);
  EXPECT_TRUE(lines_with(log, "fetch retry").empty());
}

TEST_F(AnimationLoading, TwoTransportFailuresAreRetriedThenTheFileLoads) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t index) {
    // `index` counts requests from zero, so requests 0 and 1 are cut off and request 2 gets the
    // file. That makes two retry lines and then a success.
    return index < 2 ? HttpReply::close_without_reply() : HttpReply::ok(wave_text);
  });
  utils::set_base_url(server.url(""));
  kavelo::testing::LogCapture log("info");
  AnimationLoads loads;
  ASSERT_TRUE(load(loads, "wave.json"));
  const auto retries = lines_with(log, "fetch retry");
  ASSERT_EQ(retries.size(), 2u);
  EXPECT_NE(retries[0].find("fetch retry 1/3 for "), std::string::npos) << retries[0];
  EXPECT_NE(retries[1].find("fetch retry 2/3 for "), std::string::npos) << retries[1];
  EXPECT_EQ(lines_with(log, "Loaded Lottie JSON: wave.json").size(), 1u);
  EXPECT_EQ(loads.fetched().borrow()->size(), 1u);
}

TEST_F(AnimationLoading, ThreeTransportFailuresEndTheLoad) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::close_without_reply(); });
  utils::set_base_url(server.url(""));
  kavelo::testing::LogCapture log("warn");
  AnimationLoads loads;
  ASSERT_TRUE(load(loads, "wave.json"));
  // Three is the number of attempts, not of extra ones. A retry line is written after the first
  // and after the second failure; the third ends the load, so "3/3" is never logged.
  EXPECT_EQ(server.request_count(), 3u);
  const auto retries = lines_with(log, "fetch retry");
  ASSERT_EQ(retries.size(), 2u);
  EXPECT_EQ(lines_with(log, "fetch retry 3/3").size(), 0u);
  const auto failures = lines_with(log, "Failed to load animation wave.json: Fetch error: ");
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_TRUE(loads.fetched().borrow()->empty());
}

TEST_F(AnimationLoading, ABodyThatIsNotUtf8AppendsNothing) {
  // The bytes 0xff and 0xfe cannot occur in UTF-8. The request itself succeeds, so the failure
  // comes from decoding the body, and the load ends as failed.
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::ok("{\"a\": \"\xff\xfe\"}"); });
  utils::set_base_url(server.url(""));
  kavelo::testing::LogCapture log("error");
  AnimationLoads loads;
  ASSERT_TRUE(load(loads, "bad.json"));
  EXPECT_TRUE(loads.fetched().borrow()->empty());
  EXPECT_EQ(lines_with(log, "Failed to load animation bad.json: UTF-8 decode error: ").size(), 1u);
}

TEST_F(AnimationLoading, ACachedFileNeedsNoServer) {
  use_cache();
  // Nothing listens on this port, so a load that went to the network could not succeed.
  const int port = kavelo::testing::refused_port();
  utils::set_base_url("http://127.0.0.1:" + std::to_string(port));
  // The cache path is derived from the full URL, so the cache folder and the base URL both have to
  // be set before this line, and stay the same until the load.
  const auto file = utils::cache_path_for_url(utils::resolve_url("/assets/lottie/cached.json"));
  ASSERT_TRUE(file);
  std::filesystem::create_directories(file->parent_path());
  // The stream is a temporary that is closed at the end of the statement, so the file is complete
  // before the load starts. Binary mode keeps the text unchanged on every platform.
  std::ofstream(*file, std::ios::binary) << wave_text;
  AnimationLoads loads;
  ASSERT_TRUE(load(loads, "cached.json"));
  const auto fetched = loads.fetched().borrow();
  ASSERT_EQ(fetched->size(), 1u);
  EXPECT_EQ((*fetched)[0].json_text, wave_text);
}

TEST_F(AnimationLoading, TheBlockingFormDecodesToo) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::ok(wave_text); });
  utils::set_base_url(server.url(""));
  // Takes the whole asset path, folder included, and returns the text directly, with no task set
  // to poll.
  EXPECT_EQ(load_animation_file("/assets/lottie/wave.json"), wave_text);
}

TEST_F(AnimationLoading, AnEscapingPathSendsNothing) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::ok(wave_text); });
  utils::set_base_url(server.url(""));
  AnimationLoads loads;
  EXPECT_FALSE(load(loads, "../x.json"));
  // load() would also return false after waiting in vain; the request count shows that the path
  // was refused before anything was sent.
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace quillmere::plugins::animation
