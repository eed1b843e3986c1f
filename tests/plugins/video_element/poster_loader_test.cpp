// Poster loads over the real cached fetch, against a loopback server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/poster_loader.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/eventually.hpp"
#include "support/loopback_http_server.hpp"
#include "support/png_image.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::video_element {
namespace {

using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;
using kavelo::testing::SeenRequest;

// Reads the whole file in binary mode, so picture bytes arrive unchanged. A file that can't be
// opened marks the test as failed with its path, but the function still returns, with an empty
// string.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two pixels: half-transparent red, then fully transparent green.
const std::vector<std::uint8_t> alpha_pixels = {255, 0, 0, 128, 0, 255, 0, 0};

// Lets the PNG writer make a real file from the 2 × 1 pixels, reads its bytes back and removes the
// folder again, so the server answers from memory and nothing stays on disk.
std::string alpha_png() {
  const auto path = kavelo::testing::temp_folder_for_test("poster-png-") / "alpha.png";
  std::filesystem::create_directories(path.parent_path());
  EXPECT_TRUE(kavelo::test::write_png(path, kavelo::test::RgbaImage{2, 1, alpha_pixels}));
  std::string bytes = file_text(path);
  std::filesystem::remove_all(path.parent_path());
  return bytes;
}

// The poster server: each path answers with its picture, an error page, or a 404.
class PosterServer {
 public:
  // The members are initialised in the order they are declared, so both pictures are loaded before
  // the server that answers with them starts. The handler captures this, so the object has to stay
  // where it was built.
  PosterServer()
      : png_(alpha_png()),
        jpeg_(file_text(std::filesystem::path(KAVELO_FIXTURES_DIR) / "video/poster.jpg")),
        server_([this](const SeenRequest& request, std::size_t) { return reply(request.target); }) {}

  std::string url(std::string_view target) const { return server_.url(target); }
  std::size_t request_count() const { return server_.request_count(); }
  // Sorted, because loads run side by side and their requests may arrive in any order; a test can
  // then compare the whole list.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const SeenRequest& request : server_.requests()) out.push_back(request.target);
    std::ranges::sort(out);
    return out;
  }

 private:
  // Only the ending of the target counts, so a picture can be asked for under any folder. The
  // .html answer is a successful reply whose body is no picture, which moves the failure from the
  // HTTP status to the decoder.
  HttpReply reply(const std::string& target) const {
    if (target.ends_with(".png")) return HttpReply::ok(png_);
    if (target.ends_with(".jpg")) return HttpReply::ok(jpeg_);
    if (target.ends_with(".html")) return HttpReply::ok("<!doctype html><title>Sign in</title>");
    return HttpReply::with_status(404, "Not Found");
  }

  std::string png_;
  std::string jpeg_;
  LoopbackHttpServer server_;
};

class PosterLoading : public ::testing::Test {
 protected:
  // The base address and cache folder are settings outside the fixture, so they are cleared both
  // before and after each test; otherwise one test's values would reach the next.
  PosterLoading() {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }
  ~PosterLoading() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }

  static std::size_t items(const PosterLoads& loads) {
    return loads.pending_uploads().borrow()->size() + loads.failed_loads().borrow()->size();
  }

  // Drives the loads until `count` items are in, as the engine's frames would.
  static bool settle(PosterLoads& loads, std::size_t count) {
    return kavelo::test::eventually([&] {
      loads.poll();
      return items(loads) >= count;
    });
  }

  // The borrow ends when this returns, so the pointer has to be used before the list changes
  // again, for example in a later poll. Null means that no upload has this key.
  static const PendingTextureUpload* upload(const PosterLoads& loads, const std::string& key) {
    const auto uploads = loads.pending_uploads().borrow();
    const auto found = std::ranges::find(*uploads, key, &PendingTextureUpload::key);
    return found == uploads->end() ? nullptr : &*found;
  }

  // Hands back a copy of the message, which, unlike the pointer from upload, stays valid when the
  // list changes.
  static std::optional<std::string> failure(const PosterLoads& loads, const std::string& key) {
    const auto failed = loads.failed_loads().borrow();
    const auto found = std::ranges::find(*failed, key, &PosterLoadFailure::key);
    if (found == failed->end()) return std::nullopt;
    return found->message;
  }

  PosterServer server;
};

TEST_F(PosterLoading, EachLoadEndsInExactlyOneUploadOrFailure) {
  PosterLoads loads;
  const std::string missing = server.url("/posters/missing.gif");
  const std::string page = server.url("/posters/sign-in.html");
  const std::string png = server.url("/posters/alpha.png");
  const std::string jpeg = server.url("/posters/photo.jpg");
  for (const std::string& url : {missing, page, png, jpeg}) loads.load_poster(url);
  // Four loads must give four items, in whichever list each one ends; running out of time stops
  // the test here, before the lookups below.
  ASSERT_TRUE(settle(loads, 4));

  EXPECT_EQ(failure(loads, missing), "HTTP error: 404 Not Found");
  const auto decode_failure = failure(loads, page);
  ASSERT_TRUE(decode_failure.has_value());
  EXPECT_TRUE(decode_failure->starts_with("Decode error: ")) << *decode_failure;
  EXPECT_GT(decode_failure->size(), std::string("Decode error: ").size());

  const PendingTextureUpload* with_alpha = upload(loads, png);
  ASSERT_NE(with_alpha, nullptr);
  EXPECT_EQ(with_alpha->width, 2u);
  EXPECT_EQ(with_alpha->height, 1u);
  // Half-transparent red must still read 255, 0, 0, 128; premultiplied it would be about 128, 0,
  // 0, 128. The green under alpha 0 has to survive too.
  EXPECT_EQ(with_alpha->pixels, alpha_pixels) << "alpha kept, straight";

  const PendingTextureUpload* opaque = upload(loads, jpeg);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->width, 16u);
  EXPECT_EQ(opaque->height, 8u);
  ASSERT_EQ(opaque->pixels.size(), 16u * 8u * 4u);
  // Starts at the first pixel's alpha byte and steps one pixel at a time: 3, 7, up to 511 of 512
  // bytes. A JPEG has no alpha, so each one must have been filled with 255.
  for (std::size_t i = 3; i < opaque->pixels.size(); i += 4) ASSERT_EQ(opaque->pixels[i], 255) << i;

  // One more poll after all have ended must not add an item a second time.
  loads.poll();
  EXPECT_EQ(loads.pending_uploads().borrow()->size(), 2u);
  EXPECT_EQ(loads.failed_loads().borrow()->size(), 2u);
  EXPECT_EQ(server.request_count(), 4u) << "a 404 is not retried";
}

TEST_F(PosterLoading, RelativeAddressIsFetchedAtTheAssetBaseAndKeyedAsStored) {
  // The base ends in a slash and the relative address begins with one, yet the server must see a
  // single slash: /assets/posters/a.png. The uploads are looked up by the strings given to
  // load_poster, not by the resolved address.
  utils::set_base_url(server.url("/assets/"));
  PosterLoads loads;
  const std::string relative = "/posters/a.png";
  const std::string absolute = server.url("/direct/b.png");
  loads.load_poster(relative);
  loads.load_poster(absolute);
  ASSERT_TRUE(settle(loads, 2));
  EXPECT_NE(upload(loads, relative), nullptr);
  EXPECT_NE(upload(loads, absolute), nullptr);
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/assets/posters/a.png", "/direct/b.png"}));
}

TEST_F(PosterLoading, CachedPosterIsReadWithoutARequest) {
  const auto cache = kavelo::testing::temp_folder_for_test("poster-cache-");
  // Without the folder there can be no stored copy, so the first load has to go to the server.
  std::filesystem::remove_all(cache);
  utils::set_cache_dir(cache);
  const std::string url = server.url("/posters/photo.jpg");
  std::vector<std::uint8_t> first_pixels;
  {
    PosterLoads loads;
    loads.load_poster(url);
    ASSERT_TRUE(settle(loads, 1));
    ASSERT_NE(upload(loads, url), nullptr);
    // Copied out, since the list it comes from goes away with this block's loads.
    first_pixels = upload(loads, url)->pixels;
  }
  ASSERT_EQ(server.request_count(), 1u);

  // A new PosterLoads starts with empty lists, so its upload can't be left over from the first
  // one. With the request count still at 1, the picture must have come from the cache folder.
  PosterLoads again;
  again.load_poster(url);
  ASSERT_TRUE(settle(again, 1));
  const PendingTextureUpload* cached = upload(again, url);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->pixels, first_pixels);
  EXPECT_EQ(server.request_count(), 1u);
  std::filesystem::remove_all(cache);
}

// A load still waiting for its download when its owner goes appends nothing and lets go of the lists.
TEST_F(PosterLoading, LoadsDroppedMidDownloadAppendNothing) {
  std::vector<std::function<void(utils::FetchResult)>> held;
  std::mutex held_mutex;
  auto loads = std::make_unique<PosterLoads>([&](std::string, std::function<void(utils::FetchResult)> done) {
    const std::lock_guard lock(held_mutex);
    held.push_back(std::move(done));
  });
  // These handles keep both lists readable after the loads are gone. Each counts as one use, so a
  // count above 1 means something else still holds the list.
  const PendingUploads pending = loads->pending_uploads();
  const FailedLoads failed = loads->failed_loads();
  loads->load_poster("posters/slow.png");
  loads->poll();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_GT(pending.use_count(), 1) << "the running load holds the list";

  // The order is the point of the test: the owner goes first, then the download answers. The late
  // error must not reach the failed list, and clearing the callbacks releases whatever they hold
  // before the use counts are checked.
  loads.reset();
  held.front()(std::unexpected(std::string("Fetch error: cancelled")));
  held.clear();
  EXPECT_TRUE(pending.borrow()->empty());
  EXPECT_TRUE(failed.borrow()->empty());
  EXPECT_EQ(pending.use_count(), 1) << "the task ended with its set";
  EXPECT_EQ(failed.use_count(), 1);
}

}  // namespace
}  // namespace quillmere::plugins::video_element
