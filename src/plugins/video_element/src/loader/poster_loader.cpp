#include "loader/poster_loader.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "quillmere/plugins/text/fonts/task_spawning.hpp"
#include "quillmere/utils/background_pool.hpp"
#include "quillmere/utils/image_decode.hpp"

namespace quillmere::plugins::video_element {

namespace {

namespace asio = boost::asio;

// Where the background decode leaves the picture for the task that asked for it. Written before the
// answer is handed back, read after the task resumed on its own thread: the post between orders them.
using PosterSlot = std::shared_ptr<std::optional<utils::RgbaImage>>;

// The fetch of one load, followed by the decode, both away from the engine's thread. Answers the fetch's
// failure text unchanged, "Decode error: ..." for bytes that are no picture, or an empty body once the
// picture is in the slot.
text::AsyncFetch fetch_and_decode(text::AsyncFetch fetch, PosterSlot slot) {
  return [fetch = std::move(fetch), slot = std::move(slot)](std::string url,
                                                            std::function<void(utils::FetchResult)> done) {
    fetch(std::move(url), [slot, done = std::move(done)](utils::FetchResult bytes) mutable {
      if (!bytes) {
        done(std::move(bytes));
        return;
      }
      utils::post_background([slot, done = std::move(done), bytes = std::move(*bytes)] {
        auto image = utils::decode_image_rgba(bytes);
        if (!image) {
          done(std::unexpected("Decode error: " + image.error()));
          return;
        }
        *slot = std::move(*image);
        done(utils::FetchResult{});
      });
    });
  };
}

// Hands the work to `fetch` and resumes the awaiting task on its own executor. A named type, not a
// lambda: GCC 12 mishandles lambda temporaries inside co_await expressions.
struct PosterFetchInitiation {
  const text::AsyncFetch* fetch;
  std::string url;

  template <typename Handler>
  void operator()(Handler handler) {
    // Keeps the task set from running out of work while the poster is away.
    auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    auto shared = std::make_shared<Handler>(std::move(handler));
    (*fetch)(std::move(url), [shared, home](utils::FetchResult result) mutable {
      asio::post(home, [shared, result = std::move(result)]() mutable { std::move(*shared)(std::move(result)); });
    });
  }
};

asio::awaitable<utils::FetchResult> await_poster(const text::AsyncFetch& fetch, std::string url) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(utils::FetchResult)>(
      PosterFetchInitiation{&fetch, std::move(url)}, asio::use_awaitable);
}

// One load: exactly one item, appended on the task set's thread. The task owns its copies of the address,
// the lists and the fetch; the lists are borrowed only after the await.
asio::awaitable<void> poster_task(text::AsyncFetch fetch, PosterSlot slot, std::string url, PendingUploads pending,
                                  FailedLoads failed) {
  utils::FetchResult answer = co_await await_poster(fetch, url);
  if (!answer) {
    failed.borrow_mut()->push_back(PosterLoadFailure{std::move(url), std::move(answer.error())});
    co_return;
  }
  if (!slot->has_value()) {
    // Only a fetch that is not this file's own could answer so; still one item per load.
    failed.borrow_mut()->push_back(PosterLoadFailure{std::move(url), "Decode error: no image was decoded"});
    co_return;
  }
  utils::RgbaImage& image = **slot;
  pending.borrow_mut()->push_back(
      PendingTextureUpload{std::move(url), std::move(image.pixels), image.width, image.height});
}

}  // namespace

PosterLoads::PosterLoads() : tasks_(std::make_unique<text::OwnTaskSet>()) {
  fetch_ = text::cached_async_fetch(tasks_->cancel_token());
}

PosterLoads::PosterLoads(text::AsyncFetch fetch)
    : tasks_(std::make_unique<text::OwnTaskSet>()), fetch_(std::move(fetch)) {}

PosterLoads::~PosterLoads() = default;

void PosterLoads::load_poster(std::string url) const {
  auto slot = std::make_shared<std::optional<utils::RgbaImage>>();
  // Wrapped per load: the set's wrapper keeps its context alive until the decode has answered.
  text::AsyncFetch fetch = tasks_->fetch_for_tasks(fetch_and_decode(fetch_, slot));
  text::spawn_detached(tasks_->spawner(), poster_task(std::move(fetch), std::move(slot), std::move(url),
                                                     pending_uploads_, failed_loads_));
}

void PosterLoads::poll() { tasks_->poll(); }

}  // namespace quillmere::plugins::video_element
