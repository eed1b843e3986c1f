/*
 * Turns a page address into one entry in the shared result list. A load wraps the fetch so that
 * decoding and parsing follow the download on the background pool, and the parsed document travels
 * through a slot shared by the reader and the waiting task. The task resumes once the reader has
 * answered, takes the document from the slot and appends the result. Tasks advance when the owner
 * calls poll().
 */
#include "loader/page_loader.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "document/page_reader.hpp"
#include "quillmere/plugins/text/fonts/task_spawning.hpp"
#include "quillmere/utils/background_pool.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/net/fetch.hpp"

namespace quillmere::plugins::pdf {

text::AsyncFetch fetch_and_read_page(text::AsyncFetch fetch, PageSlot slot) {
  return [fetch = std::move(fetch), slot = std::move(slot)](std::string url,
                                                            std::function<void(utils::FetchResult)> done) {
    // The callback holds its own reference to the slot, so the slot outlives this call however
    // late the bytes arrive.
    fetch(std::move(url), [slot, done = std::move(done)](utils::FetchResult bytes) mutable {
      if (!bytes) {
        done(std::move(bytes));
        return;
      }
      // Decoding and reading never run on the engine's thread: a page can take tens of milliseconds.
      utils::post_background([slot, done = std::move(done), bytes = std::move(*bytes)]() mutable {
        auto text = utils::decode_utf8_text(std::move(bytes));
        if (!text) {
          done(std::unexpected(std::move(text.error())));
          return;
        }
        // Text that does not parse leaves the slot null and still answers success, so such a page
        // ends with a null document and no warning in the log.
        if (auto document = parse_svg_page(*text)) *slot = std::make_shared<const PageDocument>(std::move(*document));
        // Answered after the slot is filled, because the answer is what lets load_pdf_page go on
        // and read it.
        done(utils::FetchResult{});
      });
    });
  };
}

boost::asio::awaitable<void> load_pdf_page(std::string url, LoadResults load_results, text::AsyncFetch fetch,
                                           PageSlot slot) {
  const utils::FetchResult answer = co_await text::await_fetch(fetch, url);
  if (!answer) {
    // The address may carry its signature in the query.
    utils::logger(plugin_log_target).warn("[pdf] failed to load page {}: {}", utils::url_for_log(url), answer.error());
  }
  std::shared_ptr<const PageDocument> document = answer ? std::move(*slot) : nullptr;
  load_results.borrow_mut()->push_back(PageLoadResult{std::move(url), std::move(document)});
}

PageLoads::PageLoads() : tasks_(std::make_unique<text::OwnTaskSet>()) {
  // The token comes from the task set, so the set has to exist before the fetch is made.
  fetch_ = text::cached_async_fetch(tasks_->cancel_token());
}

PageLoads::PageLoads(text::AsyncFetch fetch) : tasks_(std::make_unique<text::OwnTaskSet>()), fetch_(std::move(fetch)) {}

PageLoads::~PageLoads() = default;

void PageLoads::start(std::string url, const LoadResults& results) const {
  // A fresh slot for each load keeps overlapping loads from overwriting each other's document.
  auto slot = std::make_shared<std::shared_ptr<const PageDocument>>();
  // Wrapped per load: the set's wrapper keeps its context alive until the reading has answered.
  text::AsyncFetch fetch = tasks_->fetch_for_tasks(fetch_and_read_page(fetch_, slot));
  text::spawn_detached(tasks_->spawner(),
                       load_pdf_page(std::move(url), results, std::move(fetch), std::move(slot)));
}

void PageLoads::poll() { tasks_->poll(); }

}  // namespace quillmere::plugins::pdf
