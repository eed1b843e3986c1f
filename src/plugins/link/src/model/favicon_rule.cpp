#include "quillmere/plugins/link/model/favicon_rule.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::link {

namespace {

// The first '/', '?' or '#' at or after `from`, else the end. A plain loop: the library's find_first_of
// searches the set once per character of the text.
std::size_t path_delimiter(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' || c == '?' || c == '#') return i;
  }
  return text.size();
}

// Whether the URL names the open board: same origin, then "board/" or "boards/" after any slashes, then the
// id up to the first '/', '?' or '#'.
bool links_to_open_board(std::string_view url, std::string_view origin_now, std::string_view board_now) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::size_t authority = scheme_end + 3;
  const std::size_t path_at = path_delimiter(url, authority);
  if (url.substr(0, path_at) != origin_now) return false;
  std::string_view path = path_at == url.size() ? std::string_view("/") : url.substr(path_at);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.starts_with("board/")) {
    path.remove_prefix(6);
  } else if (path.starts_with("boards/")) {
    path.remove_prefix(7);
  } else {
    return false;
  }
  const std::string_view id = path.substr(0, path_delimiter(path, 0));
  return !id.empty() && id == board_now;
}

}  // namespace

bool is_web_url(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

LinkSettings link_settings_from_json(const nlohmann::json& settings) {
  return {core::json_fields::optional_string(settings, "currentOrigin"),
          core::json_fields::optional_string(settings, "currentBoardId")};
}

std::optional<std::string> favicon_url_for(const core::EntityLink& link, const LinkSettings& settings) {
  if (!is_web_url(link.url)) return std::nullopt;
  if (settings.current_origin && settings.current_board_id &&
      links_to_open_board(link.url, *settings.current_origin, *settings.current_board_id)) {
    return std::nullopt;
  }
  return link.favicon_url;
}

}  // namespace quillmere::plugins::link
