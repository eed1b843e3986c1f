/*
 * Packs a board prefetch into a job holding the shared state by reference, so that state must
 * outlive it.
 */
#include "kavelo/app/board/board_jobs.hpp"

namespace kavelo::app {

Job prefetch_board_job(SharedBoardState& shared, std::string board_id, BoardSourceLoader loader) {
  Job job;
  job.name = "prefetch_board";
  // Reads the id before the capture below moves it away.
  job.inputs.push_back(JobInput{"board_id", board_id});
  job.work = [&shared, board_id = std::move(board_id), loader = std::move(loader)]() -> MessagePtr {
    prefetch_board_source(shared, board_id, loader);
    return make_message<msg::BoardFetched>();
  };
  return job;
}

}  // namespace kavelo::app
