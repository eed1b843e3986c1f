#pragma once

// One page document's load: its SVG fetched through the cached fetch (relative addresses against the asset
// base, a readable cache file without a request), checked as UTF-8 and read into a page document away from
// the engine's thread, and handed to the renderer as one result appended to the shared result list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "document/model.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"

namespace quillmere::plugins::pdf {

inline constexpr std::string_view plugin_log_target = "quillmere_plugin_pdf::plugin";

struct PageLoadResult {
  std::string url;  // the address exactly as the renderer asked for it, before any resolution
  // Null when the fetch failed, the bytes were not UTF-8, or the text was no readable page document.
  std::shared_ptr<const PageDocument> document;
};

// The results the loads append and the renderer takes in its prepare. Shared by reference count between
// the renderer and every running load, borrowed only on the engine's thread, never across an await.
class LoadResults : public text::SharedCell<std::vector<PageLoadResult>> {
 public:
  static constexpr std::string_view type_name = "quillmere_plugin_pdf::load_results";
  LoadResults() : SharedCell(type_name) {}
};

// The fetch of one page followed by its decoding and reading, both on the background pool: answers the
// fetch's failure text, "UTF-8 decode error: ..." for bytes that are not text, or an empty body once the
// page's document (null for text that is no page document) is in `slot`.
using PageSlot = std::shared_ptr<std::shared_ptr<const PageDocument>>;
text::AsyncFetch fetch_and_read_page(text::AsyncFetch fetch, PageSlot slot);

// The load task: fetches `url` through `fetch` (fetch_and_read_page's form), logs a failure as
// "[pdf] failed to load page <url without its query>: <why>", and appends exactly one result, on the task's
// own thread, after the await.
boost::asio::awaitable<void> load_pdf_page(std::string url, LoadResults load_results, text::AsyncFetch fetch,
                                           PageSlot slot);

// The loads on a task set of their own, which the owner advances with poll() on the engine's thread.
// Destroying them cancels the downloads in flight and ends the tasks unfinished: they append nothing.
class PageLoads {
 public:
  // The shared cached fetch, cancelled with the set.
  PageLoads();
  explicit PageLoads(text::AsyncFetch fetch);
  ~PageLoads();
  PageLoads(const PageLoads&) = delete;
  PageLoads& operator=(const PageLoads&) = delete;

  // Starts one load of `url` appending to `results`; asks nothing about other loads (the renderer keeps
  // its one-at-a-time rule).
  void start(std::string url, const LoadResults& results) const;
  // Runs what is ready, without waiting.
  void poll();

 private:
  std::unique_ptr<text::OwnTaskSet> tasks_;
  text::AsyncFetch fetch_;
};

}  // namespace quillmere::plugins::pdf
