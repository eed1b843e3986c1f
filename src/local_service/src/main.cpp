// kavelo-local-service [--port N] [--state DIR] [--seed FILE] [--assets DIR] [--request-log FILE]
//                      [--session-queue-bytes N] [--session-send-buffer N] [--password-rounds N]
// Serves the collaboration service's API on 127.0.0.1 until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <quillmere/utils/log.hpp>

#include "kavelo/local_service/service.hpp"

namespace {

// The seed stands apart from the service's options because main loads it itself, once the service
// has started.
struct Arguments {
  kavelo::local_service::Options options;
  std::optional<std::filesystem::path> seed;
};

// Reads the arguments in pairs of name and value and stops at the first error. With "--port 8080",
// index 1 gives the name, the ++index below takes the value at 2, and the loop goes on at 3. An
// option given twice keeps its last value.
std::expected<Arguments, std::string> parse_arguments(int argc, char** argv) {
  Arguments arguments;
  // Nothing in this process reads the in-memory records back (the request log file has what a script
  // needs), so it keeps none and would keep no credential if it did.
  arguments.options.recorded_entries = 0;
  arguments.options.redact_records = true;
  for (int index = 1; index < argc; ++index) {
    const std::string_view name = argv[index];
    // Tested before the name is looked at, so argv is not read past its end; an unknown option
    // standing last is therefore reported as missing its value.
    if (index + 1 >= argc) return std::unexpected("missing value after " + std::string(name));
    const std::string value = argv[++index];
    if (name == "--port") {
      try {
        const unsigned long port = std::stoul(value);
        // Checked while still an unsigned long: cast first, 65536 would become port 0. 65535
        // passes.
        if (port > 65535) return std::unexpected("port out of range: " + value);
        arguments.options.port = static_cast<std::uint16_t>(port);
      } catch (const std::exception&) {
        return std::unexpected("not a port: " + value);
      }
    } else if (name == "--state") {
      arguments.options.state_dir = value;
    } else if (name == "--seed") {
      arguments.seed = value;
    } else if (name == "--assets") {
      arguments.options.assets_dir = value;
    } else if (name == "--request-log") {
      arguments.options.request_log = value;
    } else if (name == "--session-send-buffer") {
      // stoull throws both for text that is no number and for one too large for its type; both end
      // in the same message.
      try {
        arguments.options.realtime_send_buffer = std::stoull(value);
      } catch (const std::exception&) {
        return std::unexpected("not a byte count: " + value);
      }
    } else if (name == "--password-rounds") {
      try {
        const unsigned long rounds = std::stoul(value);
        // Both ends are allowed: 1 and 10'000'000 pass, 0 and 10'000'001 do not. The upper bound
        // also fits the 32-bit field.
        if (rounds < 1 || rounds > 10'000'000) return std::unexpected("password rounds out of range: " + value);
        arguments.options.password_rounds = static_cast<std::uint32_t>(rounds);
      } catch (const std::exception&) {
        return std::unexpected("not a round count: " + value);
      }
    } else if (name == "--session-queue-bytes") {
      try {
        arguments.options.max_session_queue_bytes = std::stoull(value);
      } catch (const std::exception&) {
        return std::unexpected("not a byte count: " + value);
      }
    } else {
      return std::unexpected("unknown option " + std::string(name));
    }
  }
  return arguments;
}

std::expected<nlohmann::json, std::string> read_seed(const std::filesystem::path& path) {
  std::ifstream input(path, std::ios::binary);
  if (!input) return std::unexpected("cannot read " + path.string());
  // With exceptions turned off, a parse failure yields a discarded value, which has to be tested
  // for before the result is used.
  auto seed = nlohmann::json::parse(input, nullptr, false);
  if (seed.is_discarded()) return std::unexpected(path.string() + " is not JSON");
  return seed;
}

}  // namespace

// Exits with 2 for bad arguments, 1 when the service cannot start or the seed fails, and 0 after a
// signal has stopped it.
int main(int argc, char** argv) {
  quillmere::utils::init_logging();
  auto arguments = parse_arguments(argc, argv);
  if (!arguments) {
    std::cerr << "kavelo-local-service: " << arguments.error()
              << "\nusage: kavelo-local-service [--port N] [--state DIR] [--seed FILE] [--assets DIR]"
                 " [--request-log FILE] [--session-queue-bytes N] [--session-send-buffer N]"
                 " [--password-rounds N]\n";
    return 2;
  }
  // The signals are blocked before any thread starts, so that only the waiting thread below takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Threads inherit the mask of the thread that creates them, so this has to stay ahead of
  // Service::start.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto service = kavelo::local_service::Service::start(arguments->options);
  if (!service) {
    std::cerr << "kavelo-local-service: " << service.error() << "\n";
    return 1;
  }
  if (arguments->seed) {
    auto seed = read_seed(*arguments->seed);
    if (seed) {
      // A seeding error is put into seed itself, so an unreadable file and a refused seed share
      // the branch below.
      if (auto seeded = (*service)->seed(*seed); !seeded) seed = std::unexpected(seeded.error());
    }
    if (!seed) {
      std::cerr << "kavelo-local-service: " << seed.error() << "\n";
      return 1;
    }
  }
  // Printed after seeding, so whoever waits for this line finds the seed loaded. std::endl flushes
  // it, which matters when the output is a pipe.
  std::cout << "listening on " << (*service)->api_base() << std::endl;
  int received = 0;
  // A signal that came during start or seeding has stayed pending while blocked, and is taken here
  // at once.
  sigwait(&signals, &received);
  (*service)->stop();
  return 0;
}
