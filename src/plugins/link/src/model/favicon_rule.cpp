#include "quillmere/plugins/link/model/favicon_rule.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::link {

namespace {

// Whether the URL names the open board: same origin, then "board/" or "boards/" after any slashes, then the
// id up to the first '/', '?' or '#'.
bool links_to_open_board(std::string_view url, std::string_view origin_now, std::string_view board_now) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::size_t authority = scheme_end + 3;
  std::size_t path_at = url.find_first_of("/?#", authority);
  if (path_at == std::string_view::npos) path_at = url.size();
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
  const std::string_view id = path.substr(0, path.find_first_of("/?#"));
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
