/*
 * Runs the HTTP client against a loopback server whose handler chooses each reply, in one test
 * from the request's index. Failures surface in two places: http_send returns an error when no
 * response was obtained, while a body that breaks off later comes back as a response with
 * body_error set. An HTTP error status is neither of these and arrives as an ordinary response.
 * Most tests share the process-wide client, and the timeout tests build their own so that the
 * short limit stays with them.
 */
#include "quillmere/utils/net/http_client.hpp"

#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"

namespace {

namespace utils = quillmere::utils;
using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;
using ::testing::StartsWith;

TEST(ErrorChainText, JoinsCausesInOrder) {
  // The outermost error comes first and the root cause last. Without causes there is no arrow, as
  // the second check shows.
  EXPECT_EQ(utils::error_chain_text({"top", {"middle", "root"}}), "top -> middle -> root");
  EXPECT_EQ(utils::error_chain_text({"alone", {}}), "alone");
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
  EXPECT_EQ(utils::http_status_text(404), "404 Not Found");
  EXPECT_EQ(utils::http_status_text(200), "200 OK");
  EXPECT_EQ(utils::http_status_text(503), "503 Service Unavailable");
  EXPECT_EQ(utils::http_status_text(299), "299 <unknown status code>");
}

TEST(HttpRequestForUrl, BadUrlIsReportedWhenSent) {
  auto& client = utils::ensure_http_client();
  for (const char* url : {"not a url", "icons/a.svg", "http://", "ftp://example.com/a"}) {
    // Building a request never fails outright: a bad URL is recorded in url_error, and http_send
    // later returns that same text. Code that only builds requests has to look at url_error
    // itself.
    const auto request = utils::http_request_for_url(client, url);
    EXPECT_TRUE(request.url_error.has_value()) << url;
    const auto response = utils::http_send(request);
    ASSERT_FALSE(response.has_value()) << url;
    EXPECT_EQ(response.error().text, request.url_error->text) << url;
  }
}

TEST(HttpClientShared, IsBuiltOnceAcrossThreads) {
  std::vector<utils::HttpClient*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector that is already at full size, so no lock is
  // needed; the joins below make the writes visible before they are compared.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &utils::ensure_http_client(); });
  for (auto& thread : threads) thread.join();
  for (auto* client : seen) EXPECT_EQ(client, seen.front());
}

TEST(HttpSend, NonSuccessStatusStopsBeforeTheBody) {
  // The reply carries a body on purpose: the empty body expected below shows that it was skipped
  // by default and not merely absent.
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::with_status(403, "No", "secret page"); });
  const auto response = utils::http_send(utils::http_request_for_url(utils::ensure_http_client(), server.url("/x")));
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 403);
  EXPECT_TRUE(response->body.empty());
  EXPECT_FALSE(response->body_error);
}

TEST(HttpSend, ErrorBodyIsReadWhenAskedFor) {
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::with_status(400, "Bad Request", "why not"); });
  auto request = utils::http_request_for_url(utils::ensure_http_client(), server.url("/x"));
  // Reading the body of a non-success reply is opt-in and must be set on the request before it is
  // sent.
  request.read_error_body = true;
  const auto response = utils::http_send(request);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 400);
  EXPECT_EQ(std::string(response->body.begin(), response->body.end()), "why not");
  EXPECT_FALSE(response->body_error);
}

// A streamed body whose file is gone fails before anything is sent, with a clear text.
TEST(HttpSend, StreamedBodyWithAMissingFileIsNotSent) {
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::with_status(200, "OK", "sent"); });
  auto request = utils::http_request_for_url(utils::ensure_http_client(), server.url("/upload"));
  request.method = "POST";
  // Each piece holds either inline text or a file path. The missing file sits between two good
  // pieces, so a sender that opened files only on reaching them would already have contacted the
  // server with the head.
  request.body_pieces = {{"head", ""}, {"", "/nonexistent/kavelo-streamed-file"}, {"tail", ""}};
  const auto response = utils::http_send(request);
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().text, StartsWith("builder error: body file: "));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpSend, PooledConnectionsServeSequentialRequests) {
  // The server answers with its own request index, so a repeated or lost request would shift every
  // later body away from the expected i.
  LoopbackHttpServer server([](const auto&, std::size_t index) { return HttpReply::ok(std::to_string(index)); });
  auto& client = utils::ensure_http_client();
  for (int i = 0; i < 5; ++i) {
    const auto response = utils::http_send(utils::http_request_for_url(client, server.url("/n")));
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(std::string(response->body.begin(), response->body.end()), std::to_string(i));
  }
}

TEST(HttpSend, TotalTimeoutBoundsAStalledBody) {
  LoopbackHttpServer server([](const auto&, std::size_t) {
    auto reply = HttpReply::truncated("start", 100000);
    reply.stall_after_sending = true;
    return reply;
  });
  utils::HttpClientSettings settings;
  settings.total_timeout = std::chrono::milliseconds(300);
  auto client = utils::HttpClient::build(settings);
  ASSERT_TRUE(client.has_value()) << client.error().text;
  const auto started = std::chrono::steady_clock::now();
  const auto response = utils::http_send(utils::http_request_for_url(**client, server.url("/slow")));
  // Five seconds is generous next to the 300 ms limit, which tolerates a slow machine yet still
  // notices a timeout that does not cover the body.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // The status had already arrived when the time ran out, so the result is a response and the
  // timeout is found in its body_error.
  ASSERT_TRUE(response.has_value());
  ASSERT_TRUE(response->body_error.has_value());
  EXPECT_THAT(utils::error_chain_text(*response->body_error), StartsWith("error reading response body for url ("));
}

TEST(HttpSend, TotalTimeoutBoundsAServerThatNeverAnswers) {
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::stall(); });
  utils::HttpClientSettings settings;
  settings.total_timeout = std::chrono::milliseconds(300);
  auto client = utils::HttpClient::build(settings);
  ASSERT_TRUE(client.has_value());
  const auto response = utils::http_send(utils::http_request_for_url(**client, server.url("/silent")));
  // Here not even a status arrives before the limit, so http_send itself returns the error, with a
  // text about sending instead of reading the body.
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(utils::error_chain_text(response.error()), StartsWith("error sending request for url ("));
}

}  // namespace
