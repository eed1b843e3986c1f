#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"

// The share dialog's calls to the service: members, the board record, the people search, member changes,
// the link's access and the embed token. Every failure becomes the text of the answer; nothing is logged.
// Board ids go into the paths as one percent-encoded segment.
namespace kavelo::app {

// The elements of an answer that is an array, in order; any other JSON value is an empty list.
std::vector<JsonValue> json_list_of(nlohmann::json value);

// "{}/users/search?q={}&limit=10" with the query percent-encoded (A-Z a-z 0-9 - . _ ~ kept).
std::string user_search_url(std::string_view api_base, std::string_view query);

// GET "{}/boards/{}/members": `MembersLoaded`.
Job load_board_members(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport);
// GET "{}/boards/{}": `ShareBoardLoaded`.
Job load_share_board(std::string api_base, std::optional<std::string> token, std::string board_id,
                     ServiceTransport transport);
// The search of people to invite: `UserSearchResults`.
Job search_users(std::string api_base, std::optional<std::string> token, std::string query,
                 ServiceTransport transport);
// POST "{}/boards/{}/members" with {"role", "user_id"}: `ShareChangeDone`. A role change sends the same.
Job invite_board_member(std::string api_base, std::optional<std::string> token, std::string board_id,
                        std::string user_id, std::string role, ServiceTransport transport);
Job change_member_role(std::string api_base, std::optional<std::string> token, std::string board_id,
                       std::string user_id, std::string role, ServiceTransport transport);
// DELETE "{}/boards/{}/members" with {"user_id"}: `ShareChangeDone`.
Job remove_board_member(std::string api_base, std::optional<std::string> token, std::string board_id,
                        std::string user_id, ServiceTransport transport);
// PATCH "{}/boards/{}" with {"link_access"}: `ShareChangeDone`.
Job set_link_access(std::string api_base, std::optional<std::string> token, std::string board_id,
                    std::string access, ServiceTransport transport);
// GET "{}/boards/{}/embed": `EmbedTokenLoaded` with the "token" text, none when the answer has no such text.
Job load_embed_token(std::string api_base, std::optional<std::string> token, std::string board_id,
                     ServiceTransport transport);
// POST "{}/boards/{}/embed": `EmbedTokenLoaded`; an answer without a "token" text is "embed create: no token".
Job create_embed_token(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport);
// DELETE "{}/boards/{}/embed": `ShareChangeDone`.
Job delete_embed_token(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport);

}  // namespace kavelo::app
