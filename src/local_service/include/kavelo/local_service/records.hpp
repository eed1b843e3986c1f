#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelo::local_service {

// How a successful login hands out its token (the client looks in this order: body, header, cookie).
enum class LoginMode {
  Body,         // {"access_token": "<token>"}
  Header,       // Authorization: Bearer <token>
  Cookie,       // Set-Cookie: auth_token=<token>; Path=/; HttpOnly
  EmptyCookie,  // Set-Cookie: auth_token=; Path=/
  None,         // a 2xx answer without any token
};

// What a route answers instead of its handler, for the next `count` requests that reach it.
struct ForcedAnswer {
  std::size_t count = 1;
  std::optional<int> status{};     // with a status or a body the handler is not run
  std::optional<std::string> body{};
  std::string content_type = "application/json";
  // Sent with a forced status or body, in this order (repeated names repeat the header).
  std::vector<std::pair<std::string, std::string>> headers{};
  std::chrono::milliseconds delay{0};  // waited before answering (or before running the handler)
  bool silence = false;                // never answer; the connection stays open until dropped or stopped
};

struct RecordedPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string bytes;
};

// One HTTP request as it arrived (the WebSocket upgrade included).
struct RecordedRequest {
  std::string method;
  std::string path;   // undecoded, without the query
  std::string query;  // undecoded, without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in arrival order
  std::string body;
  std::vector<RecordedPart> parts;  // multipart/form-data bodies only

  // The first header of that (lower-case) name, or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

enum class FrameDirection { Received, Sent };
// Pongs are only ever recorded as received: the double answers pings itself.
enum class FrameKind { Text, Binary, Ping, Close, Pong };

struct RecordedFrame {
  std::string board_id;
  std::string session_id;
  FrameDirection direction = FrameDirection::Sent;
  FrameKind kind = FrameKind::Text;
  std::string data;
};

}  // namespace kavelo::local_service
