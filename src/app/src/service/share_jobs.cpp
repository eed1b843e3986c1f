/*
 * Builds the jobs behind board sharing: members and roles, user search, link access and the embed
 * token. The request is complete before the Job is returned, so running the job means sending that
 * stored request through the given transport and turning the answer into a message. Loads parse
 * the answer as JSON through call_json, while changes go through share_change and end in
 * ShareChangeDone. Failures travel inside the message as an error text built from the step names
 * passed along.
 */
#include "kavelo/app/service/share_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/client/rest/percent_encode.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

// Sent as the limit parameter of a user search, so the cap is applied by the service and the
// answer is not cut here.
constexpr std::size_t user_search_limit = 10;

// Derives the step names from one word: "members" gives "members request" for sending and "members
// json" for parsing, while the bare name stands for the status step.
Outcome<std::vector<JsonValue>> list_result(const std::expected<ServiceAnswer, std::string>& answer,
                                            std::string_view name) {
  const std::string send = std::string(name) + " request";
  const std::string parse = std::string(name) + " json";
  auto parsed = call_json(answer, send, name, parse);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Valid JSON that is not an array still counts as success here and becomes an empty list.
  return json_list_of(std::move(*parsed));
}

// Gives no token when the value is not an object, the member is absent, or it holds something
// other than a string, such as null. An empty string is still returned as a token. The two embed
// jobs differ in how they treat the missing case.
std::optional<std::string> token_member(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find("token");
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Shared tail of the member, link access and embed delete changes. The closure owns the request,
// both step names and the transport, because the job runs after this function's parameters are
// gone.
Job share_change(std::string name, std::vector<JobInput> inputs, ServiceRequest request, std::string send_name,
                 std::string status_name, ServiceTransport transport) {
  return Job{std::move(name), std::move(inputs), {},
             [request = std::move(request), send_name = std::move(send_name), status_name = std::move(status_name),
              transport = std::move(transport)] {
               return make_message<msg::ShareChangeDone>(call_done(transport(request), send_name, status_name));
             }};
}

// Inviting a member and changing a role send the same POST to the board's members address; the two
// callers differ only in the job name they pass.
Job add_member_job(std::string job_name, std::string api_base, std::optional<std::string> token, std::string board_id,
                   std::string user_id, std::string role, ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"boards", board_id, "members"}), token);
  // Keys in byte order: "role", then "user_id".
  request.json_body = json{{"role", role}, {"user_id", user_id}}.dump();
  // The strings are read by reference here and copied into the list, so the request above and the
  // inputs can both use them.
  std::vector<JobInput> inputs = board_job_inputs(api_base, token, board_id);
  inputs.push_back({"user_id", user_id});
  inputs.push_back({"role", role});
  return share_change(std::move(job_name), std::move(inputs), std::move(request), "add member request", "add member",
                      std::move(transport));
}

}  // namespace

// Takes the value by copy or move so that its elements can be moved out one by one. For example,
// [1,{"a":2}] gives two entries in the same order, while an object or null gives an empty list.
std::vector<JsonValue> json_list_of(json value) {
  std::vector<JsonValue> list;
  if (!value.is_array()) return list;
  list.reserve(value.size());
  for (json& element : value) list.emplace_back(std::move(element));
  return list;
}

// The query is percent-encoded because a raw "&" or "#" typed by the user would end the q
// parameter early. Searching for "ann" gives an address that ends in "?q=ann&limit=10".
std::string user_search_url(std::string_view api_base, std::string_view query) {
  return service_url(api_base, {"users", "search"}) + "?q=" + quillmere::client::percent_encode(query) +
         "&limit=" + std::to_string(user_search_limit);
}

Job load_board_members(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport) {
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id, "members"}), token);
  // The request already holds what it needs from the token and address, so the closure captures
  // neither of them separately.
  return Job{"load_board_members", board_job_inputs(api_base, token, board_id), {},
             [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::MembersLoaded>(list_result(transport(request), "members"));
             }};
}

Job load_share_board(std::string api_base, std::optional<std::string> token, std::string board_id,
                     ServiceTransport transport) {
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id}), token);
  return Job{"load_share_board", board_job_inputs(api_base, token, board_id), {},
             [request = std::move(request), transport = std::move(transport)] {
               auto parsed = call_json(transport(request), "board request", "board", "board json");
               // Both branches below replace this empty error, so it never reaches the message. It
               // merely gives the result a starting value without needing a default JsonValue.
               Outcome<JsonValue> result = std::unexpected(std::string{});
               if (parsed) {
                 result = JsonValue(std::move(*parsed));
               } else {
                 result = std::unexpected(std::move(parsed.error()));
               }
               return make_message<msg::ShareBoardLoaded>(std::move(result));
             }};
}

Job search_users(std::string api_base, std::optional<std::string> token, std::string query,
                 ServiceTransport transport) {
  ServiceRequest request = service_request("GET", user_search_url(api_base, query), token);
  // The token goes through token_text before it is listed, and the query is listed as typed, not
  // in its encoded form.
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"query", query}};
  return Job{"search_users", std::move(inputs), {}, [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::UserSearchResults>(list_result(transport(request), "user search"));
             }};
}

Job invite_board_member(std::string api_base, std::optional<std::string> token, std::string board_id,
                        std::string user_id, std::string role, ServiceTransport transport) {
  return add_member_job("invite_board_member", std::move(api_base), std::move(token), std::move(board_id),
                        std::move(user_id), std::move(role), std::move(transport));
}

Job change_member_role(std::string api_base, std::optional<std::string> token, std::string board_id,
                       std::string user_id, std::string role, ServiceTransport transport) {
  return add_member_job("change_member_role", std::move(api_base), std::move(token), std::move(board_id),
                        std::move(user_id), std::move(role), std::move(transport));
}

Job remove_board_member(std::string api_base, std::optional<std::string> token, std::string board_id,
                        std::string user_id, ServiceTransport transport) {
  ServiceRequest request = service_request("DELETE", service_url(api_base, {"boards", board_id, "members"}), token);
  // The member to remove is named in the body of the DELETE; the address stops at "members" and is
  // the same one used for loading and adding.
  request.json_body = json{{"user_id", user_id}}.dump();
  std::vector<JobInput> inputs = board_job_inputs(api_base, token, board_id);
  inputs.push_back({"user_id", user_id});
  return share_change("remove_board_member", std::move(inputs), std::move(request), "remove member request",
                      "remove member", std::move(transport));
}

Job set_link_access(std::string api_base, std::optional<std::string> token, std::string board_id,
                    std::string access, ServiceTransport transport) {
  ServiceRequest request = service_request("PATCH", service_url(api_base, {"boards", board_id}), token);
  // The PATCH goes to the board itself and carries just this one field. The job's inputs list the
  // same value under the shorter key "access".
  request.json_body = json{{"link_access", access}}.dump();
  std::vector<JobInput> inputs = board_job_inputs(api_base, token, board_id);
  inputs.push_back({"access", access});
  return share_change("set_link_access", std::move(inputs), std::move(request), "link access request", "link access",
                      std::move(transport));
}

Job load_embed_token(std::string api_base, std::optional<std::string> token, std::string board_id,
                     ServiceTransport transport) {
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id, "embed"}), token);
  return Job{"load_embed_token", board_job_inputs(api_base, token, board_id), {},
             [request = std::move(request), transport = std::move(transport)] {
               // A parsed answer without a usable token is a success with no value here, meaning
               // the board has no embed token. An error comes out only when call_json fails.
               auto parsed = call_json(transport(request), "embed get request", "embed get", "embed json");
               Outcome<std::optional<std::string>> result = std::unexpected(std::string{});
               if (parsed) {
                 result = token_member(*parsed);
               } else {
                 result = std::unexpected(std::move(parsed.error()));
               }
               return make_message<msg::EmbedTokenLoaded>(std::move(result));
             }};
}

Job create_embed_token(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"boards", board_id, "embed"}), token);
  // Ends in the same EmbedTokenLoaded message as the load, so the receiver handles a fresh token
  // and a loaded one alike.
  return Job{"create_embed_token", board_job_inputs(api_base, token, board_id), {},
             [request = std::move(request), transport = std::move(transport)] {
               auto parsed = call_json(transport(request), "embed create request", "embed create", "embed create json");
               Outcome<std::optional<std::string>> result = std::unexpected(std::string{});
               // The failed call must be tested first, since the next branch dereferences parsed.
               // Unlike the load, a creation that returns no token is an error: an answer of {}
               // gives "embed create: no token".
               if (!parsed) {
                 result = std::unexpected(std::move(parsed.error()));
               } else if (auto created = token_member(*parsed)) {
                 result = std::move(created);
               } else {
                 result = std::unexpected(std::string("embed create: no token"));
               }
               return make_message<msg::EmbedTokenLoaded>(std::move(result));
             }};
}

Job delete_embed_token(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport) {
  ServiceRequest request = service_request("DELETE", service_url(api_base, {"boards", board_id, "embed"}), token);
  // Reports through ShareChangeDone like the other changes, not through EmbedTokenLoaded, so the
  // message carries no token state for the receiver to store.
  return share_change("delete_embed_token", board_job_inputs(api_base, token, board_id), std::move(request),
                      "embed delete request", "embed delete", std::move(transport));
}

}  // namespace kavelo::app
