#include "loader/image_loader.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "quillmere/plugins/text/fonts/task_spawning.hpp"
#include "quillmere/utils/background_pool.hpp"
#include "quillmere/utils/image_decode.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::plugins::image_element {

namespace {

namespace asio = boost::asio;

constexpr std::string_view image_log_target = "quillmere_plugin_image_element::renderer";

// What a picture from outside may claim: sides are not limited on their own (the renderer halves what the
// GPU cannot take), its RGBA bytes are.
utils::PngLimits image_decode_limits() {
  return utils::PngLimits{.max_width = 1u << 24, .max_height = 1u << 24, .max_pixel_bytes = std::size_t{512} << 20};
}

std::expected<ImageContent, std::string> decode_gif(std::span<const std::uint8_t> bytes) {
  utils::GifDecodeOptions options;
  options.limits = image_decode_limits();
  options.max_frames = MAX_GIF_FRAMES;
  options.animation_pixel_budget = GIF_ANIMATION_PIXEL_BUDGET;
  auto gif = utils::decode_gif_frames(bytes, options);
  if (!gif) {
    switch (gif.error().stage) {
      case utils::GifError::Stage::Open: return std::unexpected("gif decode: " + gif.error().message);
      case utils::GifError::Stage::Frames: return std::unexpected("gif frames: " + gif.error().message);
      case utils::GifError::Stage::TooLarge: return std::unexpected("decode: " + gif.error().message);
    }
  }
  if (gif->frames.empty()) return std::unexpected(std::string("gif: no frames"));
  if (gif->frame_count == 1) return StillImage{std::move(gif->frames.front().image)};
  if (!gif_animates(gif->screen_width, gif->screen_height, gif->frame_count)) {
    utils::logger(image_log_target)
        .warn("image-element: GIF too large to animate ({}×{}×{} frames) — showing first frame", gif->screen_width,
              gif->screen_height, gif->frame_count);
    return StillImage{std::move(gif->frames.front().image)};
  }
  AnimatedImage animation;
  animation.frames.reserve(gif->frames.size());
  animation.delays_ms.reserve(gif->frames.size());
  for (utils::GifFrame& frame : gif->frames) {
    animation.frames.push_back(std::move(frame.image));
    animation.delays_ms.push_back(frame_delay_ms(frame.delay));
  }
  return animation;
}

// Where the background decode leaves the picture for the task that asked for it. Written before the
// answer is handed back, read after the task resumed on its own thread: the post between orders them.
using ImageSlot = std::shared_ptr<std::optional<ImageContent>>;

// One fetch and decode of a load. A decode failure deletes the address's cache file, so a poisoned copy
// is never served again; when the bytes may have come from that copy, the address is fetched once more.
struct ImageFetchAttempt {
  text::AsyncFetch fetch;
  std::string url;
  std::optional<std::filesystem::path> cache_file;
  ImageSlot slot;

  void run(bool fetch_again_on_failure, std::function<void(utils::FetchResult)> done) const {
    fetch(url, [attempt = *this, fetch_again_on_failure, done = std::move(done)](utils::FetchResult bytes) mutable {
      if (!bytes) {
        done(std::move(bytes));
        return;
      }
      utils::post_background([attempt = std::move(attempt), fetch_again_on_failure, done = std::move(done),
                              bytes = std::move(*bytes)]() mutable {
        auto content = decode_image(bytes);
        if (content) {
          *attempt.slot = std::move(*content);
          done(utils::FetchResult{});
          return;
        }
        if (attempt.cache_file) {
          std::error_code ignored;
          std::filesystem::remove(*attempt.cache_file, ignored);
        }
        if (fetch_again_on_failure) {
          attempt.run(false, std::move(done));
          return;
        }
        done(std::unexpected("Decode error: " + content.error()));
      });
    });
  }
};

text::AsyncFetch fetch_and_decode_image(text::AsyncFetch fetch, ImageSlot slot) {
  return [fetch = std::move(fetch), slot = std::move(slot)](std::string url,
                                                            std::function<void(utils::FetchResult)> done) {
    auto cache_file = utils::cache_path_for_url(utils::resolve_url(url));
    std::error_code ignored;
    const bool may_be_cached = cache_file && std::filesystem::exists(*cache_file, ignored);
    ImageFetchAttempt attempt{fetch, std::move(url), std::move(cache_file), slot};
    attempt.run(may_be_cached, std::move(done));
  };
}

// One load: exactly one record, appended on the task set's thread. The queues are borrowed only after the
// await, for the push alone.
asio::awaitable<void> image_load_task(text::AsyncFetch fetch, ImageSlot slot, std::string url, DecodedQueue decoded,
                                      FailedQueue failed) {
  utils::FetchResult answer = co_await text::await_fetch(fetch, url);
  if (!answer) {
    failed.borrow_mut()->push_back(ImageLoadFailure{std::move(url), std::move(answer.error())});
    co_return;
  }
  if (!slot->has_value()) {
    // Only a fetch that is not this file's own could answer so; still one record per load.
    failed.borrow_mut()->push_back(ImageLoadFailure{std::move(url), "Decode error: no image was decoded"});
    co_return;
  }
  decoded.borrow_mut()->push_back(DecodedImage{std::move(url), std::move(**slot)});
}

}  // namespace

bool gif_animates(std::uint64_t width, std::uint64_t height, std::uint64_t frames) {
  return width * height * frames <= GIF_ANIMATION_PIXEL_BUDGET;
}

std::uint32_t frame_delay_ms(utils::GifFrameDelay delay) {
  if (delay.denominator == 0) return DEFAULT_FRAME_DELAY_MS;
  const std::uint32_t quotient = delay.numerator / delay.denominator;
  return quotient < MIN_FRAME_DELAY_MS ? DEFAULT_FRAME_DELAY_MS : quotient;
}

std::expected<ImageContent, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  if (utils::sniff_image_format(bytes) == utils::ImageFormat::Gif) return decode_gif(bytes);
  auto picture = utils::decode_image_rgba(bytes, image_decode_limits());
  if (!picture) return std::unexpected("decode: " + picture.error());
  return StillImage{std::move(*picture)};
}

ImageLoads::ImageLoads() : tasks_(std::make_unique<text::OwnTaskSet>()) {
  fetch_ = text::cached_async_fetch(tasks_->cancel_token());
}

ImageLoads::ImageLoads(text::AsyncFetch fetch) : tasks_(std::make_unique<text::OwnTaskSet>()), fetch_(std::move(fetch)) {}

ImageLoads::~ImageLoads() = default;

void ImageLoads::load_image(std::string url) const {
  auto slot = std::make_shared<std::optional<ImageContent>>();
  // Wrapped per load: the set's wrapper keeps its context alive until the decode has answered.
  text::AsyncFetch fetch = tasks_->fetch_for_tasks(fetch_and_decode_image(fetch_, slot));
  text::spawn_detached(tasks_->spawner(),
                       image_load_task(std::move(fetch), std::move(slot), std::move(url), decoded_queue_, failed_queue_));
}

void ImageLoads::poll() { tasks_->poll(); }

}  // namespace quillmere::plugins::image_element
