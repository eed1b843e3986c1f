/*
 * Tests blocking and background fetches against a local HTTP server, together with the disk cache,
 * the retries and the UTF-8 decoding built on them. A handler receives the request and its index
 * and picks the reply; request counts then show whether a result came from the network or the
 * disk, and captured log lines show the retries. Base URL and cache folder are settings shared by
 * the whole process, so a test sets what it needs before it fetches.
 */
#include "quillmere/utils/net/fetch.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/loopback_http_server.hpp"
#include "utils/fetch_test_support.hpp"

namespace {

namespace utils = quillmere::utils;
using kavelo::testing::HttpReply;
using kavelo::testing::LogCapture;
using kavelo::testing::LoopbackHttpServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class Fetch : public kavelo::testing::CacheFolderTest {};

// Keeps just the retry warnings, so that other captured messages do not disturb the counts.
std::vector<std::string> retry_lines(const LogCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& line : capture.lines()) {
    if (line.find("fetch retry") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The handler holds its own copy of the body, because it answers requests after this function has
// returned.
LoopbackHttpServer serving(std::string body) {
  return LoopbackHttpServer([body](const auto&, std::size_t) { return HttpReply::ok(body); });
}

TEST_F(Fetch, SuccessReturnsBodyAndStoresItUnderTheUrlName) {
  auto server = serving("asset bytes");
  const auto url = server.url("/icons/a.svg");
  const auto result = utils::fetch(url, true);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(text_of(*result), "asset bytes");
  EXPECT_EQ(read_file(cache_file(url)), "asset bytes");
  // Comparing the whole folder listing also shows that no temporary file is left beside the cached
  // one.
  EXPECT_EQ(cache_files(), std::vector<std::string>{utils::cache_file_name_for_url(url)});
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, "/icons/a.svg");
}

// With the whole URL as key, two queries on one path get separate files. Under the default key
// they would share one, and the second icon would be answered with the first.
TEST_F(Fetch, WholeUrlKeysKeepOneCopyPerQueryAndAForgottenCopyIsFetchedAgain) {
  LoopbackHttpServer server([](const auto& request, std::size_t) { return HttpReply::ok("for " + request.target); });
  const auto first = server.url("/link/favicon?url=a");
  const auto second = server.url("/link/favicon?url=b");
  ASSERT_EQ(text_of(*utils::fetch(first, true, {}, utils::CacheKey::whole_url)), "for /link/favicon?url=a");
  ASSERT_EQ(text_of(*utils::fetch(second, true, {}, utils::CacheKey::whole_url)), "for /link/favicon?url=b");
  EXPECT_EQ(text_of(*utils::fetch(first, true, {}, utils::CacheKey::whole_url)), "for /link/favicon?url=a");
  EXPECT_EQ(server.requests().size(), 2u) << "the third read is the cached copy";
  EXPECT_EQ(cache_files().size(), 2u);

  // Overwrites the stored copy in place, so that the next read can tell disk from network by its
  // content. Just the folder is taken from the default path, since the file name depends on the
  // key kind.
  std::ofstream(cache_file(first).parent_path() / utils::cache_file_name_for_url(first, utils::CacheKey::whole_url)) << "damaged";
  EXPECT_EQ(text_of(*utils::fetch(first, true, {}, utils::CacheKey::whole_url)), "damaged");
  // The key kind must match the one used for storing, or a different file name would be looked up
  // and the damaged copy would remain.
  utils::forget_cached_url(first, utils::CacheKey::whole_url);
  EXPECT_EQ(text_of(*utils::fetch(first, true, {}, utils::CacheKey::whole_url)), "for /link/favicon?url=a");
  EXPECT_EQ(server.requests().size(), 3u);
  utils::forget_cached_url(server.url("/never/fetched"));  // nothing to delete: no error
}

// The expected text carries the standard phrase for the code, not the one the server sent: 404
// with "Whatever" still reads "Not Found". A code without a standard phrase, such as 599, gets a
// placeholder.
struct StatusCase {
  int status;
  const char* reason_sent;
  const char* expected;
};

// A status is a complete answer, so it is not retried, not even a 500. An error page must not be
// stored, or later fetches would return it as the asset.
TEST_F(Fetch, StatusOutsideSuccessEndsAtOnceWithoutCacheFile) {
  const StatusCase cases[] = {
      {404, "Whatever", "HTTP error: 404 Not Found"},
      {500, "Oops", "HTTP error: 500 Internal Server Error"},
      {599, "Custom", "HTTP error: 599 <unknown status code>"},
      {304, "Not Modified", "HTTP error: 304 Not Modified"},
  };
  // Server and log capture are new for each row, so their counts start at zero.
  for (const auto& c : cases) {
    LogCapture capture("warn");
    LoopbackHttpServer server([&](const auto&, std::size_t) {
      return HttpReply::with_status(c.status, c.reason_sent, "error page");
    });
    const auto result = utils::fetch(server.url("/missing.png"), true);
    ASSERT_FALSE(result.has_value()) << c.status;
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(server.request_count(), 1u) << c.status;
    EXPECT_TRUE(retry_lines(capture).empty()) << c.status;
    EXPECT_TRUE(cache_files().empty()) << c.status;
  }
}

// No server exists to count requests here, so the attempts are read from the log. Three attempts
// give two warnings, because the last failure is returned to the caller and not announced as a
// retry.
TEST_F(Fetch, RefusedConnectionIsTriedThreeTimesWithTwoWarnings) {
  LogCapture capture("warn");
  const auto url = "http://127.0.0.1:" + std::to_string(kavelo::testing::refused_port()) + "/a.png";
  const auto result = utils::fetch(url, true);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("Fetch error: "));
  const auto lines = retry_lines(capture);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("warning quillmere_utils::net: fetch retry 1/3 for " + url + ": Fetch error: "));
  EXPECT_THAT(lines[1], StartsWith("warning quillmere_utils::net: fetch retry 2/3 for " + url + ": Fetch error: "));
  EXPECT_TRUE(cache_files().empty());
}

// Unlike a refused connection, this failure reaches the server, so the three attempts can be
// counted there directly.
TEST_F(Fetch, ConnectionClosedBeforeReplyIsRequestedThreeTimes) {
  LogCapture capture("warn");
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::close_without_reply(); });
  const auto result = utils::fetch(server.url("/a.png"), true);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("Fetch error: "));
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(retry_lines(capture).size(), 2u);
}

TEST_F(Fetch, SecondAttemptSuccessReturnsBodyAfterOneWarning) {
  LogCapture capture("warn");
  LoopbackHttpServer server([](const auto&, std::size_t index) {
    // Indexes start at zero: the first request is dropped and the second one is answered.
    return index == 0 ? HttpReply::close_without_reply() : HttpReply::ok("late body");
  });
  const auto url = server.url("/late.png");
  const auto result = utils::fetch(url, true);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(text_of(*result), "late body");
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(retry_lines(capture).size(), 1u);
  EXPECT_EQ(read_file(cache_file(url)), "late body");
}

// Here a reply has begun but its body breaks off, which is reported with its own prefix and still
// retried. The partial bytes must not reach the cache, where they would later pass for the
// complete file.
TEST_F(Fetch, BrokenBodyOnEveryAttemptIsABodyReadError) {
  LogCapture capture("warn");
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::truncated("only part", 1000); });
  const auto result = utils::fetch(server.url("/big.bin"), true);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("Body read error: "));
  EXPECT_EQ(server.request_count(), 3u);
  const auto lines = retry_lines(capture);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr(": Body read error: "));
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(Fetch, LogLinesAndErrorsCarryNoQuery) {
  LogCapture capture("warn");
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::close_without_reply(); });
  const auto url = server.url("/signed.png?X-Signature=secret-token");
  const auto result = utils::fetch(url, true);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), ::testing::Not(HasSubstr("secret-token")));
  const auto lines = retry_lines(capture);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    // The colon right after the path proves that the whole query is gone, including the question
    // mark and the parameter name.
    EXPECT_THAT(line, HasSubstr("for " + server.url("/signed.png") + ": "));
    EXPECT_THAT(line, ::testing::Not(HasSubstr("secret-token")));
  }
  // The query is still sent: only what is shown is shortened.
  EXPECT_EQ(server.requests()[0].target, "/signed.png?X-Signature=secret-token");
}

TEST_F(Fetch, LogLinesAndErrorsCarryNoPassword) {
  LogCapture capture("warn");
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::close_without_reply(); });
  const auto plain = server.url("/private.png");
  auto url = plain;
  url.insert(url.find("://") + 3, "reader:hunter2@");
  const auto result = utils::fetch(url, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), ::testing::Not(HasSubstr("hunter2")));
  const auto lines = retry_lines(capture);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    // Matching the address without credentials shows that the user name is removed along with the
    // password.
    EXPECT_THAT(line, HasSubstr("for " + plain + ": "));
    EXPECT_THAT(line, ::testing::Not(HasSubstr("hunter2")));
  }
}

// The default key leaves the query out, so v=1 and v=2 name the same file and the second fetch
// needs no request. Addresses whose query selects different content need the whole-URL key.
TEST_F(Fetch, CacheHitMakesNoRequestAndIgnoresTheQuery) {
  auto server = serving("fresh");
  const auto first = utils::fetch(server.url("/a.png?v=1"), true);
  ASSERT_TRUE(first.has_value()) << first.error();
  const auto second = utils::fetch(server.url("/a.png?v=2"), true);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(text_of(*second), "fresh");
  EXPECT_EQ(server.request_count(), 1u);
}

// A cached file is not checked against the server, so a planted file wins over the network, here
// even when a query is added to its address.
TEST_F(Fetch, CachedFileIsServedWhateverItsContent) {
  auto server = serving("from network");
  const auto url = server.url("/a.png");
  put_cache_file(url, "from disk");
  const auto result = utils::fetch(url + "?sig=1", true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(text_of(*result), "from disk");
  EXPECT_EQ(server.request_count(), 0u);
}

// An empty file counts as a hit. Treating zero bytes as a miss would send a request and return the
// server's body.
TEST_F(Fetch, EmptyCacheFileIsAnEmptyBody) {
  auto server = serving("from network");
  const auto url = server.url("/empty.json");
  put_cache_file(url, "");
  const auto result = utils::fetch(url, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(server.request_count(), 0u);
}

// A directory exists at the cache path but cannot be read as a file. The fetch must fall back to
// the network and still return the body.
TEST_F(Fetch, FolderInPlaceOfCacheFileIsAMiss) {
  auto server = serving("from network");
  const auto url = server.url("/a.png");
  std::filesystem::create_directories(cache_file(url));
  const auto result = utils::fetch(url, true);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(text_of(*result), "from network");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Fetch, WithoutUseCacheTheFileIsNeitherReadNorReplaced) {
  auto server = serving("from network");
  const auto url = server.url("/a.png");
  put_cache_file(url, "from disk");
  const auto result = utils::fetch(url, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(text_of(*result), "from network");
  // The planted content is still there, so switching the cache off stops the write as well as the
  // read.
  EXPECT_EQ(read_file(cache_file(url)), "from disk");
}

// With no cache folder set, asking for caching is no error; both calls go to the server.
TEST_F(Fetch, WithoutCacheFolderNothingIsWritten) {
  utils::clear_cache_dir();
  auto server = serving("body");
  ASSERT_TRUE(utils::fetch(server.url("/a.png"), true).has_value());
  ASSERT_TRUE(utils::fetch(server.url("/a.png"), true).has_value());
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(Fetch, FailedCacheWriteStillReturnsTheBody) {
  // A cache folder below a regular file cannot be created, whatever the user's rights.
  std::ofstream(cache_dir_ / "plain") << "x";
  utils::set_cache_dir(cache_dir_ / "plain" / "cache");
  auto server = serving("body");
  const auto url = server.url("/a.png");
  const auto first = utils::fetch(url, true);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(text_of(*first), "body");
  ASSERT_TRUE(utils::fetch(url, true).has_value());
  // A second request shows that the first body was not stored, although the caller got no sign of
  // the failed write.
  EXPECT_EQ(server.request_count(), 2u);
}

// The text has no scheme or host. It takes the same path as a transport failure, so it uses up all
// three attempts and logs two warnings.
TEST_F(Fetch, TextThatIsNoUrlFailsEveryAttemptWithoutNetwork) {
  LogCapture capture("warn");
  const auto result = utils::fetch("icons/a.svg", true);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("Fetch error: "));
  EXPECT_EQ(retry_lines(capture).size(), 2u);
}

TEST_F(Fetch, OnlyHttpAndHttpsAreFetched) {
  // The server listens on the port used in most of these addresses, so zero connections shows the
  // scheme was refused before connecting.
  auto server = serving("body");
  const std::string port = std::to_string(server.port());
  for (const std::string& url : std::vector<std::string>{"ftp://127.0.0.1:" + port + "/a", "file:///etc/hostname",
                                "gopher://127.0.0.1:" + port + "/a", "dict://127.0.0.1:" + port + "/a"}) {
    const auto result = utils::fetch(url, true);
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_THAT(result.error(), StartsWith("Fetch error: URL scheme is not allowed")) << url;
  }
  EXPECT_EQ(server.connection_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
}

// The scheme rule holds for redirect targets too; otherwise a web server could point a fetch at a
// local file.
TEST_F(Fetch, RedirectsAreFollowedOnlyToHttp) {
  LoopbackHttpServer server([](const kavelo::testing::SeenRequest& request, std::size_t) {
    if (request.target == "/moved") return HttpReply::redirect("/target");
    if (request.target == "/to-file") return HttpReply::redirect("file:///etc/hostname");
    if (request.target == "/to-ftp") return HttpReply::redirect("ftp://127.0.0.1/x");
    return HttpReply::ok("target body");
  });
  const auto moved = utils::fetch(server.url("/moved"), true);
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(text_of(*moved), "target body");
  // The body is stored under the address that was asked for, not the redirect target, so the next
  // fetch of that address finds it.
  EXPECT_EQ(read_file(cache_file(server.url("/moved"))), "target body");

  for (const char* target : {"/to-file", "/to-ftp"}) {
    const auto result = utils::fetch(server.url(target), true);
    ASSERT_FALSE(result.has_value()) << target;
    EXPECT_THAT(result.error(), StartsWith("Fetch error: ")) << target;
    // Checks the address that was asked for, since that is where a followed redirect would have
    // been stored.
    EXPECT_FALSE(std::filesystem::exists(cache_file(server.url(target)))) << target;
  }
}

TEST_F(Fetch, ResolvedUrlJoinsTheBase) {
  auto server = serving("resolved");
  utils::set_base_url(server.url("/assets/"));
  const auto result = utils::fetch_resolved_url("/icons/a.svg");
  ASSERT_TRUE(result.has_value()) << result.error();
  // The base ends in a slash and the path begins with one, yet the joined path has a single slash
  // between them.
  EXPECT_EQ(server.requests().at(0).target, "/assets/icons/a.svg");
  EXPECT_TRUE(std::filesystem::exists(cache_file(server.url("/assets/icons/a.svg"))));
}

TEST_F(Fetch, ResolvedUncachedNeitherReadsNorWrites) {
  auto server = serving("network");
  utils::set_base_url(server.url(""));
  const auto other = server.url("/other.json");
  put_cache_file(server.url("/font.json"), "disk");
  const auto result = utils::fetch_resolved_url_uncached("font.json");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(text_of(*result), "network");
  ASSERT_TRUE(utils::fetch_resolved_url_uncached("other.json").has_value());
  EXPECT_FALSE(std::filesystem::exists(cache_file(other)));
}

TEST_F(Fetch, CachedAssetFetcherResolvesAndCaches) {
  auto server = serving("font bytes");
  utils::set_base_url(server.url(""));
  const utils::AssetFetcher fetcher = utils::cached_asset_fetcher();
  ASSERT_TRUE(fetcher("fonts/Roboto.ttf").has_value());
  // The leading slash makes no difference: both spellings resolve to one URL, so the second call
  // is answered from the cache.
  const auto again = fetcher("/fonts/Roboto.ttf");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(text_of(*again), "font bytes");
  EXPECT_EQ(server.request_count(), 1u);
}

// Several threads may download and store the same file at once. Readers must not see a
// half-written copy, which the size check on every result would reveal. The request count is left
// open, as it depends on timing.
TEST_F(Fetch, ConcurrentDownloadsOfOneUrlAllSucceed) {
  const std::string body(200 * 1024, 'z');
  auto server = serving(body);
  const auto url = server.url("/shared.bin");
  // Sized before the threads start, so no element moves while a thread writes to its own slot.
  std::vector<std::optional<utils::FetchResult>> results(6);
  std::vector<std::thread> downloads;
  for (auto& result : results) downloads.emplace_back([&] { result = utils::fetch(url, true); });
  for (auto& download : downloads) download.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result->has_value()) << result->error();
    EXPECT_EQ((*result)->size(), body.size());
  }
  EXPECT_EQ(read_file(cache_file(url)), body);
  // One file remains, so the competing writers left no temporary files behind.
  EXPECT_EQ(cache_files().size(), 1u);
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  const char* expected_error;  // empty: valid
};

// The index is where the bad sequence starts, and the length covers the bytes that were still
// valid as a prefix. In a, E2, 82, x the sequence starts at 1 and fails at x, so 2 bytes are
// reported. A0 is not allowed after ED, so the surrogate counts 1. "Incomplete" is used when the
// text ends inside a sequence that was valid so far.
TEST(DecodeUtf8Text, DescribesFirstBadSequence) {
  const Utf8Case cases[] = {
      {"valid", "abc \xd0\xb4", ""},
      {"stray byte", "abc\xff", "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3"},
      {"cut sequence", "ab\xe2\x82", "UTF-8 decode error: incomplete utf-8 byte sequence from index 2"},
      {"lone lead at end", "ab\xf0", "UTF-8 decode error: incomplete utf-8 byte sequence from index 2"},
      {"bad third byte", "a\xe2\x82x", "UTF-8 decode error: invalid utf-8 sequence of 2 bytes from index 1"},
      {"bad fourth byte", "\xf0\x9f\x98x", "UTF-8 decode error: invalid utf-8 sequence of 3 bytes from index 0"},
      {"surrogate", "\xed\xa0\x80", "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"overlong", "\xc0\x80", "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    const auto result = utils::decode_utf8_text({c.bytes.begin(), c.bytes.end()});
    if (*c.expected_error == '\0') {
      ASSERT_TRUE(result.has_value()) << c.name;
      EXPECT_EQ(*result, c.bytes) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.expected_error) << c.name;
    }
  }
}

TEST_F(Fetch, FetchTextDecodesAndPassesErrorsOn) {
  LoopbackHttpServer server([](const kavelo::testing::SeenRequest& request, std::size_t) {
    if (request.target == "/bad.json") return HttpReply::ok("abc\xff");
    if (request.target == "/gone.json") return HttpReply::with_status(404, "Not Found");
    return HttpReply::ok("{\"v\": \"\xd0\xb4\"}");
  });
  utils::set_base_url(server.url(""));
  EXPECT_EQ(utils::fetch_text("good.json"), utils::TextFetchResult("{\"v\": \"\xd0\xb4\"}"));
  // The letters abc fill indexes 0 to 2, so the stray byte is at 3. The download itself succeeded;
  // the error comes from decoding.
  EXPECT_EQ(utils::fetch_text("bad.json").error(),
            "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3");
  // A failed download passes its message through unchanged, with no decoding prefix.
  EXPECT_EQ(utils::fetch_text("gone.json").error(), "HTTP error: 404 Not Found");
}

TEST_F(Fetch, BackgroundFetchDeliversResult) {
  auto server = serving("background body");
  std::promise<utils::FetchResult> delivered;
  // The returned handle is dropped at once and the result still arrives, so letting go of the
  // handle does not cancel the download.
  utils::fetch_in_background(server.url("/bg.png"), true,
                             [&](utils::FetchResult result) { delivered.set_value(std::move(result)); });
  // Waiting here also keeps the promise alive until the callback, which refers to it, has
  // delivered the result.
  const auto result = delivered.get_future().get();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(text_of(*result), "background body");
}

TEST_F(Fetch, CancelledBackgroundFetchEndsPromptlyWithoutRetryOrCacheFile) {
  LogCapture capture("warn");
  LoopbackHttpServer server([](const auto&, std::size_t) {
    auto reply = HttpReply::truncated("partial", 100000);
    // Part of the body is sent and then the connection stays open, so the transfer hangs until it
    // is cancelled.
    reply.stall_after_sending = true;
    return reply;
  });
  std::promise<utils::FetchResult> delivered;
  auto future = delivered.get_future();
  auto handle = utils::fetch_in_background(server.url("/slow.bin"), true,
                                           [&](utils::FetchResult result) { delivered.set_value(std::move(result)); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Cancelling before the request has reached the server would test a download that had not
  // started, so this waits for it, for five seconds at most.
  while (server.request_count() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server.request_count(), 1u);
  handle.cancel();
  // A bounded wait turns a cancellation that is ignored into a test failure here.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto result = future.get();
  ASSERT_FALSE(result.has_value());
  // Part of the body was already sent, yet a cancelled transfer is reported as a fetch error, not
  // as a body read error.
  EXPECT_THAT(result.error(), StartsWith("Fetch error: "));
  // Still one request: a cancelled download must not be taken for a broken connection and tried
  // again.
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(retry_lines(capture).empty());
  EXPECT_TRUE(cache_files().empty());
}

}  // namespace
