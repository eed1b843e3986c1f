#pragma once

#include <boost/asio/awaitable.hpp>

#include "quillmere/plugins/text/fonts/font_loads.hpp"

namespace quillmere::plugins::text {

// Starts `task` detached on the spawner's context: it advances only while that context is polled, like
// the font loads. For other loaders that share a task set of their own (OwnTaskSet).
void spawn_detached(const TaskSpawner& spawner, boost::asio::awaitable<void> task);

}  // namespace quillmere::plugins::text
