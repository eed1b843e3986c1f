/*
 * Turns a page URL into a cache file name and serves that file as a PNG. serve_favicon passes the
 * URL to favicon_host, which cuts out the host, normalises it and accepts it only if plain_host
 * does. Just an accepted host becomes part of a path.
 */
#include "http/favicon_route.hpp"

#include <fstream>
#include <iterator>

namespace kavelo::local_service {

namespace {

// Lower-cases text only, so prefix must already be in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// label counts the characters since the last dot, so ".a", "a..b" and "a." all fail. Capitals fail
// too, which is why the caller lower-cases first.
bool plain_host(std::string_view host) {
  if (host.empty()) return false;
  std::size_t label = 0;
  for (const char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    ++label;
  }
  return label > 0;
}

}  // namespace

std::optional<std::string> favicon_host(std::string_view url) {
  std::size_t after_scheme = 0;
  if (starts_with_ignoring_case(url, "http://")) {
    after_scheme = 7;
  } else if (starts_with_ignoring_case(url, "https://")) {
    after_scheme = 8;
  } else {
    return std::nullopt;
  }
  std::string_view authority = url.substr(after_scheme);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  authority = authority.substr(0, authority.find(':'));
  std::string host(authority);
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (host.starts_with("www.")) host.erase(0, 4);
  if (!plain_host(host)) return std::nullopt;
  return host;
}

HttpResponse serve_favicon(const std::optional<std::filesystem::path>& dir, const std::optional<std::string>& url) {
  const auto host = url ? favicon_host(*url) : std::nullopt;
  if (!host) return error_response(400, "url must be an http or https address");
  if (!dir) return error_response(404, "favicon not cached");
  const std::filesystem::path file = *dir / (*host + ".png");
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing, so it ends in
  // the same 404.
  if (!std::filesystem::is_regular_file(file, error)) return error_response(404, "favicon not cached");
  std::ifstream input(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed without end-of-file, and gets a 404
  // instead of an empty image.
  if (!input && !input.eof()) return error_response(404, "favicon not cached");
  return {200, "image/png", {}, std::move(bytes)};
}

}  // namespace kavelo::local_service
