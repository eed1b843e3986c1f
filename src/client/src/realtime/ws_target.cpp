/*
 * Splits a WebSocket URL into the pieces a connection needs: the secure flag, host, port, request
 * target and Host header value. parse_ws_url cuts from left to right, first the scheme, then the
 * authority, then path and query, working on slices of the input. The first broken rule ends the
 * parse with an error text, so a partly filled result is not returned.
 */
#include "quillmere/client/realtime/ws_target.hpp"

#include <algorithm>
#include <cctype>

namespace quillmere::client {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
  // The checks above leave one to five digits, so stol cannot throw here; "70000" gets this far
  // and fails the range test.
  const long value = std::stol(std::string(port));
  return value >= 1 && value <= 65535;
}

}  // namespace

std::expected<WsTarget, std::string> parse_ws_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected("URL has no scheme");
  const std::string scheme = lower(url.substr(0, scheme_end));
  WsTarget result;
  if (scheme == "wss") {
    result.secure = true;
  } else if (scheme != "ws") {
    return std::unexpected("unsupported URL scheme \"" + scheme + "\"");
  }
  std::string_view rest = url.substr(scheme_end + 3);
  const auto authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  std::string_view target = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // A fragment stays on the client side: "/p?a=1#top" is requested as "/p?a=1".
  if (const auto fragment = target.find('#'); fragment != std::string_view::npos) target = target.substr(0, fragment);
  if (authority.find('@') != std::string_view::npos) return std::unexpected("user info in URL not supported");

  std::string_view host = authority;
  std::string_view port;
  // An IPv6 address has colons of its own, so its port is sought only after the closing bracket.
  // "[::1]:8080" gives host "::1" and port "8080", while host_header keeps the brackets.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("invalid IPv6 host");
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::unexpected("invalid IPv6 host");
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::unexpected("URL has no host");
  if (!port.empty() && !valid_port(port)) return std::unexpected("invalid port \"" + std::string(port) + "\"");

  result.host = std::string(host);
  result.port = port.empty() ? (result.secure ? "443" : "80") : std::string(port);
  result.target = target.empty() || target.starts_with('?') ? "/" + std::string(target) : std::string(target);
  // "h:" is accepted with the default port, and its dangling colon is dropped here.
  result.host_header = std::string(authority.ends_with(':') ? authority.substr(0, authority.size() - 1) : authority);
  return result;
}

}  // namespace quillmere::client
