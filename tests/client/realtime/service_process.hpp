/*
 * Runs the service's executable as a child that a test can kill outright and start again with the
 * same port and state. start() spawns it with its standard output on a pipe, and ready() waits on
 * that pipe for the first line. kill() ends and reaps the child and closes the pipe; it has to
 * come between two starts, because start() overwrites the process id and the descriptor.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace kavelo::testing {

// The service's executable as a child process on a fixed port and state folder.
class ServiceProcess {
 public:
  ServiceProcess(std::uint16_t port, std::filesystem::path state) : port_(port), state_(std::move(state)) {}
  ~ServiceProcess() {
    kill();
  }

  bool start() {
    const std::string port = std::to_string(port_);
    const std::string state = state_.string();
    std::vector<std::string> arguments = {KAVELO_LOCAL_SERVICE_EXE, "--port", port, "--state", state, "--seed", KAVELO_DEMO_SEED,
                                          "--password-rounds", "1000"};
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn;
    // posix_spawn needs the null at the end.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 puts on
    // its standard output.
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's writing end closed, a child that dies early gives end of file, and ready()
    // fails at once instead of waiting out its ten seconds.
    close(output[1]);
    output_ = output[0];
    if (spawned != 0) return false;
    return ready();
  }

  // The service prints its "listening on" line once it is seeded and serving.
  bool ready() const {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd wanted{output_, POLLIN, 0};
      // Waits at most 100 ms at a time, so the deadline is looked at again even when nothing is
      // printed.
      if (poll(&wanted, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(output_, chunk, sizeof chunk);
      if (got <= 0) return false;
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    return seen.starts_with("listening on");
  }

  void kill() {
    // Makes a second call do nothing, and keeps -1 away from ::kill, where it would mean every
    // process that may be signalled.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaping waits until the process is really gone, so the next start() does not compete with it
    // for the port.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(output_);
    output_ = -1;
  }

  std::uint16_t port() const { return port_; }
  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

 private:
  std::uint16_t port_;
  std::filesystem::path state_;
  pid_t pid_ = -1;
  int output_ = -1;  // kept open while the child lives, so that its writes never meet a closed pipe
};

}  // namespace kavelo::testing
