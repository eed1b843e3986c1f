#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kavelo/app/messages/message.hpp"

// What `update` returns: the work the window layer is to start. A task is a plain value, so a test reads
// the jobs a handler built (their names and inputs) without running them.
namespace kavelo::app {

// Destroys a boxed message (the destructor itself is compiled once, in message.cpp).
struct MessageDeleter {
  void operator()(Message* message) const noexcept;
};

// A message travels from a job to the window layer behind a pointer: a result only ever changes hands.
using MessagePtr = std::unique_ptr<Message, MessageDeleter>;

// Builds one message of a given kind in place.
template <typename Variant, typename... Args>
MessagePtr make_message(Args&&... args) {
  return MessagePtr(new Message(std::in_place_type<Variant>, Variant{std::forward<Args>(args)...}));
}

// One input a job captured, as text, for inspection and logs.
struct JobInput {
  std::string name;
  std::string value;
  friend bool operator==(const JobInput&, const JobInput&) = default;
};

// A one-shot background job: it runs once and yields exactly one message.
struct Job {
  std::string name;
  std::vector<JobInput> inputs;
  // A timer job waits this long on the runner's timer service, counted from when the runner starts it.
  std::chrono::milliseconds delay{0};
  // Runs on the background pool; everything it needs is captured by value.
  std::function<MessagePtr()> work;

  // The value of an input, or none.
  std::optional<std::string> input(std::string_view input_name) const;
};

// Operations of the window toolkit itself.
namespace toolkit {
struct ClipboardWrite { std::string text; };
// The answer (the clipboard's text, none when it holds no text) comes back as the message this builds.
struct ClipboardRead { std::function<MessagePtr(std::optional<std::string>)> answer; };
struct FocusWidget { std::string widget_id; };
struct FocusNext {};
struct FocusPrevious {};
struct WindowMove {};  // starts moving the window with the pressed pointer
struct ToggleMaximize {};
}  // namespace toolkit

using ToolkitOp = std::variant<toolkit::ClipboardWrite, toolkit::ClipboardRead, toolkit::FocusWidget,
                               toolkit::FocusNext, toolkit::FocusPrevious, toolkit::WindowMove,
                               toolkit::ToggleMaximize>;

class Task;

// Several tasks started at once; their messages arrive in completion order.
struct Batch {
  std::vector<Task> tasks;
};

class Task {
 public:
  Task() = default;  // none
  static Task none() { return {}; }
  static Task job(Job job);
  static Task toolkit(ToolkitOp op);
  // None for no tasks, the task itself for one, else one batch of them all.
  static Task batch(std::vector<Task> tasks);

  bool is_none() const { return std::holds_alternative<std::monostate>(value_); }
  const Job* as_job() const { return std::get_if<Job>(&value_); }
  const Batch* as_batch() const { return std::get_if<Batch>(&value_); }
  const ToolkitOp* as_toolkit() const { return std::get_if<ToolkitOp>(&value_); }
  Job* as_job() { return std::get_if<Job>(&value_); }
  Batch* as_batch() { return std::get_if<Batch>(&value_); }
  ToolkitOp* as_toolkit() { return std::get_if<ToolkitOp>(&value_); }

  // Every job of the task, batches opened, in order.
  std::vector<const Job*> jobs() const;

 private:
  std::variant<std::monostate, Job, Batch, ToolkitOp> value_;
};

}  // namespace kavelo::app
