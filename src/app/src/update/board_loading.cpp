/*
 * Prepares a board for opening with two kinds of job. The loader turns an asynchronous load into a
 * blocking call and is handed to the prefetch job together with the shared board state; a second
 * job loads the member avatars.
 */
#include "kavelo/app/update/board_loading.hpp"

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "kavelo/app/board/board_jobs.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/settings/local_files.hpp"

namespace kavelo::app {

BoardSourceLoader service_board_source_loader() {
  return [](const std::string& board_id,
            const std::pair<std::string, std::string>&) -> std::expected<BoardSource, std::string> {
    boost::asio::io_context context;
    // The future carries an exception of the coroutine past run() to get(), so a failed load
    // becomes the error text below.
    auto loaded = boost::asio::co_spawn(context, load_board_source(board_id), boost::asio::use_future);
    context.run();
    try {
      return loaded.get();
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  };
}

Task ensure_board_loading(SharedBoardState& shared, const std::string& board_id,
                          const std::optional<std::string>& token) {
  std::vector<Task> jobs;
  // A ready board is not fetched again, but the avatars are requested on every call.
  if (!shared.is_board_ready(board_id)) {
    jobs.push_back(Task::job(prefetch_board_job(shared, board_id, service_board_source_loader())));
  }
  const std::string api_base = api_base_url();
  jobs.push_back(Task::job(load_member_avatars(api_base, token, board_id, rest_transport(api_base))));
  return Task::batch(std::move(jobs));
}

}  // namespace kavelo::app
