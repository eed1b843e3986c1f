#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavelo::testing {

struct WireResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(const std::string& name) const;
  std::vector<std::string> headers_named(const std::string& name) const;
};

// One HTTP/1.1 request over a fresh loopback connection, written with Beast (not the product's client).
// Reads time out after a few seconds, so that a fault fails the test instead of hanging it.
WireResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = {});

// One multipart/form-data body with a single part.
std::pair<std::string, std::string> multipart_body(const std::string& field, const std::string& file_name,
                                                   const std::string& content_type, const std::string& bytes);

// A WebSocket client session over loopback.
class WireSocket {
 public:
  struct Frame {
    bool text = true;
    std::string data;
  };

  // Connects and performs the handshake; the status of a refused upgrade is in `refused_status`.
  static std::unique_ptr<WireSocket> connect(std::uint16_t port, const std::string& target,
                                             const std::optional<std::string>& token, int* refused_status = nullptr);
  ~WireSocket();

  void send_text(const std::string& text);
  // The next data frame; nothing when the connection ended (close frame, drop or time-out).
  std::optional<Frame> read();
  // The next text frame, parsed, whose "type" is `type`, skipping others.
  std::optional<std::string> read_type(const std::string& type);
  bool last_read_was_close() const;
  bool saw_ping() const;
  std::string last_ping_payload() const;

  struct Impl;

 private:
  explicit WireSocket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavelo::testing
