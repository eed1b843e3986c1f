#include "quillmere/utils/background_pool.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace quillmere::utils {
namespace {

struct PoolHolder {
  std::stop_source shutdown;
  std::unique_ptr<boost::asio::thread_pool> pool;

  PoolHolder() {
    // Made first, so that the logging state and the transport library (whose clean-up at exit frees the
    // per-thread state of these threads) outlive the pool's threads at exit.
    logger("quillmere_utils::net");
    ensure_http_client();
    pool = std::make_unique<boost::asio::thread_pool>(std::max(4U, std::thread::hardware_concurrency()));
  }
  ~PoolHolder() {
    shutdown.request_stop();
    pool->stop();
    pool->join();
  }
};

PoolHolder& holder() {
  static PoolHolder instance;
  return instance;
}

}  // namespace

boost::asio::thread_pool& background_pool() { return *holder().pool; }

std::stop_token background_shutdown_token() { return holder().shutdown.get_token(); }

void post_background(std::function<void()> job) { boost::asio::post(background_pool(), std::move(job)); }

}  // namespace quillmere::utils
