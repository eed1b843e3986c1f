// Favicon loads over the real cached fetch, against a loopback server and a cache folder of the test's own.

#include "loader/favicon_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "plugins/link/link_test_images.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/eventually.hpp"
#include "support/loopback_http_server.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::link {
namespace {

using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;
using kavelo::testing::SeenRequest;

// The service's favicon route as far as these tests need it: a site's picture by the query, 404 otherwise.
class FaviconServer {
 public:
  // The widths tell the answers apart: 2 for one site and 3 for the other. At 513 the third
  // picture is one over the side length of 512 that the decoder still takes.
  FaviconServer()
      : small_(testing::png_of_size(2, 1)),
        square_(testing::png_of_size(3, 3)),
        huge_(testing::png_of_size(513, 4)),
        server_([this](const SeenRequest& request, std::size_t) { return reply(request.target); }) {}

  std::string url(std::string_view site) const { return server_.url("/link/favicon?url=" + std::string(site)); }
  std::size_t requests() const { return server_.request_count(); }

 private:
  HttpReply reply(const std::string& target) const {
    if (target.ends_with("=small")) return HttpReply::ok(small_);
    if (target.ends_with("=square")) return HttpReply::ok(square_);
    if (target.ends_with("=huge")) return HttpReply::ok(huge_);
    // Sent with status 200, so the fetch succeeds and the failure has to come from decoding.
    if (target.ends_with("=page")) return HttpReply::ok("<!doctype html><title>Sign in</title>");
    return HttpReply::with_status(404, "Not Found");
  }

  std::string small_;
  std::string square_;
  std::string huge_;
  // Must stay the last member: the handler reads the pictures through this, so they have to exist
  // before the server starts and outlive it when the fixture goes.
  LoopbackHttpServer server_;
};

class FaviconLoadsTest : public ::testing::Test {
 protected:
  // The cache folder and base URL are settings outside the fixture, so each test sets them anew
  // and starts with an empty cache.
  FaviconLoadsTest() : cache_(kavelo::testing::temp_folder_for_test("favicon-cache-")) {
    std::filesystem::create_directories(cache_);
    utils::clear_base_url();
    utils::set_cache_dir(cache_);
  }
  // The setting is cleared before the folder is removed, so it does not name a deleted folder for
  // later tests.
  ~FaviconLoadsTest() override {
    utils::clear_cache_dir();
    std::filesystem::remove_all(cache_);
  }

  // Polls on each try, as nothing else here drives the loads forward. Uploads and failures are
  // added up, so count is the number of loads started; false means they did not all end in time.
  bool settle(FaviconLoads& loads, std::size_t count) {
    return kavelo::test::eventually([&] {
      loads.poll();
      return loads.pending_uploads().borrow()->size() + loads.failures().borrow()->size() >= count;
    });
  }
  static std::optional<std::string> failure(const FaviconLoads& loads, const std::string& url) {
    const auto failed = loads.failures().borrow();
    const auto found = std::ranges::find(*failed, url, &FaviconFailure::url);
    if (found == failed->end()) return std::nullopt;
    return found->error;
  }
  // The pointer leads into the upload list itself, so use it before another load or poll changes
  // that list. A null result means there is no upload for the URL.
  static const renderer::PendingTextureUpload* upload(const FaviconLoads& loads, const std::string& url) {
    const auto uploads = loads.pending_uploads().borrow();
    const auto found = std::ranges::find(*uploads, url, &renderer::PendingTextureUpload::key);
    return found == uploads->end() ? nullptr : &*found;
  }

  std::filesystem::path cache_;
  FaviconServer server;
};

TEST_F(FaviconLoadsTest, EachLoadEndsInOneUploadOrOneFailure) {
  FaviconLoads loads;
  const std::string missing = server.url("missing");
  const std::string page = server.url("page");
  const std::string huge = server.url("huge");
  const std::string small = server.url("small");
  for (const std::string& url : {missing, page, huge, small}) loads.load(url);
  ASSERT_TRUE(settle(loads, 4));
  EXPECT_EQ(failure(loads, missing), "HTTP error: 404 Not Found");
  const auto not_a_picture = failure(loads, page);
  ASSERT_TRUE(not_a_picture);
  EXPECT_TRUE(not_a_picture->starts_with("Decode error: ")) << *not_a_picture;
  EXPECT_EQ(failure(loads, huge), "Decode error: image too large");
  const auto* picture = upload(loads, small);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 2u);
  EXPECT_EQ(picture->height, 1u);
  // 2 by 1 pixels at four bytes each.
  EXPECT_EQ(picture->pixels.size(), 8u);
  // A 404 is not retried; bytes that are no picture are fetched once more, in case a cached copy was damaged.
  EXPECT_EQ(server.requests(), 1u + 2u + 2u + 1u);
}

TEST_F(FaviconLoadsTest, TwoSitesKeepTwoCachedCopiesAndADamagedCopyIsFetchedOnceMore) {
  const std::string small = server.url("small");
  const std::string square = server.url("square");
  {
    // The scope ends these loads before the cache file is changed, so the second set has only the
    // files on disk to start from.
    FaviconLoads loads;
    loads.load(small);
    loads.load(square);
    ASSERT_TRUE(settle(loads, 2));
    ASSERT_NE(upload(loads, small), nullptr);
    ASSERT_NE(upload(loads, square), nullptr);
    EXPECT_EQ(upload(loads, small)->width, 2u);
    EXPECT_EQ(upload(loads, square)->width, 3u) << "the query names the site: each keeps its own copy";
  }
  EXPECT_EQ(server.requests(), 2u);

  // The temporary stream closes at the end of the statement, so the damaged bytes are on disk
  // before the next load reads them. The key covers the whole URL because the two sites differ
  // only in the query.
  std::ofstream(*utils::cache_path_for_url(small, utils::CacheKey::whole_url), std::ios::binary) << "damaged";
  FaviconLoads again;
  again.load(small);
  again.load(square);
  ASSERT_TRUE(settle(again, 2));
  ASSERT_NE(upload(again, small), nullptr);
  EXPECT_EQ(upload(again, small)->width, 2u);
  EXPECT_EQ(server.requests(), 3u) << "the square came from the cache, the damaged copy was fetched once";
}

TEST(FaviconDecode, TheHeaderDecidesBeforeTheDecoder) {
  const auto bytes = [](const std::string& text) {
    // The span only refers to the text, so the strings below are named variables that live through
    // the decoding.
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const std::string exact = testing::png_of_size(512, 512);
  // A side of exactly 512 is still accepted.
  const auto taken = decode_favicon(bytes(exact));
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken->width, 512u);
  // Only 513 pixels in total, yet refused: the limit applies to each side and not to the area.
  const std::string tall = testing::png_of_size(1, 513);
  const auto refused = decode_favicon(bytes(tall));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Decode error: image too large");
  // Just the GIF signature, without the size that follows it in a real header, so the input ends
  // before the dimensions can be read.
  const std::string bare = "GIF89a";
  const auto short_gif = decode_favicon(bytes(bare));
  ASSERT_FALSE(short_gif);
  EXPECT_TRUE(short_gif.error().starts_with("Decode error: ")) << short_gif.error();
}

}  // namespace
}  // namespace quillmere::plugins::link
