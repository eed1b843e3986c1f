/*
 * Turns animation file paths into request strings and loads the files as UTF-8 text, either at
 * once or as background tasks. animation_request checks and encodes a path; load_animation then
 * spawns a coroutine that fetches and decodes it. The coroutine adds its outcome to one of two
 * lists shared with the AnimationLoads object, and poll passes on to the task set that owns the
 * work.
 */
#include "loader/animation_loader.hpp"

#include <boost/asio/awaitable.hpp>

#include "quillmere/plugins/text/fonts/task_spawning.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::animation {

namespace {

namespace asio = boost::asio;

constexpr std::string_view loader_log_target = "quillmere_plugin_animation::plugin";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Rejects empty and dot segments, so "a//b", "/a", "a/" and "../a" all yield no request.
bool usable_segment(std::string_view segment) { return !segment.empty() && segment != "." && segment != ".."; }

// Parameters are taken by value so that the coroutine's frame owns them after load_animation has
// returned.
asio::awaitable<void> load_animation_task(text::AsyncFetch fetch, std::string request, std::string file_path,
                                          FetchedAnimations fetched, FailedAnimationLoads failed) {
  utils::FetchResult bytes = co_await text::await_fetch(fetch, request);
  utils::TextFetchResult text = bytes ? utils::decode_utf8_text(std::move(*bytes))
                                      : utils::TextFetchResult(std::unexpected(std::move(bytes.error())));
  if (!text) {
    // Logged before the push, which moves file_path away; the success branch keeps the same order.
    utils::logger(loader_log_target).error("Failed to load animation {}: {}", file_path, text.error());
    failed.borrow_mut()->push_back(std::move(file_path));
    co_return;
  }
  utils::logger(loader_log_target).info("Loaded Lottie JSON: {}", file_path);
  fetched.borrow_mut()->push_back(FetchedAnimation{std::move(file_path), std::move(*text)});
}

}  // namespace

std::optional<std::string> animation_request(std::string_view file_path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string request(animation_asset_prefix);
  request.reserve(request.size() + file_path.size() * 3);
  std::size_t segment_start = 0;
  // Runs one step past the end so that the last segment is checked too; an empty path fails there.
  for (std::size_t i = 0; i <= file_path.size(); ++i) {
    if (i == file_path.size() || file_path[i] == '/') {
      if (!usable_segment(file_path.substr(segment_start, i - segment_start))) return std::nullopt;
      if (i < file_path.size()) request.push_back('/');
      segment_start = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(file_path[i]);
    if (c == '\\' || c < 0x20 || c == 0x7f) return std::nullopt;
    if (unreserved(c)) {
      request.push_back(static_cast<char>(c));
    } else {
      // Encodes byte by byte: a space becomes %20, and a literal % becomes %25, so input that is
      // already encoded is encoded again.
      request.push_back('%');
      request.push_back(hex[c >> 4]);
      request.push_back(hex[c & 15]);
    }
  }
  return request;
}

// Blocks the caller and hands back the error, where the task logs it and records the path.
utils::TextFetchResult load_animation_file(std::string_view request) {
  auto bytes = utils::fetch_resolved_url(request);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return utils::decode_utf8_text(std::move(*bytes));
}

AnimationLoads::AnimationLoads() : tasks_(std::make_unique<text::OwnTaskSet>()) {
  // Set in the body because the fetch needs the cancel token of tasks_.
  fetch_ = tasks_->fetch_for_tasks(text::cached_async_fetch(tasks_->cancel_token()));
}

// Members are initialised in declaration order, so tasks_ must stay declared before fetch_.
AnimationLoads::AnimationLoads(text::AsyncFetch fetch)
    : tasks_(std::make_unique<text::OwnTaskSet>()), fetch_(tasks_->fetch_for_tasks(std::move(fetch))) {}

AnimationLoads::~AnimationLoads() = default;

void AnimationLoads::load_animation(std::string request, std::string file_path) const {
  text::spawn_detached(tasks_->spawner(),
                       load_animation_task(fetch_, std::move(request), std::move(file_path), fetched_, failed_));
}

void AnimationLoads::poll() { tasks_->poll(); }

}  // namespace quillmere::plugins::animation
