// Raw bytes sent to the local service's HTTP port as one connection's requests: the head parser, the
// routes, multipart uploads and JSON bodies, with the demo data seeded so that routes get past their
// checks. "@TOKEN@" in the input becomes the demo owner's token. One service serves every input; the
// connection is half-closed after the input and read to its end, and the service must keep listening.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "kavelo/local_service/service.hpp"

namespace {

using namespace std::chrono_literals;

struct Served {
  std::unique_ptr<kavelo::local_service::Service> service;
  std::string token;
};

const Served& served() {
  static const Served instance = [] {
    kavelo::local_service::Options options;
    options.password_rounds = 1000;  // what the tests use: a seeded user or a login costs little
    options.worker_threads = 1;
    options.commit_threads = 1;
    options.recorded_entries = 0;  // a long run keeps nothing of what it sent
    options.header_timeout = 2s;
    options.body_timeout = 2s;
    options.idle_timeout = 2s;
    auto started = kavelo::local_service::Service::start(std::move(options));
    if (!started) kavelo::fuzz::fail("the service did not start");
    std::ifstream seed_file(KAVELO_DEMO_SEED);
    if (!(*started)->seed(nlohmann::json::parse(seed_file))) kavelo::fuzz::fail("the demo seed was refused");
    auto token = (*started)->issue_token("demo-user");
    if (!token) kavelo::fuzz::fail("no demo token");
    return Served{std::move(*started), std::move(*token)};
  }();
  return instance;
}

std::string with_token(std::string_view input, const std::string& token) {
  std::string text;
  constexpr std::string_view mark = "@TOKEN@";
  while (true) {
    const std::size_t at = input.find(mark);
    text += input.substr(0, at);
    if (at == std::string_view::npos) return text;
    text += token;
    input.remove_prefix(at + mark.size());
  }
}

// Connects, sends everything, half-closes and reads until the service closes (or 5 s pass).
void exchange(std::uint16_t port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) kavelo::fuzz::fail("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    kavelo::fuzz::fail(("the service refused a connection: " + std::string(std::strerror(error))).c_str());
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t wrote = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) break;  // the service closed early: a refusal
    sent += static_cast<std::size_t>(wrote);
  }
  shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  char buffer[16384];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
  }
  // The half-close above makes this side the first to close, so each connection would leave its local port
  // waiting for a minute: a run of tens of thousands of inputs used up the ephemeral ports and its connects
  // failed. Ending with a reset leaves nothing waiting.
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Served& service = served();
  exchange(service.service->port(), with_token(kavelo::fuzz::as_text(data, size), service.token));
  if (service.service->port() == 0) kavelo::fuzz::fail("the service stopped listening");
  return 0;
}
