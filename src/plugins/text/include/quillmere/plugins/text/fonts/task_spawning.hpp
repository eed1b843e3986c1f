#pragma once

#include <boost/asio/awaitable.hpp>

#include "quillmere/plugins/text/fonts/font_loads.hpp"

namespace quillmere::plugins::text {

// Starts `task` detached on the spawner's context: it advances only while that context is polled, like
// the font loads. For other loaders that share a task set of their own (OwnTaskSet).
void spawn_detached(const TaskSpawner& spawner, boost::asio::awaitable<void> task);

// One download through `fetch`, the awaiting task resuming on its own executor with the answer; the
// context keeps its work while the download is away. `fetch` must outlive the await.
boost::asio::awaitable<utils::FetchResult> await_fetch(const AsyncFetch& fetch, std::string path);

}  // namespace quillmere::plugins::text
