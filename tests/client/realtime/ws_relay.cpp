/*
 * Forwards TCP bytes between loopback clients and a server from one background thread, and can
 * withhold single WebSocket text messages on the way to the client. The constructor binds and
 * listens before it starts the thread, and the destructor stops and joins the thread before it
 * closes the listener. Client bytes pass through untouched, while server bytes are collected per
 * connection, split into frames and then forwarded or skipped. The control calls reach the running
 * loop through atomics, and through a mutex for the drop settings.
 */
#include "ws_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kavelo::testing {

namespace {

// A send may take only part of the bytes, so this repeats until none are left. MSG_NOSIGNAL turns
// a write to a closed peer into an error instead of a SIGPIPE, which would end the test process.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;  // the peer is gone; its side of the pair ends at the next read
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

// One client's connection and its connection to the server. The server's bytes are read as frames once
// its upgrade response has passed, so that single frames can be left out.
struct Pair {
  // -1 means there is no descriptor. The pair owns both sockets, so removing it from the loop's
  // list closes them.
  int client = -1;
  int server = -1;
  // Holds what cannot be forwarded yet: an unfinished upgrade response or the start of an
  // incomplete frame.
  std::string from_server;
  bool upgraded = false;
  bool dropping_message = false;  // the continuation frames of a dropped message go too

  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

// The size of the complete frame at the start of `bytes`, and its payload; nothing while it is incomplete.
std::optional<std::pair<std::size_t, std::string_view>> next_frame(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  std::size_t header = 2;
  // Lengths up to 125 fit here; 126 and 127 announce a big-endian length of two or eight bytes.
  // The bytes 81 7E 01 00 give a length of 256 and a header of 4.
  std::uint64_t length = byte(1) & 0x7F;
  if (length == 126) {
    if (bytes.size() < 4) return std::nullopt;
    length = (std::uint64_t{byte(2)} << 8) | byte(3);
    header = 4;
  } else if (length == 127) {
    if (bytes.size() < 10) return std::nullopt;
    length = 0;
    for (std::size_t at = 2; at < 10; ++at) length = (length << 8) | byte(at);
    header = 10;
  }
  if ((byte(1) & 0x80) != 0) header += 4;  // a masked frame: not from a server, but sized the same
  if (bytes.size() < header + length) return std::nullopt;
  return std::pair{header + length, bytes.substr(header, length)};
}

}  // namespace

WsRelay::WsRelay(std::uint16_t target_port) : target_port_(target_port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
    throw std::runtime_error(std::string("relay: ") + std::strerror(errno));
  }
  // The address was bound with port 0, so the system picked a free port, which is read back here.
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

WsRelay::~WsRelay() {
  stop_.store(true);
  thread_.join();
  ::close(listener_);
}

void WsRelay::drop_echoes(std::string session_id, double probability, std::uint64_t seed) {
  std::lock_guard lock(drop_mutex_);
  drop_session_ = std::move(session_id);
  drop_probability_ = probability;
  random_.seed(seed);
}

void WsRelay::run() {
  std::vector<std::unique_ptr<Pair>> pairs;
  char chunk[16384];
  while (!stop_.load()) {
    // The exchange reads and clears the flag in one step, so a request cuts once and not on every
    // round.
    if (cut_requested_.exchange(false)) pairs.clear();
    const bool stalled = stalled_.load();
    // Entry 0 is the listener, which is polled even during a stall, so new connections are still
    // accepted.
    std::vector<pollfd> wanted{{listener_, POLLIN, 0}};
    if (!stalled) {
      for (const auto& pair : pairs) {
        wanted.push_back({pair->client, POLLIN, 0});
        wanted.push_back({pair->server, POLLIN, 0});
      }
    }
    if (::poll(wanted.data(), wanted.size(), 10) <= 0) continue;
    if ((wanted[0].revents & POLLIN) != 0) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        ++accepted_;
        auto pair = std::make_unique<Pair>();
        pair->client = client;
        pair->server = connect_loopback(target_port_);
        // With the server down the client's connection is refused, as a real one would be.
        if (pair->server >= 0) pairs.push_back(std::move(pair));
      }
    }
    std::vector<Pair*> ended;
    for (std::size_t index = 1; index < wanted.size(); ++index) {
      if (wanted[index].revents == 0) continue;
      // Pair k has its client at 2k+1 and its server at 2k+2, so entries 3 and 4 both give pair 1.
      // A pair accepted in this round sits at the end without an entry, and ended pairs are erased
      // only after the loop, which keeps this mapping valid.
      Pair* pair = pairs[(index - 1) / 2].get();
      const bool from_client = index % 2 == 1;
      const ssize_t got = ::recv(from_client ? pair->client : pair->server, chunk, sizeof chunk, 0);
      if (got <= 0) {
        ended.push_back(pair);
        continue;
      }
      const std::string_view bytes(chunk, static_cast<std::size_t>(got));
      if (from_client) {
        send_all(pair->server, bytes);
        continue;
      }
      pair->from_server.append(bytes);
      if (!pair->upgraded) {
        const std::size_t end = pair->from_server.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        send_all(pair->client, std::string_view(pair->from_server).substr(0, end + 4));
        pair->from_server.erase(0, end + 4);
        pair->upgraded = true;
      }
      std::string kept;
      std::size_t used = 0;
      while (auto frame = next_frame(std::string_view(pair->from_server).substr(used))) {
        const auto [size, payload] = *frame;
        const unsigned opcode = static_cast<unsigned char>(pair->from_server[used]) & 0x0F;
        const bool final = (static_cast<unsigned char>(pair->from_server[used]) & 0x80) != 0;
        bool drop = opcode == 0 && pair->dropping_message;
        if (opcode == 1) {
          std::lock_guard lock(drop_mutex_);
          // The random draw comes last, so only matching commits use up numbers and other traffic
          // does not shift the seeded sequence.
          drop = drop_probability_ > 0 && !drop_session_.empty() && payload.find(R"("type":"commit")") != std::string_view::npos &&
                 payload.find(R"("session_id":")" + drop_session_ + '"') != std::string_view::npos &&
                 std::uniform_real_distribution<double>(0, 1)(random_) < drop_probability_;
        }
        // Control frames may arrive between the fragments of a message, so they leave the flag
        // alone.
        if (opcode <= 1) pair->dropping_message = drop && !final;
        if (drop) {
          ++dropped_;
        } else {
          kept.append(pair->from_server, used, size);
        }
        used += size;
      }
      pair->from_server.erase(0, used);
      if (!kept.empty()) send_all(pair->client, kept);
    }
    std::erase_if(pairs, [&](const std::unique_ptr<Pair>& pair) { return std::ranges::find(ended, pair.get()) != ended.end(); });
  }
}

}  // namespace kavelo::testing
