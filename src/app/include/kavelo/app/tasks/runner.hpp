#pragma once

#include <functional>

#include "kavelo/app/update/task.hpp"

namespace boost::asio {
class thread_pool;
}

namespace kavelo::app {

class TimerService;

// Where a job's one message goes: a queued call onto the UI thread in the window layer, a queue in tests.
// Called on a pool thread.
using MessageSink = std::function<void(MessagePtr)>;
// Carries out toolkit operations; called on the thread that starts the task (the UI thread).
using ToolkitSink = std::function<void(ToolkitOp&&)>;

// Starts the jobs of a task on the background pool and hands each job's message to the sink.
class Runner {
 public:
  Runner(boost::asio::thread_pool& pool, TimerService& timers, MessageSink messages, ToolkitSink toolkit);

  // Starts every job of the task at once; timer jobs start counting now.
  void start(Task&& task);

 private:
  void start_job(Job&& job);

  boost::asio::thread_pool& pool_;
  TimerService& timers_;
  MessageSink messages_;
  ToolkitSink toolkit_;
};

}  // namespace kavelo::app
