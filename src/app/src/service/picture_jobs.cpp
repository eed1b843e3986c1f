/*
 * Builds the jobs that load avatars, board previews, color preferences and the picture addresses
 * of board members. The picture jobs hand an address to a PictureFetcher and put the bytes into a
 * message. The two JSON jobs prepare their request up front, send it when the job runs and pass
 * the body of a successful answer to a parser, which skips entries that do not fit. A failed
 * request or an unusable answer becomes an empty result, so the message is still returned.
 */
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/utils/net/fetch.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

}  // namespace

// The error text of a failed fetch is dropped here: an empty vector is the sign of failure.
PictureFetcher cached_picture_fetcher() {
  return [](const std::string& url) {
    auto body = quillmere::utils::fetch_resolved_url(url);
    return body ? std::move(*body) : std::vector<std::uint8_t>{};
  };
}

// The address travels back with the bytes, so the receiver can match the picture to its request.
// The fetcher is called without a check and must be set.
Job fetch_avatar(std::string url, PictureFetcher fetcher) {
  std::vector<JobInput> inputs{{"url", url}};
  return Job{"fetch_avatar", std::move(inputs), {}, [url = std::move(url), fetcher = std::move(fetcher)] {
               return make_message<msg::AvatarFetched>(url, fetcher(url));
             }};
}

// The answer is keyed by board_id; the address is recorded in the inputs but is not part of the
// message.
Job fetch_board_preview(std::string board_id, std::string url, PictureFetcher fetcher) {
  std::vector<JobInput> inputs{{"board_id", board_id}, {"url", url}};
  return Job{"fetch_board_preview", std::move(inputs), {},
             [board_id = std::move(board_id), url = std::move(url), fetcher = std::move(fetcher)] {
               return make_message<msg::BoardPreviewFetched>(board_id, fetcher(url));
             }};
}

// Unlike fetch_avatar, the message carries just the bytes, without the address they came from.
Job fetch_profile_avatar(std::string url, PictureFetcher fetcher) {
  std::vector<JobInput> inputs{{"url", url}};
  return Job{"fetch_profile_avatar", std::move(inputs), {}, [url = std::move(url), fetcher = std::move(fetcher)] {
               return make_message<msg::ProfileAvatarFetched>(fetcher(url));
             }};
}

// Keeps the order of the service's lists and skips what is not a string: {"recent": ["a", 3],
// "custom": "b"} gives recent ["a"] and an empty custom. A body that is not a JSON object gives
// two empty lists.
ColorPreferences color_preferences_from_body(std::string_view body) {
  const json answer = json::parse(body, nullptr, false);
  ColorPreferences preferences;
  if (!answer.is_object()) return preferences;
  for (auto [key, list] : {std::pair{"recent", &preferences.recent}, std::pair{"custom", &preferences.custom}}) {
    const auto found = answer.find(key);
    if (found == answer.end() || !found->is_array()) continue;
    for (const json& color : *found) {
      if (color.is_string()) list->push_back(color.get<std::string>());
    }
  }
  return preferences;
}

Job load_color_preferences(std::string api_base, std::optional<std::string> token, ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}};
  // The finished request already holds the address and the header, so the closure needs neither
  // api_base nor token.
  ServiceRequest request =
      service_request("GET", service_url(api_base, {"users", "current", "preferences"}), token);
  return Job{"load_color_preferences", std::move(inputs), {},
             [request = std::move(request), transport = std::move(transport)] {
               ColorPreferences preferences;
               const auto answer = transport(request);
               if (answer && is_success_status(answer->status)) preferences = color_preferences_from_body(answer->body);
               return make_message<msg::ColorPrefsLoaded>(std::move(preferences.recent), std::move(preferences.custom));
             }};
}

// Members without a string id or a non-empty picture address are left out. If a user id occurs
// twice with an address, the later one wins, but a later entry without an address does not remove
// the earlier one.
std::map<std::string, std::string> member_avatar_map(const json& members) {
  std::map<std::string, std::string> avatars;
  if (!members.is_array()) return avatars;
  for (const json& member : members) {
    if (!member.is_object()) continue;
    const auto user = member.find("user_id");
    const auto picture = member.find("profile_picture_url");
    if (user == member.end() || !user->is_string() || picture == member.end() || !picture->is_string()) continue;
    const auto& url = picture->get_ref<const std::string&>();
    if (url.empty()) continue;
    avatars.insert_or_assign(user->get<std::string>(), url);
  }
  return avatars;
}

Job load_member_avatars(std::string api_base, std::optional<std::string> token, std::string board_id,
                        ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id}};
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id, "members"}), token);
  return Job{"load_member_avatars", std::move(inputs), {},
             [board_id = std::move(board_id), request = std::move(request), transport = std::move(transport)] {
               std::map<std::string, std::string> avatars;
               const auto answer = transport(request);
               if (answer && is_success_status(answer->status)) {
                 // A body that is not JSON parses to a discarded value, which is not an array, so
                 // the map stays empty.
                 avatars = member_avatar_map(json::parse(answer->body, nullptr, false));
               }
               return make_message<msg::MemberAvatarsLoaded>(board_id, std::move(avatars));
             }};
}

}  // namespace kavelo::app
