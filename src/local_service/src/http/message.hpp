#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "state/model.hpp"

namespace kavelo::local_service {

// A request as the route handlers see it: no transport types, the path already split and decoded.
struct HttpRequest {
  std::string method;
  std::string path;  // undecoded
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::map<std::string, std::string, std::less<>> params;  // the {names} of the matched route
  std::string remote_address;                              // the peer's IP address
  std::optional<User> user;                                // set for routes that need a signed-in user
  std::string token;                                       // the token that signed `user` in

  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> query_value(std::string_view name) const;
  const std::string& param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

HttpResponse json_response(int status, const nlohmann::json& body);
// {"error": message}: the form the client reads out of refused uploads.
HttpResponse error_response(int status, std::string_view message);

}  // namespace kavelo::local_service
