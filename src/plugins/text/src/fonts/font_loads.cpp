#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/plugins/text/fonts/task_spawning.hpp"

#include <algorithm>
#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "quillmere/utils/background_pool.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::plugins::text {

struct TaskSpawner::Impl {
  boost::asio::any_io_executor executor;
};

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogTarget = "quillmere_plugin_text_element::font_loader";

template <typename T>
using Loaded = std::expected<T, std::string>;

// Hands the download to the fetch and resumes the awaiting coroutine on its own executor. A named type,
// not a lambda: GCC 12 mishandles lambda temporaries inside co_await expressions.
struct FetchInitiation {
  const AsyncFetch* fetch;
  std::string path;

  template <typename Handler>
  void operator()(Handler handler) {
    // Keeps the engine's context from running out of work while the download is away.
    auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    auto shared = std::make_shared<Handler>(std::move(handler));
    (*fetch)(std::move(path), [shared, home](utils::FetchResult result) mutable {
      asio::post(home, [shared, result = std::move(result)]() mutable { std::move(*shared)(std::move(result)); });
    });
  }
};

// The downloads of several files, one after the other: each is started from the answer of the one before,
// on whatever thread gave it, and the awaiting coroutine is resumed once, with every file or the first
// failure. A task resumes only when its owner polls (once a frame), so an atlas of five files resumed after
// each one would take five frames to arrive.
template <typename Handler, typename Home>
struct FetchChain {
  const AsyncFetch* fetch;
  std::vector<std::string> paths;
  std::vector<Bytes> files;
  Handler handler;
  Home home;

  static void next(std::shared_ptr<FetchChain> chain) {
    if (chain->files.size() == chain->paths.size()) {
      std::vector<Bytes> files = std::move(chain->files);
      finish(std::move(chain), std::move(files));
      return;
    }
    std::string path = std::move(chain->paths[chain->files.size()]);
    const AsyncFetch& fetch = *chain->fetch;
    fetch(std::move(path), [chain](utils::FetchResult answer) mutable {
      if (!answer) {
        finish(std::move(chain), std::unexpected(std::move(answer.error())));
        return;
      }
      chain->files.push_back(std::move(*answer));
      next(std::move(chain));
    });
  }

  static void finish(std::shared_ptr<FetchChain> chain, Loaded<std::vector<Bytes>> result) {
    Home home = chain->home;
    asio::post(home, [chain = std::move(chain), result = std::move(result)]() mutable {
      std::move(chain->handler)(std::move(result));
    });
  }
};

struct FetchAllInitiation {
  const AsyncFetch* fetch;
  std::vector<std::string> paths;

  template <typename Handler>
  void operator()(Handler handler) {
    auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    using Chain = FetchChain<Handler, decltype(home)>;
    const std::size_t count = paths.size();
    auto chain = std::make_shared<Chain>(Chain{fetch, std::move(paths), {}, std::move(handler), std::move(home)});
    chain->files.reserve(count);
    Chain::next(std::move(chain));
  }
};

asio::awaitable<Loaded<std::vector<Bytes>>> await_fetches(const AsyncFetch& fetch,
                                                                 std::vector<std::string> paths) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(Loaded<std::vector<Bytes>>)>(
      FetchAllInitiation{&fetch, std::move(paths)}, asio::use_awaitable);
}

Loaded<std::string> utf8_text(const Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (auto fault = utf8_error(text)) return std::unexpected("UTF-8 decode error: " + *fault);
  return text;
}

}  // namespace

asio::awaitable<utils::FetchResult> await_fetch(const AsyncFetch& fetch, std::string path) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(utils::FetchResult)>(
      FetchInitiation{&fetch, std::move(path)}, asio::use_awaitable);
}

namespace {

asio::awaitable<Loaded<FontConfig>> await_font_config(const AsyncFetch& fetch, std::string base_path) {
  std::string url = base_path + "/fonts.json";
  utils::logger(kLogTarget).info("Loading font config: {}", url);
  auto bytes = co_await await_fetch(fetch, std::move(url));
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  co_return parse_font_config(*bytes);
}

asio::awaitable<Loaded<SdfAtlas>> await_sdf_atlas(const AsyncFetch& fetch, std::string folder) {
  SdfAtlasUrls urls = sdf_atlas_urls(folder);
  utils::logger(kLogTarget).info("Loading SDF atlas: {} and {}", urls.metadata, urls.image);
  std::vector<std::string> paths;
  paths.push_back(std::move(urls.metadata));
  paths.push_back(std::move(urls.image));
  auto files = co_await await_fetches(fetch, std::move(paths));
  if (!files) co_return std::unexpected(std::move(files.error()));
  auto metadata = utf8_text((*files)[0]);
  if (!metadata) co_return std::unexpected(std::move(metadata.error()));
  co_return parse_sdf_atlas(*metadata, (*files)[1]);
}

asio::awaitable<Loaded<VectorAtlas>> await_vector_atlas(const AsyncFetch& fetch, std::string folder) {
  utils::logger(kLogTarget).info("Loading Vector atlas from: {}", folder);
  std::vector<std::string> paths;
  for (std::string_view file : kVectorAtlasFiles) paths.push_back(folder + std::string(file));
  auto files = co_await await_fetches(fetch, std::move(paths));
  if (!files) co_return std::unexpected(std::move(files.error()));
  auto metadata = utf8_text((*files)[0]);
  if (!metadata) co_return std::unexpected(std::move(metadata.error()));
  co_return parse_vector_atlas(*metadata, (*files)[1], (*files)[2], (*files)[3], (*files)[4]);
}

}  // namespace

// What every load task owns: the store, the flag and the fetch. Not file-local: the load coroutines' frames,
// which have linkage, hold it.
namespace detail {

struct FontLoadContext {
  SharedFontLoader store;
  FontsChanged fonts_changed;
  AsyncFetch fetch;
};

}  // namespace detail

namespace {

using LoadContext = detail::FontLoadContext;

// Loads one atlas and puts the atlas, or the failure text, into the store. Every key that was marked
// loading ends stored or failed, so the renderer's "still loading" answer always ends.
template <typename Atlas>
asio::awaitable<void> load_atlas(const LoadContext& context, AtlasKind kind, FontKey key) {
  std::optional<std::string> folder;
  {
    const auto store = context.store.borrow();
    folder = kind == AtlasKind::Sdf ? sdf_atlas_path(store->base_path(), store->config(), key.font_id, key.style)
                                    : vector_atlas_path(store->base_path(), store->config(), key.font_id, key.style);
  }
  if (!folder) {
    context.store.borrow_mut()->record_failure(kind, key.font_id, key.style, "Font not listed: " + key.font_id);
    co_return;
  }
  Loaded<Atlas> atlas;
  if constexpr (std::is_same_v<Atlas, SdfAtlas>) {
    atlas = co_await await_sdf_atlas(context.fetch, std::move(*folder));
  } else {
    atlas = co_await await_vector_atlas(context.fetch, std::move(*folder));
  }
  if (!atlas) {
    context.store.borrow_mut()->record_failure(kind, key.font_id, key.style, std::move(atlas.error()));
    co_return;
  }
  {
    auto store = context.store.borrow_mut();
    if constexpr (std::is_same_v<Atlas, SdfAtlas>) {
      store->store_sdf_atlas(key.font_id, key.style, std::move(*atlas));
    } else {
      store->store_vector_atlas(key.font_id, key.style, std::move(*atlas));
    }
  }
  *context.fonts_changed.borrow_mut() = true;
}

// One key at a time, each load awaited before the next: all SDF keys, then all vector keys.
asio::awaitable<void> load_batches(LoadContext context, std::vector<FontKey> sdf_batch,
                                   std::vector<FontKey> vector_batch) {
  for (auto& key : sdf_batch) co_await load_atlas<SdfAtlas>(context, AtlasKind::Sdf, std::move(key));
  for (auto& key : vector_batch) co_await load_atlas<VectorAtlas>(context, AtlasKind::Vector, std::move(key));
}

asio::awaitable<void> initial_font_load(LoadContext context) {
  const std::string base_path = context.store.borrow()->base_path();
  auto config = co_await await_font_config(context.fetch, base_path);
  if (!config) {
    // The store keeps its empty configuration: no font will ever be listed, which is worth one line.
    utils::logger(kLogTarget).warn("{}", config.error());
    co_return;
  }
  const std::string default_font = config->default_font;
  std::vector<FontKey> keys;
  {
    auto store = context.store.borrow_mut();
    *store = FontLoader(std::move(*config), base_path);
    const FontInfo* font = find_font(store->config().fonts, default_font);
    const std::vector<FontStyle> styles = font ? declared_styles(*font) : std::vector<FontStyle>{FontStyle::Regular};
    for (FontStyle style : styles) {
      store->mark_sdf_loading(default_font, style);
      store->mark_vector_loading(default_font, style);
      keys.push_back(FontKey{default_font, style});
    }
  }
  co_await load_batches(std::move(context), keys, keys);
}

void spawn(const TaskSpawner& spawner, asio::awaitable<void> task) {
  asio::co_spawn(spawner.impl().executor, std::move(task), asio::detached);
}

// The answer of one download of an own task set's task. The context is released last: whatever the answer
// (or dropping it unanswered) posts into it, the task's resumption or the unwinding of its frame, is posted
// while the context still lives, and if this was its last owner, it ends the task as it goes.
struct TaskAnswer {
  std::shared_ptr<asio::io_context> context;
  std::function<void(utils::FetchResult)> done;

  void operator()(utils::FetchResult result) const { done(std::move(result)); }
};

void append_unique(std::vector<FontKey>& queue, const FontKey& key) {
  if (std::find(queue.begin(), queue.end(), key) == queue.end()) queue.push_back(key);
}

}  // namespace

void spawn_detached(const TaskSpawner& spawner, asio::awaitable<void> task) { spawn(spawner, std::move(task)); }

AsyncFetch cached_async_fetch(std::stop_token cancel) {
  return [cancel](std::string path, std::function<void(utils::FetchResult)> done) {
    utils::post_background([url = utils::resolve_url(path), cancel, done = std::move(done)] {
      std::stop_source stop;
      const std::stop_callback on_shutdown(utils::background_shutdown_token(), [&stop] { stop.request_stop(); });
      const std::stop_callback on_cancel(cancel, [&stop] { stop.request_stop(); });
      done(utils::fetch(url, true, stop.get_token()));
    });
  };
}

OwnTaskSet::OwnTaskSet() : context_(std::make_shared<asio::io_context>()) {}

// The context goes with the last download still out; until then it is kept by those downloads only.
OwnTaskSet::~OwnTaskSet() { cancel_.request_stop(); }

TaskSpawner OwnTaskSet::spawner() const { return TaskSpawner(*context_); }

AsyncFetch OwnTaskSet::fetch_for_tasks(AsyncFetch fetch) const {
  // Only a weak reference here: the tasks keep this function, and a task kept by the context it runs on
  // must not keep that context in turn, or neither would ever be freed.
  return [context = std::weak_ptr<asio::io_context>(context_), fetch = std::move(fetch)](
             std::string path, std::function<void(utils::FetchResult)> done) {
    fetch(std::move(path), TaskAnswer{context.lock(), std::move(done)});
  };
}

void OwnTaskSet::poll() {
  context_->restart();
  context_->poll();
}

TaskSpawner::TaskSpawner(asio::io_context& context) : impl_(std::make_unique<Impl>(Impl{context.get_executor()})) {}
TaskSpawner::~TaskSpawner() = default;
TaskSpawner::TaskSpawner(const TaskSpawner& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
TaskSpawner& TaskSpawner::operator=(const TaskSpawner& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

FontLoads::FontLoads(SharedFontLoader store, FontsChanged fonts_changed, TaskSpawner spawner, AsyncFetch fetch)
    : store_(std::move(store)),
      fonts_changed_(std::move(fonts_changed)),
      spawner_(std::move(spawner)),
      fetch_(std::move(fetch)) {}

void FontLoads::start_initial_font_load() const {
  spawn(spawner_, initial_font_load(LoadContext{store_, fonts_changed_, fetch_}));
}

void FontLoads::drain_font_requests() {
  const std::vector<std::string> requests = store_.borrow_mut()->take_pending_requests();
  if (requests.empty()) return;
  {
    const auto store = store_.borrow();
    for (const std::string& id : requests) {
      const FontInfo* font = find_font(store->config().fonts, id);
      if (!font) continue;
      for (FontStyle style : declared_styles(*font)) {
        const FontKey key{id, style};
        append_unique(sdf_load_queue_, key);
        append_unique(vector_load_queue_, key);
      }
    }
  }
  start_font_loads();
}

void FontLoads::start_font_loads() {
  const auto unstarted = [this](const std::vector<FontKey>& queue, AtlasKind kind) {
    std::vector<FontKey> batch;
    for (const FontKey& key : queue) {
      const auto store = store_.borrow();
      const bool loaded = kind == AtlasKind::Sdf ? store->sdf_atlas_loaded(key.font_id, key.style)
                                                 : store->vector_atlas_loaded(key.font_id, key.style);
      if (!loaded && !store->load_state(kind, key.font_id, key.style)) batch.push_back(key);
    }
    return batch;
  };
  std::vector<FontKey> sdf_batch = unstarted(sdf_load_queue_, AtlasKind::Sdf);
  std::vector<FontKey> vector_batch = unstarted(vector_load_queue_, AtlasKind::Vector);
  if (sdf_batch.empty() && vector_batch.empty()) return;
  {
    auto store = store_.borrow_mut();
    for (const FontKey& key : sdf_batch) store->mark_sdf_loading(key.font_id, key.style);
    for (const FontKey& key : vector_batch) store->mark_vector_loading(key.font_id, key.style);
  }
  spawn(spawner_, load_batches(LoadContext{store_, fonts_changed_, fetch_}, std::move(sdf_batch),
                               std::move(vector_batch)));
}

}  // namespace quillmere::plugins::text
