// Image loads over the real cached fetch, against a loopback server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "image_fixture.hpp"
#include "loader/image_loader.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/eventually.hpp"
#include "support/gif_writer.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_http_server.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::image_element {
namespace {

using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;
using kavelo::testing::SeenRequest;

// Reply bodies are strings; building from the iterator range keeps the zero bytes that a PNG or
// GIF contains.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The second pixel is half transparent, so the comparison also shows that colours are not
// multiplied by alpha: 40 would otherwise come back as about 20.
const std::vector<std::uint8_t> loader_pixels = {10, 20, 30, 255, 40, 50, 60, 128};

std::string loader_png() { return as_text(testing::png_bytes(2, 1, loader_pixels, testing::PngForm::Rgba8)); }

// Two frames make it an animation, and their delays of 10 and 20 hundredths of a second are
// expected back as 100 and 200 ms.
std::string loader_gif() {
  kavelo::test::GifTestFile file{1, 1, {{255, 0, 0}, {0, 0, 255}}, {}};
  file.frames = {kavelo::test::solid_gif_frame(1, 1, 0, 10), kavelo::test::solid_gif_frame(1, 1, 1, 20)};
  return as_text(kavelo::test::write_gif(file));
}

// Keeps only the retry lines, so other warnings in the capture do not disturb the counts.
std::vector<std::string> retry_warnings(const kavelo::testing::LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    if (line.find("fetch retry") != std::string::npos) out.push_back(line);
  }
  return out;
}

// The base URL and cache folder are settings shared by the whole process, so they are cleared both
// before and after each test; otherwise one test's folder or address would leak into the next.
// Tests run without a cache unless they call use_cache.
class ImageLoading : public ::testing::Test {
 protected:
  ImageLoading() {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }
  ~ImageLoading() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
    if (!cache_.empty()) std::filesystem::remove_all(cache_);
  }

  // Call this before the first load. Any folder left at that path is removed and not created
  // again, so each test starts with no cached files. Remembering the path in cache_ is what makes
  // the destructor delete it.
  std::filesystem::path use_cache() {
    cache_ = kavelo::testing::temp_folder_for_test("image-cache-");
    std::filesystem::remove_all(cache_);
    utils::set_cache_dir(cache_);
    return cache_;
  }

  // Nothing here drains the queues, so the count covers every load since loads was made. A test
  // that loads one picture after another waits for 1 and then for 2.
  static std::size_t records(const ImageLoads& loads) {
    return loads.decoded_queue().borrow()->size() + loads.failed_queue().borrow()->size();
  }

  // Drives the loads until `count` records are in, as the engine's frames would.
  static bool settle(ImageLoads& loads, std::size_t count) {
    return kavelo::test::eventually([&] {
      loads.poll();
      return records(loads) >= count;
    });
  }

  // The result points into the queue itself, so read it before polling again, when new records may
  // arrive. Null means no decoded record for this URL, whether the load failed or has not
  // finished.
  static const ImageContent* decoded(const ImageLoads& loads, const std::string& url) {
    const auto queue = loads.decoded_queue().borrow();
    const auto found = std::ranges::find(*queue, url, &DecodedImage::url);
    return found == queue->end() ? nullptr : &found->content;
  }

  // An empty result means no failure was recorded under this URL. The error is returned as a copy,
  // so unlike the pointer from decoded it stays valid after later polls.
  static std::optional<std::string> failure(const ImageLoads& loads, const std::string& url) {
    const auto queue = loads.failed_queue().borrow();
    const auto found = std::ranges::find(*queue, url, &ImageLoadFailure::url);
    if (found == queue->end()) return std::nullopt;
    return found->error;
  }

  std::filesystem::path cache_;
};

// Each address ends in the other format's extension, so choosing the decoder by name would fail
// for both. The two loads run side by side and may finish in either order, which is why the
// results are looked up by URL.
TEST_F(ImageLoading, PicturesAreDecodedByTheirContentNotTheirName) {
  const std::string png = loader_png();
  const std::string gif = loader_gif();
  LoopbackHttpServer server([&](const SeenRequest& request, std::size_t) {
    return HttpReply::ok(request.target.starts_with("/named.gif") ? png : gif);
  });
  ImageLoads loads;
  const std::string png_named_gif = server.url("/named.gif");
  const std::string gif_named_png = server.url("/named.png");
  loads.load_image(png_named_gif);
  loads.load_image(gif_named_png);
  ASSERT_TRUE(settle(loads, 2));
  const ImageContent* still = decoded(loads, png_named_gif);
  ASSERT_NE(still, nullptr) << failure(loads, png_named_gif).value_or("");
  ASSERT_TRUE(std::holds_alternative<StillImage>(*still));
  EXPECT_EQ(std::get<StillImage>(*still).bitmap.pixels, loader_pixels);
  const ImageContent* animation = decoded(loads, gif_named_png);
  ASSERT_NE(animation, nullptr) << failure(loads, gif_named_png).value_or("");
  ASSERT_TRUE(std::holds_alternative<AnimatedImage>(*animation));
  EXPECT_EQ(std::get<AnimatedImage>(*animation).delays_ms, (std::vector<std::uint32_t>{100, 200}));
}

// A 404 is a complete answer from the server, so asking again is pointless: one request, no retry
// warning, and the status line in the error.
TEST_F(ImageLoading, StatusErrorEndsTheFetchAtOnce) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::with_status(404, "Not Found"); });
  kavelo::testing::LogCapture log("warn");
  ImageLoads loads;
  const std::string url = server.url("/missing.png");
  loads.load_image(url);
  ASSERT_TRUE(settle(loads, 1));
  EXPECT_EQ(failure(loads, url), "HTTP error: 404 Not Found");
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(retry_warnings(log).empty());
}

TEST_F(ImageLoading, RefusedConnectionsAreTriedThreeTimes) {
  kavelo::testing::LogCapture log("warn");
  ImageLoads loads;
  // No server is running at this port, so there are no requests to count and the number of
  // attempts has to be read from the log.
  const std::string url = "http://127.0.0.1:" + std::to_string(kavelo::testing::refused_port()) + "/a.png";
  loads.load_image(url);
  ASSERT_TRUE(settle(loads, 1));
  const auto error = failure(loads, url);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("Fetch error: ")) << *error;
  const auto warnings = retry_warnings(log);
  // Three attempts give two warnings, since a warning announces a further try; the third failure
  // is reported as the load's error instead.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("fetch retry 1/3 for " + url), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("fetch retry 2/3 for " + url), std::string::npos) << warnings[1];
}

TEST_F(ImageLoading, SendFailureIsRetriedAndAStatusErrorEndsIt) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t index) {
    // The first request gets its connection closed with no reply, which counts as a send failure
    // and is retried. The second gets a 500, which ends the load although a third attempt was
    // still open, hence two requests and one warning.
    return index == 0 ? HttpReply::close_without_reply() : HttpReply::with_status(500, "Internal Server Error");
  });
  kavelo::testing::LogCapture log("warn");
  ImageLoads loads;
  const std::string url = server.url("/flaky.png");
  loads.load_image(url);
  ASSERT_TRUE(settle(loads, 1));
  EXPECT_EQ(failure(loads, url), "HTTP error: 500 Internal Server Error");
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(retry_warnings(log).size(), 1u);
}

TEST_F(ImageLoading, AddressesDifferingInTheQueryShareTheCacheFile) {
  use_cache();
  const std::string png = loader_png();
  LoopbackHttpServer server([&](const SeenRequest&, std::size_t) { return HttpReply::ok(png); });
  ImageLoads loads;
  const std::string first = server.url("/signed.png?sig=1");
  const std::string second = server.url("/signed.png?sig=2");
  loads.load_image(first);
  // The first load must be finished, and its file stored, before the second is asked for; started
  // together, both could reach the server. The single request shows that the second was served
  // from the cache, yet each address gets its own record.
  ASSERT_TRUE(settle(loads, 1));
  loads.load_image(second);
  ASSERT_TRUE(settle(loads, 2));
  EXPECT_NE(decoded(loads, first), nullptr);
  EXPECT_NE(decoded(loads, second), nullptr);
  EXPECT_EQ(server.request_count(), 1u);
}

// A cache file that holds no picture is fetched once more and replaced, so the address recovers.
TEST_F(ImageLoading, PoisonedCacheFileIsReplacedByOneFreshRequest) {
  const auto cache = use_cache();
  const std::string png = loader_png();
  LoopbackHttpServer server([&](const SeenRequest&, std::size_t) { return HttpReply::ok(png); });
  const std::string url = server.url("/photo.png");
  // The path depends on the cache folder, so use_cache has to come first; with no folder set there
  // would be no path to write to.
  const auto cache_file = utils::cache_path_for_url(url);
  ASSERT_TRUE(cache_file.has_value());
  std::filesystem::create_directories(cache);
  // The stream is a temporary that closes at the end of this statement, so the page is fully on
  // disk before the load reads it.
  std::ofstream(*cache_file, std::ios::binary) << "<!doctype html><title>Sign in</title>";

  ImageLoads loads;
  loads.load_image(url);
  ASSERT_TRUE(settle(loads, 1));
  ASSERT_NE(decoded(loads, url), nullptr) << failure(loads, url).value_or("");
  // The cached page is read without a request, so the one counted here is the fresh fetch made
  // after it failed to decode.
  EXPECT_EQ(server.request_count(), 1u);
  std::ifstream fresh(*cache_file, std::ios::binary);
  // The file must hold the served bytes exactly, so that a later load can decode it straight from
  // the cache.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fresh), std::istreambuf_iterator<char>()), png);
}

TEST_F(ImageLoading, UndecodableDownloadFailsAndLeavesNoCacheFile) {
  use_cache();
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::ok("<!doctype html>"); });
  ImageLoads loads;
  const std::string url = server.url("/page.png");
  loads.load_image(url);
  ASSERT_TRUE(settle(loads, 1));
  // The loads put "Decode error: " in front of the message that decode_image returned. Bytes
  // straight from the server get no second fetch, unlike those from a cache file, because asking
  // again would probably bring the same page.
  EXPECT_EQ(failure(loads, url), "Decode error: decode: unsupported image format");
  EXPECT_EQ(server.request_count(), 1u) << "fresh bytes are not fetched twice";
  EXPECT_FALSE(std::filesystem::exists(*utils::cache_path_for_url(url)));
}

TEST_F(ImageLoading, RelativeAddressIsFetchedAtTheAssetBaseAndKeyedAsGiven) {
  const std::string png = loader_png();
  LoopbackHttpServer server([&](const SeenRequest&, std::size_t) { return HttpReply::ok(png); });
  // The server has to be running first, since its address is part of the base URL.
  utils::set_base_url(server.url("/assets/"));
  ImageLoads loads;
  loads.load_image("demo/a.png");
  ASSERT_TRUE(settle(loads, 1));
  // The record carries the relative address as the caller gave it, not the full one that was
  // fetched, so callers can find the result by the URL they asked for.
  EXPECT_NE(decoded(loads, "demo/a.png"), nullptr);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/assets/demo/a.png");
}

}  // namespace
}  // namespace quillmere::plugins::image_element
