/*
 * Builds the WebSocket address of a board's realtime channel from the HTTP API base, with a
 * fallback for a blank user name.
 */
#include <nlohmann/json.hpp>

#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::client {

namespace {

std::string websocket_base(std::string_view api_base) {
  if (api_base.starts_with("https://")) return "wss://" + std::string(api_base.substr(8));
  if (api_base.starts_with("http://")) return "ws://" + std::string(api_base.substr(7));
  return std::string(api_base);
}

}  // namespace

std::string realtime_display_name(std::string_view user_name) {
  return utils::is_blank(user_name) ? std::string("Desktop") : std::string(user_name);
}

std::string realtime_ws_url(std::string_view api_base, std::string_view board_id, std::string_view session_id,
                            std::string_view display_name) {
  std::string url = websocket_base(api_base);
  url += "/boards/";
  url += percent_encode(board_id);
  url += "/ws?session_id=";
  url += session_id;
  url += "&display_name=";
  url += percent_encode(realtime_display_name(display_name));
  return url;
}

}  // namespace quillmere::client
