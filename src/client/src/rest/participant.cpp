/*
 * Turns a run of JSON values into participant records, keeping the input order and leaving out
 * entries without a usable user_id.
 */
#include "quillmere/client/rest/participant.hpp"

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>

namespace quillmere::client {

namespace fields = core::json_fields;

std::vector<Participant> participants_from_json(std::span<const nlohmann::json> values) {
  std::vector<Participant> participants;
  for (const auto& value : values) {
    auto user_id = fields::optional_string(value, "user_id");
    // Skipped entries make the result shorter than the input, so the two must not be matched by
    // index.
    if (!user_id) continue;
    Participant participant{std::move(*user_id), {}, std::nullopt};
    // "username" stands in only when "display_name" is missing, not when it is of another type.
    const nlohmann::json* name = fields::member(value, "display_name");
    if (name == nullptr) name = fields::member(value, "username");
    // A name of another type leaves display_name empty and the participant is still kept.
    if (name != nullptr && name->is_string()) participant.display_name = name->get<std::string>();
    participant.profile_picture_url = fields::non_empty_string(value, "profile_picture_url");
    participants.push_back(std::move(participant));
  }
  return participants;
}

}  // namespace quillmere::client
