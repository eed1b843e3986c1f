#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillmere::client {

// Where a "ws://" or "wss://" URL leads: the host to resolve, the port (80 or 443 when the URL gives none),
// the request target (path and query, "/" at least) and the Host header (the authority as written).
struct WsTarget {
  bool secure = false;
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
  std::string target;
  std::string host_header;
};

// Fails with a short description ("unsupported URL scheme", "URL has no host", ...) when the URL cannot
// become a WebSocket request.
std::expected<WsTarget, std::string> parse_ws_url(std::string_view url);

}  // namespace quillmere::client
