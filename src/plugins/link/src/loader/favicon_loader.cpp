#include "loader/favicon_loader.hpp"

#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "quillmere/plugins/text/fonts/task_spawning.hpp"
#include "quillmere/utils/background_pool.hpp"
#include "quillmere/utils/image_decode.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::plugins::link {

namespace {

namespace asio = boost::asio;

// Where the background decode leaves the picture for the task that asked for it: written before the answer
// is handed back, read after the task resumed on its own thread (the post between orders them).
using FaviconSlot = std::shared_ptr<std::optional<utils::RgbaImage>>;

// One load's download and decode, away from the engine's thread, as the task set's fetch: it answers the
// fetch's failure text, the decode's, or an empty body once the picture is in the slot.
text::AsyncFetch fetch_and_decode(FaviconFetcher fetcher, std::stop_token stop, FaviconSlot slot) {
  return [fetcher = std::move(fetcher), stop, slot = std::move(slot)](std::string url,
                                                                     std::function<void(utils::FetchResult)> done) {
    utils::post_background([fetcher, stop, slot, url = std::move(url), done = std::move(done)] {
      std::string failure;
      for (const bool fresh : {false, true}) {
        auto bytes = fetcher(url, fresh, stop);
        if (!bytes) {
          done(std::unexpected(std::move(bytes.error())));
          return;
        }
        auto image = decode_favicon(*bytes);
        if (image) {
          *slot = std::move(*image);
          done(utils::FetchResult{});
          return;
        }
        failure = std::move(image.error());
      }
      done(std::unexpected(std::move(failure)));
    });
  };
}

asio::awaitable<void> favicon_task(text::AsyncFetch fetch, FaviconSlot slot, std::string url, PendingFavicons pending,
                                   FailedFavicons failed) {
  utils::FetchResult answer = co_await text::await_fetch(fetch, url);
  if (!answer || !slot->has_value()) {
    std::string error = answer ? "Decode error: no image was decoded" : std::move(answer.error());
    failed.borrow_mut()->push_back(FaviconFailure{std::move(url), std::move(error)});
    co_return;
  }
  utils::RgbaImage& image = **slot;
  pending.borrow_mut()->push_back(
      renderer::PendingTextureUpload{std::move(url), std::move(image.pixels), image.width, image.height});
}

}  // namespace

FaviconFetcher cached_favicon_fetcher() {
  return [](const std::string& url, bool fresh, std::stop_token stop) {
    const std::string resolved = utils::resolve_url(url);
    if (fresh) utils::forget_cached_url(resolved, utils::CacheKey::whole_url);
    return utils::fetch(resolved, true, std::move(stop), utils::CacheKey::whole_url);
  };
}

std::expected<utils::RgbaImage, std::string> decode_favicon(std::span<const std::uint8_t> bytes) {
  if (const auto size = utils::read_image_size(bytes);
      size && (size->width > max_favicon_side || size->height > max_favicon_side)) {
    return std::unexpected(std::string("Decode error: image too large"));
  }
  auto image = utils::decode_image_rgba(bytes);
  if (!image) return std::unexpected("Decode error: " + image.error());
  return image;
}

FaviconLoads::FaviconLoads() : FaviconLoads(cached_favicon_fetcher()) {}

FaviconLoads::FaviconLoads(FaviconFetcher fetcher)
    : tasks_(std::make_unique<text::OwnTaskSet>()), fetcher_(std::move(fetcher)) {}

FaviconLoads::~FaviconLoads() = default;

void FaviconLoads::load(std::string url) const {
  auto slot = std::make_shared<std::optional<utils::RgbaImage>>();
  text::AsyncFetch fetch = tasks_->fetch_for_tasks(fetch_and_decode(fetcher_, tasks_->cancel_token(), slot));
  text::spawn_detached(tasks_->spawner(),
                       favicon_task(std::move(fetch), std::move(slot), std::move(url), pending_, failed_));
}

void FaviconLoads::poll() { tasks_->poll(); }

}  // namespace quillmere::plugins::link
