/*
 * Builds the values handlers return: nothing, one job, one toolkit operation or a batch of tasks.
 */
#include "kavelo/app/update/task.hpp"

namespace kavelo::app {

// The first entry of that name wins; without one the result is empty.
std::optional<std::string> Job::input(std::string_view input_name) const {
  for (const JobInput& entry : inputs) {
    if (entry.name == input_name) return entry.value;
  }
  return std::nullopt;
}

Task Task::job(Job job) {
  Task task;
  task.value_ = std::move(job);
  return task;
}

Task Task::toolkit(ToolkitOp op) {
  Task task;
  task.value_ = std::move(op);
  return task;
}

Task Task::batch(std::vector<Task> tasks) {
  std::erase_if(tasks, [](const Task& task) { return task.is_none(); });
  // Empty tasks are gone by now, so a batch with one real task becomes that task itself.
  if (tasks.empty()) return {};
  if (tasks.size() == 1) return std::move(tasks.front());
  Task task;
  task.value_ = Batch{std::move(tasks)};
  return task;
}

// Walks nested batches depth first. The pointers refer into this task and must not outlive it.
std::vector<const Job*> Task::jobs() const {
  std::vector<const Job*> found;
  if (const Job* job = as_job()) found.push_back(job);
  if (const Batch* batch = as_batch()) {
    for (const Task& inner : batch->tasks) {
      for (const Job* job : inner.jobs()) found.push_back(job);
    }
  }
  return found;
}

}  // namespace kavelo::app
