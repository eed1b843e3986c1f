/*
 * Finds the route for a request by comparing path segments. add splits each pattern with
 * split_path, and match expects the request path split the same way. The first route that fits
 * both path and method wins, so the order of add calls matters. A RouteMatch points into the
 * table, so no route may be added while one is in use.
 */
#include "http/router.hpp"

#include "support/text.hpp"

namespace kavelo::local_service {

namespace {

// "{id}" is a parameter; "{}" has no name and counts as literal text.
bool is_parameter(std::string_view segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

std::optional<std::vector<std::string>> split_path(std::string_view path) {
  std::vector<std::string> segments;
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);
  // Splitting before decoding keeps an escaped slash inside its segment: "/a%2Fb/c" gives "a/b"
  // and "c".
  while (true) {
    const auto end = path.find('/');
    auto segment = percent_decode(path.substr(0, end), false);
    if (!segment) return std::nullopt;
    segments.push_back(std::move(*segment));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  // "/" yields one empty segment, turned into none here; "/a/" keeps its trailing empty one.
  if (segments.size() == 1 && segments.front().empty()) segments.clear();
  return segments;
}

void Router::add(Route route) {
  // Must run before the route is moved from.
  auto segments = split_path(route.pattern);
  routes_.push_back({std::move(route), segments.value_or(std::vector<std::string>{})});
}

std::optional<RouteMatch> Router::match(std::string_view method, const std::vector<std::string>& segments,
                                        bool* path_known) const {
  *path_known = false;
  for (const auto& compiled : routes_) {
    if (compiled.segments.size() != segments.size()) continue;
    RouteMatch match{&compiled.route, {}};
    bool fits = true;
    for (std::size_t index = 0; index < segments.size() && fits; ++index) {
      const auto& expected = compiled.segments[index];
      if (is_parameter(expected)) {
        // An empty id is no id: "/boards//view" names no board.
        fits = !segments[index].empty();
        // For "{id}", substr(1, 2) gives the key "id".
        match.params[expected.substr(1, expected.size() - 2)] = segments[index];
      } else {
        fits = expected == segments[index];
      }
    }
    if (!fits) continue;
    *path_known = true;
    // With another method the search goes on, since a later route may share the path.
    if (compiled.route.method == method) return match;
  }
  return std::nullopt;
}

bool Router::has(std::string_view name) const {
  for (const auto& compiled : routes_) {
    if (compiled.route.name() == name) return true;
  }
  return false;
}

}  // namespace kavelo::local_service
