// The service's answers as the program reads them, end to end: a loopback server answers each request of
// one client operation with the next reply of the input, and the operation runs as the program runs it.
//
// Input: the first byte picks the operation (and a small number it may use); the rest is a list of
// replies separated by 0xFF bytes (never part of UTF-8 text). A reply starts with one byte choosing the
// status; then header lines ("name: value\n") up to an empty line when it has one, else only a body.
// Requests past the last reply get the last one again.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/app/service/google_sign_in.hpp"
#include "quillmere/client/rest/service_api.hpp"
#include "quillmere/client/rest/sign_in.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "quillmere/utils/text.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using kavelo::testing::HttpReply;
namespace client = quillmere::client;
namespace utils = quillmere::utils;
using namespace std::chrono_literals;

constexpr int answer_statuses[] = {200, 201, 204, 304, 400, 401, 403, 404, 409, 413, 429, 500, 503};

class ScriptedReplies {
 public:
  void load(std::string_view text) {
    std::lock_guard lock(mutex_);
    replies_.clear();
    served_ = 0;
    while (true) {
      const std::size_t end = text.find('\xff');
      replies_.push_back(reply_from(text.substr(0, end)));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }

  HttpReply next() {
    std::lock_guard lock(mutex_);
    const std::size_t index = std::min(served_++, replies_.size() - 1);
    return replies_[index];
  }

 private:
  static HttpReply reply_from(std::string_view text) {
    HttpReply reply;
    if (text.empty()) return reply;
    reply.status = answer_statuses[static_cast<unsigned char>(text[0]) % std::size(answer_statuses)];
    reply.reason = "Answer";
    text.remove_prefix(1);
    if (const std::size_t blank = text.find("\n\n"); blank != std::string_view::npos) {
      std::string_view head = text.substr(0, blank);
      text.remove_prefix(blank + 2);
      while (!head.empty()) {
        std::string_view line = head.substr(0, head.find('\n'));
        head.remove_prefix(std::min(head.size(), line.size() + 1));
        std::string clean;
        for (const char c : line) {
          if (c != '\r' && c != '\0') clean += c;
        }
        const std::size_t colon = clean.find(':');
        if (colon == 0 || colon == std::string::npos) continue;
        std::string value = clean.substr(colon + 1);
        while (value.starts_with(' ')) value.erase(0, 1);
        reply.headers.emplace_back(clean.substr(0, colon), std::move(value));
      }
    }
    reply.body = std::string(text);
    return reply;
  }

  std::mutex mutex_;
  std::vector<HttpReply> replies_;
  std::size_t served_ = 0;
};

ScriptedReplies& replies() {
  static ScriptedReplies scripted;
  return scripted;
}

kavelo::testing::LoopbackHttpServer& server() {
  static kavelo::testing::LoopbackHttpServer loopback(
      [](const kavelo::testing::SeenRequest&, std::size_t) { return replies().next(); });
  return loopback;
}

template <typename T>
void run(boost::asio::awaitable<T> operation) {
  boost::asio::io_context context;
  boost::asio::co_spawn(context, std::move(operation), [](std::exception_ptr failure, auto&&...) {
    if (failure) kavelo::fuzz::fail("a client operation threw");
  });
  context.run();
}

std::string query_value(std::string_view url, std::string_view name) {
  const std::string key = std::string(name) + "=";
  std::size_t at = url.find('?');
  while (at != std::string_view::npos) {
    ++at;
    if (url.substr(at).starts_with(key)) {
      const std::size_t start = at + key.size();
      const auto value = utils::percent_decode(url.substr(start, url.find('&', start) - start), false);
      return value.value_or(std::string());
    }
    at = url.find('&', at);
  }
  return {};
}

// The whole Google flow with a browser that follows the authorisation at once: the token and exchange
// answers come from the input.
void google_sign_in() {
  kavelo::app::GoogleSignIn sign_in;
  sign_in.api_base = server().url("/api/v1");
  sign_in.client_id = "fuzz-client";
  sign_in.endpoints.authorization_url = server().url("/auth");
  sign_in.endpoints.token_url = server().url("/token");
  sign_in.wait = {5s};
  std::thread browser;
  (void)kavelo::app::run_google_sign_in(sign_in, [&browser](const std::string& url) {
    const std::string redirect = query_value(url, "redirect_uri") + "/?code=fuzz-code&state=" + query_value(url, "state");
    browser = std::thread([redirect] {
      auto http = utils::HttpClient::build({});
      if (http) (void)utils::http_send(utils::http_request_for_url(**http, redirect));
    });
    return 0;
  });
  if (browser.joinable()) browser.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned choice = data[0];
  replies().load(kavelo::fuzz::as_text(data + 1, size - 1));
  const std::string api = server().url("/api/v1");
  auto rest = client::RestClient::create(api, std::string("fuzz-token"));
  if (!rest) kavelo::fuzz::fail("no client");
  switch (choice % 7) {
    case 0: {
      // Opening a served board: sign-in, the board, its latest snapshot, the event pages, the saved view.
      kavelo::app::BoardSourceOptions options;
      options.env = [api](std::string_view name) -> std::optional<std::string> {
        if (name == "QUILLMERE_API") return api;
        if (name == "QUILLMERE_EMAIL") return std::string("fuzz@example.com");
        if (name == "QUILLMERE_PASSWORD") return std::string("fuzz-password");
        return std::nullopt;
      };
      run(kavelo::app::load_board_source("board-1", std::move(options)));
      break;
    }
    case 1:
      run(client::fetch_events(*rest, "board-1", static_cast<std::int64_t>(choice / 7)));
      break;
    case 2:
      run(client::presign_object_url(*rest, "board-1", "uploads/a.png"));
      run(client::presign_object_key(*rest, "board-1", "uploads/b.png"));
      break;
    case 3:
      run(client::sign_in_with_password(api, "fuzz@example.com", "fuzz-password"));
      run(client::check_token(api, "fuzz-token"));
      break;
    case 4:
      google_sign_in();
      break;
    case 5:
      run(client::fetch_board(*rest, "board-1"));
      run(client::fetch_members(*rest, "board-1"));
      run(client::end_voting(*rest, "board-1"));
      break;
    default: {
      // An upload's answer as every upload reads it, and the parts the upload takes from it.
      const HttpReply reply = replies().next();
      const auto answer = kavelo::app::read_upload_answer(reply.status, reply.body);
      if (answer) {
        (void)kavelo::app::uploaded_url(*answer);
        (void)kavelo::app::pdf_first_page_settings(*answer, api, 10.0f, 20.0f);
      }
      break;
    }
  }
  return 0;
}
