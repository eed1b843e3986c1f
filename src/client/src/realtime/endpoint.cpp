#include <nlohmann/json.hpp>

#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/rest/percent_encode.hpp"

namespace quillmere::client {

namespace {

// The code point at `text[index]` and its length in bytes; a byte that does not start a valid sequence
// counts as a one-byte non-space.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || index + length > text.size()) return {0xFFFD, 1};
  char32_t point = lead & (0x7F >> length);
  for (std::size_t offset = 1; offset < length; ++offset) {
    const auto next = static_cast<unsigned char>(text[index + offset]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    point = (point << 6) | (next & 0x3F);
  }
  return {point, length};
}

// Unicode's White_Space property.
bool is_white_space(char32_t point) {
  return (point >= 0x09 && point <= 0x0D) || point == 0x20 || point == 0x85 || point == 0xA0 || point == 0x1680 ||
         (point >= 0x2000 && point <= 0x200A) || point == 0x2028 || point == 0x2029 || point == 0x202F ||
         point == 0x205F || point == 0x3000;
}

bool is_blank(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    const auto [point, length] = decode_utf8(text, index);
    if (!is_white_space(point)) return false;
    index += length;
  }
  return true;
}

std::string websocket_base(std::string_view api_base) {
  if (api_base.starts_with("https://")) return "wss://" + std::string(api_base.substr(8));
  if (api_base.starts_with("http://")) return "ws://" + std::string(api_base.substr(7));
  return std::string(api_base);
}

}  // namespace

std::string realtime_display_name(std::string_view user_name) {
  return is_blank(user_name) ? std::string("Desktop") : std::string(user_name);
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
