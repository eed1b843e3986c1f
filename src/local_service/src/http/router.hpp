#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace kavelo::local_service {

// Who may reach a route: anyone (login, signed downloads), or a signed-in user.
enum class Access { Public, SignedIn };

struct Route {
  std::string method;
  std::string pattern;  // relative to the API base, "{name}" matching one decoded segment
  Access access = Access::SignedIn;
  std::function<HttpResponse(const HttpRequest&)> handler;

  // "GET /boards/{id}": how tests and forced answers name the route.
  std::string name() const { return method + " " + pattern; }
};

struct RouteMatch {
  const Route* route = nullptr;
  std::map<std::string, std::string, std::less<>> params;
};

// Every route of the API in one table, tried in order.
class Router {
 public:
  void add(Route route);
  // Nothing when no route has that method and path; `path_known` tells 405 from 404.
  std::optional<RouteMatch> match(std::string_view method, const std::vector<std::string>& segments,
                                  bool* path_known) const;
  bool has(std::string_view name) const;

 private:
  struct Compiled {
    Route route;
    std::vector<std::string> segments;
  };
  std::vector<Compiled> routes_;
};

// Splits an undecoded path into decoded segments; nothing when an escape is malformed.
std::optional<std::vector<std::string>> split_path(std::string_view path);

}  // namespace kavelo::local_service
