#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/utils/net/fetch.hpp"

namespace boost::asio {
class io_context;
}

namespace quillmere::plugins::text {

// Starts a download of an asset path (relative paths are resolved against the asset base) and calls
// `done` exactly once with the bytes or the failure text, on any thread.
using AsyncFetch = std::function<void(std::string path, std::function<void(utils::FetchResult)> done)>;

// The cached fetch of the shared client, on the background pool. A stop request on `cancel` ends the
// downloads in flight early (they answer with a "Fetch error: " text), as the pool's shutdown does.
AsyncFetch cached_async_fetch(std::stop_token cancel = {});

// Runs tasks on a board engine's single-threaded context; the tasks advance only while the engine's host
// polls that context. Copies run on the same context.
class TaskSpawner {
 public:
  struct Impl;

  explicit TaskSpawner(boost::asio::io_context& context);
  ~TaskSpawner();
  TaskSpawner(const TaskSpawner&);
  TaskSpawner& operator=(const TaskSpawner&);

  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A task set of its own, for loads that no engine context drives: the owner advances it with poll(), on
// its own thread. Destroying the set cancels the downloads it started and ends every one of its tasks
// unfinished: a task that was waiting for a download ends when the cancelled download answers (the answer
// is dropped, never handed to it), the others at once. Nothing of it is left behind its owner.
class OwnTaskSet {
 public:
  OwnTaskSet();
  ~OwnTaskSet();
  OwnTaskSet(const OwnTaskSet&) = delete;
  OwnTaskSet& operator=(const OwnTaskSet&) = delete;

  TaskSpawner spawner() const;
  // Stopped when the set is destroyed; for the downloads of its tasks.
  std::stop_token cancel_token() const { return cancel_.get_token(); }
  // `fetch` as the set's tasks must use it: every download keeps the set's context alive until it has
  // answered, so an answer that comes after the owner is gone still lands in a living context (and ends
  // the task with it) rather than in freed memory.
  AsyncFetch fetch_for_tasks(AsyncFetch fetch) const;
  // Runs what is ready, without waiting.
  void poll();

 private:
  std::stop_source cancel_;
  std::shared_ptr<boost::asio::io_context> context_;
};

// The loading side of a font store: the queues of keys asked for and the load tasks. Every load runs on
// the spawner's context, one file after the other, and takes its borrows of the store and the flag only
// between two fetches, never across one.
class FontLoads {
 public:
  FontLoads(SharedFontLoader store, FontsChanged fonts_changed, TaskSpawner spawner,
            AsyncFetch fetch = cached_async_fetch());

  const SharedFontLoader& store() const { return store_; }
  const FontsChanged& fonts_changed() const { return fonts_changed_; }

  // Starts the start-up task: fetch the configuration, install it (emptying the store), then load every
  // declared style of the default font, SDF atlases first. A configuration failure is logged once and
  // leaves the store as it was.
  void start_initial_font_load() const;

  // Moves the store's requests into the load queues (each listed font's declared styles, no key twice)
  // and starts loads for new keys. Unlisted ids are dropped.
  void drain_font_requests();

  // Starts one task for the queued keys that have no atlas and no state yet, marking them loading. A
  // failed key is never tried again.
  void start_font_loads();

  std::vector<FontKey>& sdf_load_queue() { return sdf_load_queue_; }
  std::vector<FontKey>& vector_load_queue() { return vector_load_queue_; }

 private:
  SharedFontLoader store_;
  FontsChanged fonts_changed_;
  TaskSpawner spawner_;
  AsyncFetch fetch_;
  std::vector<FontKey> sdf_load_queue_;
  std::vector<FontKey> vector_load_queue_;
};

}  // namespace quillmere::plugins::text
