#include "quillmere/client/rest/participant.hpp"

#include <nlohmann/json.hpp>

namespace quillmere::client {

std::vector<Participant> participants_from_json(std::span<const nlohmann::json> values) {
  std::vector<Participant> participants;
  for (const auto& value : values) {
    if (!value.is_object()) continue;
    const auto user_id = value.find("user_id");
    if (user_id == value.end() || !user_id->is_string()) continue;
    Participant participant{user_id->get<std::string>(), {}, std::nullopt};
    auto name = value.find("display_name");
    if (name == value.end()) name = value.find("username");
    if (name != value.end() && name->is_string()) participant.display_name = name->get<std::string>();
    const auto picture = value.find("profile_picture_url");
    if (picture != value.end() && picture->is_string() && !picture->get_ref<const std::string&>().empty()) {
      participant.profile_picture_url = picture->get<std::string>();
    }
    participants.push_back(std::move(participant));
  }
  return participants;
}

}  // namespace quillmere::client
