// Atlas loads over the real cached fetch, against a loopback server, on a task set of their own as the
// engine's would run them.

#include "quillmere/plugins/svg/loader/atlas_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/utils/net/asset_settings.hpp"
#include "support/eventually.hpp"
#include "support/icon_atlas_writer.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_http_server.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::svg {
namespace {

using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;
using kavelo::testing::SeenRequest;

// The reply body is one atlas with two glyphs, a single curve (six floats) and a single path. The
// ranges give star the path at 0 and give heart none, so heart can be looked up by name although
// it draws nothing.
std::string served_atlas() {
  kavelo::test::IconAtlasFile file;
  file.names = {"star", "heart"};
  file.curves = {0, 0, 0.5f, 0.5f, 1, 1};
  file.paths = {kavelo::test::AtlasPathRecord{0, 1, 0, 0xFF0000FFu, 0, 0, 0, 0}};
  file.glyph_path_ranges = {0, 1, 0, 0};
  const auto bytes = kavelo::test::write_icon_atlas(file);
  return {bytes.begin(), bytes.end()};
}

// Only messages with this prefix are counted, so an unrelated error in the captured log cannot
// upset the counts and comparisons in the tests.
std::vector<std::string> failure_lines(const kavelo::testing::LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.messages()) {
    if (line.starts_with("[SVG] Atlas load failed: ")) out.push_back(line);
  }
  return out;
}

// The base URL and cache folder are set through free functions and outlast the fixture, so both
// ends of a test clear them. A load only starts work on the task set; its outcome reaches the
// loaded or failed list while settle polls.
class AtlasFileLoad : public ::testing::Test {
 protected:
  AtlasFileLoad() {
    utils::clear_base_url();
    cache_ = kavelo::testing::temp_folder_for_test("atlas-cache-");
    // The folder is emptied first as well, since files left by an interrupted run could answer a
    // fetch and spoil the request counts.
    std::filesystem::remove_all(cache_);
    utils::set_cache_dir(cache_);
  }
  ~AtlasFileLoad() override {
    utils::clear_base_url();
    utils::clear_cache_dir();
    std::filesystem::remove_all(cache_);
  }

  void load(const std::string& url) { start_icon_atlas_load(tasks_.spawner(), fetch_, url, loaded_, failed_); }

  // Both lists count, so that settle also ends when a load fails. A test therefore still has to
  // check which list received the record.
  std::size_t records() const { return loaded_.borrow()->size() + failed_.borrow()->size(); }

  // Drives the loads until `count` records are in, as the engine's frames would.
  bool settle(std::size_t count) {
    return kavelo::test::eventually([&] {
      tasks_.poll();
      return records() >= count;
    });
  }

  // The match is on the URL exactly as it was passed to load, query included; nullopt means that
  // no failure was recorded for it.
  std::optional<std::string> failure(const std::string& url) const {
    const auto list = failed_.borrow();
    const auto found = std::ranges::find(*list, url, &FailedIconAtlas::url);
    if (found == list->end()) return std::nullopt;
    return found->error;
  }

  std::filesystem::path cache_;
  text::OwnTaskSet tasks_;
  // This initializer uses tasks_, so tasks_ must stay declared above it: members are initialized
  // in declaration order.
  text::AsyncFetch fetch_ = tasks_.fetch_for_tasks(text::cached_async_fetch(tasks_.cancel_token()));
  LoadedIconAtlases loaded_;
  FailedIconAtlases failed_;
};

TEST_F(AtlasFileLoad, ParsedAtlasIsAppendedUnderTheUrlAsRequested) {
  const std::string atlas = served_atlas();
  LoopbackHttpServer server([&](const SeenRequest&, std::size_t) { return HttpReply::ok(atlas); });
  utils::set_base_url(server.url("/"));
  kavelo::testing::LogCapture log("error");
  load("/assets/svg/icons.atlas");
  ASSERT_TRUE(settle(1));
  ASSERT_EQ(loaded_.borrow()->size(), 1u) << failure("/assets/svg/icons.atlas").value_or("");
  const LoadedIconAtlas& entry = loaded_.borrow()->front();
  EXPECT_EQ(entry.url, "/assets/svg/icons.atlas");
  EXPECT_EQ(entry.atlas.glyph_index("heart"), 1u);
  EXPECT_EQ(entry.atlas.paths.size(), 1u);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/assets/svg/icons.atlas");
  EXPECT_TRUE(failure_lines(log).empty());
  // The borrows taken above ended with their own statements, so one still open here would have
  // been left behind by the load.
  EXPECT_FALSE(loaded_.is_borrowed());
}

TEST_F(AtlasFileLoad, SecondLoadOfTheSameUrlIsServedFromTheCache) {
  const std::string atlas = served_atlas();
  LoopbackHttpServer server([&](const SeenRequest&, std::size_t) { return HttpReply::ok(atlas); });
  const std::string url = server.url("/assets/emoji/smiles/emoji.atlas");
  load(url);
  ASSERT_TRUE(settle(1));
  // The second load starts only after the first has settled. It still appends a record of its own,
  // so the list grows to two while the server sees one request.
  load(url);
  ASSERT_TRUE(settle(2));
  EXPECT_EQ(loaded_.borrow()->size(), 2u);
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(AtlasFileLoad, MissingFileIsReportedOnceWithoutTheQuery) {
  LoopbackHttpServer server([](const SeenRequest&, std::size_t) { return HttpReply::with_status(404, "Not Found"); });
  kavelo::testing::LogCapture log("error");
  const std::string url = server.url("/missing.atlas?sig=secret");
  load(url);
  ASSERT_TRUE(settle(1));
  // The failed record keeps the query, which is why the full URL finds it; only the logged line
  // leaves the query out.
  EXPECT_EQ(failure(url), "HTTP error: 404 Not Found");
  EXPECT_TRUE(loaded_.borrow()->empty());
  EXPECT_EQ(failure_lines(log), (std::vector<std::string>{"[SVG] Atlas load failed: " + server.url("/missing.atlas") +
                                                          " - HTTP error: 404 Not Found"}));
}

TEST_F(AtlasFileLoad, CorruptFileFailsWithTheParseText) {
  LoopbackHttpServer server(
      [](const SeenRequest&, std::size_t) { return HttpReply::ok("<!doctype html><p>Sign in to continue</p>"); });
  kavelo::testing::LogCapture log("error");
  const std::string url = server.url("/page.atlas");
  load(url);
  ASSERT_TRUE(settle(1));
  // The page is 41 bytes, long enough to pass the 32-byte size check, so the magic is what fails.
  // Its first four bytes, "<!do", are 3C 21 64 6F, which read as a little-endian word give
  // 6F64213C.
  EXPECT_EQ(failure(url), "Invalid atlas: wrong magic 6F64213C");
  EXPECT_EQ(failure_lines(log).size(), 1u);
}

}  // namespace
}  // namespace quillmere::plugins::svg
