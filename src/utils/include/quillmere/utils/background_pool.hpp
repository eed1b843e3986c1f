#pragma once

#include <functional>
#include <stop_token>

namespace boost::asio {
class thread_pool;
}

namespace quillmere::utils {

// The process's pool for blocking work (transfers, file reads, decoding), made on first use. It is shut
// down when the process exits: the shutdown token is then stopped so that long jobs end early, queued
// jobs are dropped and running ones are waited for.
boost::asio::thread_pool& background_pool();

// Stopped when the pool shuts down.
std::stop_token background_shutdown_token();

// Runs a job on the pool.
void post_background(std::function<void()> job);

}  // namespace quillmere::utils
