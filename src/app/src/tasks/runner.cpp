/*
 * Takes tasks apart and sends each piece to where it runs: jobs to the thread pool, toolkit
 * operations to their sink, batches back through start() one by one. A finished job hands its
 * message to the message sink on the pool thread that ran it.
 */
#include "kavelo/app/tasks/runner.hpp"

#include <exception>
#include <memory>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "kavelo/app/tasks/timer_service.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::app {

Runner::Runner(boost::asio::thread_pool& pool, TimerService& timers, MessageSink messages, ToolkitSink toolkit)
    : pool_(pool), timers_(timers), messages_(std::move(messages)), toolkit_(std::move(toolkit)) {}

void Runner::start(Task&& task) {
  if (task.is_none()) return;
  if (Job* job = task.as_job()) {
    start_job(std::move(*job));
  } else if (Batch* batch = task.as_batch()) {
    for (Task& inner : batch->tasks) start(std::move(inner));
  } else if (ToolkitOp* op = task.as_toolkit()) {
    if (toolkit_) toolkit_(std::move(*op));
  }
}

void Runner::start_job(Job&& job) {
  if (!job.work) return;
  // The closure owns the name and work and copies the sink, because the job is gone by the time it
  // runs.
  auto run = [sink = messages_, name = std::move(job.name), work = std::move(job.work)]() {
    MessagePtr message;
    try {
      message = work();
    } catch (const std::exception& error) {
      // A job reports its failures in its message; reaching here is a fault of the job itself.
      quillmere::utils::logger("kavelo").error("job {} failed: {}", name, error.what());
      return;
    }
    if (message) sink(std::move(message));
  };
  if (job.delay.count() <= 0) {
    boost::asio::post(pool_, std::move(run));
    return;
  }
  // The pool is reached through this, so the runner must still exist when the timer fires.
  timers_.schedule(job.delay, [this, run = std::move(run)]() mutable { boost::asio::post(pool_, std::move(run)); });
}

}  // namespace kavelo::app
