/*
 * Runs a small scripted HTTP server on loopback sockets. One thread accepts connections and gives
 * each its own worker, which reads a request head, records it, asks the handler for a reply and
 * plays that reply out, including cut-off and silent ones. The workers, requests and connection
 * count are shared under mutex_. Every blocking wait also watches a wake pipe, which is how the
 * destructor gets all threads to finish before it closes the descriptors.
 */
#include "support/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace kavelo::testing {
namespace {

int make_loopback_socket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return instead of a SIGPIPE that would end the test process.
    const auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// The length is passed in rather than taken from the body, so that a truncated reply can overstate
// it: truncated("abc", 10) announces 10 bytes and sends 3.
std::string head_text(const HttpReply& reply, std::size_t content_length) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n", reply.status,
                                 reply.reason, content_length);
  for (const auto& [name, value] : reply.headers) head += fmt::format("{}: {}\r\n", name, value);
  head += "\r\n";
  return head;
}

SeenRequest parse_request(std::string_view text) {
  SeenRequest request;
  const auto line_end = text.find("\r\n");
  const auto request_line = text.substr(0, line_end);
  // For "GET /a.png?x=1 HTTP/1.1" the spaces are at 3 and 14, so the method is the first 3
  // characters and the target the 10 from position 4.
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  request.method = std::string(request_line.substr(0, first_space));
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  std::size_t position = line_end + 2;
  while (position < text.size()) {
    const auto end = text.find("\r\n", position);
    // A line end right at the position is the empty line that closes the head.
    if (end == std::string_view::npos || end == position) break;
    const auto line = text.substr(position, end - position);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    position = end + 2;
  }
  return request;
}

}  // namespace

HttpReply HttpReply::ok(std::string body) {
  HttpReply reply;
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::with_status(int status, std::string reason, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.reason = std::move(reason);
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::redirect(std::string location) {
  HttpReply reply = with_status(302, "Found");
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

HttpReply HttpReply::truncated(std::string body, std::size_t declared_length) {
  HttpReply reply = ok(std::move(body));
  reply.kind = Kind::TruncatedBody;
  reply.declared_length = declared_length;
  return reply;
}

HttpReply HttpReply::close_without_reply() {
  HttpReply reply;
  reply.kind = Kind::CloseWithoutReply;
  return reply;
}

HttpReply HttpReply::stall() {
  HttpReply reply;
  reply.kind = Kind::Stall;
  return reply;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = make_loopback_socket(port_);
  if (::listen(listener_, 64) != 0 || ::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    ::close(listener_);
    throw std::runtime_error("listen failed");
  }
  // Started last, because the accept loop uses the listener and the wake pipe at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  const char byte = 0;
  // This byte is never read, so the pipe stays readable and the one write wakes the acceptor and
  // every worker.
  [[maybe_unused]] const auto written = ::write(wake_pipe_[1], &byte, 1);
  // Once the acceptor has ended, no further worker can be added to the list.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined outside the lock, since a worker may still need mutex_ to record its
    // request; joining while holding it could deadlock.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  ::close(listener_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

std::string LoopbackHttpServer::url(std::string_view target) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, target);
}

std::size_t LoopbackHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::size_t LoopbackHttpServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<SeenRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Waits until the descriptor can be read or the server stops; false when it stops.
bool LoopbackHttpServer::wait_readable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Stopping is checked first, so it wins when both descriptors are ready.
    if (fds[1].revents != 0) return false;
    // Any event counts, including a hang-up; the caller's recv then reports the end or the error.
    if (fds[0].revents != 0) return true;
  }
}

void LoopbackHttpServer::accept_loop() {
  while (!stopping_ && wait_readable(listener_)) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Held while the worker is created, so the count and the list change together.
    std::lock_guard lock(mutex_);
    ++connections_;
    workers_.emplace_back([this, connection] { serve(connection); });
  }
}

void LoopbackHttpServer::serve(int connection) {
  std::string received;
  char buffer[4096];
  // The whole buffer is searched each time, because the blank line may be split across two reads.
  while (received.find("\r\n\r\n") == std::string::npos) {
    if (!wait_readable(connection)) break;
    const auto count = ::recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    received.append(buffer, static_cast<std::size_t>(count));
  }
  if (received.find("\r\n\r\n") == std::string::npos) {
    ::close(connection);
    return;
  }
  const SeenRequest request = parse_request(received);
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    // Index and insertion share one lock, so concurrent workers get distinct indices that match
    // the positions in requests().
    index = requests_.size();
    requests_.push_back(request);
  }
  // Called without the lock, so a handler may query the server, but handlers for different
  // connections can run at the same time.
  const HttpReply reply = handler_(request, index);
  switch (reply.kind) {
    case HttpReply::Kind::Respond:
      send_all(connection, head_text(reply, reply.body.size()) + reply.body);
      break;
    case HttpReply::Kind::TruncatedBody:
      send_all(connection, head_text(reply, reply.declared_length) + reply.body);
      break;
    case HttpReply::Kind::CloseWithoutReply:
      break;
    case HttpReply::Kind::Stall:
      break;
  }
  if (reply.kind == HttpReply::Kind::Stall || reply.stall_after_sending) {
    // Discards whatever the client still sends, and ends when the client closes, the read fails or
    // the server stops.
    while (wait_readable(connection)) {
      if (::recv(connection, buffer, sizeof buffer, 0) <= 0) break;
    }
  }
  ::shutdown(connection, SHUT_RDWR);
  ::close(connection);
}

std::uint16_t refused_port() {
  std::uint16_t port = 0;
  ::close(make_loopback_socket(port));
  return port;
}

}  // namespace kavelo::testing
