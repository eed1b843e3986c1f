#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"

// Best-effort loads around the boards: pictures (participants, board previews, the user's own), the board
// members' picture addresses and the user's colour lists. None reports a failure: each yields empty bytes,
// an empty map or empty lists instead, and nothing is logged.
namespace kavelo::app {

// The whole body of a picture's URL, or empty bytes when it could not be fetched.
using PictureFetcher = std::function<std::vector<std::uint8_t>(const std::string& url)>;
// Resolves the URL against the asset base and fetches it through the shared cached fetch.
PictureFetcher cached_picture_fetcher();

// "fetch_avatar": AvatarFetched with the URL as its key and the bytes.
Job fetch_avatar(std::string url, PictureFetcher fetcher);

// "fetch_board_preview": BoardPreviewFetched with the board id and the bytes.
Job fetch_board_preview(std::string board_id, std::string url, PictureFetcher fetcher);
// "fetch_profile_avatar": ProfileAvatarFetched with the bytes.
Job fetch_profile_avatar(std::string url, PictureFetcher fetcher);

// The texts of a preferences answer's "recent" and "custom" arrays, in order; other elements are skipped,
// and a missing or mistyped member is an empty list.
struct ColorPreferences {
  std::vector<std::string> recent;
  std::vector<std::string> custom;
  friend bool operator==(const ColorPreferences&, const ColorPreferences&) = default;
};
ColorPreferences color_preferences_from_body(std::string_view body);

// "load_color_preferences": GET "{}/users/current/preferences"; ColorPrefsLoaded, two empty lists on any
// failure.
Job load_color_preferences(std::string api_base, std::optional<std::string> token, ServiceTransport transport);

// User id -> picture URL of the members whose "user_id" is a text and whose "profile_picture_url" is a
// non-empty text; a later member with the same id replaces an earlier one.
std::map<std::string, std::string> member_avatar_map(const nlohmann::json& members);

// "load_member_avatars": GET "{}/boards/{}/members"; MemberAvatarsLoaded with the board id and the map,
// empty on any failure or when the answer is not an array.
Job load_member_avatars(std::string api_base, std::optional<std::string> token, std::string board_id,
                        ServiceTransport transport);

}  // namespace kavelo::app
