/*
 * Finds the access token in an HTTP response by trying three places in a fixed order: the JSON
 * body, the Authorization header, then the cookies. Each helper returns none when its place holds
 * nothing usable, which lets the search move on, and the first hit ends it.
 */
#include "quillmere/client/rest/token_discovery.hpp"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::client {
namespace {

bool is_visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and 0x20 to 0x7E pass; other control bytes, DEL and non-ASCII bytes reject the whole
    // value. Empty text passes.
    return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
  });
}

std::optional<std::string> token_from_body(const utils::HttpResponse& response) {
  const auto parsed = core::json_decode::parse_outside_json(
      std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
  // A body that is not JSON, or is JSON but no object, is no error here; the header is tried next.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return core::json_fields::optional_string(*parsed, "access_token");
}

std::optional<std::string> token_from_header(const utils::HttpResponse& response) {
  auto value = response.header("Authorization");
  if (!value || !is_visible_ascii(*value)) return std::nullopt;
  // The prefix is matched case-sensitively and stripped as often as it repeats: "Bearer Bearer
  // abc" gives "abc".
  std::string_view rest = *value;
  while (rest.starts_with("Bearer ")) rest.remove_prefix(7);
  return std::string(utils::trim(rest, utils::spaces_and_tabs));
}

std::optional<std::string> token_from_cookies(const utils::HttpResponse& response) {
  constexpr std::string_view prefix = "auth_token=";
  for (const std::string_view cookie : response.header_values("Set-Cookie")) {
    if (!is_visible_ascii(cookie)) continue;
    std::string_view rest = cookie;
    while (true) {
      const auto end = rest.find(';');
      const std::string_view part = utils::trim(rest.substr(0, end), utils::spaces_and_tabs);
      // An empty "auth_token=" is passed over and the scan goes on. "Path=/; auth_token=abc"
      // yields "abc" from its second part.
      if (part.starts_with(prefix) && part.size() > prefix.size()) return std::string(part.substr(prefix.size()));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> discover_token(const utils::HttpResponse& response) {
  if (auto token = token_from_body(response)) return token;
  if (auto token = token_from_header(response)) return token;
  return token_from_cookies(response);
}

}  // namespace quillmere::client
