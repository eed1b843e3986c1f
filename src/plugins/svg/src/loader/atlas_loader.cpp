/*
 * Runs an atlas load as a coroutine that awaits the fetch, parses the bytes and hands the outcome
 * to one of two shared lists. The detached start goes through a wrapper coroutine that keeps the
 * fetch alive for the whole load.
 */
#include "quillmere/plugins/svg/loader/atlas_loader.hpp"

#include <memory>
#include <span>

#include "quillmere/plugins/text/fonts/task_spawning.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::plugins::svg {

namespace {

namespace asio = boost::asio;

// Owns the fetch for the detached task, which outlives the caller's copy.
asio::awaitable<void> owned_atlas_load(text::AsyncFetch fetch, std::string url, LoadedIconAtlases loaded,
                                       FailedIconAtlases failed) {
  // load_icon_atlas holds only a reference to `fetch`; the parameter lives in this coroutine's
  // frame until the await is done.
  co_await load_icon_atlas(fetch, std::move(url), std::move(loaded), std::move(failed));
}

}  // namespace

asio::awaitable<void> load_icon_atlas(const text::AsyncFetch& fetch, std::string url, LoadedIconAtlases loaded,
                                      FailedIconAtlases failed) {
  utils::FetchResult answer = co_await text::await_fetch(fetch, url);
  // A failed fetch and a failed parse end up in the same `atlas` error, so one path below reports
  // both.
  std::expected<IconAtlas, std::string> atlas =
      answer ? parse_icon_atlas(std::span<const std::uint8_t>(*answer)) : std::unexpected(std::move(answer.error()));
  if (atlas) {
    loaded.borrow_mut()->push_back(LoadedIconAtlas{std::move(url), std::move(*atlas)});
    co_return;
  }
  // Logging comes first because the next statement moves the URL and the error text away.
  utils::logger(svg_log_target).error("[SVG] Atlas load failed: {} - {}", utils::url_for_log(url), atlas.error());
  failed.borrow_mut()->push_back(FailedIconAtlas{std::move(url), std::move(atlas.error())});
}

void start_icon_atlas_load(const text::TaskSpawner& spawner, text::AsyncFetch fetch, std::string url,
                           LoadedIconAtlases loaded, FailedIconAtlases failed) {
  text::spawn_detached(spawner,
                       owned_atlas_load(std::move(fetch), std::move(url), std::move(loaded), std::move(failed)));
}

}  // namespace quillmere::plugins::svg
